// Linked look-ahead limiter on the 4x oversampled (true) peak of every channel.
#pragma once

#include <functional>
#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// Built once over the channels (which it only reads); each GainCurve then streams the
// per-sample gains that hold the channels, raised by an input gain, under a ceiling.
class TruePeakLimiter {
public:
    // Fills weights for `length` samples from `from`: how much of each sample will be heard
    // (the fade the render will get). They count for heardPeak() only.
    using Weights = std::function<void(int from, int length, float* weights)>;

    // Polls cancel once per block of the peak scan.
    TruePeakLimiter(const std::vector<const float*>& channels, int count, int sampleRate, const Weights& weights,
                    const CancelCheck& cancel = {});

    // Highest true peak of any channel, as it stands and as weighted (linear).
    float highestPeak() const { return highestPeak_; }
    float heardPeak() const { return heardPeak_; }

    class GainCurve {
    public:
        GainCurve(const TruePeakLimiter& limiter, float inputGain, float ceiling);
        // The next count gains (input gain times the limiter's own gain), in sample order.
        void next(float* gains, int count);
        // Largest reduction so far, in dB (positive).
        float deepestReductionDb() const;

    private:
        float required(int sample) const;

        const TruePeakLimiter& limiter_;
        float inputGain_, ceiling_;
        int position_ = 0;
        double windowSum_ = 0.0;
        float first_ = 1.0f, entering_ = 1.0f, leaving_ = 1.0f;
        float gain_ = 1.0f, lowest_ = 1.0f;
        bool steady_ = false;  // the window sum and the gain repeat until a requirement changes
    };

private:
    // Per group of kGroup samples: the highest true peak from the group's first sample
    // to at least lookAhead samples past its last.
    std::vector<float> peakAhead_;
    int count_;
    int lookAhead_;
    float release_;
    float highestPeak_ = 0.0f;
    float heardPeak_ = 0.0f;
};

// Oversampled peak envelope of one channel: per sample i, the largest magnitude of x[i] and
// of the band-limited values at i + 1/4, i + 1/2 and i + 3/4. count must be at least 1.
void truePeakEnvelope(const float* x, int count, int from, int length, float* envelope);

// Highest oversampled peak of one channel (linear).
float measureTruePeak(const float* x, int count);

}  // namespace nimbral
