// Names and extensions of the export format codes.
#include "services/ExportFormat.h"

namespace nimbral {

// Translates the integer format codes into display names and file extensions and back, falling
// back to WAV both ways: code 7 gives "wav", and the extension "mp3" gives 0.
const char* exportFormatDisplayName(int code) {
    switch (code) {
        case 1: return "FLAC";
        case 2: return "OGG Vorbis";
        case 3: return "AIFF";
        default: return "WAV";
    }
}

const char* exportFormatExtension(int code) {
    switch (code) {
        case 1: return "flac";
        case 2: return "ogg";
        case 3: return "aiff";
        default: return "wav";
    }
}

int exportFormatFromExtension(const std::string& extension) {
    if (extension == "flac") return 1;
    if (extension == "ogg") return 2;
    if (extension == "aiff") return 3;
    return 0;
}

}  // namespace nimbral
