// The sample rate a FLAC, Ogg Vorbis or MP3 file's header gives, read from its first bytes without
// decoding. The decoder gives up on a stream whose header rate it cannot take (0 Hz, 2^31 Hz, an MP3
// rate field holding its reserved value) without saying why; this says it.
#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>

namespace nimbral {

struct HeaderRate {
    std::optional<long long> rate;  // the rate the header gives, whatever it is
    std::string reason;             // where the header has a rate field that names no rate: why, as a
                                    // clause a person reads
};

// Nothing known (no rate, no reason) when the stream starts as none of the three: an FLAC STREAMINFO
// block, an Ogg page holding a Vorbis identification header, or an MPEG audio frame header (each
// perhaps after an ID3v2 tag).
HeaderRate compressedHeaderRate(juce::InputStream& in);

}  // namespace nimbral
