// Temporal evolution: the swept low-pass, the amplitude swell, block progress; draws; robustness.
#include "modules/modulation/TemporalEvolutionModule.h"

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

double highBandEnergy(const std::vector<float>& x, std::size_t begin, std::size_t end) {
    // First difference as a crude high-pass: enough to compare the same noise under two cut-offs.
    double sum = 0.0;
    for (std::size_t i = begin + 1; i < end; ++i) {
        const double d = x[i] - x[i - 1];
        sum += d * d;
    }
    return sum;
}

TEST(TemporalEvolutionModule, CutoffSweepsBetweenItsLimits) {
    TemporalEvolutionModule module;
    constexpr int kRate = 44100;
    const auto in = test::whiteNoise(4.0f, kRate, 0.3f);
    // A 4 s sweep with depth 0.5: the cut-off is at 9000 Hz around 1 s and at 3000 Hz around 3 s.
    const ModuleRun r = run(module, in, kRate,
                          {{"filter_depth", 0.5f}, {"amplitude_depth", 0.0f}, {"filter_period_sec", 4.0f},
                           {"amplitude_period_sec", 60.0f}});
    ASSERT_EQ(r.samples.size(), in.size());
    const double open = highBandEnergy(r.samples, kRate * 9 / 10, kRate * 11 / 10);
    const double closed = highBandEnergy(r.samples, kRate * 29 / 10, kRate * 31 / 10);
    EXPECT_GT(open, 4.0 * closed);
    EXPECT_LT(open, highBandEnergy(in, kRate * 9 / 10, kRate * 11 / 10));
}

TEST(TemporalEvolutionModule, SwellAloneMovesGainBetweenOneMinusDepthAndOne) {
    TemporalEvolutionModule module;
    const std::vector<float> in(16000, 0.5f);
    // filter_depth at its 0.05 threshold: only the swell acts.
    const ModuleRun r = run(module, in, 8000,
                          {{"filter_depth", 0.05f}, {"amplitude_depth", 0.3f}, {"filter_period_sec", 100.0f},
                           {"amplitude_period_sec", 0.0f}});  // 0 means a 100 s period
    EXPECT_NEAR(r.samples[0], 0.5f * 0.85f, 1e-6f);
    const ModuleRun fast = run(module, in, 8000,
                             {{"filter_depth", 0.0f}, {"amplitude_depth", 0.3f}, {"filter_period_sec", 100.0f},
                              {"amplitude_period_sec", 1.0f}});
    EXPECT_NEAR(*std::min_element(fast.samples.begin(), fast.samples.end()), 0.5f * 0.7f, 1e-4f);
    EXPECT_NEAR(*std::max_element(fast.samples.begin(), fast.samples.end()), 0.5f, 1e-4f);
}

TEST(TemporalEvolutionModule, ReportsEveryFiftiethBlock) {
    TemporalEvolutionModule module;
    const ParamMap params = {{"filter_depth", 0.3f}, {"amplitude_depth", 0.2f}, {"filter_period_sec", 120.0f},
                             {"amplitude_period_sec", 60.0f}};
    const ModuleRun twoBlocks = run(module, std::vector<float>(4411, 0.1f), 44100, params);
    const std::vector<std::pair<float, std::string>> expected = {
        {0.0f, "temporal_evolution"}, {0.0f, "temporal_evolution"}, {1.0f, "temporal_evolution"}};
    EXPECT_EQ(twoBlocks.reports, expected);

    const ModuleRun minute = run(module, test::whiteNoise(60.0f, 44100, 0.1f), 44100, params);
    ASSERT_EQ(minute.reports.size(), 2u + 12u);
    for (int k = 0; k < 12; ++k) {
        EXPECT_NEAR(minute.reports[static_cast<std::size_t>(k + 1)].first, 50.0f * k / 600.0f * 0.5f, 1e-6f);
    }
    EXPECT_NEAR(minute.reports[12].first, 0.4583f, 1e-4f);
}

TEST(TemporalEvolutionModule, LowRateClampsEveryCutoffToTheTop) {
    TemporalEvolutionModule module;
    const auto in = test::whiteNoise(1.0f, 8000, 0.3f);
    // At 8000 Hz the top is 3900 Hz and depth 0.2 puts the whole sweep above it.
    const ParamMap a = {{"filter_depth", 0.2f}, {"amplitude_depth", 0.0f}, {"filter_period_sec", 60.0f},
                        {"amplitude_period_sec", 60.0f}};
    ParamMap b = a;
    b["filter_period_sec"] = 1.0f;
    EXPECT_EQ(run(module, in, 8000, a).samples, run(module, in, 8000, b).samples);
}

TEST(TemporalEvolutionModule, EmptyInputStillDrawsAndReports) {
    TemporalEvolutionModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.params.size(), 4u);
    const std::vector<std::pair<float, std::string>> expected = {{0.0f, "temporal_evolution"},
                                                                 {1.0f, "temporal_evolution"}};
    EXPECT_EQ(r.reports, expected);
}

TEST(TemporalEvolutionModule, DrawsUnsetKeysInOrder) {
    TemporalEvolutionModule module;
    expectDrawsInOrder(module, {{"filter_depth", 0.2f, 0.5f}, {"amplitude_depth", 0.1f, 0.3f},
                                {"filter_period_sec", 60.0f, 300.0f}, {"amplitude_period_sec", 30.0f, 120.0f}});
}

TEST(TemporalEvolutionModule, SurvivesAnyChainValue) {
    TemporalEvolutionModule module;
    expectRobust(module, {{"filter_depth", 0.2f, 0.7f}, {"amplitude_depth", 0.1f, 0.3f},
                          {"filter_period_sec", 60.0f, 300.0f}, {"amplitude_period_sec", 30.0f, 120.0f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
