// A JUCE audio format that decodes through FFmpeg, with encoder priming and padding
// trimmed so lengths are exact. The length is what decodes, never what a header claims.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

namespace nimbral {

class FfmpegAudioFormat final : public juce::AudioFormat {
public:
    FfmpegAudioFormat(const juce::String& formatName, const juce::StringArray& extensions);

    juce::Array<int> getPossibleSampleRates() override { return {}; }
    juce::Array<int> getPossibleBitDepths() override { return {}; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    bool isCompressed() override { return true; }

    juce::AudioFormatReader* createReaderFor(juce::InputStream* sourceStream, bool deleteStreamIfOpeningFails) override;
    juce::AudioFormatWriter* createWriterFor(juce::OutputStream*, double, unsigned int, int,
                                             const juce::StringPairArray&, int) override {
        return nullptr;
    }
    using juce::AudioFormat::createWriterFor;
};

}  // namespace nimbral
