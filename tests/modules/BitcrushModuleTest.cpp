// Bitcrush: quantisation to the asked depth, dither draws, hold and filter stages, wide bit counts; draws; robustness.
#include "modules/colour/BitcrushModule.h"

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

ParamMap crushOnly(float bits) {
    return {{"bits", bits}, {"sample_hold", 1.0f}, {"wet", 1.0f}, {"analog_filter", 0.0f}, {"dither", 0.0f}};
}

TEST(BitcrushModule, QuantisesToTheAskedDepth) {
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.1f, 44100, 0.5f);
    for (float bits : {8.0f, 4.0f, 2.6f}) {
        const float scale = bits == 2.6f ? 8.0f : std::exp2(bits);
        const Outcome r = run(module, in, 44100, crushOnly(bits));
        ASSERT_EQ(r.out.size(), in.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const float steps = r.out[i] * scale;
            EXPECT_EQ(steps, std::round(steps)) << bits << " @" << i;
            EXPECT_LE(std::fabs(r.out[i] - in[i]), 0.5f / scale + 1e-6f);
            if (r.out[i] != in[i]) ++changed;
        }
        EXPECT_GT(changed, in.size() / 2);
    }
}

TEST(BitcrushModule, DepthsPastFloatResolutionLeaveTheSignalAlone) {
    // A shift taken modulo 32 would make 32 bits a single step and wipe the signal.
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.1f, 44100, 0.5f);
    for (float bits : {24.0f, 32.0f, 40.0f, 1.0e9f}) {
        const Outcome r = run(module, in, 44100, crushOnly(bits));
        for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(r.out[i], in[i], 1e-6f) << bits;
    }
}

TEST(BitcrushModule, DitherDrawsTwoValuesPerSampleOnlyAboveItsThreshold) {
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.01f, 44100, 0.5f);
    ParamMap params = crushOnly(8.0f);
    params["dither"] = 0.01f;
    std::mt19937 quiet(9);
    const Outcome plain = run(module, in, 44100, params, quiet);
    EXPECT_EQ(quiet, std::mt19937(9));
    EXPECT_EQ(plain.out, run(module, in, 44100, crushOnly(8.0f)).out);

    params["dither"] = 0.5f;
    std::mt19937 dithering(9);
    const Outcome dithered = run(module, in, 44100, params, dithering);
    std::mt19937 expected(9);
    expected.discard(2 * in.size());
    EXPECT_EQ(dithering, expected);
    EXPECT_NE(dithered.out, plain.out);
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_LE(std::fabs(dithered.out[i] - in[i]), 1.5f / 256.0f);
}

TEST(BitcrushModule, HoldAndAnalogFilterTakeOutHighs) {
    BitcrushModule module;
    const auto in = test::whiteNoise(0.5f, 44100, 0.3f);
    auto roughness = [](const std::vector<float>& x) {
        double sum = 0.0;
        for (std::size_t i = 1; i < x.size(); ++i) sum += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        return sum;
    };
    ParamMap held = crushOnly(16.0f);
    held["sample_hold"] = 1.4f;  // rounds to 1: no hold at all
    EXPECT_EQ(run(module, in, 44100, held).out, run(module, in, 44100, crushOnly(16.0f)).out);
    held["sample_hold"] = 4.0f;
    EXPECT_LT(roughness(run(module, in, 44100, held).out), 0.1 * roughness(in));
    ParamMap filtered = crushOnly(16.0f);
    filtered["analog_filter"] = 0.9f;  // 3500 Hz
    EXPECT_LT(roughness(run(module, in, 44100, filtered).out), 0.2 * roughness(in));
}

TEST(BitcrushModule, ZeroWetReturnsTheInputAndLoudResultsAreGuarded) {
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.05f, 44100, 0.5f);
    ParamMap params = crushOnly(4.0f);
    params["wet"] = 0.0f;
    EXPECT_EQ(run(module, in, 44100, params).out, in);
    const Outcome loud = run(module, test::sine(440.0f, 0.05f, 44100, 1.2f), 44100, crushOnly(8.0f));
    EXPECT_NEAR(test::peakOf(loud.out), 0.95f, 1e-6f);
    ASSERT_EQ(loud.reports.size(), 1u);
    EXPECT_EQ(loud.reports[0], std::make_pair(1.0f, std::string("Bitcrush: complete")));
}

TEST(BitcrushModule, EmptyInputGivesEmptyResultWithoutReports) {
    BitcrushModule module;
    const Outcome r = run(module, {}, 44100);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.params.empty());
}

TEST(BitcrushModule, DrawsUnsetKeysInOrder) {
    BitcrushModule module;
    expectDrawsInOrder(module, {{"bits", 6.0f, 16.0f}, {"sample_hold", 1.0f, 4.0f}, {"wet", 0.1f, 0.7f},
                                {"analog_filter", 0.1f, 0.95f}, {"dither", 0.0f, 0.5f}});
}

TEST(BitcrushModule, SurvivesAnyChainValue) {
    BitcrushModule module;
    expectRobust(module, {{"bits", 2.0f, 16.0f}, {"sample_hold", 1.0f, 64.0f}, {"wet", 0.1f, 1.0f},
                          {"analog_filter", 0.1f, 0.95f}, {"dither", 0.0f, 0.5f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
