// Chain output conditioning, applied per channel before a channel is stored.
#include "engine/ChainConditioning.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/WorkerPool.h"
#include "engine/DoubleBiquad.h"
#include "engine/FilterLimits.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngineState.h"

namespace nimbral {

namespace {

// One dominant band's dip: its band-pass and the share of its output taken away.
struct BandDip {
    JuceBiquad filter;
    float cut = 0.0f;
};

// Every sample of [from, to) goes through the high-pass (when asked), then through each dip in
// turn, then the soft clip (when asked). The recurrences are independent from one sample to the
// next, so the processor overlaps them and one walk costs about as much as the slowest of them alone.
template <bool HighPass, bool Clip, int Dips>
void filterRun(float* x, int from, int to, DoubleBiquad& highPass, BandDip* dips) {
    DoubleBiquad hp = highPass;
    std::array<BandDip, Dips> d;
    for (int k = 0; k < Dips; ++k) d[static_cast<std::size_t>(k)] = dips[k];
    for (int i = from; i < to; ++i) {
        float v = x[i];
        if constexpr (HighPass) v = static_cast<float>(hp.process(v));
        for (auto& dip : d) v = v - dip.cut * dip.filter.process(v);
        // Samples at or under 0.9 pass the clip unchanged; only louder ones leave the walk for it.
        if constexpr (Clip)
            if (std::fabs(v) > 0.9f) v = softClipSample(v);
        x[i] = v;
    }
    highPass = hp;
    for (int k = 0; k < Dips; ++k) dips[k] = d[static_cast<std::size_t>(k)];
}

constexpr int kDipsPerRun = 4;

template <bool HighPass, bool Clip>
void filterRunOf(float* x, int from, int to, DoubleBiquad& highPass, BandDip* dips, int dipCount) {
    switch (dipCount) {
        case 0: filterRun<HighPass, Clip, 0>(x, from, to, highPass, dips); break;
        case 1: filterRun<HighPass, Clip, 1>(x, from, to, highPass, dips); break;
        case 2: filterRun<HighPass, Clip, 2>(x, from, to, highPass, dips); break;
        case 3: filterRun<HighPass, Clip, 3>(x, from, to, highPass, dips); break;
        default: filterRun<HighPass, Clip, kDipsPerRun>(x, from, to, highPass, dips); break;
    }
}

// What a walk does to each sample besides its dips.
struct WalkSteps {
    bool highPass = false;
    bool clip = false;
};

void filterRunWith(WalkSteps steps, float* x, int from, int to, DoubleBiquad& highPass, BandDip* dips, int dipCount) {
    if (steps.highPass) {
        if (steps.clip)
            filterRunOf<true, true>(x, from, to, highPass, dips, dipCount);
        else
            filterRunOf<true, false>(x, from, to, highPass, dips, dipCount);
    } else if (steps.clip) {
        filterRunOf<false, true>(x, from, to, highPass, dips, dipCount);
    } else {
        filterRunOf<false, false>(x, from, to, highPass, dips, dipCount);
    }
}

// Walks [from, to) in order, a poll stretch at a time (polling where a per-sample loop would):
// the high-pass first when asked, then the dips, kDipsPerRun of them per run over the stretch,
// then the soft clip when asked.
void filterInOrder(float* x, int from, int to, WalkSteps steps, DoubleBiquad& subsonic, BandDip* dips, int dipCount,
                   const CancelCheck& cancel) {
    constexpr auto kStretch = static_cast<int>(CancelCheck::kPollInterval);
    const int runs = std::max(1, (dipCount + kDipsPerRun - 1) / kDipsPerRun);
    for (int begin = from; begin < to;) {
        cancel.pollAt(begin);
        const int end = std::min(to, (begin / kStretch + 1) * kStretch);
        for (int run = 0; run < runs; ++run) {
            const int first = run * kDipsPerRun;
            const WalkSteps runSteps{steps.highPass && run == 0, steps.clip && run == runs - 1};
            filterRunWith(runSteps, x, begin, end, subsonic, dips + first, std::min(dipCount - first, kDipsPerRun));
        }
        begin = end;
    }
}

constexpr int kPiece = 1 << 18;

// Clipping works sample by sample, so pieces of the channel are clipped on every core.
void softClipInPieces(float* x, int count, const CancelCheck& cancel) {
    parallelFor((count + kPiece - 1) / kPiece, [&](int p) {
        cancel.poll();
        const int from = p * kPiece;
        const int to = std::min(count, from + kPiece);
        for (int i = from; i < to; ++i) x[i] = softClipSample(x[i]);
    });
}

// The levels of Bands band-passes over n samples of x, in one walk: each band filters and sums its
// squares sample by sample as it would alone.
template <int Bands>
void measureBands(const float* x, long long n, const JuceBiquad* filters, float* levels) {
    std::array<JuceBiquad, Bands> f;
    std::array<double, Bands> sum{};
    for (int k = 0; k < Bands; ++k) f[static_cast<std::size_t>(k)] = filters[k];
    for (long long i = 0; i < n; ++i) {
        for (std::size_t k = 0; k < Bands; ++k) {
            const float y = f[k].process(x[i]);
            sum[k] += static_cast<double>(y) * y;
        }
    }
    for (int k = 0; k < Bands; ++k)
        levels[k] = static_cast<float>(std::sqrt(sum[static_cast<std::size_t>(k)] / static_cast<double>(n)));
}

constexpr int kBandsPerMeasure = 3;

// The central 30 s (or all of a shorter channel) the band levels are measured on: [first, end).
struct MeasuredWindow {
    int first, end;
};

MeasuredWindow measuredWindow(int count, int sampleRate) {
    const auto window = static_cast<int>(std::min(30LL * sampleRate, static_cast<long long>(count)));
    return {(count - window) / 2, (count - window) / 2 + window};
}

// The dips for bands whose level over the measured window of x exceeds threshold times the mean.
std::vector<BandDip> dominantBandDips(const float* x, int count, int sampleRate, float threshold) {
    const MeasuredWindow measured = measuredWindow(count, sampleRate);
    const long long window = measured.end - measured.first;
    const float* start = x + measured.first;

    std::vector<float> centres;
    for (float centre : kResonanceBandCentres)
        if (bandFitsSampleRate(centre, sampleRate)) centres.push_back(centre);
    std::vector<JuceBiquad> filters;
    for (const float centre : centres)
        filters.emplace_back(juce::dsp::IIR::Coefficients<float>::makeBandPass(sampleRate, centre, 2.0f));
    // A few bands to a core, measured in one walk.
    std::vector<float> levels(centres.size());
    const int bands = static_cast<int>(centres.size());
    parallelFor((bands + kBandsPerMeasure - 1) / kBandsPerMeasure, [&](int group) {
        const int first = group * kBandsPerMeasure;
        const int size = std::min(kBandsPerMeasure, bands - first);
        JuceBiquad* f = filters.data() + first;
        float* l = levels.data() + first;
        if (size == 1)
            measureBands<1>(start, window, f, l);
        else if (size == 2)
            measureBands<2>(start, window, f, l);
        else
            measureBands<kBandsPerMeasure>(start, window, f, l);
    });
    std::vector<BandDip> dips;
    if (levels.empty()) return dips;
    float total = 0.0f;
    for (float l : levels) total += l;
    const float avg = total * (1.0f / static_cast<float>(levels.size()));
    if (avg <= 1e-8f) return dips;

    for (std::size_t b = 0; b < levels.size(); ++b) {
        const float rms = levels[b];
        if (!(rms > avg * threshold)) continue;
        const float g = std::max(2.0f * avg / rms, 0.5f);
        dips.push_back(
            {JuceBiquad(juce::dsp::IIR::Coefficients<float>::makeBandPass(sampleRate, centres[b], 4.0f)), 1.0f - g});
    }
    return dips;
}

}  // namespace

void applySubsonicHighPass(float* samples, int count, int sampleRate, const CancelCheck& cancel) {
    if (count < 1 || sampleRate < 1) return;
    DoubleBiquad highPass = butterworthHighPass(25.0, sampleRate);
    filterInOrder(samples, 0, count, {true, false}, highPass, nullptr, 0, cancel);
}

void dipDominantBands(float* samples, int count, int sampleRate, float threshold, const CancelCheck& cancel) {
    if (count < 1 || sampleRate < 1 || samples == nullptr) return;
    // A walk per band, as cutSubsonicsAndDipBands is checked against.
    DoubleBiquad unused{};
    for (BandDip& dip : dominantBandDips(samples, count, sampleRate, threshold))
        filterInOrder(samples, 0, count, {}, unused, &dip, 1, cancel);
}

namespace {

// The dips are decided on the high-passed central window, so the high-pass runs alone up to its
// end; from there on one walk finishes the high-pass and applies every dip (and the clip) behind it.
void cutSubsonicsDippingBands(float* samples, int count, int sampleRate, float threshold, bool clip,
                              const CancelCheck& cancel) {
    if (sampleRate < 1) {
        if (clip) softClipInPieces(samples, count, cancel);
        return;
    }
    DoubleBiquad highPass = butterworthHighPass(25.0, sampleRate);
    const int measured = measuredWindow(count, sampleRate).end;
    filterInOrder(samples, 0, measured, {true, false}, highPass, nullptr, 0, cancel);
    std::vector<BandDip> dips = dominantBandDips(samples, count, sampleRate, threshold);
    const int dipCount = static_cast<int>(dips.size());
    if (dipCount > 0)
        filterInOrder(samples, 0, measured, {false, clip}, highPass, dips.data(), dipCount, cancel);
    else if (clip)
        softClipInPieces(samples, measured, cancel);
    filterInOrder(samples, measured, count, {true, clip}, highPass, dips.data(), dipCount, cancel);
}

}  // namespace

void cutSubsonicsAndDipBands(float* samples, int count, int sampleRate, float threshold, const CancelCheck& cancel) {
    if (count < 1 || samples == nullptr) return;
    cutSubsonicsDippingBands(samples, count, sampleRate, threshold, false, cancel);
}

float softClipSample(float x) {
    const float a = std::fabs(x);
    if (!(a > 0.9f)) return x;
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float c = 0.95f + 0.050000012f * std::tanh((a - 0.95f) * 19.999996f);
    if (a > 1.0f) return s * c;
    const float w = (a - 0.9f) * 10.0f;
    return s * ((1.0f - w) * a + w * c);
}

namespace {

// NaN in b is skipped, as computePeak skips it.
inline float larger(float a, float b) {
    return b > a ? b : a;
}

// Largest |value| of the three Catmull-Rom points between x[j] and x[j + 1].
inline float interpolatedPeak(const float* x, int j) {
    const float xm = x[j - 1], x0 = x[j], x1 = x[j + 1], x2 = x[j + 2];
    const float q1 = (-9.0f * xm + 111.0f * x0 + 29.0f * x1 - 3.0f * x2) / 128.0f;
    const float q2 = (-xm + 9.0f * x0 + 9.0f * x1 - x2) / 16.0f;
    const float q3 = (-3.0f * xm + 29.0f * x0 + 111.0f * x1 - 9.0f * x2) / 128.0f;
    return larger(std::fabs(q1), larger(std::fabs(q2), std::fabs(q3)));
}

// The largest interpolated peak between x[j] and x[j + 1] for j in [from, to); reads
// x[from - 1] to x[to + 1]. Eight running maxima so the pass vectorises.
float interpolatedPeakOver(const float* x, int from, int to) {
    float peak = 0.0f;
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = from;
    for (; i + 8 <= to; i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] = larger(lanes[k], interpolatedPeak(x, i + k));
    for (; i < to; ++i) peak = larger(peak, interpolatedPeak(x, i));
    for (float lane : lanes) peak = larger(peak, lane);
    return peak;
}

}  // namespace

// A maximum does not depend on the order it is taken in, so pieces of the channel are measured
// on every core (each interpolation point reads its neighbours, past the piece's ends too).
float estimateTruePeak(const float* x, int count) {
    if (count < 1) return 0.0f;
    const int pieces = (count + kPiece - 1) / kPiece;
    std::vector<float> peaks(static_cast<std::size_t>(pieces), 0.0f);
    parallelFor(pieces, [&](int p) {
        const int from = p * kPiece;
        const int to = std::min(count, from + kPiece);
        float peak = computePeak(x + from, to - from);
        const int first = std::max(from, 1);
        const int last = std::min(to, count - 2);  // points between x[j] and x[j + 1] for j below count - 2
        if (last > first) peak = larger(peak, interpolatedPeakOver(x, first, last));
        peaks[static_cast<std::size_t>(p)] = peak;
    });
    float peak = 0.0f;
    for (const float p : peaks) peak = larger(peak, p);
    return peak;
}

void conditionChainOutput(const RenderEngine& engine, float* samples, int count) {
    conditionChainOutput(samples, count, engine.sampleRate, renderCancelCheck(engine));
}

void conditionChainOutput(float* samples, int count, int sampleRate, const CancelCheck& cancel) {
    if (count < 1 || samples == nullptr) return;
    cutSubsonicsDippingBands(samples, count, sampleRate, 3.0f, true, cancel);
    const float peak = estimateTruePeak(samples, count);
    if (count < 4 || !(peak > kCeilingGain)) return;
    // Each sample is scaled on its own, so pieces go to every core.
    const float gain = kCeilingGain / peak;
    parallelFor((count + kPiece - 1) / kPiece, [&](int p) {
        const int from = p * kPiece;
        scaleBuffer(samples + from, std::min(kPiece, count - from), gain);
    });
}

}  // namespace nimbral
