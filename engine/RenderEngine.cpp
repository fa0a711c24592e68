// Engine lifecycle, settings, accessors, seeds, memory figures and waveform peaks.
#include "engine/AudioFileReading.h"
#include "engine/RenderEngineState.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "core/FloatMode.h"
#include "core/RealFft.h"
#include "modules/ModuleRegistry.h"

namespace nimbral {

// Implements the engine's flat interface: it creates and destroys the handle and answers queries
// from the engine's source, output and used-parameter fields. Calls that take a handle accept null
// and then do nothing or return a neutral value or failure code. Source and output waveforms go
// through one shared peak reduction. Cancelling is a flag that one call raises, another clears and
// the check from renderCancelCheck reads. Seed packing needs no engine at all.
RenderEngine::RenderEngine() {
    registerSourceFormats(formats);
    ensureFftThreadSafety();
    enableFlushDenormals();
}

RenderEngine::~RenderEngine() {
    formats.clearFormats();
    outputBuffer.clear();
    source.setSize(0, 0);
    std::vector<UsedParam>().swap(usedParams);
}

// The check holds a reference, so it must not outlive the engine. Relaxed order is enough because
// the flag only says stop and publishes no other data.
CancelCheck renderCancelCheck(const RenderEngine& engine) {
    return CancelCheck([&engine] { return engine.cancelRequested.load(std::memory_order_relaxed); });
}

juce::File fileFromUtf8(const char* path) {
    const juce::String text = juce::String::fromUTF8(path ? path : "");
    if (text.isEmpty()) return {};
    // getChildFile resolves a relative path against the working directory and takes an absolute
    // one as it is.
    return juce::File::getCurrentWorkingDirectory().getChildFile(text);
}

// Each value is the largest magnitude over all channels in one block of samples. The return value
// is the number of values written, which can be less than bins, so callers must not read beyond
// it.
int reduceWaveformPeaks(const float* const* channels, int channelCount, int sampleCount, float* values, int bins) {
    if (sampleCount <= 0 || bins < 1 || values == nullptr) return 0;
    // At least one sample per block, or the loop would not advance: 3 samples in 10 bins give 3
    // values.
    const int block = std::max(sampleCount / bins, 1);
    int written = 0;
    for (int start = 0; start < sampleCount && written < bins; start += block) {
        const int end = std::min(start + block, sampleCount);
        float peak = 0.0f;
        for (int c = 0; c < channelCount; ++c) {
            const float* ch = channels[c];
            if (ch == nullptr) continue;
            // With peak as the first argument, a NaN sample compares false and is passed over.
            for (int i = start; i < end; ++i) peak = std::max(peak, std::fabs(ch[i]));
        }
        values[written++] = peak;
    }
    return written;
}

}  // namespace nimbral

using nimbral::RenderEngine;

// Catches everything, so a failed construction reaches the caller as null and not as an exception.
NimbralEngine* engineCreate() {
    try {
        return new RenderEngine();
    } catch (...) {
        return nullptr;
    }
}

void engineDestroy(NimbralEngine* engine) {
    delete engine;
}

const char* engineGetVersion() {
    return nimbral::kEngineVersion;
}

void engineSetLowMemoryMode(NimbralEngine* engine, bool enabled) {
    if (engine) engine->lowMemoryMode = enabled;
}

// Only raises the flag and returns without waiting; the work stops when it next looks at it.
void engineRequestCancel(NimbralEngine* engine) {
    if (engine) engine->cancelRequested.exchange(true);
}

void engineResetCancel(NimbralEngine* engine) {
    if (engine) engine->cancelRequested.store(false);
}

int engineGetModuleCount() {
    return static_cast<int>(nimbral::listModuleIds().size());
}

int engineGetAvailableMemoryMb() {
    std::ifstream meminfo("/proc/meminfo");
    std::string key;
    long long kib = 0;
    std::string unit;
    // Reads each entry as name, number and unit. An entry without a unit would put the reading out
    // of step, but MemAvailable stands near the top, before any such entry.
    while (meminfo >> key >> kib >> unit) {
        if (key == "MemAvailable:") return static_cast<int>(kib / 1024);
    }
    // Assumed figure when the file cannot be opened or has no such entry, as on systems without
    // /proc.
    return 4096;
}

std::int64_t engineEstimateMemoryMb(float durationMinutes, int sampleRate, int channels) {
    const float samplesF = durationMinutes * 60.0f * static_cast<float>(sampleRate);
    // Zero, negative, NaN and infinite lengths get the fixed base alone.
    if (!std::isfinite(samplesF) || samplesF <= 0.0f) return 200;
    // The cap keeps the conversion from float within the integer's range.
    const auto samples = static_cast<std::int64_t>(std::min(samplesF, 9.0e15f));
    // Four bytes a sample for the channels plus two more, on top of 200 MiB. Ten minutes of stereo
    // at 48000 Hz is 28,800,000 * 4 * 4 + 209,715,200 bytes, reported as 639.
    const std::int64_t bytes = samples * (static_cast<std::int64_t>(channels) + 2) * 4 + 209715200LL;
    return bytes / 1048576LL;
}

int engineGetSourcePeaks(NimbralEngine* engine, float* values, int bins) {
    if (!engine) return 0;
    const auto& src = engine->source;
    std::vector<const float*> channels;
    for (int c = 0; c < src.getNumChannels(); ++c) channels.push_back(src.getReadPointer(c));
    return nimbral::reduceWaveformPeaks(channels.data(), static_cast<int>(channels.size()), src.getNumSamples(), values,
                                        bins);
}

