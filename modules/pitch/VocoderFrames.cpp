#include "modules/pitch/VocoderFrames.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace nimbral::vocoder {
namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

}  // namespace

const std::array<float, kFrame>& hannWindow() {
    static const std::array<float, kFrame> window = [] {
        std::array<float, kFrame> w{};
        for (int n = 0; n < kFrame; ++n)
            w[static_cast<std::size_t>(n)] =
                static_cast<float>(0.5 * (1.0 - std::cos(kTwoPi * n / static_cast<double>(kFrame))));
        return w;
    }();
    return window;
}

double wrapPhase(double angle) {
    return angle - kTwoPi * std::floor((angle + std::numbers::pi) / kTwoPi);
}

VocoderFrame::VocoderFrame() : magnitude(kBins), phase(kBins, 0.0), fft_(kFrame), frame_(kFrame + 2) {}

void VocoderFrame::analyse(const float* signal, long long count, long long start) {
    const auto& w = hannWindow();
    for (int n = 0; n < kFrame; ++n) {
        const long long at = start + n;
        frame_[static_cast<std::size_t>(n)] = (at >= 0 && at < count) ? signal[at] * w[static_cast<std::size_t>(n)] : 0.0f;
    }
    fft_.forward(frame_.data());
    for (int k = 0; k < kBins; ++k) {
        const float re = frame_[2 * static_cast<std::size_t>(k)];
        const float im = frame_[2 * static_cast<std::size_t>(k) + 1];
        magnitude[static_cast<std::size_t>(k)] = std::sqrt(re * re + im * im);
        phase[static_cast<std::size_t>(k)] = std::atan2(im, re);
    }
}

void VocoderFrame::addInto(const std::vector<double>& phases, float* target, long long count, long long start) {
    for (int k = 0; k < kBins; ++k) {
        const double a = phases[static_cast<std::size_t>(k)];
        const float m = magnitude[static_cast<std::size_t>(k)];
        frame_[2 * static_cast<std::size_t>(k)] = m * static_cast<float>(std::cos(a));
        frame_[2 * static_cast<std::size_t>(k) + 1] = m * static_cast<float>(std::sin(a));
    }
    fft_.inverse(frame_.data());
    const auto& w = hannWindow();
    const int first = static_cast<int>(std::max<long long>(0, -start));
    const int last = static_cast<int>(std::min<long long>(kFrame, count - start));
    for (int n = first; n < last; ++n)
        target[start + n] += frame_[static_cast<std::size_t>(n)] * w[static_cast<std::size_t>(n)];
}

}  // namespace nimbral::vocoder
