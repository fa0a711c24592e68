// Loading and converting one hostile file inside a bounded child process, and what each
// reports back: the code, and what was read or written, measured without holding more
// than a block of it at a time.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

#include "engine/RenderEngine.h"
#include "engine/RenderEngineState.h"
#include "tests/engine/BoundedRun.h"
#include "tests/support/EngineHandle.h"

namespace nimbral::test {

// Generous for a hang, and far below what decoding the long files whole would take.
inline constexpr RunLimits kHostileLimits{60, 512};

struct LoadOutcome {
    int code = 0;
    int samples = 0;  // the engine's source after the load
    int rate = 0;
    int channels = 0;
    float quietestTailRms = 0.0f;  // over the source's channels, of its last twentieth of a second
    float peak = 0.0f;
    bool finite = true;
    float refusedSeconds = 0.0f;  // after -5
    char reason[160] = {};        // after a refusal: the engine's reason
    int cause = 0;                // and its kind
    double callSeconds = 0.0;     // of the load alone
    long callPeakGrowthKb = 0;
};

// Loads good first, then path, into a fresh engine.
inline LoadOutcome loadOutcome(const std::string& good, const std::string& path) {
    LoadOutcome out;
    const EnginePtr engine(engineCreate());
    if (!good.empty() && engineLoadSource(engine.get(), good.c_str()) != 0) {
        out.code = 1000;
        return out;
    }
    const CallMeter meter;
    out.code = engineLoadSource(engine.get(), path.c_str());
    out.callSeconds = meter.seconds();
    out.callPeakGrowthKb = meter.peakGrowthKb();
    if (out.code == -5) out.refusedSeconds = engineGetRefusedSourceDuration(engine.get());
    if (out.code < 0) {
        std::snprintf(out.reason, sizeof out.reason, "%s", engineGetRefusedSourceReason(engine.get()));
        out.cause = engineGetRefusedSourceCause(engine.get());
    }
    const auto& source = engine->source;
    out.samples = source.getNumSamples();
    out.rate = engineGetSampleRate(engine.get());
    out.channels = engineGetSourceChannelCount(engine.get());
    out.quietestTailRms = INFINITY;
    const int tail = std::min(out.samples, std::max(out.rate / 20, 1));
    for (int c = 0; c < source.getNumChannels(); ++c) {
        out.quietestTailRms = std::min(out.quietestTailRms, source.getRMSLevel(c, out.samples - tail, tail));
        const float* x = source.getReadPointer(c);
        for (int i = 0; i < out.samples; ++i) {
            if (!std::isfinite(x[i])) out.finite = false;
            else out.peak = std::max(out.peak, std::fabs(x[i]));
        }
    }
    return out;
}

struct ConvertOutcome {
    int code = 0;
    bool written = false;  // a file is at the output path
    bool readable = false;
    long long frames = 0;
    int channels = 0;
    double rate = 0.0;
    float quietestTailRms = 0.0f;  // over the output's channels, of its last twentieth of a second
    bool finite = true;
    double callSeconds = 0.0;  // of the conversion alone
    long callPeakGrowthKb = 0;
};

// Converts path to out and reads the result back in blocks.
inline ConvertOutcome convertOutcome(const std::string& path, const std::string& out, int format) {
    ConvertOutcome result;
    const CallMeter meter;
    result.code = engineConvertAudioFile(path.c_str(), out.c_str(), format, 24, nullptr, nullptr);
    result.callSeconds = meter.seconds();
    result.callPeakGrowthKb = meter.peakGrowthKb();
    const juce::File file(juce::String::fromUTF8(out.c_str()));
    result.written = file.existsAsFile();
    if (!result.written) return result;
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const std::unique_ptr<juce::AudioFormatReader> reader(formats.createReaderFor(file));
    if (!reader) return result;
    result.readable = true;
    result.frames = reader->lengthInSamples;
    result.channels = static_cast<int>(reader->numChannels);
    result.rate = reader->sampleRate;
    constexpr int kBlock = 65536;
    juce::AudioBuffer<float> block(result.channels, kBlock);
    const long long tail = std::min<long long>(result.frames, std::max(1, static_cast<int>(result.rate / 20)));
    std::vector<double> tailSum(static_cast<std::size_t>(result.channels), 0.0);
    for (long long m = 0; m < result.frames; m += kBlock) {
        const int len = static_cast<int>(std::min<long long>(kBlock, result.frames - m));
        reader->read(&block, 0, len, m, true, true);
        for (int c = 0; c < result.channels; ++c) {
            const float* x = block.getReadPointer(c);
            for (int i = 0; i < len; ++i) {
                if (!std::isfinite(x[i])) result.finite = false;
                if (m + i >= result.frames - tail) tailSum[static_cast<std::size_t>(c)] += static_cast<double>(x[i]) * x[i];
            }
        }
    }
    result.quietestTailRms = INFINITY;
    for (double s : tailSum)
        result.quietestTailRms =
            std::min(result.quietestTailRms, static_cast<float>(std::sqrt(s / static_cast<double>(std::max(tail, 1LL)))));
    return result;
}

}  // namespace nimbral::test
