// Resonance taming, mono compatibility and bass mono over the engine's output channels.
#include "engine/mastering/ResonanceTaming.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "core/EightLanes.h"
#include "core/PackedSpeculativeWalk.h"
#include "core/WorkerPool.h"
#include "engine/DoubleBiquad.h"
#include "engine/EngineLog.h"
#include "engine/FilterLimits.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngineState.h"

namespace nimbral {
namespace {

using Coefficients = juce::dsp::IIR::Coefficients<float>;

constexpr double kBassMonoHz = 200.0;

// One fourth-order band of both channels, left and right in the two lanes: a section used twice.
struct CrossoverBand {
    DoubleBiquadLanes first, second;

    __m128d process(__m128d x) { return second.process(first.process(x)); }
};

// Both bands of both channels: everything the bass mono carries from one sample to the next.
struct BassMonoBands {
    CrossoverBand low, high;
};

// The bands of two lanes' BassMonoBands (the second may be absent) in the lanes of AVX registers.
// Where the high bands carry gains (both lanes' the same), they scale the high bands.
struct BassMonoFour {
    DoubleBiquadFour lowFirst, lowSecond, highFirst, highSecond;
    const __m256d* highGains = nullptr;

    [[gnu::target("avx2")]] BassMonoFour(const BassMonoBands& a, const BassMonoBands* b)
        : lowFirst(a.low.first, b != nullptr ? &b->low.first : nullptr),
          lowSecond(a.low.second, b != nullptr ? &b->low.second : nullptr),
          highFirst(a.high.first, b != nullptr ? &b->high.first : nullptr),
          highSecond(a.high.second, b != nullptr ? &b->high.second : nullptr) {}
    [[gnu::target("avx2")]] void spread(BassMonoBands& a, BassMonoBands* b) const {
        lowFirst.spread(a.low.first, b != nullptr ? &b->low.first : nullptr);
        lowSecond.spread(a.low.second, b != nullptr ? &b->low.second : nullptr);
        highFirst.spread(a.high.first, b != nullptr ? &b->high.first : nullptr);
        highSecond.spread(a.high.second, b != nullptr ? &b->high.second : nullptr);
    }
    // Left and right of both lanes in, the channels with their lows shared out.
    [[gnu::target("avx2")]] __m128 step(__m128 in) {
        const __m256d x = _mm256_cvtps_pd(in);
        const __m256d low = lowSecond.process(lowFirst.process(x));
        const __m256d high = highSecond.process(highFirst.process(x));
        const __m256d mono = _mm256_mul_pd(_mm256_add_pd(low, _mm256_permute_pd(low, 0b0101)), _mm256_set1_pd(0.5));
        return _mm256_cvtpd_ps(_mm256_add_pd(highGains != nullptr ? _mm256_mul_pd(high, *highGains) : high, mono));
    }
};

// The bass mono of the two channels, in place; with gains, each channel's high band scaled by its own.
struct BassMonoWalk {
    float* left;
    float* right;
    bool scalesHighs = false;
    double leftHighGain = 1.0, rightHighGain = 1.0;

    // Each lane takes exactly the steps of a channel's own bands; the low bands' sum is the
    // same in either order, so both lanes share one mono.
    void walk(BassMonoBands& bands, int from, int to, bool write) const {
        const __m128d half = _mm_set1_pd(0.5);
        alignas(16) float out[4];
        for (int i = from; i < to; ++i) {
            const __m128d in = _mm_setr_pd(left[i], right[i]);
            const __m128d low = bands.low.process(in);
            const __m128d high = bands.high.process(in);
            if (!write) continue;
            const __m128d mono = _mm_mul_pd(_mm_add_pd(low, _mm_shuffle_pd(low, low, 1)), half);
            const __m128d kept = scalesHighs ? _mm_mul_pd(high, _mm_setr_pd(leftHighGain, rightHighGain)) : high;
            _mm_store_ps(out, _mm_cvtpd_ps(_mm_add_pd(kept, mono)));
            left[i] = out[0];
            right[i] = out[1];
        }
    }

