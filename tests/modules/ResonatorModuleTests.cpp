// Resonator: partial frequencies of the presets, ringing at those partials, silent input, row selection.
#include <gtest/gtest.h>

#include "modules/pitch/ResonatorModule.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using pitch_test::bandEnergy;
using pitch_test::runModule;

// Checks the partial frequencies computed for a preset, then runs the module and confirms that
// noise comes out with its energy gathered at those same frequencies. The remaining tests cover
// silence and parameters outside their range.
constexpr int kRate = 44100;

TEST(ResonatorModule, BellsOnAAtOctaveFiveHaveTheirPartials) {
    // Preset 9 "bells", root 9 (A2, 110 Hz), octave 5: root 1760 Hz.
    const auto partials = resonatorPartialFrequencies(9.0f, 9.0f, 5, kRate);
    ASSERT_EQ(partials.size(), 5u);
    // Multiples of the 1760 Hz root: 1, 2, 2.4, 3 and 4.2.
    const float expected[] = {1760.0f, 3520.0f, 4224.0f, 5280.0f, 7392.0f};
    for (std::size_t i = 0; i < 5; ++i) EXPECT_NEAR(partials[i], expected[i], 0.01f) << i;
    // At 8 kHz the partials at 4224 Hz and above pass Nyquist and are skipped.
    EXPECT_EQ(resonatorPartialFrequencies(9.0f, 9.0f, 5, 8000),
              (std::vector<float>{1760.0f, 3520.0f, 0.0f, 0.0f, 0.0f}));
    // 11.99 selects "ethereal", 12 wraps to "fifth".
    EXPECT_EQ(resonatorPartialFrequencies(11.99f, 0.0f, 1, kRate).size(), 5u);
    // The number of partials tells the rows apart: truncation keeps 11.99 on a row of five, while
    // 12 wraps round to a row of two.
    EXPECT_EQ(resonatorPartialFrequencies(12.0f, 0.0f, 1, kRate).size(), 2u);
}

TEST(ResonatorModule, NoiseRingsAtThePartials) {
    const auto noise = test::whiteNoise(1.0f, kRate, 0.3f);
    ResonatorModule module;
    const auto run = runModule(module, noise, kRate,
                               {{"preset_index", 9.0f}, {"root_index", 9.0f}, {"octave", 5.0f}, {"resonance", 0.95f},
                                {"mix", 1.0f}, {"brightness", 1.0f}});
    ASSERT_EQ(run.samples.size(), noise.size());
    const double atRoot = bandEnergy(run.samples, kRate, 1760.0f, 20.0f);
    // White noise has about equal energy in bands of equal width, so a ratio between two 40 Hz
    // bands comes from the resonator. 1000 Hz lies below the root, and 2500 Hz below lies between
    // the first two partials.
    const double offPartial = bandEnergy(run.samples, kRate, 1000.0f, 20.0f);
    EXPECT_GT(atRoot, 20.0 * offPartial);
    EXPECT_GT(bandEnergy(run.samples, kRate, 3520.0f, 20.0f), 5.0 * bandEnergy(run.samples, kRate, 2500.0f, 20.0f));
    EXPECT_LE(pitch_test::peakOf(run.samples), 0.95f + 1e-6f);
}

TEST(ResonatorModule, SilentInputStaysSilent) {
    ResonatorModule module;
    // No parameters are given, so silence must hold with whatever the module picks for itself.
    const auto run = runModule(module, test::silence(0.5f, kRate), kRate);
    ASSERT_EQ(run.samples.size(), static_cast<std::size_t>(kRate / 2));
    EXPECT_EQ(pitch_test::peakOf(run.samples), 0.0f);
}

TEST(ResonatorModule, OutOfRangeResonanceAndIndicesStaySafe) {
    const auto input = test::sine(220.0f, 0.3f, kRate, 0.5f);
    ResonatorModule module;
    // Negative indices must still select a valid preset and root.
    const auto run = runModule(module, input, kRate,
                               {{"preset_index", -3.0f}, {"root_index", -13.0f}, {"resonance", 5.0f}, {"brightness", 0.0f}});
    ASSERT_EQ(run.samples.size(), input.size());
    EXPECT_TRUE(pitch_test::allFinite(run.samples));
    EXPECT_EQ(run.params.at("resonance"), 1.0f);  // the value in effect is what gets logged
    // A result of zeros would pass the finite check too, so some sound is required as well.
    EXPECT_GT(pitch_test::peakOf(run.samples), 0.01f);
}

}  // namespace
}  // namespace nimbral
