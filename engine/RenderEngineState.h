// The engine object behind the flat handle; only engine-side code sees its fields.
#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"
#include "core/TonalProfile.h"
#include "engine/RenderEngine.h"

namespace nimbral {

inline constexpr const char* kEngineVersion = "0.5.1";

struct RenderEngine {
    RenderEngine();
    ~RenderEngine();
    RenderEngine(const RenderEngine&) = delete;
    RenderEngine& operator=(const RenderEngine&) = delete;

    bool lowMemoryMode = false;
    std::vector<UsedParam> usedParams;
    juce::AudioBuffer<float> source;
    OutputBuffer outputBuffer;
    int sampleRate = 44100;
    int sourceChannelCount = 1;
    float refusedSourceSeconds = 0.0f;  // the length of the last file refused as too long
    std::string refusedSourceReason;    // why the last file was refused (-1 to -4; -2 when known)
    int refusedSourceCause = 0;         // and what kind of cause that is (kEngineRefusal...)
    std::atomic<bool> cancelRequested{false};
    TonalProfile sourceProfile;
    int brightness = 0;
    juce::AudioFormatManager formats;
    std::mutex usedParamsLock;
    std::mutex progressLock;
};

// What the long passes of a render poll: it stops them once the render's cancel was requested.
CancelCheck renderCancelCheck(const RenderEngine& engine);

// A UTF-8 path as a JUCE file; relative paths are taken from the working folder.
juce::File fileFromUtf8(const char* path);

// Largest |x| over every channel per block; returns the number of values written.
int reduceWaveformPeaks(const float* const* channels, int channelCount, int sampleCount, float* values, int bins);

}  // namespace nimbral
