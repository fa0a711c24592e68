// Catmull-Rom reading of a signal at fractional positions, shared by the pitch-moving modules.
#pragma once

#include "core/ModuleBase.h"
#include "core/SampleBuffer.h"

namespace nimbral {

// The Catmull-Rom spline through s[i-1..i+2] at x = i + t; indices are clamped
// into 0..n-1, so positions past either end read the edge sample.
float cubicKernel(const float* s, int n, double x);

// m samples spanning the same stretch of signal as the n source samples:
// output j is the source at j * (n - 1) / (m - 1). Empty when n or m is not
// positive; for m = 1 the first source sample.
SampleBuffer resampleCubic(const float* source, int n, int m, const CancelCheck& cancel = {});

}  // namespace nimbral
