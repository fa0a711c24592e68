// Stutter: pass-through without stutters, crossfaded copies, the 10-sample rule, the 1.5x output bound; draws; robustness.
#include "modules/rhythm/StutterModule.h"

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

ParamMap stutterSettings(float probability, float sliceMs = 100.0f, float repeats = 2.0f, float mode = 0.0f) {
    return {{"slice_ms", sliceMs}, {"probability", probability}, {"repeats", repeats},
            {"reverse_prob", 0.0f}, {"decay", 0.0f},              {"mode", mode}};
}

TEST(StutterModule, NoStutterReturnsTheInputAfterOneDrawPerSlice) {
    StutterModule module;
    const auto in = test::whiteNoise(1.0f, 8000, 0.4f);
    std::mt19937 rng(4);
    const Outcome r = run(module, in, 8000, stutterSettings(0.0f), rng);
    EXPECT_EQ(r.out, in);
    std::mt19937 expected(4);
    expected.discard(10);  // ten 800-sample slices
    EXPECT_EQ(rng, expected);
    const std::vector<std::pair<float, std::string>> reports = {{0.0f, "stutter"}, {1.0f, "stutter"}};
    EXPECT_EQ(r.reports, reports);
}

TEST(StutterModule, SlicesOfTenSamplesOrFewerAreNeverStuttered) {
    StutterModule module;
    const auto in = test::whiteNoise(0.1f, 8000, 0.4f);
    EXPECT_EQ(run(module, in, 8000, stutterSettings(1.0f, 1.0f)).out, in);
}

TEST(StutterModule, CopiesAreFadedAndOverlapByTheEdgeFade) {
    StutterModule module;
    const auto in = test::whiteNoise(1.0f, 8000, 0.4f);
    const Outcome r = run(module, in, 8000, stutterSettings(1.0f));  // every slice, two copies
    constexpr int kLen = 800, kFade = 16;  // 2 ms at 8000 Hz
    std::vector<float> faded(in.begin(), in.begin() + kLen);
    for (int i = 0; i < kFade; ++i) {
        const float w = (1.0f - std::cos(static_cast<float>(i) * 3.1415927f / kFade)) * 0.5f;
        faded[static_cast<std::size_t>(i)] *= w;
        faded[static_cast<std::size_t>(kLen - 1 - i)] *= w;
    }
    for (int i = 0; i < kLen - kFade; ++i) EXPECT_EQ(r.out[static_cast<std::size_t>(i)], faded[static_cast<std::size_t>(i)]);
    for (int i = 0; i < kFade; ++i) {
        EXPECT_FLOAT_EQ(r.out[static_cast<std::size_t>(kLen - kFade + i)],
                        faded[static_cast<std::size_t>(kLen - kFade + i)] + faded[static_cast<std::size_t>(i)]);
    }
    for (int i = kFade; i < kLen; ++i) {
        EXPECT_EQ(r.out[static_cast<std::size_t>(kLen + i - kFade)], faded[static_cast<std::size_t>(i)]);
    }
}

// The chain trims a step's output to 1.5 x its target anyway; the module stops
// there instead of first growing to several times its input.
TEST(StutterModule, OutputStopsAtOneAndAHalfTimesTheInput) {
    StutterModule module;
    const auto in = test::whiteNoise(2.0f, 44100, 0.4f);
    for (float repeats : {8.0f, 1.0e9f}) {
        const Outcome r = run(module, in, 44100, stutterSettings(1.0f, 100.0f, repeats, 2.0f));
        EXPECT_EQ(r.out.size(), in.size() * 3 / 2) << repeats;
        EXPECT_EQ(r.out.back(), 0.0f);  // faded out where it was cut
    }
    const Outcome normal = run(module, in, 44100, stutterSettings(0.3f, 100.0f, 4.0f));
    EXPECT_GT(normal.out.size(), in.size());
    EXPECT_LE(normal.out.size(), in.size() * 3 / 2);
}

TEST(StutterModule, EmptyInputStillDrawsAndReports) {
    StutterModule module;
    const Outcome r = run(module, {}, 44100);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_EQ(r.params.size(), 6u);
    const std::vector<std::pair<float, std::string>> reports = {{0.0f, "stutter"}, {1.0f, "stutter"}};
    EXPECT_EQ(r.reports, reports);
}

TEST(StutterModule, DrawsUnsetKeysInOrder) {
    StutterModule module;
    expectDrawsInOrder(module, {{"slice_ms", 20.0f, 200.0f}, {"probability", 0.1f, 0.5f}, {"repeats", 2.0f, 8.0f},
                                {"reverse_prob", 0.0f, 0.5f}, {"decay", 0.0f, 0.5f}, {"mode", 0.0f, 2.0f}});
}

TEST(StutterModule, SurvivesAnyChainValue) {
    StutterModule module;
    expectRobust(module, {{"slice_ms", 20.0f, 200.0f}, {"probability", 0.1f, 0.5f}, {"repeats", 2.0f, 8.0f},
                          {"reverse_prob", 0.0f, 0.5f}, {"decay", 0.0f, 0.5f}, {"mode", 0.0f, 2.0f}},
                 1.5, false);
}

}  // namespace
}  // namespace nimbral
