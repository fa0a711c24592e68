// Spectral gate: what passes the threshold, the inverse crossfade, and the output limit.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/spectral/SpectralGateModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

ParamMap gateParams(float thresholdDb, float inverse, float wet = 1.0f) {
    return {{"threshold_db", thresholdDb}, {"attack_ms", 1.0f},  {"release_ms", 50.0f}, {"frequency_smoothing", 0.0f},
            {"wet", wet},                  {"knee_db", 3.0f},    {"inverse", inverse}};
}

// A loud 1 kHz tone over quiet noise, at 16 kHz.
std::vector<float> toneOverNoise() {
    auto x = sine(1000.0f, 1.0f, 16000, 0.5f);
    const auto noise = whiteNoise(1.0f, 16000, 0.01f, 5);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
    return x;
}

double bandEnergy(const std::vector<float>& mag, int from, int to) {
    double e = 0.0;
    for (int k = from; k < to; ++k) e += static_cast<double>(mag[k]) * mag[k];
    return e;
}

TEST(SpectralGate, HalfInverseGivesEveryBinHalfItsLevel) {
    SpectralGateModule gate;
    const auto input = toneOverNoise();
    const Rendered r = renderModule(gate, input, 16000, gateParams(-30.0f, 0.5f));
    ASSERT_EQ(r.samples.size(), input.size());
    // The mirrored ends give full window coverage up to the first and last sample.
    float worst = 0.0f;
    for (std::size_t i = 0; i < input.size(); ++i) worst = std::max(worst, std::fabs(r.samples[i] - 0.5f * input[i]));
    EXPECT_LT(worst, 1e-4f);
}

TEST(SpectralGate, KeepsWhatIsAboveTheThresholdAndInverseKeepsTheRest) {
    SpectralGateModule gate;
    const auto input = toneOverNoise();
    const Rendered normal = renderModule(gate, input, 16000, gateParams(0.0f, 0.0f));
    const Rendered inverted = renderModule(gate, input, 16000, gateParams(0.0f, 1.0f));
    const auto in = magnitudeSpectrum(input, 4000, 4096);
    const auto kept = magnitudeSpectrum(normal.samples, 4000, 4096);
    const auto rest = magnitudeSpectrum(inverted.samples, 4000, 4096);
    // Tone around bin 256 of 4096 at 16 kHz; noise measured well away from it.
    const double toneIn = bandEnergy(in, 250, 263), noiseIn = bandEnergy(in, 600, 1800);
    EXPECT_GT(bandEnergy(kept, 250, 263), 0.8 * toneIn);
    EXPECT_LT(bandEnergy(kept, 600, 1800), 0.01 * noiseIn);
    EXPECT_LT(bandEnergy(rest, 250, 263), 0.01 * toneIn);
    EXPECT_GT(bandEnergy(rest, 600, 1800), 0.5 * noiseIn);
}

TEST(SpectralGate, LimitsOnlyPeaksAboveOne) {
    SpectralGateModule gate;
    struct Case { float amplitude; float expectedPeak; float tolerance; };
    for (const Case c : {Case{1.2f, 0.95f, 1e-5f}, Case{0.97f, 0.97f, 0.01f}}) {
        // Everything passes a -300 dB threshold: the gated signal is the input itself.
        const auto input = sine(440.0f, 0.5f, 16000, c.amplitude);
        const Rendered r = renderModule(gate, input, 16000, gateParams(-300.0f, 0.0f));
        EXPECT_NEAR(maxAbs(r.samples), c.expectedPeak, c.tolerance) << c.amplitude;
    }
}

}  // namespace
}  // namespace nimbral::spectral_test
