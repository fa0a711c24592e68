// Harmonic shift: scale arithmetic, the shift it applies, length kept, zero shift unchanged.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/pitch/HarmonicShiftModule.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using pitch_test::runModule;

constexpr int kRate = 22050;

TEST(HarmonicShiftModule, ScaleArithmetic) {
    struct Case {
        int scale, octave, interval, semitones;
    };
    const Case cases[] = {
        {7, 0, 6, 14},    // pentatonic_major: degree 6 mod 5 = 1 (2 st) plus one octave
        {0, -1, 4, -5},   // major fifth an octave down
        {3, 0, 0, 0},     // the root with no octave is no shift, in any scale
        {14, 0, 2, 4},    // 14 wraps to major
        {13, 2, 7, 35},   // diminished: its eighth degree (11 st) plus two octaves
        {0, 0, -1, -1},   // negative degrees count down: the major seventh an octave lower
    };
    for (const Case& c : cases)
        EXPECT_EQ(harmonicShiftSemitones(c.scale, c.octave, c.interval), c.semitones)
            << c.scale << " " << c.octave << " " << c.interval;
}

TEST(HarmonicShiftModule, ShiftsTheToneAndKeepsLength) {
    const auto input = test::sine(330.0f, 1.0f, kRate, 0.5f);
    HarmonicShiftModule module;
    // Major, interval 4 (the fifth), octave -1: -5 semitones.
    const auto run = runModule(module, input, kRate, {{"scale_index", 0.0f}, {"octave_shift", -1.0f}, {"interval_index", 4.0f}});
    ASSERT_EQ(run.samples.size(), input.size());
    EXPECT_NEAR(pitch_test::dominantFrequency(run.samples, kRate), 330.0f * std::exp2(-5.0f / 12.0f), 2.0f);
    EXPECT_EQ(run.progress, (std::vector<float>{0.0f, 1.0f, 1.0f}));
    EXPECT_GT(pitch_test::rmsOf(run.samples), 0.7 * pitch_test::rmsOf(input));
}

TEST(HarmonicShiftModule, RootWithoutOctaveReturnsTheInput) {
    const auto input = test::whiteNoise(0.2f, kRate, 0.99f);
    HarmonicShiftModule module;
    // 13.6 rounds to 14, which wraps to major; the root is no shift whatever the scale.
    const auto run = runModule(module, input, kRate, {{"scale_index", 13.6f}, {"octave_shift", 0.0f}, {"interval_index", 0.0f}});
    EXPECT_EQ(run.samples, input);
    EXPECT_EQ(run.progress, (std::vector<float>{0.0f, 1.0f}));
}

}  // namespace
}  // namespace nimbral
