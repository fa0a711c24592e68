// Export format codes shared by the settings file, the format switch, the save dialog and the export.
#pragma once

#include <string>

namespace nimbral {

// 0 WAV, 1 FLAC, 2 Ogg Vorbis, 3 AIFF; any other code reads as WAV.
inline constexpr int kExportFormatCount = 4;

const char* exportFormatDisplayName(int code);
const char* exportFormatExtension(int code);
// Exactly "flac" → 1, "ogg" → 2, "aiff" → 3, anything else (also "FLAC") → 0.
int exportFormatFromExtension(const std::string& extension);

}  // namespace nimbral
