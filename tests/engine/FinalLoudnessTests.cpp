// Final loudness correction before the fade and the true-peak limiter behind it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>

#include "engine/ChainConditioning.h"
#include "engine/mastering/FinalLoudness.h"
#include "engine/mastering/FineTruePeak.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterFade.h"
#include "engine/mastering/TruePeakCheck.h"
#include "engine/mastering/TruePeakLimiter.h"
#include "tests/engine/RenderTestSupport.h"
#include "tests/support/RenderLevels.h"

namespace nimbral {
namespace {

using test::engineWithOutput;
using test::outputChannel;

constexpr int kRate = 22050;
constexpr double kCeilingDb = -1.0;

// Tone-over-noise material scaled to a loudness, with a burst every second whose true
// peak lies between samples (a quarter-rate tone at 45 degrees).
std::vector<float> material(double lufs, float burstPeak, std::uint32_t seed) {
    std::vector<float> x = test::textureSignal(12.0f, kRate, 330.0f, seed);
    const double measured = measureIntegratedLoudness(x.data(), static_cast<int>(x.size()), kRate);
    const auto gain = static_cast<float>(std::pow(10.0, (lufs - measured) / 20.0));
    for (float& v : x) v *= gain;
    for (std::size_t start = kRate / 2; start + 64 < x.size(); start += kRate)
        for (std::size_t i = 0; i < 64; ++i)
            x[start + i] = burstPeak * static_cast<float>(std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0));
    return x;
}

test::RenderLevels levelsOf(const RenderEngine& engine) {
    std::vector<const float*> channels;
    for (int c = 0; c < engine.outputBuffer.channelCount; ++c) channels.push_back(engine.outputBuffer.channel(c));
    return test::renderLevels(channels, engine.outputBuffer.sampleCount, engine.sampleRate);
}

// Corrects and fades the output as the master chain does.
test::RenderLevels masterTail(RenderEngine& engine) {
    correctFinalLoudness(engine, planMasterFade(engine, 3.5f, 3.5f));
    applyMasterFade(engine, 3.5f, 3.5f);
    return levelsOf(engine);
}

TEST(FinalLoudness, BringsTheLouderChannelToTargetWithTheTruePeakHeld) {
    const struct { double left, right; float burst; const char* what; } cases[] = {
        {-19.5, -24.0, 0.89f, "quiet, bursts at the ceiling: raised through the limiter"},
        {-26.0, -21.0, 0.6f, "quiet right channel decides"},
        {-14.0, -15.0, 0.89f, "too loud: lowered"},
    };
    for (const auto& c : cases) {
        auto engine = engineWithOutput({material(c.left, c.burst, 1), material(c.right, c.burst, 2)}, kRate);
        const auto levels = masterTail(*engine);
        EXPECT_NEAR(levels.loudestLufs, kFinalLoudnessTarget, 0.1) << c.what;
        EXPECT_LE(levels.truePeakDb, kCeilingDb) << c.what;
    }
}

TEST(FinalLoudness, LowersByOneGainWithoutLimiting) {
    const auto l = material(-14.0, 0.5f, 3), r = material(-18.0, 0.5f, 4);
    auto engine = engineWithOutput({l, r}, kRate);
    correctFinalLoudness(*engine, planMasterFade(*engine, 3.5f, 3.5f));
    const float ratio = outputChannel(*engine, 0)[1000] / l[1000];
    EXPECT_LT(ratio, 0.85f);
    for (int c = 0; c < 2; ++c) {
        const auto& in = c == 0 ? l : r;
        const auto out = outputChannel(*engine, c);
        for (std::size_t i = 0; i < in.size(); i += 997) ASSERT_NEAR(out[i], in[i] * ratio, 1e-6f) << i;
    }
}

TEST(FinalLoudness, LeavesRendersNearTheTargetAndSilenceAsTheyAre) {
    const auto near = material(-16.1, 0.5f, 5);
    auto engine = engineWithOutput({near, near}, kRate);
    // Measured as it will sound after the fade, so the fade is taken into account first.
    const MasterFadeLengths fade = planMasterFade(*engine, 3.5f, 3.5f);
    std::vector<float> faded = near;
    for (std::size_t i = 0; i < faded.size(); ++i)
        faded[i] *= masterFadeWeight(fade, static_cast<int>(faded.size()), static_cast<int>(i));
    const double heard = measureIntegratedLoudness(faded.data(), static_cast<int>(faded.size()), kRate);
    ASSERT_GT(std::fabs(heard - kFinalLoudnessTarget), 0.2) << "the fade takes this render off target";
    std::vector<float> onTarget = near;
    const auto shift = static_cast<float>(std::pow(10.0, (kFinalLoudnessTarget - 0.1 - heard) / 20.0));
    for (float& v : onTarget) v *= shift;

    for (const auto& x : {onTarget, test::silence(12.0f, kRate)}) {
        auto same = engineWithOutput({x, x}, kRate);
        correctFinalLoudness(*same, planMasterFade(*same, 3.5f, 3.5f));
        EXPECT_EQ(outputChannel(*same, 0), x);
        EXPECT_EQ(outputChannel(*same, 1), x);
    }
}

TEST(FinalLoudness, ChannelsOutsideTheBalanceAskedForAreReportedAndLeftAlone) {
    // left, right (LUFS before the step, nearly all of it above the bass mono's crossover), a
    // click in the right channel, the balance asked for, the left's rise expected (0: none)
    const struct {
        double left, right;
        float rightClick;
        std::optional<double> keep;
        double rise;
        const char* what;
    } cases[] = {
        {-19.5, -24.0, 0.0f, 4.5, 0.0, "keeps the source's difference"},
        {-19.5, -24.0, 0.0f, 4.0, 0.0, "half a LU off: within the bound"},
        {-19.5, -24.0, 0.0f, std::nullopt, 0.0, "no balance asked for"},
        {-19.5, -24.0, 0.0f, 0.0, -4.5, "the source is centred: the left stands 4.5 LU too loud"},
        {-16.1, -22.0, 0.0f, 1.0, -4.9, "near the target, left too loud"},
        {-21.0, -16.1, 0.0f, 2.0, 6.9, "near the target, right too loud"},
        // Lowering the left by the 7.6 LU it stands too loud (as heard under the limiter) would
        // ask the final gain for as much again, while the click leaves the limiter room to add
        // well under a LU more: the step says so, and the cut decides how far to go.
        {-16.1, -24.0, 1.5f, 0.0, -7.6, "the limiter cannot make up for all of it"},
    };
    for (const auto& c : cases) {
        // Steady material, faded alike; the click sits in the middle, far from the fades.
        const auto l = material(c.left, 0.0f, 11);
        auto r = material(c.right, 0.0f, 12);
        for (std::size_t i = 0; i < 64; ++i)
            r[6 * kRate + i] = c.rightClick * static_cast<float>(std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0));
        auto engine = engineWithOutput({l, r}, kRate);
        const FinalLoudness result = correctFinalLoudness(*engine, planMasterFade(*engine, 3.5f, 3.5f), c.keep);
        if (c.rise == 0.0) {
            EXPECT_FALSE(result.balanceOff) << c.what;
            EXPECT_NEAR(result.loudestLufs, kFinalLoudnessTarget, 0.1) << c.what;
            continue;
        }
        ASSERT_TRUE(result.balanceOff) << c.what;
        EXPECT_NEAR(result.balanceOff->leftRiseLu, c.rise, 0.15) << c.what;
        // The channel to lower stands above the other over the whole band by as much.
        const double keep = c.keep.value_or(0.0);
        EXPECT_NEAR(result.balanceOff->leadLu, std::fabs(c.rise) + (c.rise < 0.0 ? keep : -keep), 0.3) << c.what;
        if (c.rightClick > 0.0f) {
            EXPECT_GT(result.balanceOff->reachableLu, 0.2) << c.what;
            EXPECT_LT(result.balanceOff->reachableLu, 1.0) << c.what;
        }
        EXPECT_EQ(outputChannel(*engine, 0), l) << c.what;
        EXPECT_EQ(outputChannel(*engine, 1), r) << c.what;
    }
}

