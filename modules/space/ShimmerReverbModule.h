// The "shimmer_reverb" module: three plate layers over a pre-delayed, progressively band-limited copy.
#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

#include "core/ModuleBase.h"
#include "modules/shared/JuceBiquad.h"

namespace nimbral {

class ShimmerReverbModule final : public ModuleBase {
public:
    SampleBuffer process(const float* input, int count, int sampleRate, ModuleContext& context, std::mt19937& rng,
                         ModuleProgress progress) override;
    const char* id() const override { return "shimmer_reverb"; }
    const char* description() const override {
        return "Shimmer reverb - textures celestes avec octave dans le feedback";
    }
};

// The input low-passed (fourth order at 0.45 / factor of the rate), decimated by
// factor and spread back over count samples: same length and pitch, coarser grid.
std::vector<float> resampleRoundTrip(const float* input, int count, int sampleRate, int factor,
                                     const CancelCheck& cancel = {});

// The same round trip one sample at a time, reading only a few samples ahead, of the
// input shifted later by delay samples (zeros before it, the tail past count dropped).
// Under 4 samples it is a plain copy; with fewer than 2 kept samples, silence. Its own
// cache lines: a stream runs on one core beside other cores' streams and plates.
class alignas(64) RoundTripStream {
public:
    RoundTripStream(const float* input, int delay, int count, int sampleRate, int factor);
    // Sample 0, 1, ... count - 1 in turn.
    float next();

private:
    enum class Mode { Copy, Silence, RoundTrip };
    float source(int k) const { return k >= delay_ ? input_[k - delay_] : 0.0f; }
    void keepUpTo(int index);
    float kept(int index) const;

    static constexpr std::size_t kRingMask = 7;
    const float* input_;
    int delay_, count_, factor_;
    Mode mode_ = Mode::RoundTrip;
    int keptCount_ = 0;
    double step_ = 0.0;
    JuceBiquad first_, second_;
    int filtered_ = 0;   // input samples through the filters so far
    int keptSoFar_ = 0;  // decimated samples taken so far
    int produced_ = 0;
    float ring_[8] = {};
};

}  // namespace nimbral
