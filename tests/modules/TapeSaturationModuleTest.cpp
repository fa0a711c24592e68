// Tape saturation: dry passthrough, harmonics, stage thresholds, speed rounding, hiss at low rates; draws; robustness.
#include "modules/colour/TapeSaturationModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/RandomDraws.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

struct Outcome {
    std::vector<float> out;
    int sampleRate = 0;
    ParamMap params;
    std::vector<std::pair<float, std::string>> reports;
};

Outcome run(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params,
        std::mt19937& rng) {
    ModuleContext ctx;
    ctx.params = std::move(params);
    Outcome r;
    SampleBuffer b = module.process(input.data(), static_cast<int>(input.size()), sampleRate, ctx, rng,
                                    [&r](float p, const char* m) { r.reports.emplace_back(p, m); });
    r.out.assign(b.data, b.data + b.sampleCount);
    r.sampleRate = b.sampleRate;
    freeSampleBuffer(b);
    r.params = ctx.params;
    return r;
}

Outcome run(ModuleBase& module, const std::vector<float>& input, int sampleRate, ParamMap params = {},
        std::uint32_t seed = 7) {
    std::mt19937 rng(seed);
    return run(module, input, sampleRate, std::move(params), rng);
}

struct DrawnKey {
    const char* key;
    float min;
    float max;
};

// Unset keys are drawn in the listed order and written back; one seed renders one result.
void expectDrawsInOrder(ModuleBase& module, const std::vector<DrawnKey>& keys) {
    const auto input = test::whiteNoise(0.2f, 8000, 0.3f);
    const Outcome first = run(module, input, 8000, {}, 1234);
    const Outcome second = run(module, input, 8000, {}, 1234);
    std::mt19937 expected(1234);
    ASSERT_EQ(first.params.size(), keys.size());
    for (const auto& k : keys) {
        const float value = drawParamValue(k.min, k.max, 50, expected);
        ASSERT_TRUE(first.params.count(k.key)) << k.key;
        EXPECT_EQ(first.params.at(k.key), value) << k.key;
    }
    EXPECT_EQ(first.out, second.out);
    EXPECT_FALSE(first.out.empty());
}

// Values a chain code can carry never crash, hang, produce NaN/Inf or break the length bound.
void expectRobust(ModuleBase& module, const std::vector<DrawnKey>& catalog, double maxGrowth, bool sameLength) {
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> inputs = {{0.5f}, test::whiteNoise(0.25f, 8000, 0.8f), {}};
    for (const auto& k : catalog) {
        const std::vector<float> values = {k.min, k.max, 0.0f, -1.0f, -1.0e6f, 1.0e9f, 3.0e38f,
                                           inf, -inf, std::nanf("")};
        for (float v : values) {
            for (const auto& in : inputs) {
                const Outcome r = run(module, in, 8000, {{k.key, v}});
                SCOPED_TRACE(std::string(k.key) + " = " + std::to_string(v) + ", n = " + std::to_string(in.size()));
                EXPECT_EQ(r.sampleRate, 8000);
                if (sameLength) {
                    EXPECT_EQ(r.out.size(), in.size());
                }
                EXPECT_LE(static_cast<double>(r.out.size()), maxGrowth * static_cast<double>(in.size()));
                for (float s : r.out) ASSERT_TRUE(std::isfinite(s));
            }
        }
    }
    for (float v : {-1.0e6f, 1.0e9f, 3.0e38f, -3.0e38f, 0.0f}) {
        ParamMap all;
        for (const auto& k : catalog) all[k.key] = v;
        const auto in = test::whiteNoise(0.25f, 8000, 0.8f);
        const Outcome r = run(module, in, 8000, all);
        SCOPED_TRACE("every key = " + std::to_string(v));
        EXPECT_LE(static_cast<double>(r.out.size()), maxGrowth * static_cast<double>(in.size()));
        for (float s : r.out) ASSERT_TRUE(std::isfinite(s));
    }
}

double toneAmplitude(const std::vector<float>& x, int sampleRate, double hz, std::size_t begin, std::size_t end) {
    const double w = 2.0 * 3.141592653589793 * hz / sampleRate;
    double s = 0.0, c = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        s += x[i] * std::sin(w * static_cast<double>(i));
        c += x[i] * std::cos(w * static_cast<double>(i));
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(end - begin);
}

// Every optional stage exactly at its threshold, so none of them runs.
ParamMap atThresholds(float wet = 1.0f) {
    return {{"drive", 0.5f},           {"warmth", 0.1f},      {"tape_speed", 0.0f}, {"wow_depth", 0.0001f},
            {"flutter_depth", 0.0001f}, {"hiss_amount", 0.001f}, {"wet", wet}};
}

TEST(TapeSaturationModule, ThresholdsSkipTheOptionalStagesWithoutDrawing) {
    TapeSaturationModule module;
    const auto in = test::sine(200.0f, 0.2f, 44100, 0.4f);
    std::mt19937 rng(11);
    const Outcome r = run(module, in, 44100, atThresholds(), rng);
    EXPECT_EQ(rng, std::mt19937(11));
    ASSERT_EQ(r.out.size(), in.size());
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
    EXPECT_EQ(run(module, in, 44100, params).out, in);
}

TEST(TapeSaturationModule, SaturationAddsEvenAndOddHarmonics) {
    TapeSaturationModule module;
    constexpr int kRate = 44100;
    const auto in = test::sine(1000.0f, 0.5f, kRate, 0.7f);
    ParamMap params = atThresholds();
    params["drive"] = 0.7f;
    const Outcome r = run(module, in, kRate, params);
    const std::size_t from = 4410, to = in.size();
    const double fundamental = toneAmplitude(r.out, kRate, 1000.0, from, to);
    EXPECT_GT(toneAmplitude(r.out, kRate, 2000.0, from, to), 1e-3 * fundamental);
    EXPECT_GT(toneAmplitude(r.out, kRate, 3000.0, from, to), 1e-2 * fundamental);
    EXPECT_LE(test::peakOf(r.out), 0.98f);
}

TEST(TapeSaturationModule, TapeSpeedRoundsHalfAwayFromZero) {
    TapeSaturationModule module;
    const auto in = test::whiteNoise(0.2f, 44100, 0.3f);
    auto withSpeed = [&](float speed) {
        ParamMap params = atThresholds();
        params["tape_speed"] = speed;
        return run(module, in, 44100, params).out;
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
        const Outcome r = run(module, test::silence(1.0f, rate), rate, params);
        ASSERT_EQ(r.out.size(), static_cast<std::size_t>(rate));
        for (float s : r.out) ASSERT_TRUE(std::isfinite(s)) << rate;
        const double rms = test::rmsOf(r.out);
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
    const Outcome a = run(module, in, 44100, params, 1);
    const Outcome b = run(module, in, 44100, params, 2);
    ASSERT_EQ(a.out.size(), in.size());
    EXPECT_NE(a.out, b.out);
    EXPECT_NE(a.out, run(module, in, 44100, atThresholds()).out);
    // One sample: the time map is scaled onto that sample, which comes back unchanged.
    EXPECT_EQ(run(module, {0.3f}, 44100, params).out, run(module, {0.3f}, 44100, atThresholds()).out);
}

TEST(TapeSaturationModule, EmptyInputGivesEmptyResultWithoutReports) {
    TapeSaturationModule module;
    const Outcome r = run(module, {}, 44100);
    EXPECT_TRUE(r.out.empty());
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
