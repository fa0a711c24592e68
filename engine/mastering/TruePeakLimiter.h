// Linked look-ahead limiter on the 4x oversampled (true) peak of every channel.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/ModuleBase.h"
#include "core/PageArray.h"

namespace nimbral {

// Built once over the channels (which it only reads); each GainCurve then streams the
// per-sample gains that hold the channels, raised by an input gain and weighted as they will be
// heard, under a ceiling.
class TruePeakLimiter {
public:
    // Fills weights for `length` samples from `from`: how much of each sample will be heard
    // (the fade the render will get). The peaks are judged as weighted: a peak that a fade takes
    // down asks the limiter only for what is left of it.
    using Weights = std::function<void(int from, int length, float* weights)>;

    // Polls cancel once per block of the peak scan.
    TruePeakLimiter(const std::vector<const float*>& channels, int count, int sampleRate, const Weights& weights,
                    const CancelCheck& cancel = {});

    // Highest true peak of any channel as weighted (linear).
    float heardPeak() const { return heardPeak_; }

    class GainCurve {
    public:
        GainCurve(const TruePeakLimiter& limiter, float inputGain, float ceiling);

        // Everything carried from one sample to the next; no padding, so states compare bit for bit.
        struct State {
            double windowSum;     // sum of the requirements over the look-ahead window
            int position;         // the next sample
            float entering;       // requirement entering the window
            float leaving;        // requirement leaving it
            float gain;           // limiter gain of the last sample
            std::uint32_t steady;  // nonzero while the window sum and the gain repeat
            std::uint32_t padding;  // always zero
        };
        static_assert(sizeof(State) == sizeof(double) + 6 * sizeof(std::uint32_t), "no padding");

        // The state before the first sample.
        State start() const;
        // A state at position for walking on from before the true one is known. The window
        // sum is exact (each requirement lies in [1/2, 1] while the limiter takes at most 6 dB,
        // so every step of the sum is exact); the gain is the highest it can be, the window's
        // mean, and follows the true gain from the first sample the limiter pulls it down. So
        // the guess is walked from just before the last place the limiter acts, when that is
        // near; after a long stretch without one the gain is at rest.
        State guessAt(int position) const;
        // Advances state over the next count samples and writes their gains (input gain times
        // the limiter's own); returns the lowest limiter gain among them.
        float advance(State& state, float* gains, int count) const;

    private:
        float required(int sample) const;
        // The exact window at position, with the gain at its mean.
        State windowAt(int position) const;

        const TruePeakLimiter& limiter_;
        float inputGain_, ceiling_;
        float first_ = 1.0f;  // the first sample's requirement, standing for the samples before it
    };

private:
    // Per group of kGroup samples: the highest weighted true peak from the group's first sample
    // to at least lookAhead samples past its last.
    PageArray<float> peakAhead_;
    int count_;
    int lookAhead_;
    float release_;
    float restingGain_;  // where the gain comes to rest after a release
    float heardPeak_ = 0.0f;
};

// Oversampled peak envelope of one channel: per sample i, the largest magnitude of x[i] and
// of the band-limited values at i + 1/4, i + 1/2 and i + 3/4. count must be at least 1.
void truePeakEnvelope(const float* x, int count, int from, int length, float* envelope);
// The same without the AVX2 loops, as on processors without them; it gives the same bits.
void truePeakEnvelopePlain(const float* x, int count, int from, int length, float* envelope);

// Highest oversampled peak of one channel (linear).
float measureTruePeak(const float* x, int count);

}  // namespace nimbral
