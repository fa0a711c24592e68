// Stereo width: dry pass-through, the scrambled copy decorrelating two differently set channels, movement and peak test.
#include <gtest/gtest.h>

#include "modules/space/StereoWidthModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// Checks the stereo width module one channel at a time: each run takes a mono signal, and a stereo
// pair is imitated by running the same input twice with different delays. The width helper builds
// the parameter map, so each test varies only delay, amount and movement. Results are judged by
// exact equality where the signal must pass untouched, and by correlation, level or peak
// elsewhere.
constexpr int kRate = 44100;

ParamMap width(float haasMs, float amount, float movement) {
    return {{"haas_delay_ms", haasMs}, {"haas_amount", amount}, {"movement", movement}, {"movement_rate", 0.4f}};
}

// Normalised, so level does not matter: 1 for equal shapes, near 0 for unrelated ones, -1 for an
// inverted copy. The mean is not removed. b must be at least as long as a, and a silent input
// gives 0 / 0, a NaN that fails the comparisons below.
double correlation(const std::vector<float>& a, const std::vector<float>& b) {
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        ab += static_cast<double>(a[i]) * b[i];
        aa += static_cast<double>(a[i]) * a[i];
        bb += static_cast<double>(b[i]) * b[i];
    }
    return ab / std::sqrt(aa * bb);
}

TEST(StereoWidthModule, NoAmountNoMovementIsTheInput) {
    StereoWidthModule module;
    const std::vector<float> input = whiteNoise(0.2f, kRate, 0.5f);
    // A movement of 0.05 must still leave every sample exactly equal, so the effect may only set
    // in above it.
    for (float movement : {0.0f, 0.05f}) {
        const ModuleRun run = runModule(module, input, kRate, width(20.0f, 0.0f, movement));
        EXPECT_EQ(run.samples, input) << movement;
        EXPECT_TRUE(sameReports(run.reports, {{0.1f, "Stereo Width: M/S processing"},
                                              {0.5f, "Stereo Width: mixing"},
                                              {1.0f, "Stereo Width: complete"}}));
    }
}

TEST(StereoWidthModule, DifferentSettingsPerChannelDecorrelate) {
    StereoWidthModule module;
    const std::vector<float> input = whiteNoise(0.5f, kRate, 0.3f, 8);
    const std::vector<float> left = runModule(module, input, kRate, width(11.0f, 1.2f, 0.0f)).samples;
    const std::vector<float> right = runModule(module, input, kRate, width(23.0f, 1.2f, 0.0f)).samples;
    EXPECT_LT(correlation(left, right), 0.6);
    // The scrambled copy alone (amount 2): the allpass chain moves phase, not level.
    const std::vector<float> copy = runModule(module, input, kRate, width(23.0f, 2.0f, 0.0f)).samples;
    // Correlation ignores level, so a copy that came out far too quiet or loud would only be
    // noticed here.
    EXPECT_NEAR(rmsOf(copy) / rmsOf(input), 1.0, 0.1);
    // The absolute value matters: an inverted copy correlates at -1 and would pass a plain upper
    // bound.
    EXPECT_LT(std::fabs(correlation(copy, input)), 0.2);
}

TEST(StereoWidthModule, MovementIsAGentleLevelChange) {
    StereoWidthModule module;
    // With a constant input, each output sample divided by 0.5 is the gain at that moment.
    const std::vector<float> input(kRate, 0.5f);
    const std::vector<float> out = runModule(module, input, kRate, width(20.0f, 0.0f, 0.5f)).samples;
    // 0.5 depth: gains within 1 +- 0.075, following a sine that starts at its middle and rises.
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // The top is 0.5 * 1.075 = 0.5375, and the one second of input has to be long enough to reach
    // it.
    EXPECT_NEAR(peakOf(out), 0.5f * 1.075f, 1e-3f);
    EXPECT_GT(out[kRate / 4], 0.5f);
    for (float v : out) ASSERT_GE(v, 0.5f * 0.925f - 1e-6f);
}

TEST(StereoWidthModule, PeakAboveNinetyEightPercentIsScaledToNinetyFive) {
    StereoWidthModule module;
    std::vector<float> input = sine(100.0f, 0.05f, kRate, 0.5f);
    input[10] = 0.98f;
    // Exactly 0.98 is still within the limit, so nothing may be scaled.
    EXPECT_EQ(runModule(module, input, kRate, width(20.0f, 0.0f, 0.0f)).samples, input);
    input[10] = 0.99f;
    // Just above the limit the peak drops from 0.99 to 0.95, a gain of about 0.96.
    EXPECT_FLOAT_EQ(peakOf(runModule(module, input, kRate, width(20.0f, 0.0f, 0.0f)).samples), 0.95f);
}

}  // namespace
}  // namespace nimbral::test
