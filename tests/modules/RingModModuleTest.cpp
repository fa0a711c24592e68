// Ring modulator: sidebands replace the tone, the carrier stays exact over a long render; draws; robustness.
#include "modules/modulation/RingModModule.h"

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

// Amplitude and phase of the component at hz within [begin, end), against sin(2 pi hz t) at absolute time t.
struct Fit {
    double amplitude;
    double phase;
    double residualRms;
};

Fit fitSine(const std::vector<float>& x, int sampleRate, double hz, std::size_t begin, std::size_t end) {
    const double w = 2.0 * 3.141592653589793 * hz / sampleRate;
    double s = 0.0, c = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double arg = std::fmod(w * static_cast<double>(i), 2.0 * 3.141592653589793);
        s += x[i] * std::sin(arg);
        c += x[i] * std::cos(arg);
    }
    const double n = static_cast<double>(end - begin);
    Fit f{2.0 * std::hypot(s, c) / n, std::atan2(c, s), 0.0};
    double sq = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double arg = std::fmod(w * static_cast<double>(i), 2.0 * 3.141592653589793);
        const double e = x[i] - f.amplitude * std::sin(arg + f.phase);
        sq += e * e;
    }
    f.residualRms = std::sqrt(sq / n);
    return f;
}

const std::vector<DrawnKey> kCatalog = {{"frequency", 20.0f, 500.0f}, {"depth", 0.2f, 0.6f},
                                        {"wet", 0.2f, 0.5f},          {"waveform", 0.0f, 2.0f},
                                        {"lfo_enabled", 0.0f, 1.0f},  {"lfo_rate", 0.05f, 0.5f},
                                        {"lfo_depth", 0.1f, 0.3f}};

ParamMap fullRing(float carrierHz) {
    return {{"frequency", carrierHz}, {"depth", 1.0f}, {"wet", 1.0f},       {"waveform", 0.0f},
            {"lfo_enabled", 0.0f},    {"lfo_rate", 0.2f}, {"lfo_depth", 0.2f}};
}

TEST(RingModModule, FullRingModulationMovesATonesEnergyToItsSidebands) {
    RingModModule module;
    constexpr int kRate = 44100;
    const auto in = test::sine(1000.0f, 0.5f, kRate, 0.5f);
    const Outcome r = run(module, in, kRate, fullRing(200.0f));
    ASSERT_EQ(r.out.size(), in.size());
    const std::size_t from = 2000, to = in.size();
    EXPECT_NEAR(fitSine(r.out, kRate, 800.0, from, to).amplitude, 0.25, 0.01);
    EXPECT_NEAR(fitSine(r.out, kRate, 1200.0, from, to).amplitude, 0.25, 0.01);
    EXPECT_LT(fitSine(r.out, kRate, 1000.0, from, to).amplitude, 0.005);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0], std::make_pair(1.0f, std::string("Ring Mod: complete")));
}

TEST(RingModModule, ZeroDepthLeavesTheToneAlone) {
    RingModModule module;
    const auto in = test::sine(300.0f, 0.3f, 44100, 0.5f);
    ParamMap params = fullRing(200.0f);
    params["depth"] = 0.0f;
    const Outcome r = run(module, in, 44100, params);
    EXPECT_NEAR(fitSine(r.out, 44100, 300.0, 2000, in.size()).amplitude, 0.5, 0.005);
}

// A steady input turns the output into the carrier itself; after ten minutes
// it must still be the same clean sine (and the wobble must still wobble).
TEST(RingModModule, CarrierStaysExactAfterTenMinutes) {
    RingModModule module;
    constexpr int kRate = 8000;
    const std::vector<float> in(static_cast<std::size_t>(kRate) * 600, 0.5f);

    const Outcome fixed = run(module, in, kRate, fullRing(500.0f));
    ASSERT_EQ(fixed.out.size(), in.size());
    const Fit start = fitSine(fixed.out, kRate, 500.0, kRate, 2 * kRate);
    const Fit end = fitSine(fixed.out, kRate, 500.0, in.size() - kRate, in.size());
    EXPECT_NEAR(start.amplitude, 0.5, 0.01);
    EXPECT_NEAR(end.amplitude, start.amplitude, 1e-3);
    EXPECT_NEAR(end.phase, start.phase, 1e-3);
    EXPECT_LT(end.residualRms, 0.005);

    ParamMap wobbling = fullRing(500.0f);
    wobbling["lfo_enabled"] = 1.0f;
    wobbling["lfo_depth"] = 0.3f;
    const Outcome wobble = run(module, in, kRate, wobbling);
    auto crossingsPerSecond = [&](std::size_t begin) {
        int crossings = 0;
        for (std::size_t i = begin + 1; i < begin + kRate; ++i) {
            if ((wobble.out[i - 1] < 0.0f) != (wobble.out[i] < 0.0f)) ++crossings;
        }
        return crossings;
    };
    for (std::size_t begin : {std::size_t{0}, in.size() - kRate}) {
        const int crossings = crossingsPerSecond(begin);
        EXPECT_GT(crossings, 2 * 340);
        EXPECT_LT(crossings, 2 * 660);
    }
    EXPECT_NEAR(test::rmsOf(std::vector<float>(wobble.out.end() - kRate, wobble.out.end())), 0.5 / std::sqrt(2.0),
                0.01);
}

TEST(RingModModule, SwitchesRoundAndTheWobbleNeedsRateAndDepthAboveTheirFloor) {
    RingModModule module;
    const auto in = test::sine(300.0f, 0.2f, 44100, 0.5f);
    auto with = [&](std::initializer_list<std::pair<const char*, float>> changes) {
        ParamMap params = fullRing(150.0f);
        params["depth"] = 0.5f;
        for (const auto& [key, value] : changes) params[key] = value;
        return run(module, in, 44100, params).out;
    };
    const auto sine = with({});
    const auto triangle = with({{"waveform", 1.0f}});
    EXPECT_NE(sine, triangle);
    EXPECT_EQ(with({{"waveform", 0.4f}}), sine);
    EXPECT_EQ(with({{"waveform", 0.5f}}), triangle);
    EXPECT_EQ(with({{"lfo_enabled", 1.0f}, {"lfo_rate", 0.01f}}), sine);
    EXPECT_EQ(with({{"lfo_enabled", 1.0f}, {"lfo_depth", 0.01f}}), sine);
    EXPECT_NE(with({{"lfo_enabled", 0.5f}, {"lfo_rate", 5.0f}}), sine);
}

TEST(RingModModule, EmptyInputGivesEmptyResultWithoutReports) {
    RingModModule module;
    const Outcome r = run(module, {}, 44100);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.params.empty());
}

TEST(RingModModule, DrawsUnsetKeysInOrder) {
    RingModModule module;
    expectDrawsInOrder(module, {{"frequency", 20.0f, 500.0f}, {"depth", 0.2f, 0.5f}, {"wet", 0.2f, 0.5f},
                                {"waveform", 0.0f, 1.0f}, {"lfo_enabled", 0.0f, 1.0f}, {"lfo_rate", 0.05f, 0.5f},
                                {"lfo_depth", 0.1f, 0.3f}});
}

TEST(RingModModule, SurvivesAnyChainValue) {
    RingModModule module;
    expectRobust(module, kCatalog, 1.0, true);
}

}  // namespace
}  // namespace nimbral
