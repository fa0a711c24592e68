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

// One frame's transform and its polar form; one object per render, reused frame after frame.
class VocoderFrame {
public:
    VocoderFrame();

    // Samples start .. start + kFrame - 1 of a signal of count samples (zero outside it),
    // windowed, into magnitude and phase.
    void analyse(const float* signal, long long count, long long start);

    // The frame of magnitude with the given phases, windowed again and added into target
    // from start on, where it falls inside target's count samples.
    void addInto(const std::vector<double>& phases, float* target, long long count, long long start);

    std::vector<float> magnitude;
    std::vector<double> phase;

private:
    RealFft fft_;
    std::vector<float> frame_;
};

}  // namespace nimbral::vocoder
