// Resonance taming, mono compatibility, bass mono, the 50 Hz low-cut and the left/right balance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/FloatMode.h"
#include "core/RealFft.h"
#include "core/WorkerPool.h"
#include "engine/DoubleBiquad.h"
#include "engine/FilterLimits.h"
#include "engine/mastering/Loudness.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/MasterFinish.h"
#include "engine/StereoRenderer.h"
#include "engine/mastering/BalanceAboveBass.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/ResonanceTaming.h"
#include "tests/engine/RenderTestSupport.h"
#include "tests/support/OwnMeter.h"
#include "tests/support/StereoBass.h"

namespace nimbral {
namespace {

using test::engineWithOutput;
using test::outputChannel;

// The result takes its length from a, so b must hold at least as many samples. With gb at 0 it
// simply scales a, which is how some tests below make an inverted or louder copy.
std::vector<float> mixed(const std::vector<float>& a, float ga, const std::vector<float>& b, float gb) {
    std::vector<float> x(a.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = ga * a[i] + gb * b[i];
    return x;
}

// The RMS is bounded on both sides: under 0.8 of the input shows a cut of at least about 2 dB,
// while staying over 0.45 (about -7 dB) shows the tone was dipped and not removed.
TEST(TameResonances, DipsAStandingToneInEveryChannelAlike) {
    const int rate = 22050;
    // 100 Hz: its neighbours leak little of it, so the band stands far above the mean.
    const auto tone = test::sine(100.0f, 2.0f, rate, 0.5f);
    const auto noise = test::whiteNoise(2.0f, rate, 0.02f, 1);
    const auto x = mixed(tone, 1.0f, noise, 1.0f);
    auto engine = engineWithOutput({x, x}, rate);
    tameResonances(*engine);
    const double after = test::rmsOf(outputChannel(*engine, 0));
    EXPECT_LT(after, 0.8 * test::rmsOf(x));
    EXPECT_GT(after, 0.45 * test::rmsOf(x));
    // Exact equality is fair here because both channels start with identical samples. A dip
    // decided or filtered separately for one channel would show up as a difference.
    EXPECT_EQ(outputChannel(*engine, 0), outputChannel(*engine, 1));
    // A single silent channel covers two edges at once: a mono output, and a spectrum with no
    // energy from which to judge any band. The result must stay exactly zero.
    auto silent = engineWithOutput({test::silence(1.0f, rate)}, rate);
    tameResonances(*silent);
    EXPECT_EQ(test::peakOf(outputChannel(*silent, 0)), 0.0f);
}

// At 8000 Hz nothing above 4000 Hz can be filtered. A band tuned past that limit could make its
// filter unstable, so each sample is checked for infinity and NaN, and the RMS check rules out a
// muted output.
TEST(TameResonances, SkipsBandsAboveTheNyquistLimit) {
    const auto x = test::whiteNoise(1.0f, 8000, 0.3f, 2);
    auto engine = engineWithOutput({x, x}, 8000);
    tameResonances(*engine);
    for (float v : outputChannel(*engine, 0)) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(test::rmsOf(outputChannel(*engine, 0)), 0.1);
}

TEST(MonoCompatibility, AddsMidOnlyWhenStronglyOutOfPhase) {
    // The weights keep the power of the right channel equal to that of the left, since 0.25 + 0.75
    // = 1. With independent noises a and b, the shared part -0.5 a then sets the correlation to
    // about -0.5.
    const auto a = test::whiteNoise(1.0f, 8000, 0.3f, 3), b = test::whiteNoise(1.0f, 8000, 0.3f, 4);
    // identical, inverted, and correlation about -0.5 (d = 0.5: each side gains 0.0375 (L + R))
    const auto minusHalf = mixed(a, -0.5f, b, std::sqrt(0.75f));
    // An amount of 0 means the channels must come back unchanged; any other value just selects the
    // computed check below and is not itself a gain. The inverted pair belongs to the first kind
    // although its correlation is -1: L + R is zero at each sample, so adding it changes nothing.
    const struct { std::vector<float> right; float amount; } cases[] = {
        {a, 0.0f}, {mixed(a, -1.0f, a, 0.0f), 0.0f}, {minusHalf, -1.0f}};
    for (const auto& c : cases) {
        auto engine = engineWithOutput({a, c.right}, 8000);
        improveMonoCompatibility(*engine);
        const auto l = outputChannel(*engine, 0), r = outputChannel(*engine, 1);
        if (c.amount == 0.0f) {
            EXPECT_EQ(l, a);
            EXPECT_EQ(r, c.right);
            continue;
        }
        // Finite noise lands only near -0.5, so the expected amount is worked out from the
        // correlation these samples really have.
        const float corr = dotProductFloat(a.data(), c.right.data(), static_cast<int>(a.size())) /
                           std::sqrt(sumOfSquaresFloat(a.data(), static_cast<int>(a.size())) *
                                     sumOfSquaresFloat(c.right.data(), static_cast<int>(a.size())));
        // The amount rises from 0 at a correlation of -0.3 to its cap of 1 at -0.7. At -0.5 it is
        // 1.25 - 0.75 = 0.5.
        const float d = std::min(-2.5f * corr - 0.75f, 1.0f);
        // Guards the case itself: d above 0.2 needs a correlation below -0.38, well inside the
        // range where mid is added, so the loop below cannot pass on a change too small to notice.
        ASSERT_GT(d, 0.2f);
        for (std::size_t i = 0; i < 100; ++i) EXPECT_NEAR(l[i] - a[i], (a[i] + c.right[i]) * d * 0.075f, 1e-6f);
    }
}

// Power per bin of one transform over the whole signal, zero-padded to a power of two.
struct PowerSpectrum {
    std::vector<double> power;  // bins 0 .. size / 2
    double hzPerBin;

    // Doubling from 1 keeps a length that is already a power of two and pads others: 64000 samples
    // become 65536, which at 16 kHz gives bins about 0.24 Hz apart. The powers are not scaled by
    // the length, so compare signals of equal length or use ratios within one spectrum.
    PowerSpectrum(const std::vector<float>& x, int rate) {
        int size = 1;
        while (size < static_cast<int>(x.size())) size *= 2;
        std::vector<float> data(static_cast<std::size_t>(size) + 2, 0.0f);
        std::copy(x.begin(), x.end(), data.begin());
        RealFft fft(size);
        fft.forward(data.data());
        for (int k = 0; k <= size / 2; ++k) power.push_back(std::norm(fft.spectrum()[k]));
        hzPerBin = static_cast<double>(rate) / size;
    }
    // Both edges are inclusive, and the sum starts at bin 1 so that a constant offset does not
    // count as bass.
    double band(double fromHz, double toHz) const {
        double sum = 0.0;
        for (std::size_t k = 1; k < power.size(); ++k)
            if (k * hzPerBin >= fromHz && k * hzPerBin <= toHz) sum += power[k];
        return sum;
    }
};

double bandPower(const std::vector<float>& x, int rate, double fromHz, double toHz) {
    return PowerSpectrum(x, rate).band(fromHz, toHz);
}

// Takes a ratio of powers, hence the factor 10. Ratios of amplitudes or RMS values would need 20.
double decibels(double powerRatio) {
    return 10.0 * std::log10(powerRatio);
}

// Independent noises of equal level start with about as much side as mid, near 0 dB. Falling below
// -20 dB leaves the side less than a hundredth of the mid's power in that band, while 1 kHz up to
// the Nyquist frequency may move by no more than 0.5 dB.
TEST(MonoBass, UncorrelatedNoiseKeepsNoSideBelowEightyHertzAndItsHighsAsTheyWere) {
    const int rate = 16000;
    const auto left = test::whiteNoise(4.0f, rate, 0.3f, 11), right = test::whiteNoise(4.0f, rate, 0.3f, 12);
    auto engine = engineWithOutput({left, right}, rate);
    monoizeBass(*engine);
    const auto l = outputChannel(*engine, 0), r = outputChannel(*engine, 1);
    const auto mid = mixed(l, 0.5f, r, 0.5f), side = mixed(l, 0.5f, r, -0.5f);
    EXPECT_LT(decibels(bandPower(side, rate, 1.0, 80.0) / bandPower(mid, rate, 1.0, 80.0)), -20.0);
    EXPECT_NEAR(decibels(bandPower(l, rate, 1000.0, 8000.0) / bandPower(left, rate, 1000.0, 8000.0)), 0.0, 0.5);
    EXPECT_NEAR(decibels(bandPower(r, rate, 1000.0, 8000.0) / bandPower(right, rate, 1000.0, 8000.0)), 0.0, 0.5);
}

TEST(MonoBass, ALeftOnlyBassToneSoundsInBothChannelsAlikeAndHighsStayPut) {
    const int rate = 8000;
    const auto tone = test::sine(50.0f, 2.0f, rate, 0.5f);
    auto lows = engineWithOutput({tone, test::silence(2.0f, rate)}, rate);
    monoizeBass(*lows);
    const auto l = outputChannel(*lows, 0), r = outputChannel(*lows, 1);
    // After the filters settle: the same wave on both sides, each carrying half the tone.
    const std::vector<float> lTail(l.begin() + rate, l.end()), rTail(r.begin() + rate, r.end());
    // The shared low band is the mean of both channels' lows, so a tone of RMS 0.3536 on the left
    // and silence on the right give about 0.177 on each side.
    EXPECT_NEAR(test::rmsOf(rTail), 0.5 * test::rmsOf(tone), 0.01);
    EXPECT_LT(test::rmsOf(mixed(lTail, 1.0f, rTail, -1.0f)), 0.02 * test::rmsOf(rTail)) << "level and phase alike";

    // At 2500 Hz the tone lies far above the crossover, so it must stay on the left at its full
    // RMS of 0.5 / sqrt(2) = 0.3536. What reaches the right can come only through the shared low
    // band.
    auto highs = engineWithOutput({test::sine(2500.0f, 1.0f, rate, 0.5f), test::silence(1.0f, rate)}, rate);
    monoizeBass(*highs);
    EXPECT_LT(test::rmsOf(outputChannel(*highs, 1)), 0.001);
    EXPECT_NEAR(test::rmsOf(outputChannel(*highs, 0)), 0.3536, 0.005);
}

TEST(MonoBass, LowAndHighBandsAddUpFlat) {
    // Identical channels pass as the sum of their two bands: an impulse shows its response.
    const int rate = 44100;
    // A single 1 among zeros has power 1 in each bin, so the output's spectrum is the response
    // itself and 0 dB means unchanged. Its position at sample 100 affects phase, not power, and
    // the long tail leaves room for the filters to ring out.
    std::vector<float> impulse(65536, 0.0f);
    impulse[100] = 1.0f;
    auto engine = engineWithOutput({impulse, impulse}, rate);
    monoizeBass(*engine);
    const PowerSpectrum response(outputChannel(*engine, 0), rate);
    // Starting values lie outside any plausible reading, so the first bin in range replaces both.
    double lowest = 1e9, highest = -1e9;
    for (std::size_t k = 1; k < response.power.size(); ++k) {
        if (k * response.hzPerBin < 20.0 || k * response.hzPerBin > 20000.0) continue;
        lowest = std::min(lowest, decibels(response.power[k]));
        highest = std::max(highest, decibels(response.power[k]));
    }
    EXPECT_GT(lowest, -0.5);
    EXPECT_LT(highest, 0.5);
}

// The two tones share one run, one per channel, as the channels are filtered separately. From an
// RMS of 0.3536, falling below 0.05 means at least 17 dB of cut at 20 Hz.
TEST(MasterLowCut, RemovesSubBassKeepsMids) {
    auto engine = engineWithOutput({test::sine(20.0f, 2.0f, 8000, 0.5f), test::sine(400.0f, 2.0f, 8000, 0.5f)}, 8000);
    applyMasterLowCut(*engine);
    EXPECT_LT(test::rmsOf(outputChannel(*engine, 0)), 0.05);
    EXPECT_NEAR(test::rmsOf(outputChannel(*engine, 1)), 0.3536, 0.01);
}

// 40 s of two textures with stretches of exact silence, where filters walked from different
// starts settle on different subnormals: long enough that the steps walk it in pieces.
std::vector<std::vector<float>> longStereoWithSilences(int rate) {
    enableFlushDenormals();  // as on a thread that renders, for the walks in order below
    std::vector<std::vector<float>> x = {test::textureSignal(40.0f, rate, 60.0f, 7),
                                         test::textureSignal(40.0f, rate, 90.0f, 8)};
    // At 44100 Hz the 1,764,000 samples get three silences of 40000 samples, starting at 300000,
    // 800000 and 1300000. The loop condition keeps each one wholly inside the channel.
    for (auto& ch : x)
        for (std::size_t at = 300000; at + 40000 < ch.size(); at += 500000)
            std::fill(ch.begin() + static_cast<std::ptrdiff_t>(at), ch.begin() + static_cast<std::ptrdiff_t>(at + 40000), 0.0f);
    return x;
}

TEST(MonoBass, LongRendersGetTheSamplesOfOneWalkInOrder) {
    const int rate = 44100;
    const auto in = longStereoWithSilences(rate);
    // The reference must pass its crossover through the same frequency limit as the step, or the
    // coefficients could differ and the exact comparison below would fail.
    const float hz = limitFilterFrequency(200.0f, rate);
    // The plain step, and one that lowers the left channel's part above the crossover.
    for (const double leftHighGain : {1.0, 0.25}) {
        std::vector<std::vector<float>> expected = in;
        DoubleBiquad low[2][2], high[2][2];
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 2; ++k) {
                // Indexed by channel, then by stage: each of the two sections in series keeps its
                // own history, so none may be shared between channels or stages.
                low[c][k] = butterworthLowPass(hz, rate);
                high[c][k] = butterworthHighPass(hz, rate);
            }
        for (std::size_t i = 0; i < in[0].size(); ++i) {
            double lows[2], highs[2];
            for (int c = 0; c < 2; ++c) {
                const double x = in[static_cast<std::size_t>(c)][i];
                lows[c] = low[c][1].process(low[c][0].process(x));
                highs[c] = high[c][1].process(high[c][0].process(x));
            }
            // The arithmetic stays in double and is rounded to float once, after high band and
            // mono low band are added. Rounding earlier or regrouping the sum could change last
            // bits, which the comparisons below would catch.
            const double mono = (lows[0] + lows[1]) * 0.5;
            if (leftHighGain != 1.0) highs[0] *= leftHighGain;
            for (int c = 0; c < 2; ++c) expected[static_cast<std::size_t>(c)][i] = static_cast<float>(highs[c] + mono);
        }
        for (const int workers : {-1, 0, 1}) {
            SCOPED_TRACE(testing::Message() << "workers " << workers << ", left high gain " << leftHighGain);
            limitRenderWorkers(workers);
            auto engine = engineWithOutput(in, rate);
            // The plain case goes through the call without gains, so that form is tested too and
            // must match the walk with both gains at 1.
            if (leftHighGain == 1.0) monoizeBass(*engine);
            else monoizeBass(*engine, static_cast<float>(leftHighGain), 1.0f);
            limitRenderWorkers(-1);
            EXPECT_EQ(outputChannel(*engine, 0), expected[0]);
            EXPECT_EQ(outputChannel(*engine, 1), expected[1]);
        }
    }
}

TEST(MasterLowCut, LongRendersGetTheSamplesAndLoudnessOfOneWalkInOrder) {
    const int rate = 44100;
    const auto in = longStereoWithSilences(rate);
    const JuceBiquad section(juce::dsp::IIR::Coefficients<float>::makeHighPass(rate, 50.0f, 0.70710677f));
    std::vector<std::vector<float>> expected = in;
    for (auto& ch : expected) {
        // Fresh copies of the unused section give each channel zeroed filter state. Reusing one
        // pair would carry the end of the left channel into the start of the right.
        JuceBiquad first = section, second = section;
        for (float& v : ch) v = second.process(first.process(v));
    }
    // Stereo, and mono (each channel alone in its lanes).
    for (const std::size_t channels : {2u, 1u}) {
        for (const int workers : {-1, 0, 1}) {
            SCOPED_TRACE(testing::Message() << channels << " channels, workers " << workers);
            limitRenderWorkers(workers);
            auto engine = engineWithOutput(std::vector<std::vector<float>>(in.begin(), in.begin() + channels), rate);
            const std::vector<float> loudness = applyMasterLowCut(*engine);
            // The worker limit is put back before the ASSERT below, which leaves the test at once
            // on failure and would otherwise let the limit leak into later tests.
            limitRenderWorkers(-1);
            ASSERT_EQ(loudness.size(), channels);
            for (std::size_t c = 0; c < channels; ++c) {
                const auto& x = expected[c];
                EXPECT_EQ(outputChannel(*engine, static_cast<int>(c)), x);
                // The loudness returned by the step must equal, bit for bit, a separate
                // measurement of the finished channel, so callers can use it without measuring
                // again.
                EXPECT_EQ(loudness[c], measureLoudnessLufs(x.data(), static_cast<int>(x.size()), rate));
            }
        }
    }
}

TEST(StereoBalance, TrimsLevelDifferencesByAtMostHalfADecibelEach) {
    const auto x = test::whiteNoise(1.0f, 8000, 0.3f, 5);
    // Each channel takes half the difference: 0.6 dB becomes -0.3 and +0.3. A difference of 3 dB
    // would ask for 1.5 each and is capped at 0.5, and 0.09 dB is small enough to be left alone.
    const struct { float differenceDb, expectLeftDb; } cases[] = {{0.0f, 0.0f}, {0.09f, 0.0f}, {3.0f, -0.5f}, {0.6f, -0.3f}};
    for (const auto& c : cases) {
        const auto louder = mixed(x, std::pow(10.0f, c.differenceDb / 20.0f), x, 0.0f);
        auto engine = engineWithOutput({louder, x}, 8000);
        balanceChannels(*engine);
        // One sample's ratio reveals the gain. The tolerance of 1e-4 is fine enough to tell no
        // trim from the 0.045 dB that halving 0.09 would give, a change of about 0.005.
        EXPECT_NEAR(outputChannel(*engine, 0)[10] / louder[10], std::pow(10.0f, c.expectLeftDb / 20.0f), 1e-4f) << c.differenceDb;
        EXPECT_NEAR(outputChannel(*engine, 1)[10] / x[10], std::pow(10.0f, -c.expectLeftDb / 20.0f), 1e-4f) << c.differenceDb;
    }
}

TEST(StereoBalance, LowersTheLoudChannelAboveTheBassAsFarAsAskedAndKeepsTheLowEndShared) {
    // Two channels over one shared bass line: the left channel's highs stand 6 dB above the
    // right's. The bass mono has run, so below its crossover the channels are identical. Levels
    // are read with the tests' own meter and high-pass.
    const int rate = 22050;
    std::vector<float> bass = test::sine(70.0f, 8.0f, rate, 0.3f);
    const auto wobble = test::sine(95.0f, 8.0f, rate, 0.2f);
    for (std::size_t i = 0; i < bass.size(); ++i) bass[i] += wobble[i];
    // Two high-pass sections at 600 Hz keep the noise well above the crossover, so the bass stays
    // common to both channels. Levels of 0.2 and 0.1 make the 6 dB lead, and different seeds keep
    // the two sides unrelated.
    const auto highs = [&](float level, std::uint32_t seed) {
        std::vector<float> x = test::whiteNoise(8.0f, rate, level, seed);
        JuceBiquad first(juce::dsp::IIR::Coefficients<float>::makeHighPass(rate, 600.0f)), second = first;
        for (float& v : x) v = second.process(first.process(v));
        return x;
    };
    const auto above = [&](const std::vector<float>& x) {
        return test::ownLufsAbove(x.data(), static_cast<int>(x.size()), rate, 200.0);
    };
    const auto whole = [&](const std::vector<float>& x) {
        return test::ownLevel(x.data(), static_cast<int>(x.size()), rate).lufs;
    };
    // How far the left's lead above the crossover is asked to shrink, how far it leads over the
    // whole band, what the final gain could lift, the depth left, and how far the lead above
    // 200 Hz shrinks.
    const struct {
        double dropLu, leadLu, reachableLu, deepestDb, loweredLu;
        const char* what;
    } cases[] = {
        {6.0, 0.0, 0.0, kDeepestHighCutDb, 6.0, "as far as asked"},
        {3.0, 8.0, 20.0, kDeepestHighCutDb, 3.0, "the final gain can make up for the loudness it takes"},
        {6.0, 8.0, 0.0, kDeepestHighCutDb, 6.0 - kBalanceShortfallLu, "the loudness target comes first"},
        {6.0, 0.0, 0.0, 2.0, 2.0, "no deeper than the depth left"},
    };
    for (const auto& c : cases) {
        auto engine = engineWithOutput({mixed(bass, 1.0f, highs(0.2f, 1), 1.0f), mixed(bass, 1.0f, highs(0.1f, 2), 1.0f)},
                                       rate);
        monoizeBass(*engine);
        const auto l0 = outputChannel(*engine, 0), r0 = outputChannel(*engine, 1);
        HighBandCuts cuts;
        // The cuts record how far each channel's highs have already been lowered, so the depth
        // still available is the limit minus this value. Only the fourth case starts with some of
        // it spent, leaving 2 dB.
        cuts.db[0] = kDeepestHighCutDb - c.deepestDb;
        // The lead is measured after the bass mono instead of being assumed to be 6, since the
        // same meter reads the result and only the change between the two readings is judged.
        const double lead = above(l0) - above(r0);
        EXPECT_TRUE(rebalanceChannels(*engine, {-c.dropLu, lead, c.leadLu, c.reachableLu, {}}, cuts)) << c.what;
        EXPECT_EQ(cuts.db[1], 0.0) << c.what;
        const auto l = outputChannel(*engine, 0), r = outputChannel(*engine, 1);
        EXPECT_NEAR(lead - (above(l) - above(r)), c.loweredLu, 0.25) << c.what;
        // Over the whole band the shared bass keeps the channel louder than its highs alone would.
        EXPECT_LT(whole(l0) - whole(l), above(l0) - above(l)) << c.what;
        EXPECT_NEAR(whole(r), whole(r0), 0.05) << c.what << ": the other channel keeps its loudness";
        const int n = static_cast<int>(l.size());
        EXPECT_LT(test::sideOverMidBelowDb(l.data(), r.data(), n, rate, 120.0), -20.0) << c.what;
    }
    // With its highs down as far as they may go in all, the channel is left as it is.
    auto engine = engineWithOutput({mixed(bass, 1.0f, highs(0.2f, 1), 1.0f), mixed(bass, 1.0f, highs(0.1f, 2), 1.0f)},
                                   rate);
    monoizeBass(*engine);
    const auto l = outputChannel(*engine, 0);
    HighBandCuts cuts;
    // The whole allowance is already spent, so the call must return false and leave the samples
    // exactly as they were, even with a lead of 6 still standing.
    cuts.db[0] = kDeepestHighCutDb;
    EXPECT_FALSE(rebalanceChannels(*engine, {-1.5, 6.0, 0.0, 0.0, {}}, cuts));
    EXPECT_EQ(outputChannel(*engine, 0), l);
    // Lowering the whole channel instead would have put the bass to one side.
    std::vector<float> wholeLowered = l;
    // Halving one side of a shared bass gives a mid of 0.75 and a side of 0.25, a ratio of about
    // -9.5 dB. That breaks the -20 dB bound that the high-band cuts above keep.
    for (float& v : wholeLowered) v *= 0.5f;
    const auto r = outputChannel(*engine, 1);
    EXPECT_GT(test::sideOverMidBelowDb(wholeLowered.data(), r.data(), static_cast<int>(r.size()), rate, 120.0), -20.0);
}

TEST(StereoReductions, SumInFourLanes) {
    // Five values fill four lanes once and leave one over, so the remainder is covered too:
    // without the last 5 the squares would sum to 30 instead of 55. Such small whole numbers are
    // exact in float, whatever the order of adding.
    const float a[] = {1, 2, 3, 4, 5}, b[] = {2, 2, 2, 2, 2};
    EXPECT_EQ(sumOfSquaresFloat(a, 5), 55.0f);
    EXPECT_EQ(dotProductFloat(a, b, 5), 30.0f);
    EXPECT_EQ(sumOfSquaresFloat(a, 0), 0.0f);

    // The channels' energies are double sums in order, each its own.
    const auto left = test::whiteNoise(2.0f, 44100, 0.5f, 3), right = test::whiteNoise(2.0f, 44100, 0.2f, 4);
    // Each sample is widened before it is squared, and the squares are added in sample order.
    // Exact equality depends on both, because double sums taken in another order can round
    // differently.
    double leftEnergy = 0.0, rightEnergy = 0.0;
    for (const float v : left) leftEnergy += static_cast<double>(v) * v;
    for (const float v : right) rightEnergy += static_cast<double>(v) * v;
    const StereoSums sums = measureStereoSums(left.data(), right.data(), static_cast<int>(left.size()));
    EXPECT_EQ(sums.leftEnergy, leftEnergy);
    EXPECT_EQ(sums.rightEnergy, rightEnergy);
}

}  // namespace
}  // namespace nimbral
