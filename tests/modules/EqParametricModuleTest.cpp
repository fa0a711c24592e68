// Parametric EQ: band gains measured on tones, skipped bands, the frequency limit and the progress steps.
#include <gtest/gtest.h>

#include "modules/filter/EqParametricModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// Runs the equaliser on synthetic signals and judges it in two ways: by the level change of single
// tones where a band must act, and by exact sample equality where a setting must make no
// difference. The tests start from one table with every gain at zero and change a few entries, so
// the bands left alone stay out of the result. Each test uses one module object for its runs, so
// filter state carried from one run into the next could break the exact comparisons.
ParamMap flatEq() {
    return {{"low_gain_db", 0.0f},  {"low_freq", 150.0f},   {"mid1_gain_db", 0.0f}, {"mid1_freq", 1000.0f},
            {"mid1_q", 1.0f},       {"mid2_gain_db", 0.0f}, {"mid2_freq", 3000.0f}, {"mid2_q", 1.0f},
            {"high_gain_db", 0.0f}, {"high_freq", 8000.0f}};
}

// Measuring starts a quarter of the way in, at 0.125 s of a 0.5 s signal, so the filters' settling
// at the start does not count.
double gainDb(const std::vector<float>& out, const std::vector<float>& in, int rate, double hz) {
    return decibels(toneAmplitude(out, rate, hz, out.size() / 4) / toneAmplitude(in, rate, hz, in.size() / 4));
}

TEST(EqParametricModule, BandsShapeTheirOwnRegion) {
    EqParametricModule eq;
    const int rate = 44100;
    std::vector<float> input = sine(50.0f, 0.5f, rate, 0.1f);
    for (float hz : {1000.0f, 10000.0f}) {
        const std::vector<float> tone = sine(hz, 0.5f, rate, 0.1f);
        for (std::size_t i = 0; i < input.size(); ++i) input[i] += tone[i];
    }
    ParamMap params = flatEq();
    params["low_gain_db"] = 6.0f;
    params["mid1_gain_db"] = -8.0f;
    params["high_gain_db"] = -6.0f;
    params["high_freq"] = 4000.0f;  // well below the 10 kHz tone, where the shelf is flat
    const ModuleRun run = runModule(eq, input, rate, params);
    EXPECT_NEAR(gainDb(run.samples, input, rate, 50.0), 6.0, 0.6);
    EXPECT_NEAR(gainDb(run.samples, input, rate, 1000.0), -8.0, 0.6);
    EXPECT_NEAR(gainDb(run.samples, input, rate, 10000.0), -6.0, 1.0);
}

TEST(EqParametricModule, BandsOfHalfADecibelOrLessAreSkipped) {
    EqParametricModule eq;
    const std::vector<float> input = whiteNoise(0.2f, 44100, 0.5f);
    ParamMap params = flatEq();
    params["low_gain_db"] = 0.5f;
    params["mid1_gain_db"] = -0.5f;
    params["high_gain_db"] = 0.3f;
    const ModuleRun run = runModule(eq, input, 44100, params);
    // Exact equality, because even a filter set to 0.5 dB would alter samples; the -0.5 shows that
    // the size of the gain decides, not its sign.
    EXPECT_EQ(run.samples, input);
    // The four filtering steps are reported even when no band runs.
    const std::vector<std::pair<float, std::string>> expected = {{0.0f, "EQ: filtering"},
                                                                  {0.2f, "EQ: filtering"},
                                                                  {0.45f, "EQ: filtering"},
                                                                  {0.7f, "EQ: filtering"},
                                                                  {1.0f, "EQ Parametric: complete"}};
    EXPECT_EQ(run.reports, expected);

    params["low_gain_db"] = 0.51f;
    EXPECT_NE(runModule(eq, input, 44100, params).samples, input);
}

TEST(EqParametricModule, FrequenciesAreLimitedToFortyPercentOfTheRate) {
    EqParametricModule eq;
    const std::vector<float> input = whiteNoise(0.2f, 22050, 0.3f);
    ParamMap params = flatEq();
    params["high_gain_db"] = 6.0f;
    params["high_freq"] = 12000.0f;
    const std::vector<float> high = runModule(eq, input, 22050, params).samples;
    // 40% of 22050 is 8820, so the 12000 asked for above must have been lowered to exactly this
    // value.
    params["high_freq"] = 8820.0f;
    EXPECT_EQ(runModule(eq, input, 22050, params).samples, high);
    EXPECT_TRUE(allFinite(high));
}

}  // namespace
}  // namespace nimbral::test
