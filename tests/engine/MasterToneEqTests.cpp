// Master tone EQ: target ratio bounds, clamped gains, HF gate, and filtering at low sample rates.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/mastering/MasterToneEq.h"
#include "tests/engine/RenderTestSupport.h"

namespace nimbral {
namespace {

// The first test runs the tone EQ's arithmetic, passing the computed target straight into the gain
// function, so a wrong bound and a wrong clamp both show up as a wrong gain. The other two run the
// filter itself on seeded noise, in place, through a buffer view over plain vectors. The input
// profiles all come from this helper, which derives the bass-to-mid figure as low minus mid so
// that the three levels and their difference can't disagree.
TonalProfile profile(float low, float mid, float high) {
    TonalProfile p;
    p.lowDb = low;
    p.midDb = mid;
    p.highDb = high;
    p.bassMidDb = low - mid;
    return p;
}

TEST(MasterToneEq, GainsFollowTheBoundedTargets) {
    // Excess bass is cut in full but missing bass is only half restored: 3 dB over the bound gives
    // -3, 3 dB under gives +1.5. The fifth and sixth rows differ only in the gate, so the step
    // from 3 to 0 is its effect alone.
    const struct {
        TonalProfile measured, source;
        int brightness;
        bool gate;
        float low, mid, high;
    } cases[] = {
        {profile(-6, -20, -30), profile(-28, -30, -30), 0, true, -3.0f, 0.0f, 0.0f},     // +14 vs +2: target 11
        {profile(0, -20, -30), profile(-28, -30, -30), 0, true, -6.0f, 0.0f, 0.0f},      // +20: clamped at -6
        {profile(-28, -20, -30), profile(-30, -30, -30), 0, true, 0.0f, 0.0f, 0.0f},     // 8 dB below: within 9
        {profile(-32, -20, -30), profile(-30, -30, -30), 0, true, 1.5f, 0.0f, 0.0f},     // 12 below: +3 -> +1.5
        {profile(-20, -20, -40), profile(-20, -20, -30), 50, true, 0.0f, 0.0f, 3.0f},    // high +3 (limit 4)
        {profile(-20, -20, -40), profile(-20, -20, -30), 50, false, 0.0f, 0.0f, 0.0f},   // gate closed
        {profile(-20, -20, -40), profile(-20, -20, -20), -100, true, 0.0f, 0.0f, -6.0f}, // darker, limit 6
    };
    for (const auto& c : cases) {
        const TonalProfile target = computeMasterEqTarget(c.measured, c.source, c.brightness);
        // Mid is the reference level, so its target equals the measurement and its gain can be
        // compared exactly.
        EXPECT_EQ(target.midDb, c.measured.midDb);
        const MasterEqGains g = computeMasterEqGains(c.measured, target, c.gate, c.brightness);
        EXPECT_NEAR(g.low, c.low, 1e-5f);
        EXPECT_EQ(g.mid, c.mid);
        EXPECT_NEAR(g.high, c.high, 1e-5f);
    }
}

TEST(MasterToneEq, HighShelfLiftsHighsAndStaysFiniteBelowItsFrequencyLimit) {
    for (int rate : {8000, 16000, 44100}) {
        auto left = test::whiteNoise(1.0f, rate, 0.2f, 1), right = test::whiteNoise(1.0f, rate, 0.2f, 2);
        const auto original = left;
        float* channels[] = {left.data(), right.data()};
        // The view refers to the vectors' own memory, so filtering it changes left and right
        // directly.
        juce::AudioBuffer<float> view(channels, 2, static_cast<int>(left.size()));
        applyMasterEq(view, rate, {0.0f, 0.0f, 6.0f});
        for (float v : left) ASSERT_TRUE(std::isfinite(v)) << rate;
        EXPECT_GT(test::rmsOf(left), 1.05 * test::rmsOf(original)) << rate;
    }
}

TEST(MasterToneEq, SmallGainsLeaveTheBufferUntouched) {
    auto left = test::whiteNoise(0.5f, 8000, 0.2f, 1);
    const auto original = left;
    float* channels[] = {left.data()};
    juce::AudioBuffer<float> view(channels, 1, static_cast<int>(left.size()));
    applyMasterEq(view, 8000, {0.05f, -0.05f, 0.0f});
    EXPECT_EQ(left, original);
}

}  // namespace
}  // namespace nimbral
