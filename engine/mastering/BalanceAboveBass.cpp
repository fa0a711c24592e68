// The channel to lower, split as the bass mono splits it, is its own high band plus the low
// band both channels share; its K-weighted energy under a high-band gain g is
// low + 2 g cross + g^2 high per loudness piece, over the whole band and, the same way, above the
// crossover (both bands through the crossover's high-pass first, as the balance is measured).
// One walk measures the six sums of every piece, and the gain is then found from them alone,
// the pieces weighed as the balance was judged (under the fade and the final gain).
#include "engine/mastering/BalanceAboveBass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include <immintrin.h>

#include "core/WorkerPool.h"
#include "engine/RenderEngineState.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/ResonanceTaming.h"

namespace nimbral {
namespace {

// Runs of whole steps are walked apart, each from fresh filters that first walk this many samples
// before it: the crossover and the weighting forget their start within a few hundredths of a
// second. The runs are fixed by the render's length alone, so the sums do not depend on the
// cores that walk them.
constexpr int kWarmUp = 1 << 14;
constexpr int kRunSamples = 1 << 18;

// Energy of the shared low band, of the channel's own high band and of their product.
struct BandSums {
    double low = 0.0, high = 0.0, cross = 0.0;

    void add(__m128d weighted) {
        alignas(16) double y[2];
        _mm_store_pd(y, weighted);
        low += y[0] * y[0];
        high += y[1] * y[1];
        cross += y[0] * y[1];
    }
    double under(double gain) const { return low + 2.0 * gain * cross + gain * gain * high; }
};

// One piece's sums: the lowered channel's bands over the whole band and above the crossover, and
// the energy above the crossover of the other channel as the bass mono run again leaves it (its
// own high band over the shared low band, which also carries the crossover's share of the
// lowered channel's sound there).
struct StepSums {
    BandSums whole, above;
    double otherAbove = 0.0;
};

// Both channels' bands, the shared low band beside the lowered channel's high band weighted as
// they are and through the crossover's high-pass, and the other channel's high band through it.
struct SplitWalk {
    DoubleBiquadLanes lowFirst, lowSecond, highFirst, highSecond;  // both channels
    DoubleBiquadLanes shelf, highPass;                              // whole band
    DoubleBiquadLanes aboveFirst, aboveSecond, aboveShelf, aboveHighPass;  // above the crossover
    DoubleBiquadLanes otherFirst, otherSecond, otherShelf, otherHighPass;  // the other's, above it

    SplitWalk(const CrossoverSections& crossover, int rate)
        : lowFirst(crossover.lowPass), lowSecond(crossover.lowPass), highFirst(crossover.highPass),
          highSecond(crossover.highPass), shelf(kWeightingShelf(rate)), highPass(kWeightingHighPass(rate)),
          aboveFirst(crossover.highPass), aboveSecond(crossover.highPass), aboveShelf(kWeightingShelf(rate)),
          aboveHighPass(kWeightingHighPass(rate)), otherFirst(crossover.highPass), otherSecond(crossover.highPass),
          otherShelf(kWeightingShelf(rate)), otherHighPass(kWeightingHighPass(rate)) {}

