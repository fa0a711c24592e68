// Chain output conditioning: soft clip curve, true-peak ceiling, subsonic cut, band dips, low rates.
#include <gtest/gtest.h>

#include <cmath>

#include "core/BufferOps.h"
#include "engine/ChainConditioning.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

TEST(SoftClip, FollowsTheCrossfadedTanhCurve) {
    const struct { float in, out, tolerance; } cases[] = {
        {0.5f, 0.5f, 0.0f},      {0.9f, 0.9f, 0.0f},     {-0.9f, -0.9f, 0.0f},
        {1.0f, 0.95f + 0.05f * std::tanh(1.0f), 1e-6f},  {-1.0f, -0.98807971f, 1e-6f},
        {0.92f, 0.9206f, 1e-4f}, {-3.0f, -1.0f, 1e-6f},  {100.0f, 1.0f, 1e-6f},
    };
    for (const auto& c : cases) EXPECT_NEAR(softClipSample(c.in), c.out, c.tolerance) << c.in;
    EXPECT_GT(softClipSample(0.92f), 0.92f);
}

TEST(TruePeak, AddsCatmullRomValuesBetweenInnerPairs) {
    const float pair[] = {0.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_FLOAT_EQ(estimateTruePeak(pair, 4), 1.125f);
    const float edge[] = {1.0f, 1.0f, 0.0f, 0.0f};  // the first pair gets no interpolated values
    EXPECT_FLOAT_EQ(estimateTruePeak(edge, 4), 1.0f);
    for (int at : {1, 8, 20, 36}) {
        std::vector<float> x(40, 0.0f);
        x[static_cast<std::size_t>(at)] = x[static_cast<std::size_t>(at) + 1] = -1.0f;
        EXPECT_FLOAT_EQ(estimateTruePeak(x.data(), 40), 1.125f) << at;
    }
}

TEST(ConditionChainOutput, LeavesEmptyAndSilentBuffersAlone) {
    float untouched[2] = {0.7f, -0.7f};
    conditionChainOutput(untouched, 0, 44100);
    EXPECT_EQ(untouched[0], 0.7f);
    auto quiet = test::silence(1.0f, 8000);
    conditionChainOutput(quiet.data(), static_cast<int>(quiet.size()), 8000);
    EXPECT_EQ(test::peakOf(quiet), 0.0f);
}

TEST(ConditionChainOutput, HoldsTheCeilingFromFourSamplesOn) {
    float three[3] = {1.5f, -1.5f, 1.5f};
    conditionChainOutput(three, 3, 44100);
    EXPECT_GT(std::fabs(three[0]), 0.9f) << "three samples are clipped but not scaled";
    auto loud = test::whiteNoise(2.0f, 44100, 1.4f, 3);
    conditionChainOutput(loud.data(), static_cast<int>(loud.size()), 44100);
    EXPECT_LE(estimateTruePeak(loud.data(), static_cast<int>(loud.size())), 0.8912509f * 1.00001f);
    // Broadband noise under the ceiling: no band dominates, nothing is clipped or scaled.
    auto soft = test::whiteNoise(1.0f, 44100, 0.3f, 8);
    const double before = test::rmsOf(soft);
    conditionChainOutput(soft.data(), static_cast<int>(soft.size()), 44100);
    EXPECT_NEAR(test::rmsOf(soft), before, 0.03 * before);
}

TEST(SubsonicHighPass, RemovesInfrasoundAndKeepsTheAudibleBand) {
    auto rumble = test::sine(5.0f, 4.0f, 8000, 0.5f);
    auto tone = test::sine(1000.0f, 1.0f, 8000, 0.5f);
    applySubsonicHighPass(rumble.data(), static_cast<int>(rumble.size()), 8000);
    applySubsonicHighPass(tone.data(), static_cast<int>(tone.size()), 8000);
    EXPECT_LT(test::rmsOf(rumble), 0.05 * 0.3536);
    EXPECT_NEAR(test::rmsOf(tone), 0.3536, 0.01);
}

TEST(DipDominantBands, CutsAStrongToneByAtMostHalf) {
    auto x = test::sine(1000.0f, 2.0f, 44100, 0.5f);
    const auto noise = test::whiteNoise(2.0f, 44100, 0.01f, 5);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
    const double before = test::rmsOf(x);
    dipDominantBands(x.data(), static_cast<int>(x.size()), 44100, 3.0f);
    EXPECT_LT(test::rmsOf(x), 0.9 * before);
    EXPECT_GT(test::rmsOf(x), 0.45 * before);
}

TEST(DipDominantBands, BandsAboveTheNyquistLimitAreSkippedAtLowRates) {
    for (int rate : {8000, 16000, 22050}) {
        auto x = test::whiteNoise(1.0f, rate, 0.5f, 2);
        for (std::size_t i = 0; i < x.size(); i += 2) x[i] += 0.3f;  // energy right at Nyquist
        dipDominantBands(x.data(), static_cast<int>(x.size()), rate, 3.0f);
        for (float v : x) ASSERT_TRUE(std::isfinite(v)) << rate;
        EXPECT_GT(test::rmsOf(x), 0.1) << rate;
    }
}

}  // namespace
}  // namespace nimbral
