// Compressor: gain reduction follows the ratio, quiet input passes, peak safety, reports; draws; robustness.
#include "modules/dynamics/CompressorModule.h"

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
using test::toneAmplitude;

// Compares the level of a sine before and after compression, using ratios between runs so that
// fixed losses of the band split cancel out. This helper sets all six parameters, which keeps
// random draws out of the level measurements; threshold and ratio vary, while knee and makeup
// default to zero. The remaining tests cover the empty input, the order in which unset parameters
// are drawn, and extreme values.
ParamMap settings(float thresholdDb, float ratio, float kneeDb = 0.0f, float makeupDb = 0.0f) {
    return {{"threshold_db", thresholdDb}, {"ratio", ratio},          {"attack_ms", 5.0f},
            {"release_ms", 50.0f},         {"makeup_gain_db", makeupDb}, {"knee_db", kneeDb}};
}

TEST(CompressorModule, MidBandGainReductionFollowsTheRatio) {
    CompressorModule module;
    constexpr int kRate = 44100;
    // 775 Hz sits mid-way (on a log scale) between the crossovers, so the other bands barely leak.
    const auto in = test::sine(775.0f, 1.0f, kRate, 0.5f);
    // A peak of 0.5 is about -6.02 dB. Thresholds are given relative to it, so level - 10 puts the
    // tone 10 dB over.
    const float level = 20.0f * std::log10(0.5f);
    // Samples 22050 to 39690 of the one-second tone, long after the 5 ms attack has settled.
    const std::size_t from = kRate / 2, to = in.size() - kRate / 10;  // steady state, clear of the end taper
    // Ratio 1 reduces nothing: the tone comes back at 0.707 x its level.
    const double unity = toneAmplitude(run(module, in, kRate, settings(level - 10.0f, 1.0f)).samples, kRate, 775.0,
                                       from, to);
    EXPECT_NEAR(unity, 0.5 * 0.707, 0.01);
    struct Case {
        float ratio, kneeDb, overDb, expectedReductionDb;
    };
    // Expected reduction is over * (1 - 1 / ratio): 10 dB over at ratio 4 gives 10 * 0.75 = 7.5
    // dB. A tone right at the threshold is not reduced, and 10 dB over is already past the 6 dB
    // knee, so the full 5 dB applies.
    const Case cases[] = {{2.0f, 0.0f, 10.0f, 5.0f}, {4.0f, 0.0f, 10.0f, 7.5f}, {2.0f, 0.0f, 0.0f, 0.0f},
                          {2.0f, 6.0f, 10.0f, 5.0f}, {6.0f, 0.0f, 10.0f, 8.333f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const ModuleRun r = run(module, in, kRate, settings(level - c.overDb, c.ratio, c.kneeDb));
        // Dividing by the ratio 1 run removes the 0.707 factor and leaves the gain reduction
        // alone.
        const double reductionDb = 20.0 * std::log10(unity / toneAmplitude(r.samples, kRate, 775.0, from, to));
        EXPECT_NEAR(reductionDb, c.expectedReductionDb, 0.3);
    }
}

TEST(CompressorModule, MakeupAndPeakSafety) {
    CompressorModule module;
    const auto in = test::sine(1000.0f, 0.5f, 44100, 0.3f);
    const ModuleRun quiet = run(module, in, 44100, settings(0.0f, 4.0f, 0.0f, 6.0f));
    // The threshold of 0 dB is above the tone, so only the makeup acts: 6 dB is a factor of
    // 1.9953, giving about 0.423.
    EXPECT_NEAR(toneAmplitude(quiet.samples, 44100, 1000.0, 4410, 17640), 0.3 * 0.707 * 1.9953, 0.01);
    const ModuleRun loud = run(module, test::sine(1000.0f, 0.5f, 44100, 0.9f), 44100, settings(0.0f, 4.0f, 0.0f, 12.0f));
    // With 12 dB of makeup the tone would reach about 0.9 * 0.707 * 3.98 = 2.53, so the peak has
    // to be brought down to 0.92.
    EXPECT_NEAR(test::peakOf(loud.samples), 0.92f, 1e-6f);
    const std::vector<std::string> stages = {"Compressor: splitting bands", "Compressor: low band",
                                             "Compressor: mid band",        "Compressor: high band",
                                             "Compressor: recombining",     "Compressor: complete"};
    // The size must match before the loop indexes the reports by stage.
    ASSERT_EQ(loud.reports.size(), stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) EXPECT_EQ(loud.reports[i].second, stages[i]);
    EXPECT_EQ(loud.reports.back().first, 1.0f);
}

TEST(CompressorModule, LowBandIsCompressedHarderThanItsThresholdSuggests) {
    // The low band works 3 dB below the threshold with 0.8 x the ratio.
    CompressorModule module;
    constexpr int kRate = 44100;
    const auto in = test::sine(60.0f, 1.0f, kRate, 0.5f);
    const float level = 20.0f * std::log10(0.5f);
    const std::size_t from = kRate / 2, to = in.size() - kRate / 10;
    const double unity =
        toneAmplitude(run(module, in, kRate, settings(level + 20.0f, 2.0f)).samples, kRate, 60.0, from, to);
    // The band sees a threshold of level - 10 and a ratio of 2.5 * 0.8 = 2, hence 5 dB. Without
    // these offsets it would be 7 * (1 - 1 / 2.5) = 4.2 dB, outside the tolerance.
    const double pressed =
        toneAmplitude(run(module, in, kRate, settings(level - 7.0f, 2.5f)).samples, kRate, 60.0, from, to);
    EXPECT_NEAR(20.0 * std::log10(unity / pressed), 5.0, 0.4);  // 10 dB over at ratio 2
}

TEST(CompressorModule, EmptyInputGivesEmptyResultWithoutReports) {
    CompressorModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.reports.empty());
    // An empty map means the call returned without writing any drawn parameter back.
    EXPECT_TRUE(r.params.empty());
}

TEST(CompressorModule, DrawsUnsetKeysInOrder) {
    CompressorModule module;
    // List order is part of the expectation: swapping two keys would hand each a different value
    // for the same seed.
    expectDrawsInOrder(module, {{"threshold_db", -30.0f, -6.0f}, {"ratio", 2.0f, 6.0f}, {"attack_ms", 5.0f, 100.0f},
                                {"release_ms", 50.0f, 500.0f}, {"makeup_gain_db", 0.0f, 6.0f}, {"knee_db", 0.0f, 6.0f}});
}

TEST(CompressorModule, SurvivesAnyChainValue) {
    CompressorModule module;
    // Makeup goes up to 8 here, beyond the 6 at which drawing stops.
    expectRobust(module, {{"threshold_db", -30.0f, -6.0f}, {"ratio", 2.0f, 6.0f}, {"attack_ms", 5.0f, 100.0f},
                          {"release_ms", 50.0f, 500.0f}, {"makeup_gain_db", 0.0f, 8.0f}, {"knee_db", 0.0f, 6.0f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
