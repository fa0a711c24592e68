// Phase-vocoder stretch: output length, the 30-minute cap, pitch kept, too-short and silent inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "modules/pitch/StretchModule.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using pitch_test::runModule;

// Long inputs at a low rate keep the frame count (and the test) small.
constexpr int kRate = 8000;

long long naturalLength(int count, float factor) {
    const int hop = static_cast<int>(factor * 512);
    const int frames = (count - 1537) / 512 + 1;
    return static_cast<long long>(hop) * (frames - 1) + 2048;
}

struct LengthCase {
    float inputSeconds;
    float factor;
    float factorInEffect;
    double aboutSeconds;
};

class StretchLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(StretchLengthTest, OutputLengthFollowsFactorAndCap) {
    const auto& c = GetParam();
    const auto input = pitch_test::tone(220.0f, c.inputSeconds, kRate);
    StretchModule module;
    const auto run = runModule(module, input, kRate, {{"factor", c.factor}});
    // Frame arithmetic, capped at 30 minutes; only a silent tail under one frame is trimmed.
    const long long expected =
        std::min(naturalLength(static_cast<int>(input.size()), c.factorInEffect), 1800LL * kRate);
    const auto length = static_cast<long long>(run.samples.size());
    EXPECT_LE(length, expected);
    EXPECT_GT(length, expected - 2048);
    EXPECT_NEAR(length / double(kRate), c.aboutSeconds, 0.01 * c.aboutSeconds);
    EXPECT_EQ(run.sampleRate, kRate);
    EXPECT_LE(pitch_test::peakOf(run.samples), 0.95f + 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(
    Factors, StretchLengthTest,
    ::testing::Values(LengthCase{60.0f, 4.0f, 4.0f, 240.0},       // hop 2048
                      LengthCase{10.0f, 1.5f, 1.5f, 15.0},        // hop 768
                      LengthCase{10.0f, 8.0f, 8.0f, 78.6},        // hop 4096
                      LengthCase{10.0f, 1.0f, 1.0f, 10.0},        // hop 512: about the input's length
                      LengthCase{600.0f, 6.0f, 3.0f, 1800.0},     // lowered to 3 by the 30-minute rule
                      LengthCase{1500.0f, 4.0f, 4.0f, 1800.0}));  // 1800 / 1500 < 1.5: keeps 4, cut at 30 minutes

// Longest run of samples that are exactly zero.
std::size_t longestZeroRun(const std::vector<float>& x) {
    std::size_t longest = 0, run = 0;
    for (const float v : x) {
        run = v == 0.0f ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    return longest;
}

// Share of the 5 ms blocks of x whose level lies more than 20 dB under the median block's.
double shareOfDippedBlocks(const std::vector<float>& x, int rate) {
    const std::size_t block = static_cast<std::size_t>(rate) / 200;
    std::vector<double> levels;
    for (std::size_t at = 0; at + block <= x.size(); at += block)
        levels.push_back(pitch_test::rmsOf(std::vector<float>(x.begin() + at, x.begin() + at + block)));
    if (levels.empty()) return 1.0;
    std::vector<double> sorted = levels;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const double floor = sorted[sorted.size() / 2] * 0.1;
    const auto dipped = std::count_if(levels.begin(), levels.end(), [&](double l) { return l < floor; });
    return static_cast<double>(dipped) / static_cast<double>(levels.size());
}

TEST(StretchModule, SteadyInputsStayContinuousAtEveryFactor) {
    // Consecutive synthesis frames must overlap at every factor, also where the
    // synthesis hop grows past the frame: no holes and no dips at frame borders.
    constexpr int kRateHere = 22050;
    const std::vector<std::pair<const char*, std::vector<float>>> inputs = {
        {"tone", pitch_test::tone(440.0f, 1.5f, kRateHere)}, {"noise", test::whiteNoise(1.5f, kRateHere, 0.3f)}};
    StretchModule module;
    for (const auto& [name, input] : inputs) {
        for (const float factor : {1.5f, 2.0f, 4.0f, 5.0f, 8.0f, 64.0f}) {
            const auto run = runModule(module, input, kRateHere, {{"factor", factor}});
            ASSERT_GT(run.samples.size(), input.size()) << name << " x" << factor;
            const std::vector<float> middle(run.samples.begin() + run.samples.size() / 4,
                                            run.samples.end() - run.samples.size() / 4);
            EXPECT_LT(longestZeroRun(middle), 2u) << name << " x" << factor;
            EXPECT_LT(shareOfDippedBlocks(middle, kRateHere), 0.01) << name << " x" << factor;
            EXPECT_GT(pitch_test::rmsOf(middle), 0.5 * pitch_test::rmsOf(input)) << name << " x" << factor;
        }
    }
}

TEST(StretchModule, LevelHoldsAcrossFactors) {
    // A tone stretched by any factor keeps roughly its level: no cancellation
    // between neighbouring bins and no noise spikes where the window sum is small.
    const auto input = pitch_test::tone(440.0f, 2.0f, 44100);
    StretchModule module;
    for (const float factor : {1.5f, 2.0f, 2.5f, 3.0f, 4.0f, 6.0f, 8.0f}) {
        const auto run = runModule(module, input, 44100, {{"factor", factor}});
        const std::vector<float> middle(run.samples.begin() + run.samples.size() / 4,
                                        run.samples.end() - run.samples.size() / 4);
        EXPECT_GT(pitch_test::rmsOf(middle), 0.6 * pitch_test::rmsOf(input)) << factor;
    }
}

TEST(StretchModule, SixtySecondsAtFactorFourMatchTheFrameArithmetic) {
    const auto input = pitch_test::tone(220.0f, 60.0f, kRate);
    StretchModule module;
    const auto run = runModule(module, input, kRate, {{"factor", 4.0f}});
    const long long natural = naturalLength(static_cast<int>(input.size()), 4.0f);
    EXPECT_LE(static_cast<long long>(run.samples.size()), natural);
    EXPECT_GT(static_cast<long long>(run.samples.size()), natural - 2048);  // only the silent tail is trimmed
}

TEST(StretchModule, KeepsThePitch) {
    const auto input = pitch_test::tone(440.0f, 3.0f, 44100);
    StretchModule module;
    const auto run = runModule(module, input, 44100, {{"factor", 2.5f}});
    EXPECT_NEAR(pitch_test::dominantFrequency(run.samples, 44100), 440.0f, 3.0f);
    EXPECT_GT(pitch_test::rmsOf(run.samples), 0.7 * pitch_test::rmsOf(input));
}

TEST(StretchModule, InputsWithoutAWholeFrameAndSilenceGiveNoResult) {
    StretchModule module;
    for (const int count : {1, 512, 1024, 1025}) {
        const auto input = pitch_test::tone(440.0f, count / float(kRate), kRate);
        ASSERT_EQ(static_cast<int>(input.size()), count);
        for (const float factor : {1.5f, 8.0f, 64.0f}) {
            const auto run = runModule(module, input, kRate, {{"factor", factor}});
            EXPECT_TRUE(run.samples.empty()) << count << " x" << factor;
        }
    }
    const auto oneFrame = pitch_test::tone(440.0f, 1026 / float(kRate), kRate);
    EXPECT_FALSE(runModule(module, oneFrame, kRate, {{"factor", 8.0f}}).samples.empty());
    EXPECT_TRUE(runModule(module, test::silence(1.0f, kRate), kRate, {{"factor", 2.0f}}).samples.empty());
}

TEST(StretchModule, UnsetFactorIsDrawnInRangeWrittenBackAndRepeatable) {
    const auto input = test::whiteNoise(1.0f, kRate, 0.3f);
    StretchModule module;
    const auto a = runModule(module, input, kRate, {}, 5);
    const auto b = runModule(module, input, kRate, {}, 5);
    ASSERT_TRUE(a.params.contains("factor"));
    EXPECT_GE(a.params.at("factor"), 1.5f);
    EXPECT_LE(a.params.at("factor"), 8.0f);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.progress.front(), 0.0f);
    EXPECT_EQ(a.progress.back(), 1.0f);
}

}  // namespace
}  // namespace nimbral
