// Polyrhythm tremolo: pattern selection, silence at full depth, no gain above one; draws; robustness.
#include "modules/modulation/PolyrhythmTremoloModule.h"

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

using test::ModuleRun;
using test::expectDrawsInOrder;
using test::expectRobust;
using test::run;

// Checks the tremolo mostly on a constant input of 0.5, where each output sample is simply the
// gain times 0.5 and the gain curve can be read off directly. This helper sets the four
// parameters, so the pattern and limit tests leave nothing to the generator; the empty-input test
// passes none and looks at what the module fills in.
ParamMap pattern(float index, float depth, float drift = 0.0f) {
    return {{"preset_index", index}, {"base_rate", 2.0f}, {"depth", depth}, {"drift", drift}};
}

TEST(PolyrhythmTremoloModule, PresetIndexTruncatesAndWrapsIntoTheTwelvePatterns) {
    PolyrhythmTremoloModule module;
    const std::vector<float> in(4000, 0.5f);
    // Covers both rules: 11.9 truncates to 11 rather than rounding up to 12, while 12 wraps to 0
    // and -1 wraps back to 11.
    const std::pair<float, float> sameAs[] = {{11.9f, 11.0f}, {12.0f, 0.0f}, {5.5f, 5.0f}, {-1.0f, 11.0f}};
    for (const auto& [given, selected] : sameAs) {
        SCOPED_TRACE(given);
        EXPECT_EQ(run(module, in, 8000, pattern(given, 0.5f)).samples,
                  run(module, in, 8000, pattern(selected, 0.5f)).samples);
    }
    // Guards the comparisons above, which would also hold if the index had no effect.
    EXPECT_NE(run(module, in, 8000, pattern(0.0f, 0.5f)).samples, run(module, in, 8000, pattern(1.0f, 0.5f)).samples);
}

TEST(PolyrhythmTremoloModule, FullDepthReachesSilenceAndNeverAmplifies) {
    PolyrhythmTremoloModule module;
    const std::vector<float> in(8000, 0.5f);  // two cycles of the slower voice
    for (float drift : {0.0f, 0.1f}) {
        const ModuleRun r = run(module, in, 8000, pattern(0.0f, 1.0f, drift));
        ASSERT_EQ(r.samples.size(), in.size());
        // With an input of 0.5, a sample below 1e-4 means a gain below 0.0002, and a sample of 0.5
        // means a gain of exactly 1.
        float lo = 1.0f, hi = 0.0f;
        for (float s : r.samples) {
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        EXPECT_LT(lo, 1e-4f) << drift;
        EXPECT_LE(hi, 0.5f) << drift;
    }
    // Voice 0 starts at 1 - D/2; at D = 0 the channel passes untouched.
    EXPECT_EQ(run(module, in, 8000, pattern(3.0f, 0.0f)).samples, in);
}

TEST(PolyrhythmTremoloModule, EmptyInputStillDrawsAndReports) {
    PolyrhythmTremoloModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    // With no samples to process the four unset parameters must still be drawn and logged.
    EXPECT_EQ(r.params.size(), 4u);
    const std::vector<std::pair<float, std::string>> expected = {{0.0f, "polyrhythm_tremolo"},
                                                                 {1.0f, "polyrhythm_tremolo"}};
    EXPECT_EQ(r.reports, expected);
}

TEST(PolyrhythmTremoloModule, DrawsUnsetKeysInOrder) {
    PolyrhythmTremoloModule module;
    // The order is part of the contract: draws come from one generator in sequence, so swapping
    // two keys changes the values a given seed produces.
    expectDrawsInOrder(module, {{"preset_index", 0.0f, 11.0f}, {"base_rate", 0.03f, 0.2f}, {"depth", 0.2f, 0.7f},
                                {"drift", 0.0f, 0.1f}});
}

TEST(PolyrhythmTremoloModule, SurvivesAnyChainValue) {
    PolyrhythmTremoloModule module;
    // The base rate reaches 0.3 here, beyond the 0.2 at which the module's own draw stops.
    expectRobust(module, {{"preset_index", 0.0f, 11.0f}, {"base_rate", 0.03f, 0.3f}, {"depth", 0.2f, 0.7f},
                          {"drift", 0.0f, 0.1f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
