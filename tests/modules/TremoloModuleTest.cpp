// Tremolo: gain envelope shape, rate and depth on a steady input; draws; robustness.
#include "modules/modulation/TremoloModule.h"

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
        const ModuleRun r = run(module, in, kRate, {{"rate", 5.0f}, {"depth", kDepth}, {"shape", c.shape}});
        ASSERT_EQ(r.samples.size(), in.size());
        auto gainAt = [&](int i) { return r.samples[static_cast<std::size_t>(i + 2 * kPeriod)] / 0.5f; };
        EXPECT_NEAR(gainAt(0), c.atStart, 2e-3f);
        EXPECT_NEAR(gainAt(kPeriod / 4), c.atQuarter, 2e-3f);
        EXPECT_NEAR(gainAt(kPeriod / 2), c.atHalf, 2e-3f);
        EXPECT_NEAR(gainAt(3 * kPeriod / 4), c.atThreeQuarters, 2e-3f);
        float lo = 10.0f, hi = 0.0f;
        for (float s : r.samples) {
            lo = std::min(lo, s / 0.5f);
            hi = std::max(hi, s / 0.5f);
        }
        EXPECT_NEAR(hi - lo, c.shape >= 1.5f ? 2.0f * (squareTop - 1.0f) : kDepth, 2e-3f);
    }
}

TEST(TremoloModule, FullDepthIsNotNormalised) {
    TremoloModule module;
    const ModuleRun r = run(module, steady(8000, 0.9f), 8000, {{"rate", 1.0f}, {"depth", 0.95f}, {"shape", 0.0f}});
    EXPECT_NEAR(test::peakOf(r.samples), 0.9f * 1.475f, 1e-3f);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0], std::make_pair(1.0f, std::string("Tremolo: complete")));
}

TEST(TremoloModule, EmptyInputGivesEmptyResultWithoutDrawsOrReports) {
    TremoloModule module;
    std::mt19937 rng(5);
    const ModuleRun r = run(module, {}, 44100, {}, rng);
    EXPECT_TRUE(r.samples.empty());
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
