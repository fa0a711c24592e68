// Breathing: envelope range, engine use per breath, breath floor, warmth curve; draws; robustness.
#include "modules/modulation/BreathingModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/modules/ModuleRobustness.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using test::DrawnKey;
using test::ModuleRun;
using test::expectDrawsInOrder;
using test::expectRobust;
using test::run;

// Checks the breathing gain both through the module and directly on the envelope generator. A
// constant input makes the gain readable from the output, and the number of random values taken
// reveals how many breaths were generated, since each breath takes two when humanize is 0. The
// draw counts therefore hold only for parameter sets without humanize, and a change in how breaths
// draw breaks them even if the sound stays right.
const std::vector<DrawnKey> kCatalog = {{"breath_rate", 0.05f, 0.3f}, {"depth", 0.2f, 0.6f},
                                        {"asymmetry", 0.3f, 0.7f},    {"drift", 0.0f, 0.4f},
                                        {"warmth", 0.0f, 0.5f},       {"humanize", 0.0f, 0.5f}};

// Holds everything but rate and depth neutral: even inhale and exhale, and no drift, warmth or
// humanize.
ParamMap plain(float rate, float depth) {
    return {{"breath_rate", rate}, {"depth", depth}, {"asymmetry", 0.5f},
            {"drift", 0.0f},       {"warmth", 0.0f}, {"humanize", 0.0f}};
}

TEST(BreathingModule, GainSwingsBetweenOneMinusDepthAndOneTakingTwoDrawsPerBreath) {
    BreathingModule module;
    const std::vector<float> in(16000, 0.5f);  // 2 s at 8000 Hz
    std::mt19937 rng(3);
    const ModuleRun r = run(module, in, 8000, plain(4.0f, 0.4f), rng);  // breaths of 2000 samples
    ASSERT_EQ(r.samples.size(), in.size());
    float lo = 10.0f, hi = 0.0f;
    for (float s : r.samples) {
        // Dividing by the constant input of 0.5 gives back the gain, which a depth of 0.4 should
        // move between 0.6 and 1.
        lo = std::min(lo, s / 0.5f);
        hi = std::max(hi, s / 0.5f);
    }
    EXPECT_NEAR(lo, 0.6f, 0.01f);
    EXPECT_NEAR(hi, 1.0f, 0.01f);
    std::mt19937 expected(3);
    expected.discard(2 * 8);  // eight breaths, no jitter or pauses without humanize
    EXPECT_EQ(rng, expected);
    ASSERT_EQ(r.reports.size(), 4u);
    EXPECT_EQ(r.reports.front(), std::make_pair(0.0f, std::string("Breathing: envelope")));
    EXPECT_EQ(r.reports.back(), std::make_pair(1.0f, std::string("Breathing: complete")));
}

TEST(BreathingModule, BreathsNeverShorterThanHundredSamples) {
    std::mt19937 rng(1);
    // At 5000 breaths per second a breath would last under 9 samples and 1000 samples would hold
    // more than 110. The floor of 100 samples makes it ten, hence the twenty draws expected below.
    const auto env = generateBreathEnvelope(1000, 44100, 5000.0f, 0.5f, 0.0f, 0.0f, rng);
    std::mt19937 expected(1);
    expected.discard(2 * 10);
    EXPECT_EQ(rng, expected);
    ASSERT_EQ(env.size(), 1000u);
    for (float e : env) {
        EXPECT_GE(e, 0.0f);
        EXPECT_LE(e, 1.0f);
    }
}

TEST(BreathingModule, ShortChannelKeepsRawEnvelope) {
    // Fewer samples than the 89-sample smoothing width: the first inhale starts at exactly 0.
    std::mt19937 rng(1);
    const auto env = generateBreathEnvelope(80, 44100, 0.2f, 0.5f, 0.0f, 0.0f, rng);
    // Smoothing would mix later, higher values into the first sample and lift it above 0. A breath
    // lasts 220500 samples here, so all 80 lie in the opening rise.
    EXPECT_EQ(env[0], 0.0f);
    EXPECT_GT(env[79], 0.0f);
}

TEST(BreathingModule, WarmthIsNormalisedTanh) {
    BreathingModule module;
    // A depth of 0 keeps the gain at 1, leaving the warmth curve as the only change.
    ParamMap params = plain(0.2f, 0.0f);
    params["warmth"] = 0.5f;
    const ModuleRun r = run(module, std::vector<float>(800, 0.3f), 8000, params);
    // A warmth of 0.5 drives the curve by 2, so 0.3 becomes tanh(0.6) / tanh(2), about 0.557. The
    // division keeps full scale at 1.
    for (float s : r.samples) EXPECT_NEAR(s, std::tanh(0.6f) / std::tanh(2.0f), 1e-6f);
}

TEST(BreathingModule, HumanizedChannelsBreatheDifferently) {
    BreathingModule module;
    ParamMap params = plain(2.0f, 0.5f);
    params["humanize"] = 0.4f;
    params["drift"] = 0.3f;
    const std::vector<float> in(16000, 0.5f);
    const ModuleRun left = run(module, in, 8000, params, 1);
    // Only the last argument differs from the call above, so any difference in the samples comes
    // from it.
    const ModuleRun right = run(module, in, 8000, params, 2);
    EXPECT_NE(left.samples, right.samples);
    // Drift and humanize may vary the breaths but must not raise the gain above 1.
    EXPECT_LE(test::peakOf(left.samples), 0.5f + 1e-6f);
}

TEST(BreathingModule, EmptyInputGivesEmptyResultWithoutReports) {
    BreathingModule module;
    const ModuleRun r = run(module, {}, 48000);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 48000);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.params.empty());
}

TEST(BreathingModule, DrawsUnsetKeysInOrder) {
    BreathingModule module;
    // The same ranges stand in kCatalog, so a changed range has to be edited in both places.
    expectDrawsInOrder(module, {{"breath_rate", 0.05f, 0.3f}, {"depth", 0.2f, 0.6f}, {"asymmetry", 0.3f, 0.7f},
                                {"drift", 0.0f, 0.4f}, {"warmth", 0.0f, 0.5f}, {"humanize", 0.0f, 0.5f}});
}

TEST(BreathingModule, SurvivesAnyChainValue) {
    BreathingModule module;
    expectRobust(module, kCatalog, 1.0, true);
}

}  // namespace
}  // namespace nimbral
