// Parameter reads and result helpers for modules whose values arrive unchecked from chain codes and presets.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <string>

#include "engine/core/ModuleBase.h"
#include "engine/core/RandomDraws.h"

namespace nimbral {

// Like resolveParam, but an infinite stored value counts as unset (as NaN
// already does), so the module draws a usable value and the log shows it.
inline float resolveFiniteParam(const std::string& key, ModuleContext& ctx, float min, float max,
                                std::mt19937& rng) {
    auto it = ctx.params.find(key);
    if (it != ctx.params.end() && std::isinf(it->second)) it->second = kUnsetParam;
    return resolveParam(key, ctx, min, max, rng);
}

// resolveFiniteParam rounded half away from zero; the map keeps the unrounded value.
inline int resolveFiniteIntParam(const std::string& key, ModuleContext& ctx, float min, float max,
                                 std::mt19937& rng) {
    auto it = ctx.params.find(key);
    if (it != ctx.params.end() && std::isinf(it->second)) it->second = kUnsetParam;
    return resolveIntParam(key, ctx, min, max, rng);
}

// Float to int without undefined behaviour: truncates toward zero, saturating at lo and hi.
inline int truncToInt(double value, int lo, int hi) {
    if (!(value > lo)) return lo;  // NaN lands here too
    if (value >= hi) return hi;
    return static_cast<int>(value);
}

// Beyond this an LFO rate only turns the control curve into noise, and much
// larger values overflow the phase arithmetic.
inline constexpr float kMaxLfoRateHz = 1000.0f;
inline float limitLfoRate(float hz) { return std::clamp(hz, -kMaxLfoRateHz, kMaxLfoRateHz); }

inline void reportProgress(const ModuleProgress& progress, float value, const char* text) {
    if (progress) progress(value, text);
}

// The "no output" result of an empty input.
inline SampleBuffer emptyResult(int sampleRate) {
    SampleBuffer empty;
    empty.sampleRate = sampleRate;
    return empty;
}

}  // namespace nimbral
