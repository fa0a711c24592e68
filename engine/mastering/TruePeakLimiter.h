// Linked look-ahead limiter on the 4x oversampled peak of every channel.
#pragma once

#include <vector>

namespace nimbral {

// Built once over the channels (which it only reads); each GainCurve then streams the
// per-sample gains that hold the channels, raised by an input gain, under a ceiling.
class TruePeakLimiter {
public:
    TruePeakLimiter(const std::vector<const float*>& channels, int count, int sampleRate);

    // Highest oversampled peak of any channel (linear).
    float highestPeak() const { return highestPeak_; }
    int lookAhead() const { return lookAhead_; }

    class GainCurve {
    public:
        GainCurve(const TruePeakLimiter& limiter, float inputGain, float ceiling);
        // The next count gains (input gain times the limiter's own gain), in sample order.
        void next(float* gains, int count);
        // Largest reduction so far, in dB (positive).
        float deepestReductionDb() const;

    private:
        float required(int i) const;

        const TruePeakLimiter& limiter_;
        float inputGain_, ceiling_, release_;
        int position_ = 0;
        double windowSum_ = 0.0;
        float gain_ = 1.0f, lowest_ = 1.0f;
    };

private:
    // Per sample: the highest oversampled peak over the next lookAhead + 1 samples.
    std::vector<float> peakAhead_;
    int count_;
    int lookAhead_;
    float releaseCoefficient_;
    float highestPeak_ = 0.0f;
};

// Oversampled peak envelope of one channel: per sample i, the largest magnitude of x[i] and
// of the band-limited values at i + 1/4, i + 1/2 and i + 3/4; merged into envelope by max.
void accumulateTruePeakEnvelope(const float* x, int count, float* envelope);

}  // namespace nimbral
