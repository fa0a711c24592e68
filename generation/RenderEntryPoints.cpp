// The engine's render entry points; the Dreamscape and Custom bodies are not written yet.
#include "engine/RenderEngineState.h"

int engineGenerateAmbient(NimbralEngine* engine, const char*, const char*, int, int, int, float, PackedSeed,
                          ProgressCallback, void*) {
    if (engine) engine->cancelRequested.store(false);
    return -1;
}

int engineGenerateCustom(NimbralEngine* engine, const char* const*, int, const char* const*, const char* const*,
                         const float*, int, int, int, float, PackedSeed, ProgressCallback, void*) {
    if (engine) engine->cancelRequested.store(false);
    return -1;
}
