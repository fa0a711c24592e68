// The phase-vocoder frames the stretch module and the length restore share: 2048-sample periodic
// Hann frames read from a signal into magnitudes and phases, and written back by overlap-add.
#pragma once

#include <array>
#include <vector>

#include "core/RealFft.h"

namespace nimbral::vocoder {

inline constexpr int kFrame = 2048;
inline constexpr int kBins = kFrame / 2 + 1;

// The periodic Hann window of one frame, built once.
const std::array<float, kFrame>& hannWindow();

// An angle wrapped into [-pi, pi). Running phases are kept wrapped: an unbounded sum
// loses its fraction over the hundreds of thousands of frames of a long output.
double wrapPhase(double angle);

// A transform and its working buffer: one per thread turning frames.
struct FrameScratch {
    RealFft fft{kFrame};
    std::vector<float> frame = std::vector<float>(kFrame + 2);
};

// Samples start .. start + kFrame - 1 of a signal of count samples (zero outside it), windowed,
// into kBins magnitudes and phases.
void analyseFrame(FrameScratch& scratch, const float* signal, long long count, long long start, float* magnitude,
                  double* phase);

// The frame of kBins magnitudes with the given phases, back in time and windowed again, into
// shaped (kFrame samples; it may be scratch.frame itself).
void resynthesiseFrame(FrameScratch& scratch, const float* magnitude, const double* phases, float* shaped);

// Adds a resynthesised frame into target from start on, where it falls inside target's count samples.
void overlapAdd(const float* shaped, float* target, long long count, long long start);

// One frame's transform and its polar form; one object per render, reused frame after frame.
class VocoderFrame {
public:
    void analyse(const float* signal, long long count, long long start) {
        analyseFrame(scratch_, signal, count, start, magnitude.data(), phase.data());
    }

    // The frame with the given phases, added into target from start on.
    void addInto(const std::vector<double>& phases, float* target, long long count, long long start) {
        resynthesiseFrame(scratch_, magnitude.data(), phases.data(), scratch_.frame.data());
        overlapAdd(scratch_.frame.data(), target, count, start);
    }

    std::vector<float> magnitude = std::vector<float>(kBins);
    std::vector<double> phase = std::vector<double>(kBins, 0.0);

private:
    FrameScratch scratch_;
};

}  // namespace nimbral::vocoder
