// Mono driver: one channel's chain at the length asked, then the master's level steps.
#include "engine/MonoRenderer.h"

#include <cmath>
#include <mutex>
#include <optional>

#include "core/FloatMode.h"
#include "core/WorkerPool.h"
#include "engine/MasterFinish.h"
#include "engine/RenderEngineState.h"
#include "engine/RenderLength.h"
#include "engine/StereoRenderer.h"
#include "engine/mastering/Loudness.h"

namespace nimbral {
namespace {

int renderChainAndMaster(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
                         const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed,
                         ProgressCallback callback, void* user) {
    enableFlushDenormals();
    runAsBatchWork();
    if (engine.source.getNumSamples() <= 0 || engine.source.getNumChannels() <= 0) return -1;
    if (!std::isfinite(durationMinutes) || durationMinutes < 0.0f) durationMinutes = 0.0f;
    const int targetSamples = renderTargetSamples(engine, durationMinutes);
    const int preAlloc = preAllocateOutput(engine, 1, targetSamples);
    ChannelProgressAdapter progress{callback, user, 0.0f, kChannelsShare, nullptr, nullptr, 0};
    if (const int code = runChannelChain(engine, moduleIds, chaos, brightness, ranges, durationMinutes, seed,
                                         reportChannelProgress, &progress, 0, false);
        code != 0)
        return code;
    trimOutputToTarget(engine, targetSamples, preAlloc);
    if (engine.cancelRequested.load()) return -3;
    if (callback != nullptr) callback(0.95f, "Normalizing...", user);
    // No low-cut here, but whether there is a sound to raise at all is judged on the figure a
    // stereo render's normalisation finds, above the low-cut: a chain that left only a rumble
    // below it (a bit crusher's alias of the sound it removed) is refused as a stereo render is.
    const bool nothingAboveLowCut = measureLoudnessAboveMasterLowCut(engine) < kNormaliseFloorLufs;
    if (!nothingAboveLowCut) normalizeLoudnessLinked(engine);
    if (engine.cancelRequested.load()) return -3;
    return finishMaster(engine, std::nullopt, callback, user, nothingAboveLowCut);
}

}  // namespace

int renderMono(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
               const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed, ProgressCallback callback,
               void* user) {
    {
        std::lock_guard<std::mutex> lock(engine.usedParamsLock);
        engine.usedParams.clear();
    }
    engine.outputBuffer.clear();
    int code;
    try {
        code = renderChainAndMaster(engine, moduleIds, chaos, brightness, ranges, durationMinutes, seed, callback,
                                    user);
    } catch (const StepCancelled&) {
        code = -3;
    }
    if (code == -3 || code == kEngineResultSilent) discardRenderOutput(engine);
    return code;
}

}  // namespace nimbral
