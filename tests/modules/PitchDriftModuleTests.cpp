// Pitch drift: the pitch wanders within the asked cents, length and first sample are kept, curves are fixed.
#include <gtest/gtest.h>

#include <algorithm>

#include "modules/pitch/PitchDriftModule.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using pitch_test::runModule;

constexpr int kRate = 44100;

TEST(PitchDriftModule, PitchWandersWithinTheAskedCents) {
    const auto input = test::sine(1000.0f, 4.0f, kRate, 0.5f);
    PitchDriftModule module;
    const auto run = runModule(module, input, kRate,
                               {{"drift_amount", 25.0f}, {"drift_rate", 0.5f}, {"drift_shape", 0.0f}, {"complexity", 1.0f}});
    ASSERT_EQ(run.samples.size(), input.size());
    EXPECT_EQ(run.samples.front(), input.front());
    float lowest = 1e9f;
    float highest = 0.0f;
    for (std::size_t start = 4096; start + 8192 < run.samples.size(); start += 4096) {
        const float f = pitch_test::dominantFrequency(run.samples, kRate, 4096, start);
        lowest = std::min(lowest, f);
        highest = std::max(highest, f);
    }
    // +-25 cents around 1 kHz is 985.7 .. 1014.5 Hz; a 4096-point estimate is good to about 1 Hz.
    EXPECT_GT(lowest, 983.0f);
    EXPECT_LT(highest, 1017.0f);
    EXPECT_GT(highest - lowest, 15.0f);
}

TEST(PitchDriftModule, SetParametersGiveTheSameDriftWhateverTheSeed) {
    const auto input = test::whiteNoise(0.5f, kRate, 0.4f);
    PitchDriftModule module;
    const ParamMap params{{"drift_amount", 20.0f}, {"drift_rate", 0.1f}, {"drift_shape", 1.5f}, {"complexity", 2.5f}};
    const auto a = runModule(module, input, kRate, params, 1);
    const auto b = runModule(module, input, kRate, params, 2);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_NE(a.samples, input);
}

TEST(PitchDriftModule, LayeredCurveIsNormalisedAndAFlatOneReadsStraight) {
    // Complexity 3 layers four curves; the sum is normalised back to 0..1.
    const auto four = buildDriftCurve(20000, 8000, 0.5f, 2, 3);
    const auto one = buildDriftCurve(20000, 8000, 0.5f, 2, 1);
    EXPECT_NE(four, one);
    EXPECT_FLOAT_EQ(*std::min_element(four.begin(), four.end()), 0.0f);
    EXPECT_FLOAT_EQ(*std::max_element(four.begin(), four.end()), 1.0f);
    // A flat curve (one sample) is left as it is and reading runs at constant speed.
    const std::vector<float> flat = buildDriftCurve(1, 8000, 0.5f, 0, 1);
    const float sample = 0.25f;
    ScopedSampleBuffer read(readAtVariableRate(&sample, 1, flat, 25.0f));
    ASSERT_EQ(read.get().sampleCount, 1);
    EXPECT_EQ(read.get().data[0], 0.25f);
}

}  // namespace
}  // namespace nimbral
