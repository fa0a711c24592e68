// Harmonic tremolo: the two bands pulse in opposition, waveform truncation, reports; draws; robustness.
#include "modules/modulation/HarmonicTremoloModule.h"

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

// Amplitude of the component at hz over [begin, end).
double toneAmplitude(const std::vector<float>& x, int sampleRate, double hz, std::size_t begin, std::size_t end) {
    const double w = 2.0 * 3.141592653589793 * hz / sampleRate;
    double s = 0.0, c = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        s += x[i] * std::sin(w * static_cast<double>(i));
        c += x[i] * std::cos(w * static_cast<double>(i));
    }
    return 2.0 * std::hypot(s, c) / static_cast<double>(end - begin);
}

ParamMap settings(float waveform, float phaseOffset) {
    return {{"rate", 1.0f},          {"depth", 0.6f},    {"crossover_freq", 1000.0f}, {"phase_offset", phaseOffset},
            {"waveform", waveform},  {"low_depth", 1.0f}, {"high_depth", 1.0f}};
}

std::vector<float> twoTones(int sampleRate, float seconds) {
    auto low = test::sine(150.0f, seconds, sampleRate, 0.3f);
    const auto high = test::sine(5000.0f, seconds, sampleRate, 0.3f);
    for (std::size_t i = 0; i < low.size(); ++i) low[i] += high[i];
    return low;
}

TEST(HarmonicTremoloModule, OppositeBandsSumToConstantGainWithTriangleAtHalfCycle) {
    HarmonicTremoloModule module;
    constexpr int kRate = 44100;
    const auto in = twoTones(kRate, 2.0f);
    const Outcome r = run(module, in, kRate, settings(1.9f, 180.0f));  // 1.9 truncates to the triangle
    ASSERT_EQ(r.out.size(), in.size());
    const std::size_t window = kRate / 50;  // 20 ms, three 150 Hz cycles
    double lowMin = 1.0, lowMax = 0.0;
    for (std::size_t begin = 2 * window; begin + window <= in.size(); begin += window) {
        const double low = toneAmplitude(r.out, kRate, 150.0, begin, begin + window) / 0.3;
        const double high = toneAmplitude(r.out, kRate, 5000.0, begin, begin + window) / 0.3;
        EXPECT_NEAR(low + high, 2.0 - 0.6, 0.03) << begin;
        lowMin = std::min(lowMin, low);
        lowMax = std::max(lowMax, low);
    }
    EXPECT_NEAR(lowMin, 0.4, 0.03);
    EXPECT_NEAR(lowMax, 1.0, 0.03);
}

TEST(HarmonicTremoloModule, WaveformTruncatesAndSineStartsAtHalfDepth) {
    HarmonicTremoloModule module;
    constexpr int kRate = 44100;
    const auto in = twoTones(kRate, 0.5f);
    const Outcome sine = run(module, in, kRate, settings(0.0f, 90.0f));
    EXPECT_EQ(run(module, in, kRate, settings(0.99f, 90.0f)).out, sine.out);
    const Outcome shaped = run(module, in, kRate, settings(2.0f, 90.0f));
    EXPECT_NE(shaped.out, sine.out);
    // At 0.25 s (a quarter cycle at 1 Hz) the low band's sine is at its top: gain 1.
    const std::size_t quarter = kRate / 4;
    EXPECT_NEAR(toneAmplitude(sine.out, kRate, 150.0, quarter - 441, quarter + 441) / 0.3, 1.0, 0.03);
}

TEST(HarmonicTremoloModule, CrossoverIsLimitedToNinetyFivePercentOfNyquist) {
    HarmonicTremoloModule module;
    const auto in = test::whiteNoise(0.2f, 8000, 0.3f);
    ParamMap high = settings(0.0f, 120.0f);
    high["crossover_freq"] = 5000.0f;
    ParamMap limit = high;
    limit["crossover_freq"] = 3800.0f;
    EXPECT_EQ(run(module, in, 8000, high).out, run(module, in, 8000, limit).out);
}

TEST(HarmonicTremoloModule, ZeroDepthPassesTheCrossoverSum) {
    HarmonicTremoloModule module;
    const auto in = twoTones(44100, 0.5f);
    ParamMap params = settings(0.0f, 120.0f);
    params["depth"] = 0.0f;
    const Outcome r = run(module, in, 44100, params);
    EXPECT_NEAR(toneAmplitude(r.out, 44100, 150.0, 4410, in.size()), 0.3, 0.01);
    EXPECT_NEAR(toneAmplitude(r.out, 44100, 5000.0, 4410, in.size()), 0.3, 0.01);
}

TEST(HarmonicTremoloModule, EmptyInputStillDrawsAndReports) {
    HarmonicTremoloModule module;
    const Outcome r = run(module, {}, 22050);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 22050);
    EXPECT_EQ(r.params.size(), 7u);
    const std::vector<std::pair<float, std::string>> expected = {
        {0.0f, "harmonic_tremolo"}, {0.3f, "harmonic_tremolo"}, {1.0f, "harmonic_tremolo"}};
    EXPECT_EQ(r.reports, expected);
}

TEST(HarmonicTremoloModule, DrawsUnsetKeysInOrder) {
    HarmonicTremoloModule module;
    expectDrawsInOrder(module, {{"rate", 0.05f, 0.4f}, {"depth", 0.3f, 0.8f}, {"crossover_freq", 500.0f, 2000.0f},
                                {"phase_offset", 90.0f, 180.0f}, {"waveform", 0.0f, 2.0f}, {"low_depth", 0.8f, 1.2f},
                                {"high_depth", 0.8f, 1.2f}});
}

TEST(HarmonicTremoloModule, SurvivesAnyChainValue) {
    HarmonicTremoloModule module;
    expectRobust(module,
                 {{"rate", 0.05f, 0.4f}, {"depth", 0.3f, 0.8f}, {"crossover_freq", 500.0f, 2000.0f},
                  {"phase_offset", 90.0f, 180.0f}, {"waveform", 0.0f, 2.0f}, {"low_depth", 0.8f, 1.2f},
                  {"high_depth", 0.8f, 1.2f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
