// Final loudness correction. The loudness that a gain curve would give is computed from
// the channels' K-weighted energies in short pieces, so the linked gain that reaches the
// target can be searched for without filtering or writing the render again. The limiter
// compresses, so loudness grows at most as fast as the gain and each retry approaches the
// target from below. The limiter may take at most 6 dB off the loudest peak as the fade will
// leave it: that caps the gain.
#include "engine/mastering/FinalLoudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/SpeculativeWalk.h"
#include "core/WorkerPool.h"
#include "engine/ChainConditioning.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/RenderLength.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterFade.h"
#include "engine/mastering/ResonanceTaming.h"
#include "engine/mastering/TruePeakLimiter.h"

namespace nimbral {
namespace {

constexpr double kTolerance = 0.2;       // LU either side of the target left alone
constexpr double kSettled = 0.02;        // LU below the target that ends the search
constexpr double kMaxReductionDb = 6.0;  // deepest the limiter may cut the loudest peak
constexpr double kQuietestLufs = -70.0;  // nothing quieter is measured (the absolute gate)
constexpr int kMaxRounds = 8;
constexpr int kFadeAttempts = 3;  // fades judged at most, the planned ones first
constexpr int kBlock = 4096;

double dbToGain(double db) {
    return std::pow(10.0, db / 20.0);
}

// Mean square of length gains, their squares summed in order in double precision.
float meanSquare(const float* gains, int length) {
    double sum = 0.0;
    for (int i = 0; i < length; ++i) sum += static_cast<double>(gains[i]) * gains[i];
    return static_cast<float>(sum / length);
}

// meanSquare, kept for the last run of gains that were all the same, so that the next such
// run of the same gain and length takes it without summing again.
class SameGainsMeanSquare {
public:
    float of(const float* gains, int length) {
        const float first = gains[0];
        bool allSame = true;
        for (int i = 1; i < length; ++i) allSame = allSame && gains[i] == first;
        if (allSame && length == length_ && first == gain_) return meanSquare_;
        const float result = meanSquare(gains, length);
        if (allSame) {
            gain_ = first;
            length_ = length;
            meanSquare_ = result;
        }
        return result;
    }

private:
    float gain_ = 0.0f;
    int length_ = 0;
    float meanSquare_ = 0.0f;
};

// Mean square, per loudness piece, of the gains that fill(from, length, gains) gives in
// sample order. Runs of pieces go to every core: each piece stands on its own.
template <typename Fill>
std::vector<float> pieceGainSquared(const LoudnessPieces& pieces, Fill&& fill) {
    constexpr int kPiecesPerTask = 1 << 12;
    std::vector<float> result(static_cast<std::size_t>(pieces.pieceCount()));
    parallelFor((pieces.pieceCount() + kPiecesPerTask - 1) / kPiecesPerTask, [&](int task) {
        std::array<float, LoudnessPieces::kPieceLength> gains{};
        SameGainsMeanSquare same;
        const int last = std::min(pieces.pieceCount(), (task + 1) * kPiecesPerTask);
        for (int p = task * kPiecesPerTask; p < last; ++p) {
            const int len = pieces.pieceLength(p);
            fill(pieces.pieceStart(p), len, gains.data());
            result[static_cast<std::size_t>(p)] = same.of(gains.data(), len);
        }
    });
    return result;
}

using CurveState = TruePeakLimiter::GainCurve::State;

// The curve is walked in pieces on every core from guessed states, with exactly the results
// of one walk in order (see SpeculativeWalk.h): pieces of at least kCurvePiece samples, checked
// every kCurveCheck samples.
constexpr int kCurvePiece = 1 << 18;
constexpr int kCurveCheck = 4096;

// The curve's true state at the start of some of the gating steps, kept as a measuring walk
// passes them, so that the walk that applies the curve can start on every core at once.
struct CurveMarks {
    std::vector<int> hops;  // ascending
    std::vector<CurveState> states;
};

// Where the walk that applies the curve to n samples starts its runs: about one per
// kCurvePiece samples, at most a few per core, each at the start of a gating step.
std::vector<int> markedHops(const LoudnessPieces& pieces, int n) {
    const int runs = std::clamp(n / kCurvePiece, 1, 4 * (renderWorkerCount() + 1));
    std::vector<int> hops;
    for (int r = 1; r < runs; ++r) {
        const int hop = static_cast<int>(static_cast<long long>(pieces.hops) * r / runs);
        if (hop > 0 && (hops.empty() || hop > hops.back())) hops.push_back(hop);
    }
    return hops;
}

// Mean square, per loudness piece, of the curve's gains under the fade; lowest gets the
// curve's lowest limiter gain and marks the curve's states at the start of marks.hops.
std::vector<float> curveGainSquared(const LoudnessPieces& pieces, const TruePeakLimiter::GainCurve& curve,
                                    const MasterFadeLengths& fade, int n, const CancelCheck& cancel,
                                    float& lowest, CurveMarks& marks) {
    const int count = pieces.pieceCount();
    std::vector<float> result(static_cast<std::size_t>(count));
    std::vector<float> lowestOf(static_cast<std::size_t>(count), 1.0f);
    marks.states.assign(marks.hops.size(), curve.start());
    const auto walk = [&](CurveState& state, int first, int last, bool write) {
        std::array<float, LoudnessPieces::kPieceLength> gains{};
        // Where the limiter rests, piece after piece has every gain the same: the mean square of
        // such a piece is that of the last one like it.
        SameGainsMeanSquare same;
        for (int p = first; p < last; ++p) {
            if (p % pieces.piecesPerHop == 0) {
                cancel.poll();
                // The walk that writes last at any piece is one from the true state, so the
                // mark kept last is the true one.
                const auto mark = std::lower_bound(marks.hops.begin(), marks.hops.end(), p / pieces.piecesPerHop);
                if (write && mark != marks.hops.end() && *mark == p / pieces.piecesPerHop)
                    marks.states[static_cast<std::size_t>(mark - marks.hops.begin())] = state;
            }
            const int len = pieces.pieceLength(p);
            const float low = curve.advance(state, gains.data(), len);
            if (!write) continue;
            weighByMasterFade(fade, n, pieces.pieceStart(p), len, gains.data());
            result[static_cast<std::size_t>(p)] = same.of(gains.data(), len);
            lowestOf[static_cast<std::size_t>(p)] = low;
        }
    };
    constexpr int kPieceLength = LoudnessPieces::kPieceLength;
    walkInSpeculativePieces(
        curve.start(), 0, count, walk, [&](int p) { return curve.guessAt(pieces.pieceStart(p)); },
        kCurvePiece / kPieceLength, kCurveCheck / kPieceLength, renderWorkerCount() + 1, SpeculativeWrites::Apart);
    lowest = 1.0f;
    for (const float low : lowestOf) lowest = std::min(lowest, low);
    return result;
}

// Applying the curve polls cancel once per this many samples.
constexpr int kApplyPollStretch = 64 * kBlock;

// Multiplies samples at .. at + length - 1 of every channel by gains.
void multiplyChannels(const std::vector<float*>& channels, int at, const float* gains, int length) {
    for (float* x : channels)
        for (int i = 0; i < length; ++i) x[at + i] *= gains[i];
}

// Multiplies every channel by the curve's gains from..to, walking on from state (the true
// one at from); returns the lowest limiter gain among them.
float applyCurveOver(const std::vector<float*>& channels, const TruePeakLimiter::GainCurve& curve, CurveState state,
                     int from, int to, const CancelCheck& cancel) {
    std::array<float, kBlock> gains{};
    float lowest = 1.0f;
    for (int at = from; at < to;) {
        if (at % kApplyPollStretch == 0) cancel.poll();
        const int len = std::min(kBlock - at % kBlock, to - at);
        lowest = std::min(lowest, curve.advance(state, gains.data(), len));
        multiplyChannels(channels, at, gains.data(), len);
        at += len;
    }
    return lowest;
}

// The same over all n samples, in runs on every core, each from a true state a measuring
// walk of this very curve marked; returns the curve's lowest limiter gain.
float applyCurve(const std::vector<float*>& channels, int n, const TruePeakLimiter::GainCurve& curve,
                 const LoudnessPieces& pieces, const CurveMarks& marks, const CancelCheck& cancel) {
    const int runs = static_cast<int>(marks.hops.size()) + 1;
    std::vector<float> lowestOf(static_cast<std::size_t>(runs), 1.0f);
    parallelFor(runs, [&](int r) {
        const auto k = static_cast<std::size_t>(r);
        const int from = r == 0 ? 0 : marks.hops[k - 1] * pieces.hop;
        const int to = r + 1 < runs ? marks.hops[k] * pieces.hop : n;
        lowestOf[k] = applyCurveOver(channels, curve, r == 0 ? curve.start() : marks.states[k - 1], from, to, cancel);
    });
    float lowest = 1.0f;
    for (const float low : lowestOf) lowest = std::min(lowest, low);
    return lowest;
}

// The same for a curve no walk has marked: in pieces on every core from guessed states.
float applyCurve(const std::vector<float*>& channels, int n, const TruePeakLimiter::GainCurve& curve,
                 const CancelCheck& cancel) {
    std::vector<float> lowestOf(static_cast<std::size_t>((n + kBlock - 1) / kBlock), 1.0f);
    const auto walk = [&](CurveState& state, int first, int last, bool write) {
        std::array<float, kBlock> gains{};
        for (int at = first; at < last;) {
            if (at % kApplyPollStretch == 0) cancel.poll();
            // Stops at every block boundary, so each block's lowest gain is written whole.
            const int len = std::min(kBlock - at % kBlock, last - at);
            const float low = curve.advance(state, gains.data(), len);
            if (write) {
                multiplyChannels(channels, at, gains.data(), len);
                float& blockLowest = lowestOf[static_cast<std::size_t>(at / kBlock)];
                blockLowest = at % kBlock == 0 ? low : std::min(blockLowest, low);
            }
            at += len;
        }
    };
    // A guess reads only the limiter's peaks, never the channels.
    walkInSpeculativePieces(curve.start(), 0, n, walk, [&](int at) { return curve.guessAt(at); }, kCurvePiece,
                            kCurveCheck, renderWorkerCount() + 1, SpeculativeWrites::InPlace,
                            std::numeric_limits<int>::max(), 0);
    float lowest = 1.0f;
    for (const float low : lowestOf) lowest = std::min(lowest, low);
    return lowest;
}

// Sums of squares of every whole second of the channels as the curve will leave them (each
// sample multiplied by its gain, as applying the curve does), pooled and summed as the master
// fade's plan sums them, so that the fade that will follow the gain can be planned before the
// gain is applied. The seconds are shared out among the runs between the marks (one run from
// the start where there are none), each second walked whole from the curve's true state.
std::vector<double> secondsSquaredUnder(const std::vector<float*>& channels, int n, int rate,
                                        const TruePeakLimiter::GainCurve& curve, const LoudnessPieces& pieces,
                                        const CurveMarks* marks, const CancelCheck& cancel) {
    const int blocks = n / rate;
    std::vector<double> sums(static_cast<std::size_t>(std::max(blocks, 0)), 0.0);
    const int runs = marks != nullptr ? static_cast<int>(marks->hops.size()) + 1 : 1;
    parallelFor(runs, [&](int r) {
        const auto k = static_cast<std::size_t>(r);
        const int from = r == 0 ? 0 : marks->hops[k - 1] * pieces.hop;
        const int to = r + 1 < runs ? marks->hops[k] * pieces.hop : n;
        const int firstSecond = (from + rate - 1) / rate;
        if (firstSecond >= blocks || firstSecond * rate >= to) return;
        CurveState state = r == 0 ? curve.start() : marks->states[k - 1];
        std::vector<float> gains(static_cast<std::size_t>(rate));
        while (state.position < firstSecond * rate)
            curve.advance(state, gains.data(), std::min(rate, firstSecond * rate - state.position));
        for (int second = firstSecond; second < blocks && second * rate < to; ++second) {
            cancel.poll();
            curve.advance(state, gains.data(), rate);
            double sum = 0.0;
            for (const float* channel : channels) {
                const float* x = channel + static_cast<std::ptrdiff_t>(second) * rate;
                for (int i = 0; i < rate; ++i) {
                    const float y = x[i] * gains[static_cast<std::size_t>(i)];
                    sum += static_cast<double>(y * y);
                }
            }
            sums[static_cast<std::size_t>(second)] = sum;
        }
    });
    return sums;
}

float reductionDb(float lowestGain) {
    return lowestGain < 1.0f ? -20.0f * std::log10(lowestGain) : 0.0f;
}

// What a render whose channels stand left and right LUFS apart above the crossover needs to
// keep the balance asked for; nothing when they keep it within the bound, or when either is too
// quiet to measure. lead: the channels' whole-band difference (left minus right).
std::optional<BalanceOff> balanceCorrection(double left, double right, double wholeLeftMinusRight,
                                            const std::optional<double>& keep, double reachableLu, int sampleRate) {
    if (!keep || !(left >= kQuietestLufs) || !(right >= kQuietestLufs)) return std::nullopt;
    const double off = *keep - (left - right);
    if (!(std::fabs(off) > kBalanceBoundLu)) return std::nullopt;
    engineLog("[Nimbral:StereoBalance] L/R loudness above %.0f Hz %+.2f LU, the source's %+.2f LU: %s channel to "
              "lower by %.2f LU there\n",
              bassMonoCrossoverHz(sampleRate), left - right, *keep, off < 0.0 ? "left" : "right", std::fabs(off));
    BalanceOff result;
    result.leftRiseLu = off;
    result.aboveLeadLu = off < 0.0 ? left - right : right - left;
    // The channel lowered is the left where it must fall against the right.
    result.leadLu = std::isfinite(wholeLeftMinusRight) ? (off < 0.0 ? wholeLeftMinusRight : -wholeLeftMinusRight) : 0.0;
    result.reachableLu = std::max(reachableLu, 0.0);
    return result;
}

}  // namespace

bool FinalLoudness::silent() const {
    return !(foundLufs >= kSilentLufs) || !(toDecibels(foundPeak) >= kSilentTruePeakDb);
}

bool outputIsSilent(const RenderEngine& engine) {
    const OutputBuffer& out = engine.outputBuffer;
    FinalLoudness levels;
    for (int c = 0; c < out.channelCount; ++c) {
        const float* x = out.channel(c);
        if (x == nullptr || out.sampleCount < 1) continue;
        levels.foundLufs = std::max(levels.foundLufs, measureIntegratedLoudness(x, out.sampleCount, engine.sampleRate));
        levels.foundPeak = std::max(levels.foundPeak, static_cast<double>(measureTruePeak(x, out.sampleCount)));
    }
    return levels.silent();
}

FinalLoudness correctFinalLoudness(RenderEngine& engine, const MasterFadeLengths& plannedFade,
                                   std::optional<double> keepBalance) {
    const int n = engine.outputBuffer.sampleCount;
    const int rate = engine.sampleRate;
    std::vector<float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c)
        if (float* ch = engine.outputBuffer.channel(c)) channels.push_back(ch);
    FinalLoudness result;
    result.fade = plannedFade;
    if (n < 4 || channels.empty() || rate < 1) return result;

