// Resonance taming, mono compatibility, bass mono, the 50 Hz low-cut and the left/right balance.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/StereoRenderer.h"
#include "engine/mastering/ResonanceTaming.h"
#include "tests/engine/RenderTestSupport.h"

namespace nimbral {
namespace {

using test::outputChannel;

std::unique_ptr<RenderEngine> engineWithOutput(const std::vector<std::vector<float>>& channels, int rate) {
    auto engine = std::make_unique<RenderEngine>();
    engine->sampleRate = rate;
    engine->outputBuffer.allocate(static_cast<int>(channels.size()), static_cast<int>(channels.front().size()));
    for (std::size_t c = 0; c < channels.size(); ++c)
        std::copy(channels[c].begin(), channels[c].end(), engine->outputBuffer.channel(static_cast<int>(c)));
    return engine;
}

std::vector<float> mixed(const std::vector<float>& a, float ga, const std::vector<float>& b, float gb) {
    std::vector<float> x(a.size());
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = ga * a[i] + gb * b[i];
    return x;
}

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
    EXPECT_EQ(outputChannel(*engine, 0), outputChannel(*engine, 1));
    auto silent = engineWithOutput({test::silence(1.0f, rate)}, rate);
    tameResonances(*silent);
    EXPECT_EQ(test::peakOf(outputChannel(*silent, 0)), 0.0f);
}

TEST(TameResonances, SkipsBandsAboveTheNyquistLimit) {
    const auto x = test::whiteNoise(1.0f, 8000, 0.3f, 2);
    auto engine = engineWithOutput({x, x}, 8000);
    tameResonances(*engine);
    for (float v : outputChannel(*engine, 0)) ASSERT_TRUE(std::isfinite(v));
    EXPECT_GT(test::rmsOf(outputChannel(*engine, 0)), 0.1);
}

TEST(MonoCompatibility, AddsMidOnlyWhenStronglyOutOfPhase) {
    const auto a = test::whiteNoise(1.0f, 8000, 0.3f, 3), b = test::whiteNoise(1.0f, 8000, 0.3f, 4);
    // identical, inverted, and correlation about -0.5 (d = 0.5: each side gains 0.0375 (L + R))
    const auto minusHalf = mixed(a, -0.5f, b, std::sqrt(0.75f));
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
        const float corr = dotProductFloat(a.data(), c.right.data(), static_cast<int>(a.size())) /
                           std::sqrt(sumOfSquaresFloat(a.data(), static_cast<int>(a.size())) *
                                     sumOfSquaresFloat(c.right.data(), static_cast<int>(a.size())));
        const float d = std::min(-2.5f * corr - 0.75f, 1.0f);
        ASSERT_GT(d, 0.2f);
        for (std::size_t i = 0; i < 100; ++i) EXPECT_NEAR(l[i] - a[i], (a[i] + c.right[i]) * d * 0.075f, 1e-6f);
    }
}

TEST(MonoBass, LowsBecomeSharedHighsStayPut) {
    const int rate = 8000;
    auto lows = engineWithOutput({test::sine(50.0f, 2.0f, rate, 0.5f), test::silence(2.0f, rate)}, rate);
    monoizeBass(*lows);
    const auto l = outputChannel(*lows, 0), r = outputChannel(*lows, 1);
    const std::vector<float> lTail(l.begin() + 8000, l.end()), rTail(r.begin() + 8000, r.end());
    // The right channel receives about half; the left keeps the rest (the low-pass shifts phase).
    EXPECT_NEAR(test::rmsOf(rTail), 0.5 * 0.3536, 0.02);
    EXPECT_GT(test::rmsOf(lTail), 0.15);
    EXPECT_LT(test::rmsOf(lTail), 0.3);
    EXPECT_GT(dotProductFloat(lTail.data(), rTail.data(), static_cast<int>(lTail.size())), 0.0f) << "in phase";
    auto highs = engineWithOutput({test::sine(2500.0f, 1.0f, rate, 0.5f), test::silence(1.0f, rate)}, rate);
    monoizeBass(*highs);
    EXPECT_LT(test::rmsOf(outputChannel(*highs, 1)), 0.01);
    EXPECT_GT(test::rmsOf(outputChannel(*highs, 0)), 0.34);
}

TEST(MasterLowCut, RemovesSubBassKeepsMids) {
    auto engine = engineWithOutput({test::sine(20.0f, 2.0f, 8000, 0.5f), test::sine(400.0f, 2.0f, 8000, 0.5f)}, 8000);
    applyMasterLowCut(*engine);
    EXPECT_LT(test::rmsOf(outputChannel(*engine, 0)), 0.05);
    EXPECT_NEAR(test::rmsOf(outputChannel(*engine, 1)), 0.3536, 0.01);
}

TEST(StereoBalance, TrimsLevelDifferencesByAtMostHalfADecibelEach) {
    const auto x = test::whiteNoise(1.0f, 8000, 0.3f, 5);
    const struct { float differenceDb, expectLeftDb; } cases[] = {{0.0f, 0.0f}, {0.09f, 0.0f}, {3.0f, -0.5f}, {0.6f, -0.3f}};
    for (const auto& c : cases) {
        const auto louder = mixed(x, std::pow(10.0f, c.differenceDb / 20.0f), x, 0.0f);
        auto engine = engineWithOutput({louder, x}, 8000);
        balanceChannels(*engine);
        EXPECT_NEAR(outputChannel(*engine, 0)[10] / louder[10], std::pow(10.0f, c.expectLeftDb / 20.0f), 1e-4f) << c.differenceDb;
        EXPECT_NEAR(outputChannel(*engine, 1)[10] / x[10], std::pow(10.0f, -c.expectLeftDb / 20.0f), 1e-4f) << c.differenceDb;
    }
}

TEST(StereoReductions, SumInFourLanes) {
    const float a[] = {1, 2, 3, 4, 5}, b[] = {2, 2, 2, 2, 2};
    EXPECT_EQ(sumOfSquaresFloat(a, 5), 55.0f);
    EXPECT_EQ(dotProductFloat(a, b, 5), 30.0f);
    EXPECT_EQ(sumOfSquaresFloat(a, 0), 0.0f);
}

}  // namespace
}  // namespace nimbral
