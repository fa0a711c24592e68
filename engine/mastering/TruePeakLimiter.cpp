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

#include <immintrin.h>

#include "core/VectorClones.h"
#include "engine/mastering/KaiserWindow.h"
#include "core/WorkerPool.h"
#include "engine/mastering/RestingGain.h"

namespace nimbral {
namespace {

constexpr int kHalfTaps = 8;  // taps on each side of the interpolated point
constexpr int kTaps = 2 * kHalfTaps;
constexpr int kPhases = 3;  // 1/4, 1/2, 3/4 between samples
constexpr int kBlock = 1024;
constexpr int kGroup = 8;
constexpr float kLookAheadSeconds = 0.005f;
constexpr float kReleaseSeconds = 0.1f;
// How far back a guess of the gain curve looks for the limiter's last pull: far longer than a
// release takes to come to rest.
constexpr int kGuessReach = 1 << 17;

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

// std::max(kept, candidate) lane by lane: the candidate only where it is larger, so a NaN
// candidate never replaces a number.
inline __m128 keepLarger(__m128 candidate, __m128 kept) {
    return _mm_max_ps(candidate, kept);
}

inline float largestLane(__m128 v) {
    v = _mm_max_ps(v, _mm_movehl_ps(v, v));
    v = _mm_max_ps(v, _mm_shuffle_ps(v, v, 1));
    return _mm_cvtss_f32(v);
}

// The samples with their neighbours go into a zero-padded scratch so the inner loops run
// over contiguous memory without edge tests.
void padBlock(const float* x, int count, int base, int len, std::array<float, kBlock + kTaps>& padded) {
    const int first = base - (kHalfTaps - 1), span = len + kTaps - 1;
    if (first >= 0 && first + span <= count) {
        std::copy(x + first, x + first + span, padded.begin());
    } else {
        for (int j = 0; j < span; ++j) {
            const int src = first + j;
            padded[static_cast<std::size_t>(j)] = src >= 0 && src < count ? x[src] : 0.0f;
        }
    }
    std::fill(padded.begin() + span, padded.end(), 0.0f);  // read by points past len, never kept
}

// Sixteen points at a time, their three phases' sums held in registers over the taps; each
// sum starts at zero and takes its taps in order. Points past len read the scratch's zeros and
// are not kept.
void envelopeOfBlock(const float* x, int base, int len, const float* padded, float* out) {
    const auto& h = interpolators();
    constexpr int kLanes = 16;
    for (int i0 = 0; i0 < len; i0 += kLanes) {
        float a0[kLanes] = {}, a1[kLanes] = {}, a2[kLanes] = {};
        for (int k = 0; k < kTaps; ++k) {
            const float* in = padded + i0 + k;
            for (int j = 0; j < kLanes; ++j) {
                a0[j] += h[0][static_cast<std::size_t>(k)] * in[j];
                a1[j] += h[1][static_cast<std::size_t>(k)] * in[j];
                a2[j] += h[2][static_cast<std::size_t>(k)] * in[j];
            }
        }
        for (int j = 0; j < std::min(kLanes, len - i0); ++j)
            out[i0 + j] = std::max({std::fabs(x[base + i0 + j]), std::fabs(a0[j]), std::fabs(a1[j]), std::fabs(a2[j])});
    }
}

// The same sums and maxima with AVX2 intrinsics, sixteen points in two registers per phase:
// every lane does the same multiplies and adds in the same order (no fused multiply-add), and
// the maximum keeps the first of equal values as std::max does, so the bits are the same.
[[gnu::target("avx2")]] void envelopeOfBlockAvx2(const float* x, int base, int len, const float* padded, float* out) {
    const auto& h = interpolators();
    const __m256 magnitude = _mm256_castsi256_ps(_mm256_set1_epi32(0x7fffffff));
    for (int i0 = 0; i0 < len; i0 += 16) {
        __m256 a0 = _mm256_setzero_ps(), b0 = _mm256_setzero_ps();
        __m256 a1 = _mm256_setzero_ps(), b1 = _mm256_setzero_ps();
        __m256 a2 = _mm256_setzero_ps(), b2 = _mm256_setzero_ps();
        for (int k = 0; k < kTaps; ++k) {
            const __m256 lo = _mm256_loadu_ps(padded + i0 + k), hi = _mm256_loadu_ps(padded + i0 + k + 8);
            const __m256 h0 = _mm256_set1_ps(h[0][static_cast<std::size_t>(k)]);
            const __m256 h1 = _mm256_set1_ps(h[1][static_cast<std::size_t>(k)]);
            const __m256 h2 = _mm256_set1_ps(h[2][static_cast<std::size_t>(k)]);
            a0 = _mm256_add_ps(a0, _mm256_mul_ps(h0, lo));
            b0 = _mm256_add_ps(b0, _mm256_mul_ps(h0, hi));
            a1 = _mm256_add_ps(a1, _mm256_mul_ps(h1, lo));
            b1 = _mm256_add_ps(b1, _mm256_mul_ps(h1, hi));
            a2 = _mm256_add_ps(a2, _mm256_mul_ps(h2, lo));
            b2 = _mm256_add_ps(b2, _mm256_mul_ps(h2, hi));
        }
        // std::max over (|x|, |a0|, |a1|, |a2|) takes a later value only where it is larger.
        __m256 lanes[2] = {_mm256_setzero_ps(), _mm256_setzero_ps()};
        const __m256 sums[2][3] = {{a0, a1, a2}, {b0, b1, b2}};
        alignas(32) float samples[16] = {};
        std::copy(x + base + i0, x + base + i0 + std::min(16, len - i0), samples);
        for (int half = 0; half < 2; ++half) {
            __m256 m = _mm256_and_ps(_mm256_load_ps(samples + 8 * half), magnitude);
            for (const __m256 sum : sums[half]) m = _mm256_max_ps(_mm256_and_ps(sum, magnitude), m);
            lanes[half] = m;
        }
        if (len - i0 >= 16) {
            _mm256_storeu_ps(out + i0, lanes[0]);
            _mm256_storeu_ps(out + i0 + 8, lanes[1]);
        } else {
            alignas(32) float kept[16];
            _mm256_store_ps(kept, lanes[0]);
            _mm256_store_ps(kept + 8, lanes[1]);
            std::copy(kept, kept + (len - i0), out + i0);
        }
    }
}

}  // namespace

namespace {

template <bool kAvx2>
void envelopeInBlocks(const float* x, int count, int from, int length, float* envelope) {
    std::array<float, kBlock + kTaps> padded;  // filled by padBlock where a block needs it
    for (int done = 0; done < length; done += kBlock) {
        const int base = from + done;
        const int len = std::min(kBlock, length - done);
        // Whole blocks inside the channel are read where they are: the sums read exactly the
        // block and its neighbours.
        const int first = base - (kHalfTaps - 1);
        if (kAvx2 && len % 16 == 0 && first >= 0 && first + len + kTaps - 1 <= count) {
            envelopeOfBlockAvx2(x, base, len, x + first, envelope + done);
            continue;
        }
        padBlock(x, count, base, len, padded);
        if constexpr (kAvx2)
            envelopeOfBlockAvx2(x, base, len, padded.data(), envelope + done);
        else
            envelopeOfBlock(x, base, len, padded.data(), envelope + done);
    }
}

}  // namespace

void truePeakEnvelope(const float* x, int count, int from, int length, float* envelope) {
    if (processorHasAvx2())
        envelopeInBlocks<true>(x, count, from, length, envelope);
    else
        envelopeInBlocks<false>(x, count, from, length, envelope);
}

void truePeakEnvelopePlain(const float* x, int count, int from, int length, float* envelope) {
    envelopeInBlocks<false>(x, count, from, length, envelope);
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
      release_(std::exp(-1.0f / (kReleaseSeconds * static_cast<float>(std::max(sampleRate, 1))))),
      restingGain_(restingGain(release_)) {
    const int groups = (count_ + kGroup - 1) / kGroup;
    peakAhead_ = PageArray<float>(static_cast<std::size_t>(groups));
    // Blocks are measured apart, a run of them per task on every core: each group lies in one
    // block and the maxima do not depend on the order they are taken in.
    constexpr int kBlocksPerTask = 64;
    const int blocks = (count_ + kBlock - 1) / kBlock;
    const int tasks = (blocks + kBlocksPerTask - 1) / kBlocksPerTask;
    std::vector<float> taskHeard(static_cast<std::size_t>(tasks), 0.0f);
    parallelFor(tasks, [&](int task) {
        alignas(16) std::array<float, kBlock> envelope{}, heard{};
        __m128 heardPeak = _mm_setzero_ps();
        const int end = std::min(count_, (task + 1) * kBlocksPerTask * kBlock);
        for (int from = task * kBlocksPerTask * kBlock; from < end; from += kBlock) {
            cancel.poll();
            const int len = std::min(kBlock, count_ - from);
            weights(from, len, heard.data());
            for (const float* x : channels) {
                truePeakEnvelope(x, count_, from, len, envelope.data());
                float* e = envelope.data();
                int i = 0;
                for (; i + 4 <= len; i += 4) {
                    const __m128 weighted = _mm_mul_ps(_mm_load_ps(e + i), _mm_load_ps(heard.data() + i));
                    _mm_store_ps(e + i, weighted);
                    heardPeak = keepLarger(weighted, heardPeak);
                }
                for (; i < len; ++i) {
                    e[i] *= heard[static_cast<std::size_t>(i)];
                    heardPeak = keepLarger(_mm_set1_ps(e[i]), heardPeak);
                }
                // Blocks start on group boundaries.
                for (int start = 0; start < len; start += kGroup) {
                    float& group = peakAhead_[static_cast<std::size_t>((from + start) / kGroup)];
                    __m128 m = _mm_set1_ps(group);
                    int k = start;
                    for (; k + 4 <= std::min(start + kGroup, len); k += 4) m = keepLarger(_mm_load_ps(e + k), m);
                    for (; k < std::min(start + kGroup, len); ++k) m = keepLarger(_mm_set1_ps(e[k]), m);
                    group = largestLane(m);
                }
            }
        }
        taskHeard[static_cast<std::size_t>(task)] = largestLane(heardPeak);
    });
    for (const float h : taskHeard) heardPeak_ = std::max(heardPeak_, h);
    // Forward running maximum over the groups that cover the look-ahead, in place: each
    // group reads only itself and later groups. Runs of groups go to every core; each run
    // reads the groups just past its end from a copy taken before the run after it changes them.
    const int span = lookAhead_ / kGroup + 2;
    constexpr int kGroupsPerRun = 1 << 16;
    const int runs = (groups + kGroupsPerRun - 1) / kGroupsPerRun;
    std::vector<float> beyond(static_cast<std::size_t>(runs) * static_cast<std::size_t>(span), 0.0f);
    for (int r = 0; r < runs; ++r)
        for (int k = 0; k < span; ++k) {
            const int g = (r + 1) * kGroupsPerRun + k;
            if (g < groups) beyond[static_cast<std::size_t>(r * span + k)] = peakAhead_[static_cast<std::size_t>(g)];
        }
    // Each window's maximum comes from the maxima running forward and backward within blocks of
    // the window's length: a window that spans two blocks is the tail of one and the head of the
    // next. The peaks are never NaN (every maximum above skips NaN), so the order they are
    // compared in does not change the result.
    parallelFor(runs, [&](int r) {
        const int first = r * kGroupsPerRun;
        const int end = std::min(groups, first + kGroupsPerRun);
        const int last = std::min(groups, end + span - 1);  // past the run's last window
        const float* after = beyond.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(span);
        const auto peakOf = [&](int g) {
            return g < end ? peakAhead_[static_cast<std::size_t>(g)] : after[static_cast<std::size_t>(g - end)];
        };
        const int length = last - first;
        // Per block of the run: the maxima running backward to its end, and those running forward
        // from the start of the block after it.
        std::vector<float> backward(static_cast<std::size_t>(span)), forward(static_cast<std::size_t>(span));
        for (int b = 0; b < end - first; b += span) {
            const int blockEnd = std::min(b + span, length), nextEnd = std::min(blockEnd + span, length);
            backward[static_cast<std::size_t>(blockEnd - 1 - b)] = peakOf(first + blockEnd - 1);
            for (int k = blockEnd - 2; k >= b; --k)
                backward[static_cast<std::size_t>(k - b)] = std::max(backward[static_cast<std::size_t>(k + 1 - b)], peakOf(first + k));
            if (nextEnd > blockEnd) forward[0] = peakOf(first + blockEnd);
            for (int k = blockEnd + 1; k < nextEnd; ++k)
                forward[static_cast<std::size_t>(k - blockEnd)] = std::max(forward[static_cast<std::size_t>(k - 1 - blockEnd)], peakOf(first + k));
            for (int k = b; k < std::min(blockEnd, end - first); ++k) {
                const int windowEnd = std::min(k + span, length) - 1;
                peakAhead_[static_cast<std::size_t>(first + k)] =
                    windowEnd < blockEnd ? backward[static_cast<std::size_t>(k - b)]
                                         : std::max(backward[static_cast<std::size_t>(k - b)],
                                                    forward[static_cast<std::size_t>(windowEnd - blockEnd)]);
            }
        }
    });
}

TruePeakLimiter::GainCurve::GainCurve(const TruePeakLimiter& limiter, float inputGain, float ceiling)
    : limiter_(limiter), inputGain_(inputGain), ceiling_(ceiling) {
    // Before the first sample the window is filled with the first sample's requirement.
    first_ = limiter_.count_ > 0 ? required(0) : 1.0f;
}

TruePeakLimiter::GainCurve::State TruePeakLimiter::GainCurve::start() const {
    State s{};
    s.windowSum = static_cast<double>(first_) * (limiter_.lookAhead_ + 1);
    s.position = 0;
    s.entering = 1.0f;
    s.leaving = first_;
    s.gain = 1.0f;
    return s;
}

TruePeakLimiter::GainCurve::State TruePeakLimiter::GainCurve::windowAt(int position) const {
    const int span = limiter_.lookAhead_ + 1;
    const auto requiredAt = [&](int sample) { return required(std::clamp(sample, 0, limiter_.count_ - 1)); };
    State s{};
    s.position = position;
    // As the walk leaves them after sample position - 1: the window holds the requirements of
    // the span samples up to it (those before the first count as the first's).
    s.windowSum = 0.0;
    for (int k = position - span; k < position; ++k) s.windowSum += requiredAt(k);
    s.entering = requiredAt(position - 1);
    s.leaving = position - 1 > span ? requiredAt(position - 1 - span) : first_;
    s.gain = static_cast<float>(s.windowSum / span);
    // At rest on the window's mean, so steady as the walk would be once the window is full.
    s.steady = position - 1 >= span && s.entering == s.leaving ? 1u : 0u;
    return s;
}

TruePeakLimiter::GainCurve::State TruePeakLimiter::GainCurve::guessAt(int position) const {
    if (position <= 0 || limiter_.count_ <= 0) return start();
    // Back to the start of the last run of groups the limiter pulls down, looking no further
    // than kGuessReach samples back, so a guess never walks more than that.
    const auto limits = [&](int group) { return required(group * kGroup) < 1.0f; };
    const int nearest = std::max(0, position - kGuessReach) / kGroup;
    int group = (position - 1) / kGroup;
    while (group >= nearest && !limits(group)) --group;
    if (group < nearest) {
        // Nothing has pulled the gain down for that long: it is still exactly 1 if nothing ever
        // did, else where a release comes to rest.
        State s = windowAt(position);
        for (int g = 0; g < nearest; ++g)
            if (limits(g)) {
                s.gain = limiter_.restingGain_;
                break;
            }
        return s;
    }
    while (group > nearest && limits(group - 1)) --group;
    const int from = group * kGroup - limiter_.lookAhead_ - 1;
    State s = from > 0 ? windowAt(from) : start();
    std::array<float, kBlock> scratch{};
    while (s.position < position) advance(s, scratch.data(), std::min(kBlock, position - s.position));
    return s;
}

float TruePeakLimiter::GainCurve::required(int sample) const {
    const float peak = limiter_.peakAhead_[static_cast<std::size_t>(sample / kGroup)] * inputGain_;
    return peak > ceiling_ ? ceiling_ / peak : 1.0f;
}

float TruePeakLimiter::GainCurve::advance(State& s, float* gains, int count) const {
    const int span = limiter_.lookAhead_ + 1;
    const float release = limiter_.release_;
    float lowest = s.gain;
    for (int k = 0; k < count; ++k, ++s.position) {
        const int i = s.position;
        // Requirements change only from one group to the next.
        if (i % kGroup == 0) {
            const float entering = required(i);
            s.steady = s.steady != 0 && entering == s.entering ? 1u : 0u;
            s.entering = entering;
        }
        if (i > span && (i - span) % kGroup == 0) {
            const float leaving = required(i - span);
            s.steady = s.steady != 0 && leaving == s.leaving ? 1u : 0u;
            s.leaving = leaving;
        }
        // While the same requirement enters and leaves the window, its sum stays put, and once
        // the gain has come to rest on it every sample repeats the last one exactly, up to the
        // next sample where a requirement enters or leaves.
        if (s.steady != 0) {
            const int nextEntering = (i / kGroup + 1) * kGroup;
            const int nextLeaving = i < span ? span + kGroup : span + ((i - span) / kGroup + 1) * kGroup;
            const int run = std::min({count - k, nextEntering - i, nextLeaving - i});
            std::fill(gains + k, gains + k + run, inputGain_ * s.gain);
            k += run - 1;
            s.position += run - 1;
            continue;
        }
        s.windowSum += s.entering - (i >= span ? s.leaving : first_);
        const auto target = static_cast<float>(s.windowSum / span);
        s.gain = target < s.gain ? target : target + (s.gain - target) * release;
        lowest = std::min(lowest, s.gain);
        gains[k] = inputGain_ * s.gain;
        const float after = target < s.gain ? target : target + (s.gain - target) * release;
        s.steady = i >= span && s.entering == s.leaving &&
                           std::bit_cast<std::uint32_t>(after) == std::bit_cast<std::uint32_t>(s.gain)
                       ? 1u
                       : 0u;
    }
    return lowest;
}

}  // namespace nimbral