    const CancelCheck cancel = renderCancelCheck(engine);
    const LoudnessPieces pieces(n, rate);
    // The fades the render is judged under: first those planned for the output as it stands,
    // then, where the gain would change them, those the gain leads to.
    MasterFadeLengths fade = plannedFade;
    const auto fadeWeights = [&](int from, int length, float* weights) {
        std::fill(weights, weights + length, 1.0f);
        weighByMasterFade(fade, n, from, length, weights);
    };
    const std::vector<const float*> readOnly(channels.begin(), channels.end());
    const bool keepsBalance = keepBalance.has_value() && channels.size() >= 2;
    std::vector<ChannelLoudness> meters, above;
    const auto loudest = [&](const std::vector<float>& gainSquared) {
        double lufs = -HUGE_VAL;
        for (const auto& meter : meters) lufs = std::max(lufs, meter.integratedLufs(&gainSquared));
        return lufs;
    };
    // The first two channels' difference, left minus right, under the given gains, where both
    // are measured.
    const auto difference = [&](const std::vector<ChannelLoudness>& of,
                                const std::vector<float>& gainSquared) -> std::optional<double> {
        if (of.size() < 2) return std::nullopt;
        const double left = of[0].integratedLufs(&gainSquared), right = of[1].integratedLufs(&gainSquared);
        if (!std::isfinite(left) || !std::isfinite(right)) return std::nullopt;
        return left - right;
    };
    // Whether the channels keep the balance asked for above the crossover under the given
    // gains, where more gain could add about reachableLu.
    const auto balanceUnder = [&](const std::vector<float>& gainSquared, double reachableLu) -> std::optional<BalanceOff> {
        if (!keepsBalance) return std::nullopt;
        const std::optional<double> whole = difference(meters, gainSquared);
        std::optional<BalanceOff> off =
            balanceCorrection(above[0].integratedLufs(&gainSquared), above[1].integratedLufs(&gainSquared),
                              whole ? *whole : HUGE_VAL, keepBalance, reachableLu, rate);
        if (off) off->pieceWeights = gainSquared;
        return off;
    };
    const auto heardBalance = [&](const std::vector<float>& gainSquared) {
        result.balanceLu = keepsBalance ? difference(above, gainSquared) : std::nullopt;
        result.wholeBalanceLu = difference(meters, gainSquared);
    };

