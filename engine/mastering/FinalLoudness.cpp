// Final loudness correction. The loudness that a gain curve would give is computed from
// the channels' K-weighted energies in short pieces, so the linked gain that reaches the
// target can be searched for without filtering or writing the render again. The limiter
// compresses, so loudness grows at most as fast as the gain and each retry approaches the
// target from below. The limiter may take at most 6 dB off the loudest peak: that caps the
// gain.
#include "engine/mastering/FinalLoudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/WorkerPool.h"
#include "engine/ChainConditioning.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterFade.h"
#include "engine/mastering/TruePeakLimiter.h"

namespace nimbral {
namespace {

constexpr double kTolerance = 0.2;       // LU either side of the target left alone
constexpr double kSettled = 0.02;        // LU below the target that ends the search
constexpr double kMaxReductionDb = 6.0;  // deepest the limiter may cut the loudest peak
constexpr double kQuietestLufs = -70.0;  // nothing quieter is measured (the absolute gate)
// The limiter aims a hair under the ceiling: the gain's own movement across the
// interpolator's taps can add a few thousandths of a dB.
constexpr double kLimiterMarginDb = 0.02;
constexpr int kMaxRounds = 8;
constexpr int kBlock = 4096;

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

// Mean square, per loudness piece, of the gains that fill(from, length, gains) gives in
// sample order.
template <typename Fill>
std::vector<float> pieceGainSquared(const LoudnessPieces& pieces, Fill&& fill) {
    std::vector<float> result(static_cast<std::size_t>(pieces.pieceCount()));
    std::array<float, LoudnessPieces::kPieceLength> gains{};
    for (int p = 0, from = 0; p < pieces.pieceCount(); ++p) {
        const int len = pieces.pieceLength(p);
        fill(from, len, gains.data());
        double sum = 0.0;
        for (int i = 0; i < len; ++i) sum += static_cast<double>(gains[static_cast<std::size_t>(i)]) * gains[static_cast<std::size_t>(i)];
        result[static_cast<std::size_t>(p)] = static_cast<float>(sum / len);
        from += len;
    }
    return result;
}

}  // namespace

void correctFinalLoudness(RenderEngine& engine, const MasterFadeLengths& fade) {
    const int n = engine.outputBuffer.sampleCount;
    const int rate = engine.sampleRate;
    std::vector<float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    if (n < 4 || channels.empty() || rate < 1) return;

    const CancelCheck cancel = renderCancelCheck(engine);
    const LoudnessPieces pieces(n, rate);
    const auto fadeWeights = [&](int from, int length, float* weights) {
        std::fill(weights, weights + length, 1.0f);
        weighByMasterFade(fade, n, from, length, weights);
    };
    // Each channel's meter, the faded pieces' weights and the limiter's peaks are found at
    // once, on cores of their own (the limiter spreads over the rest).
    std::vector<std::optional<ChannelLoudness>> meters(channels.size());
    std::vector<float> fadedPieces;
    std::optional<TruePeakLimiter> peaks;
    const int meterTasks = static_cast<int>(channels.size());
    parallelFor(meterTasks + 2, [&](int task) {
        if (task < meterTasks)
            meters[static_cast<std::size_t>(task)].emplace(channels[static_cast<std::size_t>(task)], pieces, rate, cancel);
        else if (task == meterTasks)
            fadedPieces = pieceGainSquared(pieces, fadeWeights);
        else
            peaks.emplace(std::vector<const float*>(channels.begin(), channels.end()), n, rate, fadeWeights, cancel);
    });
    const auto loudest = [&](const std::vector<float>& gainSquared) {
        double lufs = -HUGE_VAL;
        for (const auto& meter : meters) lufs = std::max(lufs, meter->integratedLufs(&gainSquared));
        return lufs;
    };
    const double measured = loudest(fadedPieces);
    if (!(measured >= kQuietestLufs)) return;

    const TruePeakLimiter& limiter = *peaks;
    const double ceiling = kCeilingGain;
    if (std::fabs(measured - kFinalLoudnessTarget) <= kTolerance && limiter.heardPeak() <= ceiling) {
        engineLog("[Nimbral:Stereo] Final loudness: %.2f LUFS, %.2f dBTP — ceiling only\n", measured,
                  toDecibels(limiter.heardPeak()));
        return;
    }

    const auto limit = static_cast<float>(ceiling * dbToGain(-kLimiterMarginDb));
    const double wanted = dbToGain(kFinalLoudnessTarget - measured);
    const double maxGain =
        limiter.highestPeak() > 0.0f ? dbToGain(kMaxReductionDb) * limit / limiter.highestPeak() : wanted;
    double gain = std::min(wanted, maxGain);
    double reached = measured;
    for (int round = 0; round < kMaxRounds; ++round) {
        cancel.poll();
        TruePeakLimiter::GainCurve curve(limiter, static_cast<float>(gain), limit);
        reached = loudest(pieceGainSquared(pieces, [&](int from, int length, float* gains) {
            curve.next(gains, length);
            weighByMasterFade(fade, n, from, length, gains);
        }));
        if (kFinalLoudnessTarget - reached < kSettled || gain >= maxGain) break;
        gain = std::min(gain * dbToGain(kFinalLoudnessTarget - reached), maxGain);
    }

    // The gains come in order a window at a time; the channels take them on every core.
    TruePeakLimiter::GainCurve curve(limiter, static_cast<float>(gain), limit);
    constexpr int kWindow = 64 * kBlock;
    std::vector<float> gains(static_cast<std::size_t>(std::min(kWindow, n)));
    for (int base = 0; base < n; base += kWindow) {
        cancel.poll();
        const int len = std::min(kWindow, n - base);
        curve.next(gains.data(), len);
        parallelFor((len + kBlock - 1) / kBlock, [&](int block) {
            const int first = block * kBlock, last = std::min(len, first + kBlock);
            for (float* x : channels)
                for (int i = first; i < last; ++i) x[base + i] *= gains[static_cast<std::size_t>(i)];
        });
    }
    engineLog("[Nimbral:Stereo] Final loudness: %.2f LUFS → %.2f LUFS (gain %+.2f dB, true-peak limiter max GR "
              "%.2f dB at -1 dBTP)\n",
              measured, reached, toDecibels(gain), curve.deepestReductionDb());
    if (kFinalLoudnessTarget - reached > kTolerance)
        engineLog("[Nimbral:Stereo] Final loudness: %.0f LUFS out of reach within %.0f dB of limiting\n",
                  kFinalLoudnessTarget, kMaxReductionDb);
}

}  // namespace nimbral
