// Tape saturation: dry passthrough, harmonics, stage thresholds, speed rounding, hiss at low rates; draws; robustness.
#include "modules/colour/TapeSaturationModule.h"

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

// Every optional stage exactly at its threshold, so none of them runs.
ParamMap atThresholds(float wet = 1.0f) {
    return {{"drive", 0.5f},           {"warmth", 0.1f},      {"tape_speed", 0.0f}, {"wow_depth", 0.0001f},
            {"flutter_depth", 0.0001f}, {"hiss_amount", 0.001f}, {"wet", wet}};
}

TEST(TapeSaturationModule, ThresholdsSkipTheOptionalStagesWithoutDrawing) {
    TapeSaturationModule module;
    const auto in = test::sine(200.0f, 0.2f, 44100, 0.4f);
    std::mt19937 rng(11);
    const ModuleRun r = run(module, in, 44100, atThresholds(), rng);
    EXPECT_EQ(rng, std::mt19937(11));
    ASSERT_EQ(r.samples.size(), in.size());
    const std::vector<std::pair<float, std::string>> expected = {
        {0.1f, "Tape: saturation"}, {0.5f, "Tape: wow/flutter"}, {0.9f, "Tape: mixing"}, {1.0f, "Tape: complete"}};
    EXPECT_EQ(r.reports, expected);
}

TEST(TapeSaturationModule, DrySettingReturnsTheInput) {
    TapeSaturationModule module;
    const auto in = test::sine(200.0f, 0.2f, 44100, 0.4f);
    ParamMap params = atThresholds(0.0f);
    params["hiss_amount"] = 0.02f;
    params["wow_depth"] = 0.002f;
    EXPECT_EQ(run(module, in, 44100, params).samples, in);
}

TEST(TapeSaturationModule, SaturationAddsEvenAndOddHarmonics) {
    TapeSaturationModule module;
    constexpr int kRate = 44100;
    const auto in = test::sine(1000.0f, 0.5f, kRate, 0.7f);
    ParamMap params = atThresholds();
    params["drive"] = 0.7f;
    const ModuleRun r = run(module, in, kRate, params);
    const std::size_t from = 4410, to = in.size();
    const double fundamental = toneAmplitude(r.samples, kRate, 1000.0, from, to);
    EXPECT_GT(toneAmplitude(r.samples, kRate, 2000.0, from, to), 1e-3 * fundamental);
    EXPECT_GT(toneAmplitude(r.samples, kRate, 3000.0, from, to), 1e-2 * fundamental);
    EXPECT_LE(test::peakOf(r.samples), 0.98f);
}

TEST(TapeSaturationModule, TapeSpeedRoundsHalfAwayFromZero) {
    TapeSaturationModule module;
    const auto in = test::whiteNoise(0.2f, 44100, 0.3f);
    auto withSpeed = [&](float speed) {
        ParamMap params = atThresholds();
        params["tape_speed"] = speed;
        return run(module, in, 44100, params).samples;
    };
    EXPECT_EQ(withSpeed(0.5f), withSpeed(1.0f));
    EXPECT_EQ(withSpeed(1.5f), withSpeed(2.0f));
    EXPECT_NE(withSpeed(0.0f), withSpeed(1.0f));
}

TEST(TapeSaturationModule, HissStaysBandLimitedNoiseAtLowSampleRates) {
    // The fixed 14 kHz hiss low-pass lies past Nyquist below 28 kHz.
    TapeSaturationModule module;
    ParamMap params = atThresholds();
    params["hiss_amount"] = 0.02f;
    for (int rate : {8000, 16000, 22050, 44100}) {
        const ModuleRun r = run(module, test::silence(1.0f, rate), rate, params);
        ASSERT_EQ(r.samples.size(), static_cast<std::size_t>(rate));
        for (float s : r.samples) ASSERT_TRUE(std::isfinite(s)) << rate;
        const double rms = test::rmsOf(r.samples);
        EXPECT_GT(rms, 5e-4) << rate;
        EXPECT_LT(rms, 1e-2) << rate;
    }
}

TEST(TapeSaturationModule, WowAndFlutterKeepLengthAndDrawPerSample) {
    TapeSaturationModule module;
    const auto in = test::sine(440.0f, 0.5f, 44100, 0.4f);
    ParamMap params = atThresholds();
    params["wow_depth"] = 0.002f;
    params["flutter_depth"] = 0.0007f;
    const ModuleRun a = run(module, in, 44100, params, 1);
    const ModuleRun b = run(module, in, 44100, params, 2);
    ASSERT_EQ(a.samples.size(), in.size());
    EXPECT_NE(a.samples, b.samples);
    EXPECT_NE(a.samples, run(module, in, 44100, atThresholds()).samples);
    // One sample: the time map is scaled onto that sample, which comes back unchanged.
    EXPECT_EQ(run(module, {0.3f}, 44100, params).samples, run(module, {0.3f}, 44100, atThresholds()).samples);
}

TEST(TapeSaturationModule, EmptyInputGivesEmptyResultWithoutReports) {
    TapeSaturationModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.params.empty());
}

TEST(TapeSaturationModule, DrawsUnsetKeysInOrder) {
    TapeSaturationModule module;
    expectDrawsInOrder(module, {{"drive", 0.2f, 0.7f}, {"warmth", 0.3f, 0.7f}, {"tape_speed", 0.0f, 2.0f},
                                {"wow_depth", 0.0f, 0.002f}, {"flutter_depth", 0.0f, 0.0007f},
                                {"hiss_amount", 0.0f, 0.02f}, {"wet", 0.6f, 0.95f}});
}

TEST(TapeSaturationModule, SurvivesAnyChainValue) {
    TapeSaturationModule module;
    expectRobust(module, {{"drive", 0.15f, 0.75f}, {"warmth", 0.3f, 0.85f}, {"tape_speed", 0.0f, 2.0f},
                          {"wow_depth", 0.0f, 0.007f}, {"flutter_depth", 0.0f, 0.0015f}, {"hiss_amount", 0.0f, 0.03f},
                          {"wet", 0.6f, 0.95f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