    const double ceiling = kCeilingGain;
    const auto limit = static_cast<float>(ceiling * dbToGain(-kLimiterMarginDb));
    std::vector<float> fadedPieces;
    std::optional<TruePeakLimiter> peaks;
    for (int attempt = 0;; ++attempt) {
        // The faded pieces' weights and the limiter's peaks, as the fades leave them, are found
        // at once, each spreading over the cores; the first time also the channels' meters and,
        // where a balance is to be kept, those of the first two channels above the bass mono's
        // crossover, which no fade changes.
        const int tasks = attempt > 0 ? 2 : keepsBalance ? 4 : 3;
        peaks.reset();
        parallelFor(tasks, [&](int task) {
            if (task == 0)
                fadedPieces = pieceGainSquared(pieces, fadeWeights);
            else if (task == 1)
                peaks.emplace(readOnly, n, rate, fadeWeights, cancel);
            else if (task == 2)
                meters = ChannelLoudness::measure(readOnly, pieces, rate, cancel);
            else
                above = ChannelLoudness::measureAbove({readOnly[0], readOnly[1]}, pieces, rate,
                                                      bassMonoCrossover(rate).highPass, cancel);
        });
        const TruePeakLimiter& limiter = *peaks;
        const double measured = loudest(fadedPieces);
        result.fade = fade;
        result.loudestLufs = result.foundLufs = measured;
        result.truePeak = result.foundPeak = limiter.heardPeak();
        if (!(measured >= kQuietestLufs)) return result;

        const double wanted = dbToGain(kFinalLoudnessTarget - measured);
        // The limiter takes at most kMaxReductionDb off the loudest peak as heard, a peak inside a
        // fade as the fade leaves it.
        const double maxGain =
            limiter.heardPeak() > 0.0f ? dbToGain(kMaxReductionDb) * limit / limiter.heardPeak() : wanted;
        if (std::fabs(measured - kFinalLoudnessTarget) <= kTolerance && limiter.heardPeak() <= ceiling) {
            result.balanceOff = balanceUnder(fadedPieces, toDecibels(maxGain));
            if (result.balanceOff) return result;
            heardBalance(fadedPieces);
            engineLog("%s Final loudness: %.2f LUFS, %.2f dBTP — ceiling only\n", masterLogTag(engine), measured,
                      toDecibels(limiter.heardPeak()));
            return result;
        }

        double gain = std::min(wanted, maxGain);
        double reached = measured;
        float lowest = 1.0f;
        CurveMarks marks{markedHops(pieces, n), {}};
        bool marked = false;  // marks hold the states of the curve of the present gain
        std::vector<float> curveSquared;
        for (int round = 0; round < kMaxRounds; ++round) {
            cancel.poll();
            const TruePeakLimiter::GainCurve curve(limiter, static_cast<float>(gain), limit);
            curveSquared = curveGainSquared(pieces, curve, fade, n, cancel, lowest, marks);
            reached = loudest(curveSquared);
            marked = true;
            if (kFinalLoudnessTarget - reached < kSettled || gain >= maxGain) break;
            gain = std::min(gain * dbToGain(kFinalLoudnessTarget - reached), maxGain);
            marked = false;
        }
        // Judged as the channels would sound under the curve last measured (where the rounds ran
        // out, the gain applied is that curve's moved by the search's last, small step).
        // More gain adds loudness at most at the rate the gain searched so far did (the limiter
        // takes ever more of it).
        const double gainDb = toDecibels(gain);
        const double gainRate = gainDb > 0.01 ? std::clamp((reached - measured) / gainDb, 0.0, 1.0) : 1.0;
        result.balanceOff = balanceUnder(curveSquared, toDecibels(maxGain / gain) * gainRate);
        if (result.balanceOff) return result;

        const TruePeakLimiter::GainCurve curve(limiter, static_cast<float>(gain), limit);
        // The fade-out's length follows the levels of the render's last seconds against the rest,
        // which the limiter changes: where the fades the gain leads to are not those judged, the
        // render is judged again under them (a few times at most; the fades last judged are the
        // ones applied).
        if (attempt + 1 < kFadeAttempts && masterFadeReadsLevels(n, rate)) {
            const MasterFadeLengths after = planMasterFade(
                n, rate, kMasterFadeSeconds, kMasterFadeSeconds, static_cast<int>(channels.size()),
                secondsSquaredUnder(channels, n, rate, curve, pieces, marked ? &marks : nullptr, cancel));
            if (!(after == fade)) {
                engineLog("%s Final loudness: the gain moves the fade-out from %.2fs to %.2fs; judged again\n",
                          masterLogTag(engine), static_cast<double>(fade.fadeOut) / rate,
                          static_cast<double>(after.fadeOut) / rate);
                fade = after;
                continue;
            }
        }
        heardBalance(curveSquared);
        lowest = marked ? applyCurve(channels, n, curve, pieces, marks, cancel) : applyCurve(channels, n, curve, cancel);
        engineLog("%s Final loudness: %.2f LUFS → %.2f LUFS (gain %+.2f dB, true-peak limiter max GR "
                  "%.2f dB at -1 dBTP)\n", masterLogTag(engine),
                  measured, reached, toDecibels(gain), reductionDb(lowest));
        if (kFinalLoudnessTarget - reached > kTolerance)
            engineLog("%s Final loudness: %.0f LUFS out of reach within %.0f dB of limiting\n", masterLogTag(engine),
                      kFinalLoudnessTarget, kMaxReductionDb);
        // The limiter holds every peak the gain lifts past its limit at that limit.
        result.loudestLufs = reached;
        result.truePeak = std::min(static_cast<double>(limiter.heardPeak()) * gain, static_cast<double>(limit));
        return result;
    }
}

}  // namespace nimbral