TEST(FinalLoudness, SaysWhenTheRenderIsSilent) {
    // Under the meter's gate, faint but loud enough to raise, and silence itself.
    const struct { std::vector<float> x; bool silent; } cases[] = {
        {material(-75.0, 0.0f, 13), true},
        {material(-50.0, 0.0f, 14), false},
        {test::silence(12.0f, kRate), true},
    };
    for (const auto& c : cases) {
        auto engine = engineWithOutput({c.x, c.x}, kRate);
        const FinalLoudness result = correctFinalLoudness(*engine, planMasterFade(*engine, 3.5f, 3.5f));
        EXPECT_EQ(result.silent(), c.silent);
        EXPECT_EQ(outputIsSilent(*engine), c.silent);
    }
}

TEST(FinalLoudness, StopsWhenTheRenderIsCancelled) {
    auto engine = engineWithOutput({material(-20.0, 0.5f, 7), material(-20.0, 0.5f, 8)}, kRate);
    engine->cancelRequested = true;
    EXPECT_THROW(correctFinalLoudness(*engine, planMasterFade(*engine, 3.5f, 3.5f)), StepCancelled);
}

TEST(FinalLoudness, LimitsTheLoudestPeakByAtMostSixDecibels) {
    // -16 LUFS would need about 12 dB on the bursts: the gain stops at 6 dB of limiting.
    const auto x = material(-28.0, 0.89f, 6);
    auto engine = engineWithOutput({x, x}, kRate);
    const auto levels = masterTail(*engine);
    EXPECT_LT(levels.loudestLufs, -20.0);
    EXPECT_LE(levels.truePeakDb, kCeilingDb);
    // Far from any burst the limiter has recovered: the body carries the whole gain.
    const auto out = outputChannel(*engine, 0);
    const std::size_t quiet = 6 * kRate + kRate / 2 - kRate / 10;  // 0.9 s after a burst
    const double gainDb = 20.0 * std::log10(std::fabs(out[quiet] / x[quiet]));
    const double inputPeakDb = toDecibels(measureTruePeak(x.data(), static_cast<int>(x.size())));
    EXPECT_NEAR(gainDb, 6.0 + (kCeilingDb - inputPeakDb), 0.1);
}

