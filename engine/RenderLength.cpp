// Render length: the target, the output's room and the trim.
#include "engine/RenderLength.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/DurationCorrection.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"

namespace nimbral {

// Turns the asked minutes into a sample count, makes a roomier output for it and later shortens
// that output; the target and the room returned by the first two calls are handed on to the trim.
const char* masterLogTag(const RenderEngine& engine) {
    return engine.outputBuffer.channelCount >= 2 ? "[Nimbral:Stereo]" : "[Nimbral]";
}

int renderTargetSamples(const RenderEngine& engine, float durationMinutes) {
    if (!std::isfinite(durationMinutes) || durationMinutes < 0.0f) durationMinutes = 0.0f;
    const int targetSamples = targetSampleCount(durationMinutes, engine.sampleRate);
    if (targetSamples >= 1) return targetSamples;
    // Multiplied as long long: 1800 s at 192000 Hz is 345,600,000 samples, and thirty times that
    // passes the range of int, so it is capped at 1,000,000,000.
    const long long fallback = static_cast<long long>(engine.source.getNumSamples()) * 30;
    return static_cast<int>(std::min<long long>(fallback, 1000000000LL));
}

int preAllocateOutput(RenderEngine& engine, int channels, int targetSamples) {
    const float preAllocF = static_cast<float>(targetSamples) * 1.15f;
    // The cap lies below the largest int, so the cast stays defined; a target of 1,900,000,000
    // would otherwise ask for 2,185,000,000.
    const int preAlloc = static_cast<int>(std::min(preAllocF, 2.0e9f));
    engine.outputBuffer.allocate(channels, preAlloc);
    engineLog("%s Pre-allocated outputBuffer: %d ch x %d samples (%.1fs)\n", masterLogTag(engine), channels, preAlloc,
              static_cast<double>(preAlloc) / engine.sampleRate);
    return preAlloc;
}

void trimOutputToTarget(RenderEngine& engine, int targetSamples, int preAlloc) {
    OutputBuffer& out = engine.outputBuffer;
    // Only the count shrinks, the memory stays; an output already at or under the target is left
    // alone.
    if (targetSamples > 0 && targetSamples < out.sampleCount &&
        static_cast<std::size_t>(targetSamples) * sizeof(float) <= out.bytesPerChannel) {
        out.sampleCount = targetSamples;
        engineLog("%s Trimmed outputBuffer: %d → %d samples (%.2fs)\n", masterLogTag(engine), preAlloc, targetSamples,
                  static_cast<double>(targetSamples) / engine.sampleRate);
    }
}

}  // namespace nimbral
