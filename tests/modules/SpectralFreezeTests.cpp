// Spectral freeze: output length, frame size, determinism from phase_seed, spectrum and silent input.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/spectral/SpectralFreezeModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

// All twelve parameters are set, so the module has none left to draw and a test can change one
// value at a time.
ParamMap freezeParams(float durationSec, float phaseSeed = 1234.0f) {
    return {{"freeze_position", 0.5f},  {"freeze_duration", durationSec}, {"magnitude_drift", 0.1f},
            {"capture_width", 4.0f},    {"spectral_tilt", 0.1f},          {"spectral_smoothing", 0.03f},
            {"phase_smoothing", 0.2f},  {"spectral_floor", 0.01f},        {"drift_speed", 0.4f},
            {"organic", 0.5f},          {"breathe_depth", 0.5f},          {"phase_seed", phaseSeed}};
}

// Only exact zeros count, so a very quiet sample ends the run. A wholly silent vector returns its
// full size.
std::size_t leadingZeros(const std::vector<float>& x) {
    std::size_t i = 0;
    while (i < x.size() && x[i] == 0.0f) ++i;
    return i;
}

// The input lasts 1 s in each case, so the length comes from duration times rate: 2.5 s at 8000 Hz
// is 20000 samples.
TEST(SpectralFreeze, LengthComesFromTheDurationCappedAtTenMinutes) {
    SpectralFreezeModule freeze;
    const auto input = sine(440.0f, 1.0f, 8000);
    EXPECT_EQ(renderModule(freeze, input, 8000, freezeParams(2.5f)).samples.size(), 20000u);

    // A low rate keeps ten minutes of output cheap.
    const auto slow = sine(110.0f, 1.0f, 1000);
    // 700 s must match 600 s sample for sample, not just in length, so the cap has to apply before
    // anything else uses the duration.
    const Rendered capped = renderModule(freeze, slow, 1000, freezeParams(700.0f));
    const Rendered limit = renderModule(freeze, slow, 1000, freezeParams(600.0f));
    EXPECT_EQ(capped.samples.size(), 600u * 1000u);
    EXPECT_EQ(capped.samples, limit.samples);
    EXPECT_EQ(capped.sampleRate, 1000);
}

// The head of the result, where only the first frame reaches a tenth of the full
// window weight, is silent for about 0.187 N samples: it reveals the frame size.
TEST(SpectralFreeze, FrameSizeFollowsDurationAndInputLength) {
    struct Case { float durationSec; int inputSamples; int frame; };
    SpectralFreezeModule freeze;
    // The first two cases share an input and differ by one second of duration. The last two keep
    // 20 s and shorten the input.
    for (const Case c : {Case{180.0f, 40000, 16384}, Case{181.0f, 40000, 32768}, Case{20.0f, 5000, 4096},
                         Case{20.0f, 3000, 2048}}) {
        // Dividing by the rate of 4000 turns the sample count into seconds. The assertion after it
        // catches a length changed by float rounding.
        const auto input = whiteNoise(static_cast<float>(c.inputSamples) / 4000.0f, 4000, 0.5f);
        ASSERT_EQ(input.size(), static_cast<std::size_t>(c.inputSamples));
        const Rendered r = renderModule(freeze, input, 4000, freezeParams(c.durationSec));
        // Dividing by the expected frame makes one range serve every case. For 16384 it allows
        // about 2950 to 3194 zeros. A frame half or twice as long would give about 0.094 or 0.374
        // and fail.
        const double head = static_cast<double>(leadingZeros(r.samples)) / c.frame;
        EXPECT_GT(head, 0.18) << c.durationSec << " s from " << c.inputSamples;
        EXPECT_LT(head, 0.195) << c.durationSec << " s from " << c.inputSamples;
    }
}

