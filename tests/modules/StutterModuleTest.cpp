// Stutter: pass-through without stutters, crossfaded copies, the 10-sample rule, the walk over the whole
// input and its length bound; draws; robustness.
#include "modules/rhythm/StutterModule.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// A rising ramp: the largest output sample tells how far into the input the walk got.
std::vector<float> ramp(std::size_t n) {
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.9f * static_cast<float>(i + 1) / static_cast<float>(n);
    return x;
}

float largest(const std::vector<float>& x) {
    return x.empty() ? 0.0f : *std::max_element(x.begin(), x.end());
}

TEST(StutterModule, WalksToTheEndOfItsInputWhateverTheRepeats) {
    StutterModule module;
    constexpr int kRate = 8000, kEdgeFade = 16;  // 2 ms
    for (const float seconds : {2.0f, 8.0f, 60.0f}) {
        const auto in = ramp(static_cast<std::size_t>(seconds * kRate));
        for (const float mode : {0.0f, 1.0f, 2.0f}) {
            const ModuleRun r = run(module, in, kRate, stutterSettings(0.5f, 100.0f, 8.0f, mode));
            // The last slice ends the output, passed through or repeated (its copies'
            // last few samples faded): the input's end is in it.
            EXPECT_GE(largest(r.samples), in[in.size() - 1 - kEdgeFade]) << seconds << " s, mode " << mode;
            EXPECT_GT(r.samples.size(), in.size() * 3 / 2) << seconds << " s, mode " << mode;
        }
    }
}

TEST(StutterModule, OutputLengthFollowsTheRepeatsMade) {
    StutterModule module;
    // Every 800-sample slice twice, the second copy crossfaded over the first's last 16 samples.
    const auto in = test::whiteNoise(1.0f, 8000, 0.4f);
    EXPECT_EQ(run(module, in, 8000, stutterSettings(1.0f)).samples.size(), 10u * (800 + 800 - 16));
    const ModuleRun none = run(module, in, 8000, stutterSettings(0.0f, 100.0f, 8.0f));
    EXPECT_EQ(none.samples.size(), in.size());
}

TEST(StutterModule, RepeatsStopWhereTheWholeInputStillFitsInThirtyMinutes) {
    StutterModule module;
    // At 100 Hz thirty minutes are 180000 samples: 64 copies of every 20-sample slice of
    // a 1000 s input would be far more, so the copies stop where the rest of the input
    // just fits. An input longer than thirty minutes passes unchanged.
    for (const std::size_t n : {std::size_t{100000}, std::size_t{200000}}) {
        const auto in = ramp(n);
        const ModuleRun r = run(module, in, 100, stutterSettings(1.0f, 200.0f, 1.0e9f, 2.0f));
        EXPECT_LE(r.samples.size(), std::max<std::size_t>(n, 180000)) << n;
        EXPECT_GE(r.samples.size(), std::max<std::size_t>(n, 180000 - 40)) << n;  // less than a copy short
        EXPECT_GE(largest(r.samples), in[n - 1 - 4]) << n;
        if (n > 180000) {
            EXPECT_EQ(r.samples, in);
        }
    }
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

// Any copy count is used as given; the output then stops at thirty minutes, 7200 times the robustness
// runs' 2000 samples at 8 kHz.
TEST(StutterModule, SurvivesAnyChainValue) {
    StutterModule module;
    expectRobust(module, {{"slice_ms", 20.0f, 200.0f}, {"probability", 0.1f, 0.5f}, {"repeats", 2.0f, 8.0f},
                          {"reverse_prob", 0.0f, 0.5f}, {"decay", 0.0f, 0.5f}, {"mode", 0.0f, 2.0f}},
                 1800.0 * 8000 / 2000, false);
}

}  // namespace
}  // namespace nimbral
