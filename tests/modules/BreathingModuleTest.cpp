// Breathing: envelope range, engine use per breath, breath floor, warmth curve; draws; robustness.
#include "modules/modulation/BreathingModule.h"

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

const std::vector<DrawnKey> kCatalog = {{"breath_rate", 0.05f, 0.3f}, {"depth", 0.2f, 0.6f},
                                        {"asymmetry", 0.3f, 0.7f},    {"drift", 0.0f, 0.4f},
                                        {"warmth", 0.0f, 0.5f},       {"humanize", 0.0f, 0.5f}};

ParamMap plain(float rate, float depth) {
    return {{"breath_rate", rate}, {"depth", depth}, {"asymmetry", 0.5f},
            {"drift", 0.0f},       {"warmth", 0.0f}, {"humanize", 0.0f}};
}

TEST(BreathingModule, GainSwingsBetweenOneMinusDepthAndOneTakingTwoDrawsPerBreath) {
    BreathingModule module;
    const std::vector<float> in(16000, 0.5f);  // 2 s at 8000 Hz
    std::mt19937 rng(3);
    const Outcome r = run(module, in, 8000, plain(4.0f, 0.4f), rng);  // breaths of 2000 samples
    ASSERT_EQ(r.out.size(), in.size());
    float lo = 10.0f, hi = 0.0f;
    for (float s : r.out) {
        lo = std::min(lo, s / 0.5f);
        hi = std::max(hi, s / 0.5f);
    }
    EXPECT_NEAR(lo, 0.6f, 0.01f);
    EXPECT_NEAR(hi, 1.0f, 0.01f);
    std::mt19937 expected(3);
    expected.discard(2 * 8);  // eight breaths, no jitter or pauses without humanize
    EXPECT_EQ(rng, expected);
    ASSERT_EQ(r.reports.size(), 4u);
    EXPECT_EQ(r.reports.front(), std::make_pair(0.0f, std::string("Breathing: envelope")));
    EXPECT_EQ(r.reports.back(), std::make_pair(1.0f, std::string("Breathing: complete")));
}

TEST(BreathingModule, BreathsNeverShorterThanHundredSamples) {
    std::mt19937 rng(1);
    const auto env = generateBreathEnvelope(1000, 44100, 5000.0f, 0.5f, 0.0f, 0.0f, rng);
    std::mt19937 expected(1);
    expected.discard(2 * 10);
    EXPECT_EQ(rng, expected);
    ASSERT_EQ(env.size(), 1000u);
    for (float e : env) {
        EXPECT_GE(e, 0.0f);
        EXPECT_LE(e, 1.0f);
    }
}

TEST(BreathingModule, ShortChannelKeepsRawEnvelope) {
    // Fewer samples than the 89-sample smoothing width: the first inhale starts at exactly 0.
    std::mt19937 rng(1);
    const auto env = generateBreathEnvelope(80, 44100, 0.2f, 0.5f, 0.0f, 0.0f, rng);
    EXPECT_EQ(env[0], 0.0f);
    EXPECT_GT(env[79], 0.0f);
}

TEST(BreathingModule, WarmthIsNormalisedTanh) {
    BreathingModule module;
    ParamMap params = plain(0.2f, 0.0f);
    params["warmth"] = 0.5f;
    const Outcome r = run(module, std::vector<float>(800, 0.3f), 8000, params);
    for (float s : r.out) EXPECT_NEAR(s, std::tanh(0.6f) / std::tanh(2.0f), 1e-6f);
}

TEST(BreathingModule, HumanizedChannelsBreatheDifferently) {
    BreathingModule module;
    ParamMap params = plain(2.0f, 0.5f);
    params["humanize"] = 0.4f;
    params["drift"] = 0.3f;
    const std::vector<float> in(16000, 0.5f);
    const Outcome left = run(module, in, 8000, params, 1);
    const Outcome right = run(module, in, 8000, params, 2);
    EXPECT_NE(left.out, right.out);
    EXPECT_LE(test::peakOf(left.out), 0.5f + 1e-6f);
}

TEST(BreathingModule, EmptyInputGivesEmptyResultWithoutReports) {
    BreathingModule module;
    const Outcome r = run(module, {}, 48000);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 48000);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.params.empty());
}

TEST(BreathingModule, DrawsUnsetKeysInOrder) {
    BreathingModule module;
    expectDrawsInOrder(module, {{"breath_rate", 0.05f, 0.3f}, {"depth", 0.2f, 0.6f}, {"asymmetry", 0.3f, 0.7f},
                                {"drift", 0.0f, 0.4f}, {"warmth", 0.0f, 0.5f}, {"humanize", 0.0f, 0.5f}});
}

TEST(BreathingModule, SurvivesAnyChainValue) {
    BreathingModule module;
    expectRobust(module, kCatalog, 1.0, true);
}

}  // namespace
}  // namespace nimbral
