// Compressor: gain reduction follows the ratio, quiet input passes, peak safety, reports; draws; robustness.
#include "modules/dynamics/CompressorModule.h"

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

ParamMap settings(float thresholdDb, float ratio, float kneeDb = 0.0f, float makeupDb = 0.0f) {
    return {{"threshold_db", thresholdDb}, {"ratio", ratio},          {"attack_ms", 5.0f},
            {"release_ms", 50.0f},         {"makeup_gain_db", makeupDb}, {"knee_db", kneeDb}};
}

TEST(CompressorModule, MidBandGainReductionFollowsTheRatio) {
    CompressorModule module;
    constexpr int kRate = 44100;
    // 775 Hz sits mid-way (on a log scale) between the crossovers, so the other bands barely leak.
    const auto in = test::sine(775.0f, 1.0f, kRate, 0.5f);
    const float level = 20.0f * std::log10(0.5f);
    const std::size_t from = kRate / 2, to = in.size() - kRate / 10;  // steady state, clear of the end taper
    // Ratio 1 reduces nothing: the tone comes back at 0.707 x its level.
    const double unity = toneAmplitude(run(module, in, kRate, settings(level - 10.0f, 1.0f)).out, kRate, 775.0,
                                       from, to);
    EXPECT_NEAR(unity, 0.5 * 0.707, 0.01);
    struct Case {
        float ratio, kneeDb, overDb, expectedReductionDb;
    };
    const Case cases[] = {{2.0f, 0.0f, 10.0f, 5.0f}, {4.0f, 0.0f, 10.0f, 7.5f}, {2.0f, 0.0f, 0.0f, 0.0f},
                          {2.0f, 6.0f, 10.0f, 5.0f}, {6.0f, 0.0f, 10.0f, 8.333f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ratio);
        const Outcome r = run(module, in, kRate, settings(level - c.overDb, c.ratio, c.kneeDb));
        const double reductionDb = 20.0 * std::log10(unity / toneAmplitude(r.out, kRate, 775.0, from, to));
        EXPECT_NEAR(reductionDb, c.expectedReductionDb, 0.3);
    }
}

TEST(CompressorModule, MakeupAndPeakSafety) {
    CompressorModule module;
    const auto in = test::sine(1000.0f, 0.5f, 44100, 0.3f);
    const Outcome quiet = run(module, in, 44100, settings(0.0f, 4.0f, 0.0f, 6.0f));
    EXPECT_NEAR(toneAmplitude(quiet.out, 44100, 1000.0, 4410, 17640), 0.3 * 0.707 * 1.9953, 0.01);
    const Outcome loud = run(module, test::sine(1000.0f, 0.5f, 44100, 0.9f), 44100, settings(0.0f, 4.0f, 0.0f, 12.0f));
    EXPECT_NEAR(test::peakOf(loud.out), 0.92f, 1e-6f);
    const std::vector<std::string> stages = {"Compressor: splitting bands", "Compressor: low band",
                                             "Compressor: mid band",        "Compressor: high band",
                                             "Compressor: recombining",     "Compressor: complete"};
    ASSERT_EQ(loud.reports.size(), stages.size());
    for (std::size_t i = 0; i < stages.size(); ++i) EXPECT_EQ(loud.reports[i].second, stages[i]);
    EXPECT_EQ(loud.reports.back().first, 1.0f);
}

TEST(CompressorModule, LowBandIsCompressedHarderThanItsThresholdSuggests) {
    // The low band works 3 dB below the threshold with 0.8 x the ratio.
    CompressorModule module;
    constexpr int kRate = 44100;
    const auto in = test::sine(60.0f, 1.0f, kRate, 0.5f);
    const float level = 20.0f * std::log10(0.5f);
    const std::size_t from = kRate / 2, to = in.size() - kRate / 10;
    const double unity = toneAmplitude(run(module, in, kRate, settings(level + 20.0f, 2.0f)).out, kRate, 60.0, from, to);
    const double pressed = toneAmplitude(run(module, in, kRate, settings(level - 7.0f, 2.5f)).out, kRate, 60.0, from, to);
    EXPECT_NEAR(20.0 * std::log10(unity / pressed), 5.0, 0.4);  // 10 dB over at ratio 2
}

TEST(CompressorModule, EmptyInputGivesEmptyResultWithoutReports) {
    CompressorModule module;
    const Outcome r = run(module, {}, 44100);
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.reports.empty());
    EXPECT_TRUE(r.params.empty());
}

TEST(CompressorModule, DrawsUnsetKeysInOrder) {
    CompressorModule module;
    expectDrawsInOrder(module, {{"threshold_db", -30.0f, -6.0f}, {"ratio", 2.0f, 6.0f}, {"attack_ms", 5.0f, 100.0f},
                                {"release_ms", 50.0f, 500.0f}, {"makeup_gain_db", 0.0f, 6.0f}, {"knee_db", 0.0f, 6.0f}});
}

TEST(CompressorModule, SurvivesAnyChainValue) {
    CompressorModule module;
    expectRobust(module, {{"threshold_db", -30.0f, -6.0f}, {"ratio", 2.0f, 6.0f}, {"attack_ms", 5.0f, 100.0f},
                          {"release_ms", 50.0f, 500.0f}, {"makeup_gain_db", 0.0f, 8.0f}, {"knee_db", 0.0f, 6.0f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
