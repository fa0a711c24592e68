// Opening audio files for reading without trusting what their headers claim.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>

#include "engine/FfmpegAudioFormat.h"

namespace nimbral {

// The most channels a file is read with. The chain renders one or two and loading keeps
// the first two, but converting writes every channel, and 64 holds the multichannel and
// ambisonic layouts in use. It also keeps a frame of the widest sample (256 bytes) well
// inside the WAV and AIFF readers' read buffer: a frame wider than that buffer leaves
// their read loops without progress.
inline constexpr int kMaxFileChannels = 64;

// The formats the engine reads, by extension: JUCE's WAV and AIFF readers, and FFmpeg
// for FLAC, Ogg Vorbis and the MP3 family (it decodes what the file holds, whatever
// its header claims about the length).
void registerSourceFormats(juce::AudioFormatManager& formats);

enum class ReadRefusal {
    none,
    unreadable,       // no reader for its extension, or not a file of that format
    unsupported,      // more channels than kMaxFileChannels, or a sample format the reader does not decode
    tooLong,          // longer than the limits' longest length (compressed streams, found while decoding)
    noAccess,         // the file cannot be opened: no permission to read it, or another error
    notRegular,       // a FIFO, a device or a socket: never read, since it could block or never end
    unsupportedRate,  // a rate outside the limits' rates, as a WAV or AIFF header gives it or a compressed
                      // stream starts with (found before anything is decoded), or as the header of a
                      // compressed stream that the decoder makes nothing of gives it
};

// What a WAV or AIFF header claims of its sample data against the whole frames the file
// holds; the reader reads only the frames held.
struct SoundExtent {
    juce::uint64 claimedFrames = 0;
    juce::uint64 heldFrames = 0;
    bool known = false;          // the header gave a frame size
    long long sizeEstimate = 0;  // the frames the file's size allows after a 44-byte header
};

struct OpenedAudioFile {
    std::unique_ptr<juce::AudioFormatReader> reader;  // null when refused
    ReadRefusal refusal = ReadRefusal::unreadable;
    double knownSeconds = 0.0;  // tooLong: the length as far as it is known
    long double refusedRate = 0;  // unsupportedRate: the rate the file gives, exactly as its header holds it
                                  // (AIFF's 80-bit float may be NaN, infinite or a denormal)
    std::string reason;         // unsupported, noAccess, notRegular, and unreadable for want of a reader for
                                // its extension or for a compressed header whose rate field names no rate:
                                // why, as a clause a person reads ("it has 300 channels; …", "there is no
                                // permission to read it", "its extension is .m4a; … can be read")
    SoundExtent extent;         // WAV and AIFF
};

// A reader for a regular file (never a FIFO or a device, which could block or never
// end), chosen by the file's extension. WAV and AIFF files reach their reader as a
// bounded view: only the format chunk and the whole frames of sample data that the file
// holds, found by walking the chunk list up to the first chunk that runs past the end of
// the file, so no metadata chunk can stall the reader or make it allocate what it claims,
// and a file cut short reads as far as it goes. Every refusal but a file its format's reader
// does not take is logged with its reason. The length and channel limits apply to compressed streams; the
// rates to every file: one at a rate outside them is refused for its rate before a reader is
// made (JUCE's readers make none for a WAV at 0 Hz or an AIFF whose rate is below 2 Hz, past
// 2^30 Hz or not a number, which would otherwise pass for a file no reader knows).
OpenedAudioFile openAudioFile(juce::AudioFormatManager& formats, const juce::File& file, const DecodeLimits& limits);

// The same without limits: compressed streams are decoded whole, every channel kept.
std::unique_ptr<juce::AudioFormatReader> openAudioFileReader(juce::AudioFormatManager& formats,
                                                             const juce::File& file);

// The length that loading and converting read: the reader's, which for WAV and AIFF is
// what the file holds, at most 345600000 frames (30 minutes at 192 kHz). A file shorter
// than its header claims is logged, and so is the cap when it applies.
long long boundedReadLength(const OpenedAudioFile& opened);

}  // namespace nimbral
