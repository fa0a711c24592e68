// Glitch: length kept, event counts, wet share through silences, reversed regions, repeated grains; draws; robustness.
#include "modules/rhythm/GlitchModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/modules/ModuleRobustness.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using test::ModuleRun;
using test::expectDrawsInOrder;
using test::expectRobust;
using test::run;

// Checks the glitch effect one kind of event at a time: a rate of zero switches a kind off, so
// whatever changes in the output comes from the kind left on. Event positions are random, so the
// tests look for a trace that holds wherever an event lands, such as the lowest sample, the
// longest falling run or two equal neighbouring grains. The inputs are chosen to make that trace
// unmistakable: a constant, a rising ramp and noise. The last tests cover empty input, the
// parameter draws and extreme values.
ParamMap only(float stutterRate, float silenceRate, float reverseRate, float wet = 1.0f) {
    return {{"stutter_rate", stutterRate}, {"stutter_length_ms", 50.0f}, {"stutter_repeats", 3.0f},
            {"micro_silence_rate", silenceRate}, {"micro_silence_ms", 50.0f}, {"reverse_rate", reverseRate},
            {"reverse_length_ms", 100.0f}, {"wet", wet}};
}

// Rises from -0.4 to just under 0.4, each sample above the one before, so a falling stretch in the
// output can only come from reversal.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.8f * static_cast<float>(i) / static_cast<float>(n) - 0.4f;
    return x;
}

TEST(GlitchModule, TooShortForAnEventDrawsNothingAndKeepsTheInput) {
    GlitchModule module;
    const auto in = test::whiteNoise(0.5f, 8000, 0.4f);
    std::mt19937 rng(8);
    const ModuleRun r = run(module, in, 8000, only(1.5f, 0.0f, 0.0f, 0.5f), rng);  // (int)0.75 = 0 events
    // Equal generators have equal state, so a single draw inside the module would fail this.
    EXPECT_EQ(rng, std::mt19937(8));
    ASSERT_EQ(r.samples.size(), in.size());
    // Half dry plus half wet of the same signal gives the input back, apart from rounding.
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(r.samples[i], in[i], 1e-7f);
    const std::vector<std::pair<float, std::string>> reports = {
        {0.0f, "glitch"}, {0.33f, "glitch"}, {0.66f, "glitch"}, {1.0f, "glitch"}};
    EXPECT_EQ(r.reports, reports);
}

TEST(GlitchModule, DrySharePassesThroughSilences) {
    GlitchModule module;
    const std::vector<float> in(8000, 0.5f);
    const ModuleRun r = run(module, in, 8000, only(0.0f, 5.0f, 0.0f, 0.3f));
    ASSERT_EQ(r.samples.size(), in.size());
    const float lo = *std::min_element(r.samples.begin(), r.samples.end());
    // Inside a silence only the dry share is left: (1 - 0.3) * 0.5 = 0.35.
    EXPECT_NEAR(lo, 0.35f, 1e-6f);
    for (float s : r.samples) EXPECT_LE(s, 0.5f + 1e-6f);
}

TEST(GlitchModule, ReversedRegionsRunBackwards) {
    GlitchModule module;
    const auto in = ramp(16000);
    const ModuleRun r = run(module, in, 8000, only(0.0f, 0.0f, 1.0f));  // two 800-sample regions
    ASSERT_EQ(r.samples.size(), in.size());
    int longest = 0, current = 0;
    // Counts falling steps in a row and starts again at every rise, so one fully reversed region
    // is enough to set the longest run.
    for (std::size_t i = 1; i < r.samples.size(); ++i) {
        current = r.samples[i] < r.samples[i - 1] ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    // 3 ms at 8000 Hz is 24 samples, so at least 752 falling steps in a row are needed.
    EXPECT_GE(longest, 800 - 2 * 24);  // all but the 3 ms crossfades at each end
}

TEST(GlitchModule, StutterRepeatsTheGrainWithTheSameEnvelope) {
    GlitchModule module;
    const auto in = test::whiteNoise(1.0f, 8000, 0.4f);
    const ModuleRun r = run(module, in, 8000, only(1.0f, 0.0f, 0.0f));  // one event, grain 400, three copies
    constexpr std::size_t kGrain = 400;
    bool found = false;
    // The start of the event is drawn, so each offset is tried; the bound keeps both grains inside
    // the output.
    for (std::size_t a = 0; a + 2 * kGrain <= r.samples.size() && !found; ++a) {
        // Noise does not repeat itself exactly over 400 samples, so a match means a copied grain.
        // The non-zero middle sample rules out two stretches of silence, which would match as
        // well.
        found = std::equal(r.samples.begin() + static_cast<long>(a), r.samples.begin() + static_cast<long>(a + kGrain),
                           r.samples.begin() + static_cast<long>(a + kGrain)) &&
                r.samples[a + kGrain / 2] != 0.0f;
    }
    EXPECT_TRUE(found);
}

TEST(GlitchModule, EmptyInputStillDrawsAndReports) {
    GlitchModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_EQ(r.params.size(), 8u);
    EXPECT_EQ(r.reports.size(), 4u);
}

TEST(GlitchModule, DrawsUnsetKeysInOrder) {
    GlitchModule module;
    // The order of the keys matters: with the same seed, swapping two draws would give both
    // parameters other values.
    expectDrawsInOrder(module, {{"stutter_rate", 0.5f, 3.0f}, {"stutter_length_ms", 20.0f, 150.0f},
                                {"stutter_repeats", 2.0f, 6.0f}, {"micro_silence_rate", 0.2f, 1.5f},
                                {"micro_silence_ms", 5.0f, 50.0f}, {"reverse_rate", 0.1f, 0.5f},
                                {"reverse_length_ms", 50.0f, 300.0f}, {"wet", 0.3f, 0.7f}});
}

TEST(GlitchModule, SurvivesAnyChainValue) {
    GlitchModule module;
    // The stutter rate goes down to 0.3 here, below the 0.5 where the module's own draw starts;
    // the other ranges are the drawn ones.
    expectRobust(module, {{"stutter_rate", 0.3f, 3.0f}, {"stutter_length_ms", 20.0f, 150.0f},
                          {"stutter_repeats", 2.0f, 6.0f}, {"micro_silence_rate", 0.2f, 1.5f},
                          {"micro_silence_ms", 5.0f, 50.0f}, {"reverse_rate", 0.1f, 0.5f},
                          {"reverse_length_ms", 50.0f, 300.0f}, {"wet", 0.3f, 0.7f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
