// Harmonic tremolo: the two bands pulse in opposition, waveform truncation, reports; draws; robustness.
#include "modules/modulation/HarmonicTremoloModule.h"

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
using test::toneAmplitude;

// Measures how the tremolo moves the level of a low and a high band separately, using one tone on
// each side of the crossover. Tone levels are divided by the input amplitude of 0.3, which turns
// them into gains that can be compared with the depth. With both band depths at 1 and a depth of
// 0.6, each gain swings between 0.4 and 1. Where two settings should amount to the same thing, the
// outputs are compared sample by sample instead.
ParamMap settings(float waveform, float phaseOffset) {
    return {{"rate", 1.0f},          {"depth", 0.6f},    {"crossover_freq", 1000.0f}, {"phase_offset", phaseOffset},
            {"waveform", waveform},  {"low_depth", 1.0f}, {"high_depth", 1.0f}};
}

// 150 Hz and 5 kHz lie far from the 1 kHz crossover, so each tone stays almost wholly in its own
// band. Together they peak at 0.6 at most.
std::vector<float> twoTones(int sampleRate, float seconds) {
    auto low = test::sine(150.0f, seconds, sampleRate, 0.3f);
    const auto high = test::sine(5000.0f, seconds, sampleRate, 0.3f);
    for (std::size_t i = 0; i < low.size(); ++i) low[i] += high[i];
    return low;
}

TEST(HarmonicTremoloModule, OppositeBandsSumToConstantGainWithTriangleAtHalfCycle) {
    HarmonicTremoloModule module;
    constexpr int kRate = 44100;
    const auto in = twoTones(kRate, 2.0f);
    const ModuleRun r = run(module, in, kRate, settings(1.9f, 180.0f));  // 1.9 truncates to the triangle
    ASSERT_EQ(r.samples.size(), in.size());
    // A window also holds 100 whole cycles of the 5 kHz tone, so neither tone disturbs the
    // measurement of the other.
    const std::size_t window = kRate / 50;  // 20 ms, three 150 Hz cycles
    double lowMin = 1.0, lowMax = 0.0;
    // The first 40 ms are left out so that the crossover filters can settle.
    for (std::size_t begin = 2 * window; begin + window <= in.size(); begin += window) {
        const double low = toneAmplitude(r.samples, kRate, 150.0, begin, begin + window) / 0.3;
        const double high = toneAmplitude(r.samples, kRate, 5000.0, begin, begin + window) / 0.3;
        // At 180 degrees one band rises by as much as the other falls: low at 1 goes with high at
        // 0.4, low at 0.7 with high at 0.7, and the sum stays 1.4.
        EXPECT_NEAR(low + high, 2.0 - 0.6, 0.03) << begin;
        lowMin = std::min(lowMin, low);
        lowMax = std::max(lowMax, low);
    }
    // Two seconds at 1 Hz hold two full cycles, so both ends of the swing are reached. The
    // triangle moves the gain by 0.6 in half a second, or 0.024 within one window, which the
    // tolerance has to cover.
    EXPECT_NEAR(lowMin, 0.4, 0.03);
    EXPECT_NEAR(lowMax, 1.0, 0.03);
}

TEST(HarmonicTremoloModule, WaveformTruncatesAndSineStartsAtHalfDepth) {
    HarmonicTremoloModule module;
    constexpr int kRate = 44100;
    const auto in = twoTones(kRate, 0.5f);
    const ModuleRun sine = run(module, in, kRate, settings(0.0f, 90.0f));
    // 0.99 must truncate to 0, the sine; rounding would pick the next waveform.
    EXPECT_EQ(run(module, in, kRate, settings(0.99f, 90.0f)).samples, sine.samples);
    const ModuleRun shaped = run(module, in, kRate, settings(2.0f, 90.0f));
    EXPECT_NE(shaped.samples, sine.samples);
    // At 0.25 s (a quarter cycle at 1 Hz) the low band's sine is at its top: gain 1.
    const std::size_t quarter = kRate / 4;
    // The window of 441 samples to each side is 20 ms centred on the top of the sine, where the
    // gain hardly changes, so its average is still close to 1.
    EXPECT_NEAR(toneAmplitude(sine.samples, kRate, 150.0, quarter - 441, quarter + 441) / 0.3, 1.0, 0.03);
}

TEST(HarmonicTremoloModule, CrossoverIsLimitedToNinetyFivePercentOfNyquist) {
    HarmonicTremoloModule module;
    const auto in = test::whiteNoise(0.2f, 8000, 0.3f);
    ParamMap high = settings(0.0f, 120.0f);
    high["crossover_freq"] = 5000.0f;
    ParamMap limit = high;
    // Nyquist is 4000 Hz at this rate and 95% of it is 3800, so the 5000 above must end up as the
    // same crossover.
    limit["crossover_freq"] = 3800.0f;
    EXPECT_EQ(run(module, in, 8000, high).samples, run(module, in, 8000, limit).samples);
}

TEST(HarmonicTremoloModule, ZeroDepthPassesTheCrossoverSum) {
    HarmonicTremoloModule module;
    const auto in = twoTones(44100, 0.5f);
    ParamMap params = settings(0.0f, 120.0f);
    params["depth"] = 0.0f;
    const ModuleRun r = run(module, in, 44100, params);
    // With no depth both gains stay at 1, so each tone must keep its level through the split and
    // the sum. The first 0.1 s is skipped while the filters settle.
    EXPECT_NEAR(toneAmplitude(r.samples, 44100, 150.0, 4410, in.size()), 0.3, 0.01);
    EXPECT_NEAR(toneAmplitude(r.samples, 44100, 5000.0, 4410, in.size()), 0.3, 0.01);
}

TEST(HarmonicTremoloModule, EmptyInputStillDrawsAndReports) {
    HarmonicTremoloModule module;
    const ModuleRun r = run(module, {}, 22050);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 22050);
    EXPECT_EQ(r.params.size(), 7u);
    const std::vector<std::pair<float, std::string>> expected = {
        {0.0f, "harmonic_tremolo"}, {0.3f, "harmonic_tremolo"}, {1.0f, "harmonic_tremolo"}};
    EXPECT_EQ(r.reports, expected);
}

TEST(HarmonicTremoloModule, DrawsUnsetKeysInOrder) {
    HarmonicTremoloModule module;
    // The waveform is drawn as a real number and truncated later, so a draw of 1.5 means the
    // triangle.
    expectDrawsInOrder(module, {{"rate", 0.05f, 0.4f}, {"depth", 0.3f, 0.8f}, {"crossover_freq", 500.0f, 2000.0f},
                                {"phase_offset", 90.0f, 180.0f}, {"waveform", 0.0f, 2.0f}, {"low_depth", 0.8f, 1.2f},
                                {"high_depth", 0.8f, 1.2f}});
}

TEST(HarmonicTremoloModule, SurvivesAnyChainValue) {
    HarmonicTremoloModule module;
    expectRobust(module,
                 {{"rate", 0.05f, 0.4f}, {"depth", 0.3f, 0.8f}, {"crossover_freq", 500.0f, 2000.0f},
                  {"phase_offset", 90.0f, 180.0f}, {"waveform", 0.0f, 2.0f}, {"low_depth", 0.8f, 1.2f},
                  {"high_depth", 0.8f, 1.2f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
