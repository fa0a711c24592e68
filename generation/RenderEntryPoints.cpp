// The engine's flat render entry points, forwarding to the render bodies.
#include "engine/RenderEngineState.h"
#include "generation/RenderBodies.h"

// Keeps C++ exceptions inside these calls: a null engine, an empty source or a throw gives the
// caller -1, otherwise the render's own result comes back.
int engineGenerateAmbient(NimbralEngine* engine, const char* styleId, const char* variant, int chaos, int brightness,
                          int stretchIntensity, float durationMinutes, PackedSeed code, ProgressCallback callback,
                          void* user) {
    if (!engine) return -1;
    try {
        return nimbral::runAmbientRender(*engine, styleId, variant, chaos, brightness, stretchIntensity,
                                         durationMinutes, code, callback, user);
    } catch (...) {
        // runPlanned clears the flag only when the renderer returns, so without this a throw would
        // leave the request waiting for the next render.
        engine->cancelRequested.store(false);
        return -1;
    }
}

int engineGenerateCustom(NimbralEngine* engine, const char* const* moduleIds, int moduleCount,
                         const char* const* overrideModules, const char* const* overrideParams,
                         const float* overrideValues, int overrideCount, int chaos, int brightness,
                         float durationMinutes, PackedSeed code, ProgressCallback callback, void* user) {
    if (!engine) return -1;
    try {
        return nimbral::runCustomRender(*engine, moduleIds, moduleCount, overrideModules, overrideParams,
                                        overrideValues, overrideCount, chaos, brightness, durationMinutes, code,
                                        callback, user);
    } catch (...) {
        // Same clean-up as in engineGenerateAmbient, needed because a throw skips runPlanned's own
        // reset here too.
        engine->cancelRequested.store(false);
        return -1;
    }
}
