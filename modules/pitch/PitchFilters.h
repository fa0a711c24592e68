// Second-order low-pass pairs that smooth a signal against aliasing around a pitch change.
#pragma once

#include <memory>

#include "core/ModuleBase.h"

namespace nimbral {

// Two identical JUCE low-pass biquads in series, fresh state, one forward pass in place.
// The cutoff is kept strictly inside (0, Nyquist).
void lowPassPairForward(float* data, int count, int sampleRate, float cutoffHz, float q,
                        const CancelCheck& cancel = {});

// lowPassPairForward for a signal that arrives a block at a time: each process call
// continues where the last one stopped.
class LowPassPairStream {
public:
    LowPassPairStream(int sampleRate, float cutoffHz, float q);
    ~LowPassPairStream();
    LowPassPairStream(const LowPassPairStream&) = delete;
    LowPassPairStream& operator=(const LowPassPairStream&) = delete;

    void process(float* data, int count);

private:
    struct Pair;
    std::unique_ptr<Pair> pair_;  // none: the rate is too low to filter at all
};

// The same pair forward, then reset and run backward: a zero-phase smoothing.
void lowPassPairZeroPhase(float* data, int count, int sampleRate, float cutoffHz, float q,
                          const CancelCheck& cancel = {});

// JUCE's default low-pass Q, 1/sqrt(2).
inline constexpr float kButterworthQ = 0.70710678f;

}  // namespace nimbral
