// How mono the low end of a stereo signal is: the side's energy against the mid's below a
// frequency, from spectra averaged over the whole signal. An identical low end in both
// channels reads far below the mid; one signal panned to a side reads close to it.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/RealFft.h"

namespace nimbral::test {

// 10 log10 of side over mid energy (side = (L - R) / 2, mid = (L + R) / 2) in the bins from
// the first above 0 Hz up to belowHz, summed over Hann windows of 8192 samples that overlap by
// half (one zero-padded window for a shorter signal). Minus infinity for a silent side.
inline double sideOverMidBelowDb(const float* left, const float* right, int count, int sampleRate, double belowHz) {
    constexpr int kSize = 8192;
    if (count < 1 || sampleRate < 1) return -HUGE_VAL;
    RealFft fft(kSize);
    std::vector<float> window(kSize), buffer(kSize + 2);
    for (int i = 0; i < kSize; ++i) window[static_cast<std::size_t>(i)] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSize));
    const int lastBin = std::min(kSize / 2, static_cast<int>(belowHz * kSize / sampleRate));
    double side = 0.0, mid = 0.0;
    const auto addSpectrum = [&](int from, bool ofSide, double& sum) {
        for (int i = 0; i < kSize; ++i) {
            const int at = from + i;
            const float l = at < count ? left[at] : 0.0f, r = at < count ? right[at] : 0.0f;
            buffer[static_cast<std::size_t>(i)] = 0.5f * (ofSide ? l - r : l + r) * window[static_cast<std::size_t>(i)];
        }
        fft.forward(buffer.data());
        for (int k = 1; k <= lastBin; ++k) {
            const double re = buffer[static_cast<std::size_t>(2 * k)], im = buffer[static_cast<std::size_t>(2 * k + 1)];
            sum += re * re + im * im;
        }
    };
    for (int from = 0; from == 0 || from + kSize <= count; from += kSize / 2) {
        addSpectrum(from, true, side);
        addSpectrum(from, false, mid);
    }
    if (!(side > 0.0)) return -HUGE_VAL;
    return 10.0 * std::log10(side / std::max(mid, 1e-30));
}

}  // namespace nimbral::test