    void step(float left, float right, int channel, StepSums* sums) {
        const __m128d in = _mm_setr_pd(left, right);
        const __m128d low = lowSecond.process(lowFirst.process(in));
        const __m128d high = highSecond.process(highFirst.process(in));
        const __m128d mono = _mm_mul_pd(_mm_add_pd(low, _mm_shuffle_pd(low, low, 1)), _mm_set1_pd(0.5));
        const __m128d own = channel == 0 ? _mm_unpacklo_pd(high, high) : _mm_unpackhi_pd(high, high);
        const __m128d other = channel == 0 ? _mm_unpackhi_pd(high, high) : _mm_unpacklo_pd(high, high);
        const __m128d bands = _mm_unpacklo_pd(mono, own);
        const __m128d whole = highPass.process(shelf.process(bands));
        const __m128d above = aboveHighPass.process(aboveShelf.process(aboveSecond.process(aboveFirst.process(bands))));
        const __m128d otherHigh =
            otherHighPass.process(otherShelf.process(otherSecond.process(otherFirst.process(other))));
        if (sums == nullptr) return;
        sums->whole.add(whole);
        sums->above.add(above);
        // The shared low band above the crossover and the other's own high band, together.
        const double otherNew = _mm_cvtsd_f64(_mm_add_sd(above, otherHigh));
        sums->otherAbove += otherNew * otherNew;
    }
};

// The sums of every loudness piece of the render.
std::vector<StepSums> measureSplit(const RenderEngine& engine, int channel, const LoudnessPieces& pieces) {
    const OutputBuffer& out = engine.outputBuffer;
    const float* left = out.channel(0);
    const float* right = out.channel(1);
    const CrossoverSections crossover = bassMonoCrossover(engine.sampleRate);
    const CancelCheck cancel = renderCancelCheck(engine);
    std::vector<StepSums> sums(static_cast<std::size_t>(pieces.pieceCount()));
    const int hopsPerRun = std::max(1, kRunSamples / pieces.hop);
    const int runs = (pieces.hops + hopsPerRun - 1) / hopsPerRun;
    parallelFor(runs, [&](int r) {
        SplitWalk walk(crossover, engine.sampleRate);
        const int firstHop = r * hopsPerRun, lastHop = std::min(pieces.hops, firstHop + hopsPerRun);
        for (int i = std::max(0, firstHop * pieces.hop - kWarmUp); i < firstHop * pieces.hop; ++i)
            walk.step(left[i], right[i], channel, nullptr);
        for (int p = firstHop * pieces.piecesPerHop; p < lastHop * pieces.piecesPerHop; ++p) {
            if (p % pieces.piecesPerHop == 0) cancel.poll();
            StepSums& s = sums[static_cast<std::size_t>(p)];
            for (int i = pieces.pieceStart(p), end = i + pieces.pieceLength(p); i < end; ++i)
                walk.step(left[i], right[i], channel, &s);
        }
    });
    return sums;
}

// Gated loudness of the energy energyOf gives each piece, weighed as the balance was judged (no
// weights: as it stands).
template <class EnergyOf>
double weighedLoudness(const std::vector<StepSums>& sums, const LoudnessPieces& pieces,
                       const std::vector<float>* weights, EnergyOf&& energyOf) {
    std::vector<double> energy(static_cast<std::size_t>(pieces.hops), 0.0);
    for (std::size_t p = 0; p < sums.size(); ++p) {
        const double w = weights != nullptr && p < weights->size() ? (*weights)[p] : 1.0;
        energy[p / static_cast<std::size_t>(pieces.piecesPerHop)] += w * energyOf(sums[p]);
    }
    return gatedLufs(energy, pieces.hop);
}

double gainOf(double db) {
    return std::pow(10.0, -db / 20.0);
}

// The cut (dB, in 0..deepest) at which rises(cut), growing with the cut, first reaches target;
// deepest where it never does. Halving the interval 40 times leaves far less than a thousandth
// of a dB.
template <class Rises>
double cutReaching(Rises&& rises, double target, double deepest) {
    if (!(rises(deepest) >= target)) return deepest;
    double shallow = 0.0;
    for (int k = 0; k < 40; ++k) {
        const double middle = 0.5 * (shallow + deepest);
        (rises(middle) >= target ? deepest : shallow) = middle;
    }
    return deepest;
}

}  // namespace

HighBandCut planHighBandCut(const RenderEngine& engine, int channel, const HighBandAsk& ask, double deepestDb,
                            const std::vector<float>* pieceWeights) {
    HighBandCut cut;
    const OutputBuffer& out = engine.outputBuffer;
    if (!(ask.dropLu > 0.0) || !(deepestDb > 0.0) || out.channelCount < 2 || out.channel(0) == nullptr ||
        out.channel(1) == nullptr || engine.sampleRate < 1 || channel < 0 || channel > 1)
        return cut;
    const LoudnessPieces pieces(out.sampleCount, engine.sampleRate);
    const std::vector<StepSums> sums = measureSplit(engine, channel, pieces);
    // One band of the lowered channel under a high-band cut of db.
    const auto loudness = [&](BandSums StepSums::*band, double db) {
        const double gain = gainOf(db);
        return weighedLoudness(sums, pieces, pieceWeights, [&](const StepSums& s) { return (s.*band).under(gain); });
    };
    const double otherAbove =
        weighedLoudness(sums, pieces, pieceWeights, [](const StepSums& s) { return s.otherAbove; });
    const double wholeNow = loudness(&StepSums::whole, 0.0);
    if (!std::isfinite(otherAbove) || !std::isfinite(wholeNow) || !std::isfinite(loudness(&StepSums::above, 0.0)))
        return cut;
    // How far the gap above the crossover closes: the bass mono run again also shares the
    // crossover's part of each channel's sound with the other.
    const auto closed = [&](double db) { return ask.aboveLeadLu - (loudness(&StepSums::above, db) - otherAbove); };
    const auto dropWhole = [&](double db) { return wholeNow - loudness(&StepSums::whole, db); };
    // Loudness the louder channel loses, which the final gain has to give back.
    const auto lift = [&](double db) { return std::max(std::min(dropWhole(db), ask.leadLu), 0.0); };
    // As far as asked above the crossover, and never further: the balance there moves towards
    // the one asked for and stops at it.
    double db = cutReaching(closed, ask.dropLu, deepestDb);
    if (lift(db) > ask.reachableLu) {
        const double least = cutReaching(closed, ask.dropLu - kBalanceShortfallLu, db);
        const double kept = cutReaching(lift, ask.reachableLu, db);
        db = std::max(kept, least);
    }
    if (!(db > 0.0)) return cut;
    cut.gain = static_cast<float>(gainOf(db));
    cut.loweredLu = closed(db);
    cut.wholeLoweredLu = dropWhole(db);
    return cut;
}

std::optional<double> measureAboveBassBalance(const float* left, const float* right, int count, int sampleRate) {
    if (left == nullptr || right == nullptr || count < 1 || sampleRate < 1) return std::nullopt;
    const LoudnessPieces pieces(count, sampleRate);
    const std::vector<ChannelLoudness> meters =
        ChannelLoudness::measureAbove({left, right}, pieces, sampleRate, bassMonoCrossover(sampleRate).highPass);
    const double l = meters[0].integratedLufs(), r = meters[1].integratedLufs();
    // A channel under the meter's gate has no loudness to keep a difference to.
    if (!(l >= -70.0) || !(r >= -70.0)) return std::nullopt;
    return l - r;
}

}  // namespace nimbral
