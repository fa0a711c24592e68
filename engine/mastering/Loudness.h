// Loudness to -16 LUFS with a linked soft limiter, the -1 dBTP final ceiling and the brickwall limiter.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "core/ModuleBase.h"
#include "modules/shared/JuceBiquad.h"

namespace nimbral {

struct RenderEngine;

// Integrated loudness of one channel (K-weighted, gated 400 ms blocks); -100 when
// nothing can be measured.
float measureLoudnessLufs(const float* samples, int count, int sampleRate, const CancelCheck& cancel = {});
// The same for the channel as a second-order section run twice would leave it, without keeping
// the filtered channel.
float measureLoudnessLufsThrough(const float* samples, int count, int sampleRate, const JuceBiquad& section,
                                 const CancelCheck& cancel = {});

// The K-weighting and the sums of 100 ms hops of one channel, fed a piece at a time, so a
// step that walks the channel anyway can measure its loudness as it writes it. It streams
// where a 400 ms block is whole hops (at the common rates); measureLoudnessLufs gives the
// same figure from the whole channel.
class LoudnessHops {
public:
    LoudnessHops(int count, int sampleRate);
    bool streams() const { return streams_; }
    // The next samples of the channel, in order (only when it streams).
    void add(const float* samples, int count) {
        add(count, [&samples] { return *samples++; });
    }
    // The next count samples as next() gives them one by one; every one is asked for, also
    // past the last whole block. A step that writes the channel measures it in the same
    // walk this way.
    template <class Next>
    void add(int count, Next&& next) {
        while (count > 0) {
            if (hopsDone_ == hopSums_.size()) {
                for (; count > 0; --count) next();
                return;
            }
            const int take = std::min(count, hop_ - inHop_);
            double sum = sum_;
            for (int k = 0; k < take; ++k) {
                const float v = weigh(next());
                sum += static_cast<double>(v) * v;
            }
            sum_ = sum;
            inHop_ += take;
            count -= take;
            if (inHop_ == hop_) {
                hopSums_[hopsDone_++] = sum_;
                sum_ = 0.0;
                inHop_ = 0;
            }
        }
    }
    // Integrated loudness once every sample has been added; -100 when nothing is measured.
    float lufs() const;

    float weigh(float x) { return highPass_.process(shelf_.process(x)); }

    // For a step that weighs the samples in a walk of its own: the weighting filters as they
    // stand before the first sample, and the sums of squares of the weighted samples of whole
    // hops (hop k holds samples k * hopLength() .. (k + 1) * hopLength() - 1, summed in order).
    struct Weighting {
        JuceBiquad shelf, highPass;
        float weigh(float x) { return highPass.process(shelf.process(x)); }
    };
    Weighting weighting() const { return {shelf_, highPass_}; }
    int hopCount() const { return static_cast<int>(hopSums_.size()); }
    void setHopSum(int hop, double sum) { hopSums_[static_cast<std::size_t>(hop)] = sum; }
    int blockLength() const { return block_; }
    int hopLength() const { return hop_; }

private:
    JuceBiquad shelf_, highPass_;
    int block_ = 0, hop_ = 0, blocks_ = 0, hopsPerBlock_ = 0;
    bool streams_ = false;
    std::vector<double> hopSums_;
    std::size_t hopsDone_ = 0;
    int inHop_ = 0;
    double sum_ = 0.0;
};

// Below this loudness the normalisation finds nothing to raise and leaves a render as it is.
inline constexpr float kNormaliseFloorLufs = -80.0f;

// One gain for all channels so the louder channel reaches -16 LUFS, then peaks held under
// -1 dBFS. It polls the render's cancel as it goes. measured: each channel's loudness as it
// stands, where a step before has measured it; otherwise it is measured here.
void normalizeLoudnessLinked(RenderEngine& engine, const std::vector<float>& measured = {});

// Linked true-peak ceiling at -1 dBTP, or the brickwall limiter when
// NIMBRAL_LIMITER_MODE is exactly "brickwall".
void applyFinalCeiling(RenderEngine& engine);
void applyBrickwallLimiter(RenderEngine& engine);

}  // namespace nimbral
