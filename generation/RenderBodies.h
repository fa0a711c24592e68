// The Dreamscape and Custom render bodies behind the engine's render entry points.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "engine/ChainRunner.h"
#include "engine/RenderEngine.h"

namespace nimbral {

// p clamped to 0..100; min + (p * 0.01) * (max - min) in single precision.
float lerpPercent(int p, float min, float max);

// What a Dreamscape render decides before any audio is processed.
struct AmbientPlan {
    std::vector<std::string> chain;
    ParamRangeTable ranges;
};
AmbientPlan planAmbientRender(const RenderEngine& engine, const char* styleId, const char* moodPresetId, int chaos,
                              int brightness, int stretchIntensity, float durationMinutes, std::mt19937& generator);

// What a Custom render hands to the chain runner.
struct CustomPlan {
    std::vector<std::string> chain;
    ParamRangeTable ranges;
    float minutes = 5.0f;
};
CustomPlan planCustomRender(const char* const* moduleIds, int moduleCount, const char* const* overrideModules,
                            const char* const* overrideParams, const float* overrideValues, int overrideCount,
                            int brightness, float durationMinutes);

// The render seed: bits 24..55 of the packed seed, or a fresh value for 0.
std::uint32_t renderSeedFrom(PackedSeed code);

int runAmbientRender(RenderEngine& engine, const char* styleId, const char* moodPresetId, int chaos, int brightness,
                     int stretchIntensity, float durationMinutes, PackedSeed packedSeed, ProgressCallback progress,
                     void* user);

int runCustomRender(RenderEngine& engine, const char* const* moduleIds, int moduleCount,
                    const char* const* overrideModules, const char* const* overrideParams,
                    const float* overrideValues, int overrideCount, int chaos, int brightness, float durationMinutes,
                    PackedSeed packedSeed, ProgressCallback progress, void* user);

}  // namespace nimbral
