// The limiter's gain at a sample is the mean, over the look-ahead window behind it, of the
// gains that the windows ahead of those samples require. Every such window contains the
// sample, so the mean never exceeds the gain the sample itself requires, and the attack is
// a straight ramp over the look-ahead; recovery is exponential. Peaks are kept per group of
// a few samples to save memory: a group's peak stands for each of its samples, which only
// starts the ramp a few samples early.
#include "engine/mastering/TruePeakLimiter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>

#include "core/WorkerPool.h"

namespace nimbral {
namespace {

constexpr int kHalfTaps = 8;  // taps on each side of the interpolated point
constexpr int kTaps = 2 * kHalfTaps;
constexpr int kPhases = 3;  // 1/4, 1/2, 3/4 between samples
constexpr int kBlock = 1024;
constexpr int kGroup = 8;
constexpr float kLookAheadSeconds = 0.005f;
constexpr float kReleaseSeconds = 0.1f;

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

// Built twice: the wider registers of AVX2 where the processor has them. Every lane does the
// same multiplies and adds in the same order (no fused multiply-add), so both give the same bits.
__attribute__((target_clones("avx2", "default")))
void truePeakEnvelope(const float* x, int count, int from, int length, float* envelope) {
    const auto& h = interpolators();
    // The samples with their neighbours go into a zero-padded scratch so the inner loops
    // run over contiguous memory without edge tests.
    std::array<float, kBlock + kTaps> padded{};
    for (int done = 0; done < length; done += kBlock) {
        const int base = from + done;
        const int len = std::min(kBlock, length - done);
        for (int j = 0; j < len + kTaps - 1; ++j) {
            const int src = base + j - (kHalfTaps - 1);
            padded[static_cast<std::size_t>(j)] = src >= 0 && src < count ? x[src] : 0.0f;
        }
        float* out = envelope + done;
        for (int i = 0; i < len; ++i) out[i] = std::fabs(x[base + i]);
        // All three phases in one sweep over the taps, so each input is loaded once per tap.
        std::array<std::array<float, kBlock>, kPhases> acc{};
        for (int k = 0; k < kTaps; ++k) {
            const float h0 = h[0][static_cast<std::size_t>(k)], h1 = h[1][static_cast<std::size_t>(k)],
                        h2 = h[2][static_cast<std::size_t>(k)];
            const float* in = padded.data() + k;
            float* a0 = acc[0].data();
            float* a1 = acc[1].data();
            float* a2 = acc[2].data();
            for (int i = 0; i < len; ++i) {
                a0[i] += h0 * in[i];
                a1[i] += h1 * in[i];
                a2[i] += h2 * in[i];
            }
        }
        for (int i = 0; i < len; ++i)
            out[i] = std::max({out[i], std::fabs(acc[0][static_cast<std::size_t>(i)]),
                               std::fabs(acc[1][static_cast<std::size_t>(i)]),
                               std::fabs(acc[2][static_cast<std::size_t>(i)])});
    }
}

float measureTruePeak(const float* x, int count) {
    std::array<float, kBlock> envelope{};
    float peak = 0.0f;
    for (int from = 0; from < count; from += kBlock) {
        const int len = std::min(kBlock, count - from);
        truePeakEnvelope(x, count, from, len, envelope.data());
        for (int i = 0; i < len; ++i) peak = std::max(peak, envelope[static_cast<std::size_t>(i)]);
    }
    return peak;
}

TruePeakLimiter::TruePeakLimiter(const std::vector<const float*>& channels, int count, int sampleRate,
                                 const Weights& weights, const CancelCheck& cancel)
    : count_(std::max(count, 0)),
      lookAhead_(std::max(1, static_cast<int>(static_cast<float>(sampleRate) * kLookAheadSeconds))),
      release_(std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(std::max(sampleRate, 1))))) {
    const int groups = (count_ + kGroup - 1) / kGroup;
    peakAhead_.assign(static_cast<std::size_t>(groups), 0.0f);
    // Blocks are measured apart, a run of them per task on every core: each group lies in one
    // block and the maxima do not depend on the order they are taken in.
    constexpr int kBlocksPerTask = 64;
    const int blocks = (count_ + kBlock - 1) / kBlock;
    const int tasks = (blocks + kBlocksPerTask - 1) / kBlocksPerTask;
    std::vector<float> taskHeard(static_cast<std::size_t>(tasks), 0.0f);
    parallelFor(tasks, [&](int task) {
        std::array<float, kBlock> envelope{}, heard{};
        float& heardPeak = taskHeard[static_cast<std::size_t>(task)];
        const int end = std::min(count_, (task + 1) * kBlocksPerTask * kBlock);
        for (int from = task * kBlocksPerTask * kBlock; from < end; from += kBlock) {
            cancel.poll();
            const int len = std::min(kBlock, count_ - from);
            weights(from, len, heard.data());
            for (const float* x : channels) {
                truePeakEnvelope(x, count_, from, len, envelope.data());
                for (int i = 0; i < len; ++i)
                    heardPeak = std::max(heardPeak, envelope[static_cast<std::size_t>(i)] * heard[static_cast<std::size_t>(i)]);
                // Blocks start on group boundaries.
                for (int start = 0; start < len; start += kGroup) {
                    float& group = peakAhead_[static_cast<std::size_t>((from + start) / kGroup)];
                    for (int i = start; i < std::min(start + kGroup, len); ++i)
                        group = std::max(group, envelope[static_cast<std::size_t>(i)]);
                }
            }
        }
    });
    for (const float h : taskHeard) heardPeak_ = std::max(heardPeak_, h);
    for (float e : peakAhead_) highestPeak_ = std::max(highestPeak_, e);
    // Forward running maximum over the groups that cover the look-ahead, in place: each
    // group reads only itself and later groups, which are not yet overwritten.
    const int span = lookAhead_ / kGroup + 2;
    for (int g = 0; g < groups; ++g) {
        float m = peakAhead_[static_cast<std::size_t>(g)];
        for (int k = 1; k < span && g + k < groups; ++k) m = std::max(m, peakAhead_[static_cast<std::size_t>(g + k)]);
        peakAhead_[static_cast<std::size_t>(g)] = m;
    }
}

