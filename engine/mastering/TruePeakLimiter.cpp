// The limiter's gain at a sample is the mean, over the look-ahead window behind it, of the
// gains that the windows ahead of those samples require. Every such window contains the
// sample, so the mean never exceeds the gain the sample itself requires, and the attack is
// a straight ramp over the look-ahead; recovery is exponential.
#include "engine/mastering/TruePeakLimiter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nimbral {
namespace {

constexpr int kHalfTaps = 8;  // taps on each side of the interpolated point
constexpr int kTaps = 2 * kHalfTaps;
constexpr int kPhases = 3;  // 1/4, 1/2, 3/4 between samples
constexpr int kBlock = 1024;
constexpr float kLookAheadSeconds = 0.005f;
constexpr float kReleaseSeconds = 0.2f;

double besselI0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 30; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

// Kaiser-windowed sinc interpolators; tap k of phase p weighs x[i - kHalfTaps + 1 + k].
const std::array<std::array<float, kTaps>, kPhases>& interpolators() {
    static const auto table = [] {
        std::array<std::array<float, kTaps>, kPhases> h{};
        const double beta = 6.0;
        for (int p = 0; p < kPhases; ++p) {
            const double frac = (p + 1) * 0.25;
            double sum = 0.0;
            for (int k = 0; k < kTaps; ++k) {
                const double t = (k - kHalfTaps + 1) - frac;  // distance from the interpolated point
                const double sinc = std::sin(M_PI * t) / (M_PI * t);
                const double r = t / kHalfTaps;
                const double window = r * r < 1.0 ? besselI0(beta * std::sqrt(1.0 - r * r)) / besselI0(beta) : 0.0;
                h[p][k] = static_cast<float>(sinc * window);
                sum += sinc * window;
            }
            for (float& v : h[p]) v = static_cast<float>(v / sum);  // unity gain at DC
        }
        return h;
    }();
    return table;
}

}  // namespace

void accumulateTruePeakEnvelope(const float* x, int count, float* envelope) {
    const auto& h = interpolators();
    // Each block is copied with its neighbours into a zero-padded scratch so the inner
    // loops run over contiguous memory without edge tests.
    std::array<float, kBlock + kTaps> padded{};
    std::array<float, kBlock> acc{};
    for (int base = 0; base < count; base += kBlock) {
        const int len = std::min(kBlock, count - base);
        for (int j = 0; j < len + kTaps - 1; ++j) {
            const int src = base + j - (kHalfTaps - 1);
            padded[static_cast<std::size_t>(j)] = src >= 0 && src < count ? x[src] : 0.0f;
        }
        for (int i = 0; i < len; ++i)
            envelope[base + i] = std::max(envelope[base + i], std::fabs(x[base + i]));
        for (int p = 0; p < kPhases; ++p) {
            std::fill(acc.begin(), acc.begin() + len, 0.0f);
            for (int k = 0; k < kTaps; ++k) {
                const float tap = h[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)];
                const float* in = padded.data() + k;
                for (int i = 0; i < len; ++i) acc[static_cast<std::size_t>(i)] += tap * in[i];
            }
            for (int i = 0; i < len; ++i)
                envelope[base + i] = std::max(envelope[base + i], std::fabs(acc[static_cast<std::size_t>(i)]));
        }
    }
}

TruePeakLimiter::TruePeakLimiter(const std::vector<const float*>& channels, int count, int sampleRate)
    : peakAhead_(static_cast<std::size_t>(std::max(count, 0)), 0.0f),
      count_(std::max(count, 0)),
      lookAhead_(std::max(1, static_cast<int>(static_cast<float>(sampleRate) * kLookAheadSeconds))),
      releaseCoefficient_(std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(std::max(sampleRate, 1))))) {
    float* e = peakAhead_.data();
    for (const float* x : channels) accumulateTruePeakEnvelope(x, count_, e);
    for (int i = 0; i < count_; ++i) highestPeak_ = std::max(highestPeak_, e[i]);

    // Sliding maximum over [i, i + lookAhead], in place: a monotonic queue of indices whose
    // front is the window's maximum. Once sample i is written its own peak is no longer
    // needed, and an index still queued at that time is the front, whose value it keeps.
    std::vector<int> queue(static_cast<std::size_t>(lookAhead_) + 2);
    const auto size = static_cast<int>(queue.size());
    int head = 0, tail = 0, queued = 0;
    const auto at = [&](int k) { return queue[static_cast<std::size_t>(k % size)]; };
    for (int j = 0; j < count_ + lookAhead_; ++j) {
        if (j < count_) {
            while (queued > 0 && e[at(tail + size - 1)] <= e[j]) {
                tail = (tail + size - 1) % size;
                --queued;
            }
            queue[static_cast<std::size_t>(tail)] = j;
            tail = (tail + 1) % size;
            ++queued;
        }
        const int i = j - lookAhead_;
        if (i < 0) continue;
        while (at(head) < i) {
            head = (head + 1) % size;
            --queued;
        }
        e[i] = e[at(head)];
    }
}

TruePeakLimiter::GainCurve::GainCurve(const TruePeakLimiter& limiter, float inputGain, float ceiling)
    : limiter_(limiter), inputGain_(inputGain), ceiling_(ceiling), release_(limiter.releaseCoefficient_) {
    // Before the first sample the window is filled with the first sample's requirement.
    windowSum_ = limiter_.count_ > 0 ? static_cast<double>(required(0)) * (limiter_.lookAhead_ + 1) : 0.0;
}

float TruePeakLimiter::GainCurve::required(int i) const {
    const float peak = limiter_.peakAhead_[static_cast<std::size_t>(i)] * inputGain_;
    return peak > ceiling_ ? ceiling_ / peak : 1.0f;
}

void TruePeakLimiter::GainCurve::next(float* gains, int count) {
    const int span = limiter_.lookAhead_ + 1;
    for (int k = 0; k < count; ++k, ++position_) {
        const int i = position_;
        windowSum_ += required(i) - required(std::max(i - span, 0));
        const auto target = static_cast<float>(windowSum_ / span);
        gain_ = target < gain_ ? target : target + (gain_ - target) * release_;
        lowest_ = std::min(lowest_, gain_);
        gains[k] = inputGain_ * gain_;
    }
}

float TruePeakLimiter::GainCurve::deepestReductionDb() const {
    return lowest_ < 1.0f ? -20.0f * std::log10(lowest_) : 0.0f;
}

}  // namespace nimbral
