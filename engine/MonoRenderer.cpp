// Mono driver: one channel's chain, then the master's last level steps.
#include "engine/MonoRenderer.h"

#include <mutex>
#include <optional>

#include "engine/MasterFinish.h"
#include "engine/RenderEngineState.h"

namespace nimbral {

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
        code = runChannelChain(engine, moduleIds, chaos, brightness, ranges, durationMinutes, seed, callback, user, 0,
                               false);
        if (code == 0) code = engine.cancelRequested.load() ? -3 : finishMaster(engine, std::nullopt, callback, user);
    } catch (const StepCancelled&) {
        code = -3;
    }
    if (code == -3 || code == kEngineResultSilent) discardRenderOutput(engine);
    return code;
}

}  // namespace nimbral