float engineGetSourceDuration(NimbralEngine* engine) {
    if (!engine || engine->sampleRate == 0) return 0.0f;
    return static_cast<float>(engine->source.getNumSamples()) / static_cast<float>(engine->sampleRate);
}

float engineGetRefusedSourceDuration(NimbralEngine* engine) {
    return engine ? engine->refusedSourceSeconds : 0.0f;
}

const char* engineGetRefusedSourceReason(NimbralEngine* engine) {
    return engine ? engine->refusedSourceReason.c_str() : "";
}

int engineGetRefusedSourceCause(NimbralEngine* engine) {
    return engine ? engine->refusedSourceCause : kEngineRefusalContents;
}

int engineGetSourceChannelCount(NimbralEngine* engine) {
    return engine ? engine->sourceChannelCount : 0;
}

int engineGetSampleRate(NimbralEngine* engine) {
    return engine ? engine->sampleRate : 0;
}

const float* engineGetOutputChannel(NimbralEngine* engine, int index) {
    if (!engine) return nullptr;
    const auto& out = engine->outputBuffer;
    // An index out of range or an empty output gives null, so callers test the pointer before
    // reading.
    if (index < 0 || index >= out.channelCount || out.sampleCount <= 0) return nullptr;
    return out.channel(index);
}

int engineGetOutputChannelCount(NimbralEngine* engine) {
    return engine ? engine->outputBuffer.channelCount : 0;
}

std::int64_t engineGetOutputSampleCount(NimbralEngine* engine) {
    return engine ? engine->outputBuffer.sampleCount : 0;
}

float engineGetOutputDuration(NimbralEngine* engine) {
    if (!engine || engine->sampleRate == 0 || engine->outputBuffer.sampleCount == 0) return 0.0f;
    return static_cast<float>(engine->outputBuffer.sampleCount) / static_cast<float>(engine->sampleRate);
}

int engineGetOutputPeaks(NimbralEngine* engine, float* values, int bins) {
    if (!engine) return 0;
    const auto& out = engine->outputBuffer;
    return nimbral::reduceWaveformPeaks(out.channels.data(), static_cast<int>(out.channels.size()), out.sampleCount,
                                        values, bins);
}

std::int64_t engineGetUsedParamCount(NimbralEngine* engine) {
    return engine ? static_cast<std::int64_t>(engine->usedParams.size()) : 0;
}

namespace {

// Bounded copy that always terminates and pads with zeros.
void copyBounded(char* dest, int destLen, const std::string& text) {
    if (dest == nullptr || destLen <= 0) return;
    std::strncpy(dest, text.c_str(), static_cast<std::size_t>(destLen));
    // strncpy writes no terminator when the text fills the buffer; this cuts "reverb" to "rev" in
    // four bytes.
    dest[destLen - 1] = '\0';
}

}  // namespace

// Either text buffer and value may be null when the caller does not want that part; a bad index
// returns -1 and writes nothing.
int engineGetUsedParam(NimbralEngine* engine, int index, char* module, int moduleLen, char* param, int paramLen,
                       float* value) {
    if (!engine || index < 0 || static_cast<std::size_t>(index) >= engine->usedParams.size()) return -1;
    const auto& record = engine->usedParams[static_cast<std::size_t>(index)];
    copyBounded(module, moduleLen, record.moduleId);
    copyBounded(param, paramLen, record.param);
    if (value) *value = record.value;
    return 0;
}

void clearOutputBuffer(NimbralEngine* engine) {
    if (!engine) return;
    auto& out = engine->outputBuffer;
    const auto total = static_cast<std::int64_t>(out.channelCount) * static_cast<std::int64_t>(out.sampleCount);
    // Shifting by 18 turns four-byte samples into MiB: 57,600,000 samples give 219. It is worked
    // out before clear(), while the counts still describe the buffer.
    const std::size_t freedMb = static_cast<std::size_t>(total >> 18);
    out.clear();
    // Swapping with an empty vector releases the storage, which clear() would keep.
    std::vector<nimbral::UsedParam>().swap(engine->usedParams);
    std::fprintf(stderr, "[Nimbral] clearOutputBuffer: munmap freed ~%zu MB\n", freedMb);
}

// Clamping keeps each value inside its own bits, so none can spill into its neighbour.
PackedSeed packSeed(int chaos, int brightness, int stretchIntensity, std::uint32_t seed) {
    const auto clampTo = [](long long v, long long lo, long long hi) { return std::max(std::min(v, hi), lo); };
    const auto c = static_cast<std::uint64_t>(clampTo(chaos, 0, 100));
    // Widened before adding 100, so a brightness near the int limit cannot overflow ahead of the
    // clamp.
    const auto b = static_cast<std::uint64_t>(clampTo(static_cast<long long>(brightness) + 100, 0, 200));
    const auto i = static_cast<std::uint64_t>(clampTo(stretchIntensity, 0, 511));
    // Chaos 50, brightness 0, intensity 3 and seed 1 build up as 515, then 131940, then 16888370.
    return ((((static_cast<std::uint64_t>(seed) << 9 | i) << 8) | b) << 7) | c;
}

// Undoes packSeed by shifting and masking; null outputs are skipped. Nothing is clamped here, so a
// code from elsewhere can yield a chaos up to 127 or a brightness up to 155.
void unpackSeed(PackedSeed code, int* chaos, int* brightness, int* stretchIntensity, std::uint32_t* seed) {
    if (chaos) *chaos = static_cast<int>(code & 0x7F);
    if (brightness) *brightness = static_cast<int>((code >> 7) & 0xFF) - 100;
    if (stretchIntensity) *stretchIntensity = static_cast<int>((code >> 15) & 0x1FF);
    if (seed) *seed = static_cast<std::uint32_t>(code >> 24);
}
