// Tremolo: gain envelope shape, rate and depth on a steady input; draws; robustness.
#include "modules/modulation/TremoloModule.h"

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

std::vector<float> steady(int n, float level = 0.5f) { return std::vector<float>(static_cast<std::size_t>(n), level); }

TEST(TremoloModule, GainEnvelopeFollowsShapeRateAndDepth) {
    TremoloModule module;
    constexpr int kRate = 8000;
    constexpr float kDepth = 0.6f;
    constexpr int kPeriod = 1600;  // 5 Hz
    const float squareTop = (std::tanh(4.0f) + 1.0f) * 0.5f * kDepth + 1.0f - 0.5f * kDepth;
    struct Case {
        float shape;
        float atStart, atQuarter, atHalf, atThreeQuarters;
    };
    const Case cases[] = {
        {0.0f, 1.0f, 1.3f, 1.0f, 0.7f},                         // sine
        {-0.4f, 1.0f, 1.3f, 1.0f, 0.7f},                        // rounds to the sine
        {1.4f, 1.3f, 1.0f, 0.7f, 1.0f},                         // triangle, starting at its top
        {1.5f, 1.0f, squareTop, 1.0f, 2.0f - squareTop},        // rounded square
        {2.0f, 1.0f, squareTop, 1.0f, 2.0f - squareTop},
    };
    const auto in = steady(4 * kPeriod);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shape);
        const Outcome r = run(module, in, kRate, {{"rate", 5.0f}, {"depth", kDepth}, {"shape", c.shape}});
        ASSERT_EQ(r.out.size(), in.size());
        auto gainAt = [&](int i) { return r.out[static_cast<std::size_t>(i + 2 * kPeriod)] / 0.5f; };
        EXPECT_NEAR(gainAt(0), c.atStart, 2e-3f);
        EXPECT_NEAR(gainAt(kPeriod / 4), c.atQuarter, 2e-3f);
        EXPECT_NEAR(gainAt(kPeriod / 2), c.atHalf, 2e-3f);
        EXPECT_NEAR(gainAt(3 * kPeriod / 4), c.atThreeQuarters, 2e-3f);
        float lo = 10.0f, hi = 0.0f;
        for (float s : r.out) {
            lo = std::min(lo, s / 0.5f);
            hi = std::max(hi, s / 0.5f);
        }
        EXPECT_NEAR(hi - lo, c.shape >= 1.5f ? 2.0f * (squareTop - 1.0f) : kDepth, 2e-3f);
    }
}

TEST(TremoloModule, FullDepthIsNotNormalised) {
    TremoloModule module;
    const Outcome r = run(module, steady(8000, 0.9f), 8000, {{"rate", 1.0f}, {"depth", 0.95f}, {"shape", 0.0f}});
    EXPECT_NEAR(test::peakOf(r.out), 0.9f * 1.475f, 1e-3f);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0], std::make_pair(1.0f, std::string("Tremolo: complete")));
}

TEST(TremoloModule, EmptyInputGivesEmptyResultWithoutDrawsOrReports) {
    TremoloModule module;
    std::mt19937 rng(5);
    const Outcome r = run(module, {}, 44100, {}, rng);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.params.empty());
    EXPECT_TRUE(r.reports.empty());
    EXPECT_EQ(rng, std::mt19937(5));
}

TEST(TremoloModule, DrawsUnsetKeysInOrder) {
    TremoloModule module;
    expectDrawsInOrder(module, {{"rate", 0.02f, 0.5f}, {"depth", 0.1f, 0.95f}, {"shape", 0.0f, 2.0f}});
}

TEST(TremoloModule, SurvivesAnyChainValue) {
    TremoloModule module;
    expectRobust(module, {{"rate", 0.02f, 0.5f}, {"depth", 0.1f, 0.95f}, {"shape", 0.0f, 2.0f}}, 1.0, true);
}

}  // namespace
}  // namespace nimbral