TruePeakLimiter::GainCurve::GainCurve(const TruePeakLimiter& limiter, float inputGain, float ceiling)
    : limiter_(limiter), inputGain_(inputGain), ceiling_(ceiling) {
    // Before the first sample the window is filled with the first sample's requirement.
    first_ = limiter_.count_ > 0 ? required(0) : 1.0f;
    leaving_ = first_;
    windowSum_ = static_cast<double>(first_) * (limiter_.lookAhead_ + 1);
}

float TruePeakLimiter::GainCurve::required(int sample) const {
    const float peak = limiter_.peakAhead_[static_cast<std::size_t>(sample / kGroup)] * inputGain_;
    return peak > ceiling_ ? ceiling_ / peak : 1.0f;
}

void TruePeakLimiter::GainCurve::next(float* gains, int count) {
    const int span = limiter_.lookAhead_ + 1;
    for (int k = 0; k < count; ++k, ++position_) {
        const int i = position_;
        // Requirements change only from one group to the next.
        if (i % kGroup == 0) {
            const float entering = required(i);
            steady_ = steady_ && entering == entering_;
            entering_ = entering;
        }
        if (i > span && (i - span) % kGroup == 0) {
            const float leaving = required(i - span);
            steady_ = steady_ && leaving == leaving_;
            leaving_ = leaving;
        }
        // While the same requirement enters and leaves the window, its sum stays put, and once
        // the gain has come to rest on it every sample repeats the last one exactly.
        if (steady_) {
            gains[k] = inputGain_ * gain_;
            continue;
        }
        windowSum_ += entering_ - (i >= span ? leaving_ : first_);
        const auto target = static_cast<float>(windowSum_ / span);
        gain_ = target < gain_ ? target : target + (gain_ - target) * limiter_.release_;
        lowest_ = std::min(lowest_, gain_);
        gains[k] = inputGain_ * gain_;
        const float after = target < gain_ ? target : target + (gain_ - target) * limiter_.release_;
        steady_ = i >= span && entering_ == leaving_ && std::bit_cast<std::uint32_t>(after) == std::bit_cast<std::uint32_t>(gain_);
    }
}

float TruePeakLimiter::GainCurve::deepestReductionDb() const {
    return lowest_ < 1.0f ? -20.0f * std::log10(lowest_) : 0.0f;
}

}  // namespace nimbral
