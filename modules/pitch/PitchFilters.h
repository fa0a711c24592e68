// Second-order low-pass pairs that smooth a signal against aliasing around a pitch change.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

// Two identical JUCE low-pass biquads in series, fresh state, one forward pass in place.
// The cutoff is kept strictly inside (0, Nyquist).
void lowPassPairForward(float* data, int count, int sampleRate, float cutoffHz, float q,
                        const CancelCheck& cancel = {});

// The same pair forward, then reset and run backward: a zero-phase smoothing.
void lowPassPairZeroPhase(float* data, int count, int sampleRate, float cutoffHz, float q,
                          const CancelCheck& cancel = {});

// JUCE's default low-pass Q, 1/sqrt(2).
inline constexpr float kButterworthQ = 0.70710678f;

}  // namespace nimbral
