// The channel to lower, split as the bass mono splits it, is its own high band plus the low
// band both channels share; its K-weighted energy under a high-band gain g is
// low + 2 g cross + g^2 high per 100 ms step. One walk measures the three sums of every step,
// and the gain is then found from them alone.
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

// Runs of steps are walked apart, each from fresh filters that first walk this many samples
// before it: the crossover and the weighting forget their start within a few hundredths of a
// second. The runs are fixed by the render's length alone, so the sums do not depend on the
// cores that walk them.
constexpr int kWarmUp = 1 << 14;
constexpr int kRunSamples = 1 << 18;

struct StepSums {
    double low = 0.0, high = 0.0, cross = 0.0;
};

struct SplitWalk {
    DoubleBiquadLanes lowFirst, lowSecond, highFirst, highSecond;  // both channels
    DoubleBiquadLanes shelf, highPass;  // the shared low band and the channel's high band

    SplitWalk(const CrossoverSections& crossover, int rate)
        : lowFirst(crossover.lowPass), lowSecond(crossover.lowPass), highFirst(crossover.highPass),
          highSecond(crossover.highPass), shelf(kWeightingShelf(rate)), highPass(kWeightingHighPass(rate)) {}

    // The weighted low band and high band of channel at one sample.
    __m128d step(float left, float right, int channel) {
        const __m128d in = _mm_setr_pd(left, right);
        const __m128d low = lowSecond.process(lowFirst.process(in));
        const __m128d high = highSecond.process(highFirst.process(in));
        const __m128d mono = _mm_mul_pd(_mm_add_pd(low, _mm_shuffle_pd(low, low, 1)), _mm_set1_pd(0.5));
        const __m128d own = channel == 0 ? _mm_unpacklo_pd(high, high) : _mm_unpackhi_pd(high, high);
        return highPass.process(shelf.process(_mm_unpacklo_pd(mono, own)));
    }
};

std::vector<StepSums> measureSplit(const RenderEngine& engine, int channel, int hop, int hops) {
    const OutputBuffer& out = engine.outputBuffer;
    const float* left = out.channel(0);
    const float* right = out.channel(1);
    const CrossoverSections crossover = bassMonoCrossover(engine.sampleRate);
    const CancelCheck cancel = renderCancelCheck(engine);
    std::vector<StepSums> sums(static_cast<std::size_t>(hops));
    const int hopsPerRun = std::max(1, kRunSamples / hop);
    const int runs = (hops + hopsPerRun - 1) / hopsPerRun;
    parallelFor(runs, [&](int r) {
        SplitWalk walk(crossover, engine.sampleRate);
        const int firstHop = r * hopsPerRun, lastHop = std::min(hops, firstHop + hopsPerRun);
        for (int i = std::max(0, firstHop * hop - kWarmUp); i < firstHop * hop; ++i) walk.step(left[i], right[i], channel);
        alignas(16) double y[2];
        for (int h = firstHop; h < lastHop; ++h) {
            cancel.poll();
            StepSums s;
            for (int i = h * hop; i < (h + 1) * hop; ++i) {
                _mm_store_pd(y, walk.step(left[i], right[i], channel));
                s.low += y[0] * y[0];
                s.high += y[1] * y[1];
                s.cross += y[0] * y[1];
            }
            sums[static_cast<std::size_t>(h)] = s;
        }
    });
    return sums;
}

double loudnessUnder(const std::vector<StepSums>& sums, int hop, double gain) {
    std::vector<double> energy(sums.size());
    for (std::size_t h = 0; h < sums.size(); ++h)
        energy[h] = sums[h].low + 2.0 * gain * sums[h].cross + gain * gain * sums[h].high;
    return gatedLufs(energy, hop);
}

}  // namespace

HighBandCut planHighBandCut(const RenderEngine& engine, int channel, double dropLu, double deepestDb) {
    HighBandCut cut;
    const OutputBuffer& out = engine.outputBuffer;
    if (!(dropLu > 0.0) || !(deepestDb > 0.0) || out.channelCount < 2 || out.channel(0) == nullptr || out.channel(1) == nullptr ||
        engine.sampleRate < 1 || channel < 0 || channel > 1)
        return cut;
    const LoudnessPieces steps(out.sampleCount, engine.sampleRate);
    const std::vector<StepSums> sums = measureSplit(engine, channel, steps.hop, steps.hops);
    const double now = loudnessUnder(sums, steps.hop, 1.0);
    if (!std::isfinite(now)) return cut;
    // Quieter as the gain falls; halving the interval in dB 40 times leaves far less than a
    // thousandth of a dB.
    const double wanted = now - dropLu;
    const auto lowered = [&](double db) { return loudnessUnder(sums, steps.hop, std::pow(10.0, -db / 20.0)); };
    double deepest = deepestDb;
    if (!(lowered(deepest) < wanted)) {
        cut.gain = static_cast<float>(std::pow(10.0, -deepest / 20.0));
        const double reached = lowered(deepest);
        cut.loweredLu = std::isfinite(reached) ? now - reached : dropLu;
        return cut;
    }
    double shallow = 0.0;
    for (int k = 0; k < 40; ++k) {
        const double middle = 0.5 * (shallow + deepest);
        (lowered(middle) > wanted ? shallow : deepest) = middle;
    }
    cut.gain = static_cast<float>(std::pow(10.0, -deepest / 20.0));
    cut.loweredLu = now - lowered(deepest);
    return cut;
}

}  // namespace nimbral
