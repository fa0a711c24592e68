// Pitch shifting by semitones, and the cubic resampler and length restore it is built on.
#include <gtest/gtest.h>

#include <cmath>

#include "modules/pitch/CubicResampler.h"
#include "modules/pitch/LengthRestore.h"
#include "modules/pitch/PitchModule.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using pitch_test::dominantFrequency;
using pitch_test::runModule;

// Runs the pitch module on sines and noise and checks length, spectral peak, level, progress
// reports and the logged shift, then calls the resampler and the length restore directly on
// signals whose results are known in advance. The module tests go through runModule, which seeds
// the generator, so a drawn shift repeats from run to run.
constexpr int kRate = 44100;

struct ShiftCase {
    float semitones;
    // 2 to the power of the whole-semitone shift over 12: 7 semitones give 2^(7/12) = 1.4983.
    float expectedRatio;
};

class PitchShiftTest : public ::testing::TestWithParam<ShiftCase> {};

TEST_P(PitchShiftTest, MovesTheSpectralPeakAndKeepsTheLength) {
    const auto input = test::sine(440.0f, 1.0f, kRate, 0.5f);
    PitchModule module;
    const auto run = runModule(module, input, kRate, {{"semitones", GetParam().semitones}});
    ASSERT_EQ(run.samples.size(), input.size());
    EXPECT_EQ(run.sampleRate, kRate);
    // One percent is well under the 5.9 percent between semitones: a shift of 7 must land within
    // 6.6 Hz of 659.3 Hz, while 8 would give 698.5 Hz.
    EXPECT_NEAR(dominantFrequency(run.samples, kRate), 440.0f * GetParam().expectedRatio,
                440.0f * GetParam().expectedRatio * 0.01f);
    EXPECT_LE(test::peakOf(run.samples), 0.95f + 1e-6f);
    EXPECT_GT(test::rmsOf(run.samples), 0.7 * test::rmsOf(input));
}

INSTANTIATE_TEST_SUITE_P(Semitones, PitchShiftTest,
                         ::testing::Values(ShiftCase{7.0f, 1.4983071f}, ShiftCase{-5.0f, 0.7491535f},
                                           ShiftCase{12.0f, 2.0f}, ShiftCase{-12.0f, 0.5f},
                                           ShiftCase{-0.5f, 0.9438743f},  // rounds away from zero to -1
                                           ShiftCase{24.0f, 4.0f}));      // outside the drawn range, used as is

TEST(PitchModule, ShiftUnderHalfASemitoneReturnsTheInputUnchanged) {
    // The peak of 0.99 lies above the 0.95 limit of shifted results, so equality also shows that
    // this path applies no peak guard.
    const auto input = test::sine(440.0f, 0.2f, kRate, 0.99f);
    PitchModule module;
    const auto run = runModule(module, input, kRate, {{"semitones", 0.4f}});
    EXPECT_EQ(run.samples, input);
    EXPECT_EQ(run.progress, (std::vector<float>{0.0f, 1.0f}));
}

TEST(PitchModule, LoudResultIsGuardedToExactly095) {
    const auto input = test::sine(300.0f, 0.5f, kRate, 1.0f);
    PitchModule module;
    const auto run = runModule(module, input, kRate, {{"semitones", 3.0f}});
    EXPECT_NEAR(test::peakOf(run.samples), 0.95f, 1e-5f);
    EXPECT_EQ(run.progress, (std::vector<float>{0.0f, 0.3f, 0.5f, 0.7f, 1.0f}));
}

TEST(PitchModule, UnsetShiftIsDrawnOnceWrittenBackAndRepeatsForASeed) {
    const auto input = test::whiteNoise(0.3f, kRate, 0.3f);
    PitchModule module;
    const auto a = runModule(module, input, kRate, {}, 99);
    // The same module object runs twice, so equal samples also need the first run to leave nothing
    // behind that alters the second.
    const auto b = runModule(module, input, kRate, {}, 99);
    ASSERT_TRUE(a.params.contains("semitones"));
    EXPECT_GE(a.params.at("semitones"), -12.0f);
    EXPECT_LE(a.params.at("semitones"), 12.0f);
    EXPECT_EQ(a.samples, b.samples);
}

TEST(CubicResampler, SpansTheSameSignalAndReproducesStraightLines) {
    std::vector<float> ramp(101);
    for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = static_cast<float>(i);
    // First and last samples coincide, so the step is (101 - 1) / (201 - 1) = 0.5 source samples
    // and output j has the value j / 2.
    ScopedSampleBuffer out(resampleCubic(ramp.data(), 101, 201));
    ASSERT_EQ(out.get().sampleCount, 201);
    // Interior positions (all four taps inside the signal) follow the line exactly.
    for (int j = 2; j < 197; ++j) EXPECT_NEAR(out.get().data[j], 0.5f * j, 1e-4f) << j;
    EXPECT_EQ(out.get().data[0], 0.0f);
    EXPECT_EQ(out.get().data[200], 100.0f);  // lands exactly on the last source sample

    // A single output sample has no span to divide; it takes the first source sample, here
    // ramp[5].
    ScopedSampleBuffer one(resampleCubic(ramp.data() + 5, 96, 1));
    ASSERT_EQ(one.get().sampleCount, 1);
    EXPECT_EQ(one.get().data[0], 5.0f);
    EXPECT_EQ(resampleCubic(ramp.data(), 0, 10).sampleCount, 0);
    EXPECT_EQ(resampleCubic(ramp.data(), 10, 0).sampleCount, 0);
}

TEST(LengthRestore, ChangesDurationButNotPitch) {
    for (const int target : {4000, 16000, 5}) {
        const auto input = test::sine(1000.0f, 8000.0f / kRate, kRate, 0.5f);
        // The fill value exposes unwritten samples: one leftover 123 among 4000 already gives an
        // RMS of about 1.9, against 0.35 for the input.
        std::vector<float> out(static_cast<std::size_t>(target), 123.0f);
        restoreLength(input.data(), static_cast<int>(input.size()), out.data(), target);
        EXPECT_TRUE(pitch_test::allFinite(out));
        // Five samples are too few to measure a pitch or level, so that target is only checked for
        // finite values.
        if (target >= 4000) {
            // The frame is cut to 2048 because the shorter target has fewer samples than the
            // default 8192. Bins are then 21.5 Hz apart, so the 10 Hz tolerance leans on the
            // interpolation between bins.
            EXPECT_NEAR(dominantFrequency(out, kRate, 2048), 1000.0f, 10.0f) << target;
            EXPECT_NEAR(test::rmsOf(out), test::rmsOf(input), 0.1 * test::rmsOf(input)) << target;
        }
    }
}

}  // namespace
}  // namespace nimbral
