// Stutter: pass-through without stutters, crossfaded copies, the 10-sample rule, the 1.5x output bound; draws; robustness.
#include "modules/rhythm/StutterModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/modules/ModuleRobustness.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using test::ModuleRun;
using test::expectDrawsInOrder;
using test::expectRobust;
using test::run;

ParamMap stutterSettings(float probability, float sliceMs = 100.0f, float repeats = 2.0f, float mode = 0.0f) {
    return {{"slice_ms", sliceMs}, {"probability", probability}, {"repeats", repeats},
            {"reverse_prob", 0.0f}, {"decay", 0.0f},              {"mode", mode}};
}

TEST(StutterModule, NoStutterReturnsTheInputAfterOneDrawPerSlice) {
    StutterModule module;
    const auto in = test::whiteNoise(1.0f, 8000, 0.4f);
    std::mt19937 rng(4);
    const ModuleRun r = run(module, in, 8000, stutterSettings(0.0f), rng);
    EXPECT_EQ(r.samples, in);
    std::mt19937 expected(4);
    expected.discard(10);  // ten 800-sample slices
    EXPECT_EQ(rng, expected);
    const std::vector<std::pair<float, std::string>> reports = {{0.0f, "stutter"}, {1.0f, "stutter"}};
    EXPECT_EQ(r.reports, reports);
}

TEST(StutterModule, SlicesOfTenSamplesOrFewerAreNeverStuttered) {
    StutterModule module;
    const auto in = test::whiteNoise(0.1f, 8000, 0.4f);
    EXPECT_EQ(run(module, in, 8000, stutterSettings(1.0f, 1.0f)).samples, in);
}

TEST(StutterModule, CopiesAreFadedAndOverlapByTheEdgeFade) {
    StutterModule module;
    const auto in = test::whiteNoise(1.0f, 8000, 0.4f);
    const ModuleRun r = run(module, in, 8000, stutterSettings(1.0f));  // every slice, two copies
    constexpr int kLen = 800, kFade = 16;  // 2 ms at 8000 Hz
    std::vector<float> faded(in.begin(), in.begin() + kLen);
    for (int i = 0; i < kFade; ++i) {
        const float w = (1.0f - std::cos(static_cast<float>(i) * 3.1415927f / kFade)) * 0.5f;
        faded[static_cast<std::size_t>(i)] *= w;
        faded[static_cast<std::size_t>(kLen - 1 - i)] *= w;
    }
    for (int i = 0; i < kLen - kFade; ++i) {
        EXPECT_EQ(r.samples[static_cast<std::size_t>(i)], faded[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < kFade; ++i) {
        EXPECT_FLOAT_EQ(r.samples[static_cast<std::size_t>(kLen - kFade + i)],
                        faded[static_cast<std::size_t>(kLen - kFade + i)] + faded[static_cast<std::size_t>(i)]);
    }
    for (int i = kFade; i < kLen; ++i) {
        EXPECT_EQ(r.samples[static_cast<std::size_t>(kLen + i - kFade)], faded[static_cast<std::size_t>(i)]);
    }
}

// The chain trims a step's output to 1.5 x its target anyway; the module stops
// there instead of first growing to several times its input.
TEST(StutterModule, OutputStopsAtOneAndAHalfTimesTheInput) {
    StutterModule module;
    const auto in = test::whiteNoise(2.0f, 44100, 0.4f);
    for (float repeats : {8.0f, 1.0e9f}) {
        const ModuleRun r = run(module, in, 44100, stutterSettings(1.0f, 100.0f, repeats, 2.0f));
        EXPECT_EQ(r.samples.size(), in.size() * 3 / 2) << repeats;
        EXPECT_EQ(r.samples.back(), 0.0f);  // faded out where it was cut
    }
    const ModuleRun normal = run(module, in, 44100, stutterSettings(0.3f, 100.0f, 4.0f));
    EXPECT_GT(normal.samples.size(), in.size());
    EXPECT_LE(normal.samples.size(), in.size() * 3 / 2);
}

TEST(StutterModule, EmptyInputStillDrawsAndReports) {
    StutterModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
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
