// Loudness to -16 LUFS with a linked soft limiter, the -1 dBTP final ceiling and the brickwall limiter.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

struct RenderEngine;

// Integrated loudness of one channel (K-weighted, gated 400 ms blocks); -100 when
// nothing can be measured.
float measureLoudnessLufs(const float* samples, int count, int sampleRate, const CancelCheck& cancel = {});

// One gain for all channels so the louder channel reaches -16 LUFS, then peaks held under
// -1 dBFS. It polls the render's cancel as it goes.
void normalizeLoudnessLinked(RenderEngine& engine);

// Linked true-peak ceiling at -1 dBTP, or the brickwall limiter when
// NIMBRAL_LIMITER_MODE is exactly "brickwall".
void applyFinalCeiling(RenderEngine& engine);
void applyBrickwallLimiter(RenderEngine& engine);

}  // namespace nimbral
