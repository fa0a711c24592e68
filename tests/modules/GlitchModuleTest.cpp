// Glitch: length kept, event counts, wet share through silences, reversed regions, repeated grains; draws; robustness.
#include "modules/rhythm/GlitchModule.h"

#include <gtest/gtest.h>

#include <algorithm>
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

ParamMap only(float stutterRate, float silenceRate, float reverseRate, float wet = 1.0f) {
    return {{"stutter_rate", stutterRate}, {"stutter_length_ms", 50.0f}, {"stutter_repeats", 3.0f},
            {"micro_silence_rate", silenceRate}, {"micro_silence_ms", 50.0f}, {"reverse_rate", reverseRate},
            {"reverse_length_ms", 100.0f}, {"wet", wet}};
}

std::vector<float> ramp(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.8f * static_cast<float>(i) / static_cast<float>(n) - 0.4f;
    return x;
}

TEST(GlitchModule, TooShortForAnEventDrawsNothingAndKeepsTheInput) {
    GlitchModule module;
    const auto in = test::whiteNoise(0.5f, 8000, 0.4f);
    std::mt19937 rng(8);
    const Outcome r = run(module, in, 8000, only(1.5f, 0.0f, 0.0f, 0.5f), rng);  // (int)0.75 = 0 events
    EXPECT_EQ(rng, std::mt19937(8));
    ASSERT_EQ(r.out.size(), in.size());
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_NEAR(r.out[i], in[i], 1e-7f);
    const std::vector<std::pair<float, std::string>> reports = {
        {0.0f, "glitch"}, {0.33f, "glitch"}, {0.66f, "glitch"}, {1.0f, "glitch"}};
    EXPECT_EQ(r.reports, reports);
}

TEST(GlitchModule, DrySharePassesThroughSilences) {
    GlitchModule module;
    const std::vector<float> in(8000, 0.5f);
    const Outcome r = run(module, in, 8000, only(0.0f, 5.0f, 0.0f, 0.3f));
    ASSERT_EQ(r.out.size(), in.size());
    const float lo = *std::min_element(r.out.begin(), r.out.end());
    EXPECT_NEAR(lo, 0.35f, 1e-6f);
    for (float s : r.out) EXPECT_LE(s, 0.5f + 1e-6f);
}

TEST(GlitchModule, ReversedRegionsRunBackwards) {
    GlitchModule module;
    const auto in = ramp(16000);
    const Outcome r = run(module, in, 8000, only(0.0f, 0.0f, 1.0f));  // two 800-sample regions
    ASSERT_EQ(r.out.size(), in.size());
    int longest = 0, current = 0;
    for (std::size_t i = 1; i < r.out.size(); ++i) {
        current = r.out[i] < r.out[i - 1] ? current + 1 : 0;
        longest = std::max(longest, current);
    }
    EXPECT_GE(longest, 800 - 2 * 24);  // all but the 3 ms crossfades at each end
}

TEST(GlitchModule, StutterRepeatsTheGrainWithTheSameEnvelope) {
    GlitchModule module;
    const auto in = test::whiteNoise(1.0f, 8000, 0.4f);
    const Outcome r = run(module, in, 8000, only(1.0f, 0.0f, 0.0f));  // one event, grain 400, three copies
    constexpr std::size_t kGrain = 400;
    bool found = false;
    for (std::size_t a = 0; a + 2 * kGrain <= r.out.size() && !found; ++a) {
        found = std::equal(r.out.begin() + static_cast<long>(a), r.out.begin() + static_cast<long>(a + kGrain),
                           r.out.begin() + static_cast<long>(a + kGrain)) &&
                r.out[a + kGrain / 2] != 0.0f;
    }
    EXPECT_TRUE(found);
}

TEST(GlitchModule, EmptyInputStillDrawsAndReports) {
    GlitchModule module;
    const Outcome r = run(module, {}, 44100);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_EQ(r.params.size(), 8u);
    EXPECT_EQ(r.reports.size(), 4u);
}

TEST(GlitchModule, DrawsUnsetKeysInOrder) {
    GlitchModule module;
    expectDrawsInOrder(module, {{"stutter_rate", 0.5f, 3.0f}, {"stutter_length_ms", 20.0f, 150.0f},
                                {"stutter_repeats", 2.0f, 6.0f}, {"micro_silence_rate", 0.2f, 1.5f},
                                {"micro_silence_ms", 5.0f, 50.0f}, {"reverse_rate", 0.1f, 0.5f},
                                {"reverse_length_ms", 50.0f, 300.0f}, {"wet", 0.3f, 0.7f}});
}

TEST(GlitchModule, SurvivesAnyChainValue) {
    GlitchModule module;
    expectRobust(module, {{"stutter_rate", 0.3f, 3.0f}, {"stutter_length_ms", 20.0f, 150.0f},
                          {"stutter_repeats", 2.0f, 6.0f}, {"micro_silence_rate", 0.2f, 1.5f},
                          {"micro_silence_ms", 5.0f, 50.0f}, {"reverse_rate", 0.1f, 0.5f},
                          {"reverse_length_ms", 50.0f, 300.0f}, {"wet", 0.3f, 0.7f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