// A render whose loudest peaks lie inside the fades: a spike at the very start or end (a
// chain's onset or ending), which the fade takes away, and one partway into the fade-in. The
// body needs about 12 dB; each spike stands at the ceiling before the fade.
TEST(FinalLoudness, PeaksInsideTheFadesAreJudgedAsTheFadesLeaveThem) {
    const auto spikeAt = [](std::vector<float>& x, std::size_t at) {
        for (std::size_t i = 0; i < 64; ++i)
            x[at + i] = 0.89f * static_cast<float>(std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0));
    };
    const std::size_t n = 12 * kRate;
    // Where a spike inside the fade-in stands at three quarters of the fade's length.
    const std::size_t partway = static_cast<std::size_t>(0.59 * 3.0 * kRate);  // the fade-in is 3 s (a quarter)
    const struct { std::vector<std::size_t> spikes; bool reaches; const char* what; } cases[] = {
        {{100, n - 400}, true, "spikes the fades take away spend nothing"},
        {{100, partway}, false, "a spike the fade leaves at 0.75 takes the gain to its 6 dB of limiting"},
    };
    for (const auto& c : cases) {
        std::vector<float> x = material(-28.0, 0.0f, 31);
        for (const std::size_t at : c.spikes) spikeAt(x, at);
        auto engine = engineWithOutput({x, x}, kRate);
        const MasterFadeLengths fade = planMasterFade(*engine, 3.5f, 3.5f);
        ASSERT_EQ(fade.fadeIn, 3 * kRate) << c.what;
        ASSERT_GT(masterFadeWeight(fade, static_cast<int>(n), static_cast<int>(partway)), 0.7f);
        const FinalLoudness result = correctFinalLoudness(*engine, fade);
        // The gain the body got, away from any spike, and what the limiter left of each spike.
        const auto out = outputChannel(*engine, 0);
        const std::size_t body = 6 * kRate + kRate / 4;
        const double gainDb = 20.0 * std::log10(out[body] / x[body]);
        for (const std::size_t at : c.spikes) {
            double cut = 0.0;
            for (std::size_t i = at; i < at + 64; ++i)
                cut = std::max(cut, gainDb - 20.0 * std::log10(std::fabs(out[i] / x[i])));
            EXPECT_LE(cut, 6.0 + 0.05) << c.what << ", spike at " << at;
        }
        applyMasterFade(*engine, result.fade);
        const auto levels = levelsOf(*engine);
        EXPECT_LE(levels.truePeakDb, kCeilingDb) << c.what;
        if (c.reaches) {
            EXPECT_NEAR(levels.loudestLufs, kFinalLoudnessTarget, 0.1) << c.what;
        } else {
            EXPECT_LT(levels.loudestLufs, kFinalLoudnessTarget - 1.0) << c.what;
        }
    }
}