TEST(SpectralFreeze, PhaseSeedAloneDecidesTheRandomness) {
    SpectralFreezeModule freeze;
    const auto input = whiteNoise(1.0f, 8000, 0.4f, 7);
    const Rendered a = renderModule(freeze, input, 8000, freezeParams(3.0f, 42.0f), 1);
    // Only the step seed differs here, and only phase_seed in the next render. One module object
    // serves all three, so equality also needs it to carry nothing over between calls.
    const Rendered sameSeedOtherStep = renderModule(freeze, input, 8000, freezeParams(3.0f, 42.0f), 999);
    const Rendered otherSeed = renderModule(freeze, input, 8000, freezeParams(3.0f, 43.0f), 1);
    EXPECT_EQ(a.samples, sameSeedOtherStep.samples);
    EXPECT_NE(a.samples, otherSeed.samples);
}

TEST(SpectralFreeze, AFrozenToneKeepsItsFrequency) {
    SpectralFreezeModule freeze;
    const int rate = 16000;
    const auto input = sine(1000.0f, 2.0f, rate, 0.5f);
    const Rendered r = renderModule(freeze, input, rate, freezeParams(4.0f));
    // The spectrum below reads samples 24000 to 32191, so a short result must stop the test here.
    ASSERT_EQ(r.samples.size(), 64000u);
    EXPECT_TRUE(allFinite(r.samples));
    // The input peaks at 0.5, so a peak of 0.85 shows that the output is scaled to a fixed level.
    EXPECT_NEAR(maxAbs(r.samples), 0.85f, 1e-4f);
    const auto mag = magnitudeSpectrum(r.samples, 24000, 8192);
    EXPECT_NEAR(loudestBin(mag), 512, 2);  // 1000 Hz at 16 kHz over 8192 points
}

// The floor alone is also raised to a peak of 0.85, so spectral_floor does not set the final
// loudness here. With no floor there is no peak to scale, and the result must stay exactly zero
// and keep its full length.
TEST(SpectralFreeze, SilentInputGivesTheFloorOrSilence) {
    SpectralFreezeModule freeze;
    const auto input = silence(1.0f, 8000);
    ParamMap withFloor = freezeParams(2.0f);
    withFloor["spectral_floor"] = 0.2f;
    const Rendered floorNoise = renderModule(freeze, input, 8000, withFloor);
    EXPECT_EQ(floorNoise.samples.size(), 16000u);
    EXPECT_NEAR(maxAbs(floorNoise.samples), 0.85f, 1e-4f);

    ParamMap noFloor = freezeParams(2.0f);
    noFloor["spectral_floor"] = 0.0f;
    const Rendered quiet = renderModule(freeze, input, 8000, noFloor);
    EXPECT_EQ(quiet.samples.size(), 16000u);
    EXPECT_EQ(maxAbs(quiet.samples), 0.0f);
}

// Both values exceed their upper limits, 0.06 and 0.3. The module writes the clamped values back
// to the parameters, so the log shows what was rendered.
TEST(SpectralFreeze, ClampedSmoothingValuesAreTheLoggedOnes) {
    SpectralFreezeModule freeze;
    ParamMap params = freezeParams(2.0f);
    params["spectral_smoothing"] = 0.2f;
    params["phase_smoothing"] = 0.9f;
    const Rendered r = renderModule(freeze, whiteNoise(0.5f, 8000), 8000, params);
    EXPECT_FLOAT_EQ(r.params.at("spectral_smoothing"), 0.06f);
    EXPECT_FLOAT_EQ(r.params.at("phase_smoothing"), 0.3f);
}

// Two parameters are given and the other ten are drawn, which makes twelve in the returned map.
// The same step seed, 77, must repeat every drawn value as well as the samples.
TEST(SpectralFreeze, UnsetParametersAreDrawnInTableOrderFromTheStepGenerator) {
    SpectralFreezeModule freeze;
    const auto input = whiteNoise(0.5f, 8000);
    ParamMap params = {{"freeze_duration", 2.0f}, {"phase_seed", 5.0f}};
    const Rendered a = renderModule(freeze, input, 8000, params, 77);
    const Rendered b = renderModule(freeze, input, 8000, params, 77);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(a.params, b.params);
    EXPECT_EQ(a.params.size(), 12u);
    const float position = a.params.at("freeze_position");
    // The drawn position keeps a margin of 0.05 from both ends of the input.
    EXPECT_GE(position, 0.05f);
    EXPECT_LE(position, 0.95f);
}

}  // namespace
}  // namespace nimbral::spectral_test
