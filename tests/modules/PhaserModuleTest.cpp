// Phaser: stage count truncation, feedback limit, the swept notch and the progress reports.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/modulation/PhaserModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

constexpr int kRate = 44100;

ParamMap phaser(float stages, float feedback, float wet) {
    return {{"rate", 0.2f}, {"depth", 0.6f},  {"stages", stages}, {"feedback", feedback},
            {"wet", wet},   {"center_freq", 1000.0f}};
}

TEST(PhaserModule, StagesAreTruncatedAndNoneLeavesTheInput) {
    PhaserModule module;
    const std::vector<float> input = whiteNoise(0.2f, kRate, 0.4f);
    EXPECT_EQ(runModule(module, input, kRate, phaser(2.9f, 0.3f, 0.5f)).samples,
              runModule(module, input, kRate, phaser(2.0f, 0.3f, 0.5f)).samples);
    EXPECT_NE(runModule(module, input, kRate, phaser(3.0f, 0.3f, 0.5f)).samples,
              runModule(module, input, kRate, phaser(2.0f, 0.3f, 0.5f)).samples);
    for (float stages : {0.9f, 0.0f, -4.0f}) {
        const std::vector<float> out = runModule(module, input, kRate, phaser(stages, 0.0f, 0.5f)).samples;
        for (std::size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(out[i], input[i], 1e-6f) << stages;
    }
}

// The chain has unit gain, so feedback of 1 or more would grow without bound:
// it is held just below 1, and anything below is used as given.
TEST(PhaserModule, FeedbackIsHeldBelowUnity) {
    PhaserModule module;
    const std::vector<float> input = whiteNoise(0.5f, kRate, 0.4f);
    const std::vector<float> held =
        runModule(module, input, kRate, phaser(4.0f, std::nextafter(1.0f, 0.0f), 0.7f)).samples;
    EXPECT_NE(runModule(module, input, kRate, phaser(4.0f, 0.95f, 0.7f)).samples, held);
    for (float feedback : {1.0f, 5.0f, 1e30f}) {
        EXPECT_EQ(runModule(module, input, kRate, phaser(4.0f, feedback, 0.7f)).samples, held) << feedback;
    }
    EXPECT_TRUE(allFinite(held));
    EXPECT_LE(peakOf(held), 1.0f);
}

// Half wet, two stages cancel a tone where the chain turns it by 180 degrees: at the corner itself.
TEST(PhaserModule, CancelsToneAtTheCorner) {
    PhaserModule module;
    const std::vector<float> tone = sine(400.0f, 0.5f, kRate, 0.5f);
    const std::vector<float> far = sine(4000.0f, 0.5f, kRate, 0.5f);
    // Rate 0 holds the sweep at its middle; depth 0 puts the corner at fmin = centre / 3 = 400 Hz.
    const ParamMap params = {{"rate", 0.0f},     {"depth", 0.0f}, {"stages", 2.0f},
                             {"feedback", 0.0f}, {"wet", 0.5f},   {"center_freq", 1200.0f}};
    const std::size_t from = tone.size() / 2;
    EXPECT_LT(toneAmplitude(runModule(module, tone, kRate, params).samples, kRate, 400.0, from), 0.02);
    EXPECT_GT(toneAmplitude(runModule(module, far, kRate, params).samples, kRate, 4000.0, from), 0.2);
}

TEST(PhaserModule, ReportsEveryTenThousandSamples) {
    PhaserModule module;
    std::vector<float> input = whiteNoise(1.0f, kRate, 0.3f);
    input.resize(25000);
    const ModuleRun run = runModule(module, input, kRate, phaser(4, 0.3f, 0.5f));
    ASSERT_EQ(run.samples.size(), 25000u);
    EXPECT_TRUE(sameReports(run.reports, {{0.0f, "phaser"},
                                          {0.0f, "phaser"},
                                          {10000.0f / 25000.0f, "phaser"},
                                          {20000.0f / 25000.0f, "phaser"},
                                          {1.0f, "phaser"}}));
    const ModuleRun empty = runModule(module, {}, kRate);
    EXPECT_EQ(empty.params.size(), 6u);
    EXPECT_TRUE(sameReports(empty.reports, {{0.0f, "phaser"}, {1.0f, "phaser"}}));
}

}  // namespace
}  // namespace nimbral::test