// The fade-out covers a quiet tail: how long it is follows the levels of the last seconds
// against the rest, and a second counts only above an absolute floor. Here 12 s of a tone at
// about -50 LUFS, 20 s of a murmur under that floor, then 3 s of the tone 4.4 dB down: as the
// render stands, the fade-out covers the last 30 % (the murmur does not count and the last
// seconds are quieter than the rest); the gain lifts the murmur over the floor, and then the
// render is loud to its end and gets the nominal fade-out.
TEST(FinalLoudness, TheFadesJudgedAreTheFadesTheGainLeadsTo) {
    const int seconds[] = {12, 20, 3};
    const float amplitudes[] = {4e-3f, 7e-6f, 4e-3f * 0.6f};
    std::vector<float> x;
    for (int part = 0; part < 3; ++part) {
        const auto tone = test::sine(440.0f, static_cast<float>(seconds[part]), kRate, amplitudes[part]);
        x.insert(x.end(), tone.begin(), tone.end());
    }
    auto engine = engineWithOutput({x, x}, kRate);
    const MasterFadeLengths planned = planMasterFade(*engine, 3.5f, 3.5f);
    ASSERT_EQ(planned.fadeOut, static_cast<int>(0.3f * static_cast<float>(x.size())));
    const FinalLoudness result = correctFinalLoudness(*engine, planned);
    const MasterFadeLengths after = planMasterFade(*engine, 3.5f, 3.5f);
    EXPECT_EQ(after.fadeOut, static_cast<int>(3.5f * kRate)) << "the gain changes the fade-out";
    EXPECT_EQ(result.fade.fadeIn, after.fadeIn);
    EXPECT_EQ(result.fade.fadeOut, after.fadeOut);
    applyMasterFade(*engine, result.fade);
    const auto levels = levelsOf(*engine);
    EXPECT_NEAR(levels.loudestLufs, kFinalLoudnessTarget, 0.2);
    EXPECT_LE(levels.truePeakDb, kCeilingDb);
}

// The limiter's gain curve is walked in pieces on every core, each from a guessed state, and
// a piece is walked again in order until its state agrees with the true one. A guess taken
// anywhere must already be the true state bit for bit when the limiter acts often or never,
// and walks of any length must agree with walks of one sample at a time.
TEST(FinalLoudness, GainCurveGuessIsTheTrueStateWhereverTheWalkStands) {
    const auto x = material(-19.5, 0.89f, 9);
    // The same with only the first burst: after it the gain comes to rest for the last 11 s.
    auto firstBurstOnly = x;
    for (std::size_t start = kRate / 2 + kRate; start + 64 < x.size(); start += kRate)
        std::fill(firstBurstOnly.begin() + static_cast<std::ptrdiff_t>(start),
                  firstBurstOnly.begin() + static_cast<std::ptrdiff_t>(start + 64), 0.0f);
    const int n = static_cast<int>(x.size());
    const auto limiterOf = [&](const std::vector<float>& signal) {
        return TruePeakLimiter({signal.data()}, n, kRate, [](int, int length, float* weights) {
            std::fill(weights, weights + length, 1.0f);
        });
    };
    const TruePeakLimiter bursts = limiterOf(x), oneBurst = limiterOf(firstBurstOnly);
    const struct { const TruePeakLimiter& limiter; float inputGain; const char* what; } cases[] = {
        {bursts, 1.9f, "every burst limited by about 5.6 dB"},
        {bursts, 0.5f, "never limited"},
        {oneBurst, 1.9f, "limited once, then at rest"},
    };
    for (const auto& c : cases) {
        const TruePeakLimiter::GainCurve curve(c.limiter, c.inputGain, 0.89f);
        TruePeakLimiter::GainCurve::State state = curve.start(), oneByOne = curve.start();
        std::vector<float> gains(997);
        float lowest = 1.0f;
        while (state.position + 997 <= n) {
            lowest = std::min(lowest, curve.advance(state, gains.data(), 997));
            const TruePeakLimiter::GainCurve::State guess = curve.guessAt(state.position);
            ASSERT_EQ(std::memcmp(&guess, &state, sizeof state), 0) << c.what << " at " << state.position;
            // Where the gain rests, a walk over many samples runs to the next group at once; a
            // walk of one sample at a time takes every step.
            for (const float gain : gains) {
                float single = 0.0f;
                curve.advance(oneByOne, &single, 1);
                ASSERT_EQ(single, gain) << c.what << " at " << oneByOne.position;
            }
            ASSERT_EQ(std::memcmp(&oneByOne, &state, sizeof state), 0) << c.what << " at " << state.position;
        }
        EXPECT_EQ(lowest < 0.6f, c.inputGain > 1.0f) << c.what;
    }
}

