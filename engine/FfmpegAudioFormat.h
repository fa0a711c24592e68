// A JUCE audio format that decodes through FFmpeg, with encoder priming and padding
// trimmed so lengths are exact. The length is what decodes, never what a header claims.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace nimbral {

// What a decode may cost. A stream that changes its channel count, sample format or rate
// partway is read frame by frame in each frame's own shape, into the channel count and
// rate the stream started with.
struct DecodeLimits {
    double longestSeconds = 0.0;  // > 0: decoding stops as soon as the stream is longer
    int keptChannels = 0;         // > 0: only the first channels are kept
    bool streamed = false;        // decoded as it is read (two passes, little memory) instead of whole up front
    int lowestRate = 0;           // > 0: a stream at a rate outside lowestRate..highestRate is refused
    int highestRate = 0;          //      before anything is decoded (and before its length is judged)
};

struct DecodeOutcome {
    bool tooLong = false;       // longer than longestSeconds: no reader was made
    double knownSeconds = 0.0;  // then: what was decoded, or the stream's own longer claim
    int unsupportedRate = 0;    // the stream's rate, when it lies outside the limits' rates: no reader was made
};

class FfmpegAudioFormat final : public juce::AudioFormat {
public:
    FfmpegAudioFormat(const juce::String& formatName, const juce::StringArray& extensions);

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    // Decodes whole, keeping every channel, with no limit but the decoder's sample cap.
    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    // Null when the stream is not audio or breaks a limit; the reader takes the stream,
    // which stays with the caller on failure.
    std::unique_ptr<juce::AudioFormatReader> createLimitedReader(std::unique_ptr<juce::InputStream>& sourceStream,
                                                                 const DecodeLimits& limits, DecodeOutcome& outcome);

    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};

}  // namespace nimbral