    // Two walks at once, lanes[k]'s channels in lanes 2k and 2k + 1 (the bands of more would
    // not stay in the registers).
    [[gnu::target("avx2")]] void walkTogether(WalkLane<BassMonoBands>* lanes, int count, int length) const {
        FourStreams streams{};
        for (int k = 0; k < count; ++k) {
            streams.in[2 * k] = left + lanes[k].at;
            streams.in[2 * k + 1] = right + lanes[k].at;
            if (!lanes[k].write) continue;
            streams.out[2 * k] = left + lanes[k].at;
            streams.out[2 * k + 1] = right + lanes[k].at;
        }
        BassMonoFour bands(*lanes[0].state, count > 1 ? lanes[1].state : nullptr);
        const __m256d gains = _mm256_setr_pd(leftHighGain, rightHighGain, leftHighGain, rightHighGain);
        if (scalesHighs) bands.highGains = &gains;
        int j = 0;
        for (; j + 8 <= length; j += 8) {
            __m128 steps[8];
            streams.load(j, steps);
            for (__m128& step : steps) step = bands.step(step);
            streams.store(j, steps);
        }
        for (; j < length; ++j) streams.storeOne(j, bands.step(streams.loadOne(j)));
        bands.spread(*lanes[0].state, count > 1 ? lanes[1].state : nullptr);
    }
};

}  // namespace

float sumOfSquaresFloat(const float* x, int count) {
    if (count <= 0) return 0.0f;
    float s[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k) s[k] += x[i + k] * x[i + k];
    for (; i < count; ++i) s[0] += x[i] * x[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

float dotProductFloat(const float* a, const float* b, int count) {
    if (count <= 0) return 0.0f;
    float s[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= count; i += 4)
        for (int k = 0; k < 4; ++k) s[k] += a[i + k] * b[i + k];
    for (; i < count; ++i) s[0] += a[i] * b[i];
    return (s[0] + s[1]) + (s[2] + s[3]);
}

void tameResonances(RenderEngine& engine) {
    const int n = engine.outputBuffer.sampleCount;
    const int rate = engine.sampleRate;
    std::vector<float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    if (n < 1 || channels.empty() || rate < 1) return;
    const long long window = std::min(30LL * rate, static_cast<long long>(n));
    const long long offset = (n - window) / 2;

    std::vector<float> centres;
    for (float centre : kResonanceBandCentres)
        if (bandFitsSampleRate(centre, rate)) centres.push_back(centre);
    // The bands are shared among the cores; each core walks its bands side by side, sample by
    // sample, so that their filters' recurrences overlap in the processor. Each band keeps its
    // own filter and its own sum in the same order as a walk of its own.
    constexpr int kMostBandsTogether = 5;
    const int bands = static_cast<int>(centres.size());
    const int together = std::clamp((bands + renderWorkerCount()) / (renderWorkerCount() + 1), 1, kMostBandsTogether);
    std::vector<float> levels(centres.size());
    parallelFor((bands + together - 1) / together, [&](int task) {
        const int first = task * together, count = std::min(together, bands - first);
        std::array<double, kMostBandsTogether> sums{};
        for (const float* ch : channels) {
            std::array<JuceBiquad, kMostBandsTogether> filters;
            for (int k = 0; k < count; ++k)
                filters[static_cast<std::size_t>(k)] =
                    JuceBiquad(Coefficients::makeBandPass(rate, centres[static_cast<std::size_t>(first + k)], 2.0f));
            for (long long i = 0; i < window; ++i) {
                const float x = ch[offset + i];
                for (int k = 0; k < count; ++k) {
                    const float y = filters[static_cast<std::size_t>(k)].process(x);
                    sums[static_cast<std::size_t>(k)] += static_cast<double>(y) * y;
                }
            }
        }
        for (int k = 0; k < count; ++k)
            levels[static_cast<std::size_t>(first + k)] = static_cast<float>(
                std::sqrt(sums[static_cast<std::size_t>(k)] / (static_cast<double>(window) * channels.size())));
    });
    if (levels.empty()) return;
    float total = 0.0f;
    for (float l : levels) total += l;
    const float avg = total * (1.0f / static_cast<float>(levels.size()));
    if (avg <= 1e-8f) return;

    for (std::size_t b = 0; b < levels.size(); ++b) {
        const float level = levels[b];
        if (!(level > avg * 5.0f)) continue;
        const float cut = 1.0f - std::max(2.0f * avg / level, 0.5f);
        engineLog("[Nimbral:Stereo] tameResonances: band %.0f Hz — energy %.4f vs avg %.4f, cut %.1f%%\n", centres[b],
                  level, avg, cut * 100.0f);
        parallelFor(static_cast<int>(channels.size()), [&](int c) {
            float* ch = channels[static_cast<std::size_t>(c)];
            JuceBiquad filter(Coefficients::makeBandPass(rate, centres[b], 4.0f));
            for (int i = 0; i < n; ++i) {
                const float v = ch[i];
                ch[i] = v - cut * filter.process(v);
            }
        });
    }
}

StereoSums measureStereoSums(const float* left, const float* right, int count) {
    StereoSums sums;
    if (left == nullptr || right == nullptr || count <= 0) return sums;
    // Each sum keeps its own order. The double sums are the slow ones (each addition waits for
    // the one before): they share a core, left and right in the two lanes of one register, while
    // the float sums run in four lanes on another.
    parallelFor(2, [&](int task) {
        if (task == 0) {
            __m128d energy = _mm_setzero_pd();
            for (int i = 0; i < count; ++i) {
                const __m128d x = _mm_setr_pd(left[i], right[i]);
                energy = _mm_add_pd(energy, _mm_mul_pd(x, x));
            }
            alignas(16) double both[2];
            _mm_store_pd(both, energy);
            sums.leftEnergy = both[0];
            sums.rightEnergy = both[1];
            return;
        }
        float l2[4] = {0, 0, 0, 0}, r2[4] = {0, 0, 0, 0}, lr[4] = {0, 0, 0, 0};
        int i = 0;
        for (; i + 4 <= count; i += 4)
            for (int k = 0; k < 4; ++k) {
                const float l = left[i + k], r = right[i + k];
                l2[k] += l * l;
                r2[k] += r * r;
                lr[k] += l * r;
            }
        for (; i < count; ++i) {
            const float l = left[i], r = right[i];
            l2[0] += l * l;
            r2[0] += r * r;
            lr[0] += l * r;
        }
        sums.leftSquares = (l2[0] + l2[1]) + (l2[2] + l2[3]);
        sums.rightSquares = (r2[0] + r2[1]) + (r2[2] + r2[3]);
        sums.product = (lr[0] + lr[1]) + (lr[2] + lr[3]);
    });
    return sums;
}

void improveMonoCompatibility(RenderEngine& engine) {
    const int n = engine.outputBuffer.sampleCount;
    if (engine.outputBuffer.channelCount < 2 || n <= 0) return;
    improveMonoCompatibility(engine, measureStereoSums(engine.outputBuffer.channel(0), engine.outputBuffer.channel(1), n));
}

bool improveMonoCompatibility(RenderEngine& engine, const StereoSums& sums) {
    const int n = engine.outputBuffer.sampleCount;
    float* left = engine.outputBuffer.channel(0);
    float* right = engine.outputBuffer.channel(1);
    if (engine.outputBuffer.channelCount < 2 || n <= 0 || left == nullptr || right == nullptr) return false;
    const float eL = sums.leftSquares;
    const float eR = sums.rightSquares;
    if (!(eL >= 1e-10f) || !(eR >= 1e-10f)) return false;
    const float correlation = sums.product / std::sqrt(eR * eL);
    engineLog("[Nimbral:Stereo] L/R correlation: %.3f\n", correlation);
    if (!(correlation < -0.3f)) return false;
    const float d = std::min(-2.5f * correlation - 0.75f, 1.0f);
    const float amount = d * 0.075f;
    for (int i = 0; i < n; ++i) {
        const float m = (left[i] + right[i]) * amount;
        left[i] += m;
        right[i] += m;
    }
    engineLog("[Nimbral:Stereo] Applied mid-boost (%.1f%%) for mono compatibility (corr=%.3f)\n", d * 15.000001f,
              correlation);
    return true;
}

double bassMonoCrossoverHz(int sampleRate) {
    return limitFilterFrequency(kBassMonoHz, sampleRate);
}

// Both sections share one denominator, so the two fourth-order bands add up to an all-pass:
// below the crossover the channels can share one low band without any change in level.
CrossoverSections bassMonoCrossover(int sampleRate) {
    const double hz = bassMonoCrossoverHz(sampleRate);
    return {butterworthLowPass(hz, sampleRate), butterworthHighPass(hz, sampleRate)};
}

void monoizeBass(RenderEngine& engine) {
    const int n = engine.outputBuffer.sampleCount;
    if (engine.outputBuffer.channelCount < 2 || n <= 0 || engine.outputBuffer.channel(0) == nullptr ||
        engine.outputBuffer.channel(1) == nullptr || engine.sampleRate < 1)
        return;
    monoizeBass(engine, 1.0f, 1.0f);
    engineLog("[Nimbral:Stereo] Applied bass mono-ification (<%.0fHz centered)\n", kBassMonoHz);
}

void monoizeBass(RenderEngine& engine, float leftHighGain, float rightHighGain) {
    const int n = engine.outputBuffer.sampleCount;
    float* left = engine.outputBuffer.channel(0);
    float* right = engine.outputBuffer.channel(1);
    if (engine.outputBuffer.channelCount < 2 || n <= 0 || left == nullptr || right == nullptr ||
        engine.sampleRate < 1)
        return;
    const CrossoverSections sections = bassMonoCrossover(engine.sampleRate);
    // The channels are split and joined in pieces on every core: the crossover forgets its start
    // within a few thousand samples, so a piece walked from bands that have already run over the
    // stretch before it soon agrees bit for bit with the walk in order (see PackedSpeculativeWalk.h).
    const BassMonoBands fresh{{DoubleBiquadLanes(sections.lowPass), DoubleBiquadLanes(sections.lowPass)},
                              {DoubleBiquadLanes(sections.highPass), DoubleBiquadLanes(sections.highPass)}};
    const bool scalesHighs = leftHighGain != 1.0f || rightHighGain != 1.0f;
    const BassMonoWalk bassMono{left, right, scalesHighs, leftHighGain, rightHighGain};
    const auto walk = [&](BassMonoBands& bands, int from, int to, bool write) { bassMono.walk(bands, from, to, write); };
    PackedWalkShape shape;
    shape.lanes = 2;
    shape.warmUp = 1 << 17;
    walkInPackedPiecesWhereAvx2(fresh, 0, n, walk,
                                [&](WalkLane<BassMonoBands>* lanes, int count, int length) {
                                    bassMono.walkTogether(lanes, count, length);
                                },
                                shape);
}

}  // namespace nimbral
