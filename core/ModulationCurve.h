// Slow 0..1 control curves (sine, triangle, smooth noise, decay), one value per sample.
#pragma once

#include <cstdint>
#include <vector>

#include "ModuleBase.h"

namespace nimbral {

enum class ModulationShape : int { Sine = 0, Triangle = 1, SmoothNoise = 2, Decay = 3 };

// A pure function of its arguments: smooth noise uses its own generator seeded
// from seed (0 means 42), never the caller's. Long curves poll cancel as they go.
std::vector<float> generateModulationCurve(int sampleCount, int sampleRate, float rateHz, int shape, float phase,
                                           std::uint32_t seed, const CancelCheck& cancel = {});

// Values from .. from + count - 1 of the sine curve (shape 0) of generateModulationCurve, for
// callers that walk a long signal a block at a time.
void fillSineCurve(float* out, int from, int count, int sampleRate, float rateHz, float phase);

}  // namespace nimbral
