// Module self-test entry point; the per-module checks are not written yet.
#include "engine/RenderEngineState.h"

int engineRunModuleSelfTest(NimbralEngine* engine, ProgressCallback, void*) {
    if (!engine || engine->source.getNumSamples() == 0) return -1;
    return 0;
}