// The curve is applied in runs on every core, each from a state the search's last walk of the
// same curve kept. The gains must be those of one walk of that curve from the first sample: a
// channel held at exactly one half carries them out bit for bit.
TEST(FinalLoudness, AppliesTheGainsOfOneWalkOfTheCurve) {
    constexpr int kLongRate = 22050;
    std::vector<float> x = test::textureSignal(40.0f, kLongRate, 330.0f, 12);
    const double measured = measureIntegratedLoudness(x.data(), static_cast<int>(x.size()), kLongRate);
    const auto toLoudness = static_cast<float>(std::pow(10.0, (-19.5 - measured) / 20.0));
    for (float& v : x) v *= toLoudness;
    for (std::size_t start = kLongRate / 2; start + 64 < x.size(); start += kLongRate)
        for (std::size_t i = 0; i < 64; ++i)
            x[start + i] = 0.89f * static_cast<float>(std::sin(M_PI / 2.0 * static_cast<double>(i) + M_PI / 4.0));
    const std::vector<float> half(x.size(), 0.5f);
    auto engine = engineWithOutput({x, half}, kLongRate);
    const MasterFadeLengths fade = correctFinalLoudness(*engine, planMasterFade(*engine, 3.5f, 3.5f)).fade;
    const auto out = outputChannel(*engine, 0), gains = outputChannel(*engine, 1);

    const int n = static_cast<int>(x.size());
    // The peaks are judged as the fades will leave them.
    const TruePeakLimiter limiter({x.data(), half.data()}, n, kLongRate, [&](int from, int length, float* weights) {
        std::fill(weights, weights + length, 1.0f);
        weighByMasterFade(fade, n, from, length, weights);
    });
    const auto ceiling = static_cast<float>(kCeilingGain * std::pow(10.0, -kLimiterMarginDb / 20.0));
    const TruePeakLimiter::GainCurve curve(limiter, 2.0f * gains[0], ceiling);
    std::vector<float> walked(x.size());
    TruePeakLimiter::GainCurve::State state = curve.start();
    const float lowest = curve.advance(state, walked.data(), n);
    ASSERT_LT(lowest, 0.9f) << "the limiter must act";
    for (std::size_t i = 0; i < x.size(); ++i) {
        ASSERT_EQ(2.0f * gains[i], walked[i]) << "at " << i;
        ASSERT_EQ(out[i], x[i] * walked[i]) << "at " << i;
    }
}

// Material whose bursts lie close to the Nyquist frequency with their crests between samples:
// the limiter's own estimate reads them about 1 dB low, the finer meter as broadcast meters do.
// The bursts lie between the fades.
TEST(FinalLoudness, TheFineTruePeakCheckHoldsWhatTheLimiterReadLowAndLeavesTheRestAlone) {
    const auto bright = [](float crest) {
        std::vector<float> x = material(-24.0, 0.0f, 21);
        for (std::size_t b = 4; b < 9; ++b)
            for (int k = -40; k <= 40; ++k) {
                const double d = k - 0.5;
                x[b * kRate + static_cast<std::size_t>(k)] += static_cast<float>(
                    crest * std::exp(-(d / 6.0) * (d / 6.0)) * std::cos(2.0 * M_PI * 0.43 * d));
            }
        return x;
    };
    const auto finePeakDb = [](const std::vector<float>& x) {
        return toDecibels(measureFineTruePeak(x.data(), static_cast<int>(x.size())));
    };
    // Crests at which the fine meter reads about -0.4 dBTP and -3 dBTP.
    const auto over = bright(1.08f), under = bright(0.8f);
    ASSERT_LE(toDecibels(measureTruePeak(over.data(), static_cast<int>(over.size()))), kCeilingDb);
    ASSERT_GT(finePeakDb(over), kCeilingDb + 0.3);
    ASSERT_LT(finePeakDb(under), kCeilingDb);

    auto held = engineWithOutput({over, under}, kRate);
    EXPECT_TRUE(holdFineTruePeak(*held, planMasterFade(*held, 3.5f, 3.5f)));
    EXPECT_LE(finePeakDb(outputChannel(*held, 0)), kCeilingDb);
    // Only around the crests: the samples more than a tenth of a second from them stay as
    // they were, and the loudness barely moves.
    const auto out = outputChannel(*held, 0);
    for (const auto& [from, to] : {std::pair{0, 39 * kRate / 10}, std::pair{82 * kRate / 10, 12 * kRate}})
        for (int i = from; i < to; ++i) ASSERT_EQ(out[static_cast<std::size_t>(i)], over[static_cast<std::size_t>(i)]) << i;
    EXPECT_NEAR(measureIntegratedLoudness(outputChannel(*held, 0).data(), static_cast<int>(over.size()), kRate),
                measureIntegratedLoudness(over.data(), static_cast<int>(over.size()), kRate), 0.1);

    auto left = engineWithOutput({under, under}, kRate);
    EXPECT_FALSE(holdFineTruePeak(*left, planMasterFade(*left, 3.5f, 3.5f)));
    EXPECT_EQ(outputChannel(*left, 0), under);
}

}  // namespace
}  // namespace nimbral
