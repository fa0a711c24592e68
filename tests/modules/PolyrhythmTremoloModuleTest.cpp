// Polyrhythm tremolo: pattern selection, silence at full depth, no gain above one; draws; robustness.
#include "modules/modulation/PolyrhythmTremoloModule.h"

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

ParamMap pattern(float index, float depth, float drift = 0.0f) {
    return {{"preset_index", index}, {"base_rate", 2.0f}, {"depth", depth}, {"drift", drift}};
}

TEST(PolyrhythmTremoloModule, PresetIndexTruncatesAndWrapsIntoTheTwelvePatterns) {
    PolyrhythmTremoloModule module;
    const std::vector<float> in(4000, 0.5f);
    const std::pair<float, float> sameAs[] = {{11.9f, 11.0f}, {12.0f, 0.0f}, {5.5f, 5.0f}, {-1.0f, 11.0f}};
    for (const auto& [given, selected] : sameAs) {
        SCOPED_TRACE(given);
        EXPECT_EQ(run(module, in, 8000, pattern(given, 0.5f)).out, run(module, in, 8000, pattern(selected, 0.5f)).out);
    }
    EXPECT_NE(run(module, in, 8000, pattern(0.0f, 0.5f)).out, run(module, in, 8000, pattern(1.0f, 0.5f)).out);
}

TEST(PolyrhythmTremoloModule, FullDepthReachesSilenceAndNeverAmplifies) {
    PolyrhythmTremoloModule module;
    const std::vector<float> in(8000, 0.5f);  // two cycles of the slower voice
    for (float drift : {0.0f, 0.1f}) {
        const Outcome r = run(module, in, 8000, pattern(0.0f, 1.0f, drift));
        ASSERT_EQ(r.out.size(), in.size());
        float lo = 1.0f, hi = 0.0f;
        for (float s : r.out) {
            lo = std::min(lo, s);
            hi = std::max(hi, s);
        }
        EXPECT_LT(lo, 1e-4f) << drift;
        EXPECT_LE(hi, 0.5f) << drift;
    }
    // Voice 0 starts at 1 - D/2; at D = 0 the channel passes untouched.
    EXPECT_EQ(run(module, in, 8000, pattern(3.0f, 0.0f)).out, in);
}

TEST(PolyrhythmTremoloModule, EmptyInputStillDrawsAndReports) {
    PolyrhythmTremoloModule module;
    const Outcome r = run(module, {}, 44100);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_EQ(r.params.size(), 4u);
    const std::vector<std::pair<float, std::string>> expected = {{0.0f, "polyrhythm_tremolo"},
                                                                 {1.0f, "polyrhythm_tremolo"}};
    EXPECT_EQ(r.reports, expected);
}

TEST(PolyrhythmTremoloModule, DrawsUnsetKeysInOrder) {
    PolyrhythmTremoloModule module;
    expectDrawsInOrder(module, {{"preset_index", 0.0f, 11.0f}, {"base_rate", 0.03f, 0.2f}, {"depth", 0.2f, 0.7f},
                                {"drift", 0.0f, 0.1f}});
}

TEST(PolyrhythmTremoloModule, SurvivesAnyChainValue) {
    PolyrhythmTremoloModule module;
    expectRobust(module, {{"preset_index", 0.0f, 11.0f}, {"base_rate", 0.03f, 0.3f}, {"depth", 0.2f, 0.7f},
                          {"drift", 0.0f, 0.1f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
