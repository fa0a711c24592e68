// Formant filter: vowel bands pass, far-off content is damped, and the output peak guard.
#include <gtest/gtest.h>

#include "modules/pitch/FormantModule.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using pitch_test::runModule;

constexpr int kRate = 44100;

ParamMap fullyWet(float vowel) {
    return {{"vowel_index", vowel}, {"intensity", 0.8f}, {"formant_shift", 0.0f}, {"wet", 1.0f}};
}

TEST(FormantModule, PassesTheVowelsFirstFormantAndDampsFarContent) {
    FormantModule module;
    // Vowel "A" has its first formant at 800 Hz; 5 kHz lies above every formant limit.
    const auto atFormant = runModule(module, test::sine(800.0f, 0.5f, kRate), kRate, fullyWet(0.0f));
    const auto farAway = runModule(module, test::sine(5000.0f, 0.5f, kRate), kRate, fullyWet(0.0f));
    ASSERT_EQ(atFormant.samples.size(), static_cast<std::size_t>(kRate / 2));
    EXPECT_GT(pitch_test::rmsOf(atFormant.samples), 10.0 * pitch_test::rmsOf(farAway.samples));
    // 7.9 truncates to 7 ("OU", F1 400 Hz) and 8 wraps to "A" again.
    const auto ou = runModule(module, test::sine(800.0f, 0.5f, kRate), kRate, fullyWet(7.9f));
    const auto wrapped = runModule(module, test::sine(800.0f, 0.5f, kRate), kRate, fullyWet(8.0f));
    EXPECT_LT(pitch_test::rmsOf(ou.samples), 0.5 * pitch_test::rmsOf(atFormant.samples));
    EXPECT_EQ(wrapped.samples, atFormant.samples);
}

TEST(FormantModule, GuardsOnlyPeaksAboveOne) {
    FormantModule module;
    struct Case {
        float amplitude;
        float expectedPeak;
    };
    // With wet 0 the output is the input: 0.98 stays, 1.2 is scaled to 0.95.
    for (const Case c : {Case{0.98f, 0.98f}, Case{1.2f, 0.95f}}) {
        const auto input = test::sine(440.0f, 0.2f, kRate, c.amplitude);
        const auto run = runModule(module, input, kRate, {{"wet", 0.0f}});
        EXPECT_NEAR(pitch_test::peakOf(run.samples), c.expectedPeak, 1e-4f) << c.amplitude;
    }
}

TEST(FormantModule, UnsetLimitIsAlways3000AndReadsFollowTheOrder) {
    FormantModule module;
    const auto input = test::whiteNoise(0.2f, kRate, 0.3f);
    const auto a = runModule(module, input, kRate, {}, 11);
    const auto b = runModule(module, input, kRate, {}, 11);
    EXPECT_EQ(a.params.at("max_formant_freq"), 3000.0f);
    EXPECT_GE(a.params.at("formant_shift"), -200.0f);
    EXPECT_LE(a.params.at("formant_shift"), 200.0f);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.progress, (std::vector<float>{0.0f, 1.0f}));
}

}  // namespace
}  // namespace nimbral
