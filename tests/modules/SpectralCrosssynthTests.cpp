// Spectral cross-synthesis: position separation, imposed envelope and inputs shorter than a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/spectral/SpectralCrosssynthModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

ParamMap crossParams(float carrier, float modulator) {
    return {{"carrier_position", carrier}, {"modulator_position", modulator}, {"carrier_duration", 1.0f},
            {"modulator_duration", 0.5f},  {"blend", 0.6f},                   {"spectral_smoothing", 0.03f},
            {"morph_speed", 0.8f},         {"morph_depth", 0.8f},             {"wet", 1.0f}};
}

// A slow sweep, so that every position of the input has its own spectrum.
std::vector<float> sweep(float seconds, int rate) {
    std::vector<float> x(static_cast<std::size_t>(seconds * static_cast<float>(rate)));
    double phase = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double f = 200.0 + 3800.0 * static_cast<double>(i) / static_cast<double>(x.size());
        phase += 2.0 * M_PI * f / rate;
        x[i] = 0.4f * static_cast<float>(std::sin(phase));
    }
    return x;
}

TEST(SpectralCrosssynth, ModulatorTooCloseToTheCarrierMovesByThreeTenths) {
    SpectralCrosssynthModule cross;
    const auto input = sweep(4.0f, 16000);
    struct Case { float carrier, modulator, movedTo; };
    for (const Case c : {Case{0.3f, 0.45f, 0.45f + 0.3f}, Case{0.45f, 0.5f, 0.5f - 0.3f}, Case{0.3f, 0.25f, 0.25f + 0.3f}}) {
        const Rendered close = renderModule(cross, input, 16000, crossParams(c.carrier, c.modulator));
        const Rendered moved = renderModule(cross, input, 16000, crossParams(c.carrier, c.movedTo));
        EXPECT_EQ(close.samples, moved.samples) << c.carrier << " / " << c.modulator;
        EXPECT_EQ(close.params.at("modulator_position"), c.modulator) << "the moved value stays inside the call";
    }
    // Far enough apart: the modulator position is used as given, and it matters.
    const Rendered given = renderModule(cross, input, 16000, crossParams(0.3f, 0.55f));
    const Rendered other = renderModule(cross, input, 16000, crossParams(0.3f, 0.85f));
    EXPECT_NE(given.samples, other.samples);
}

TEST(SpectralCrosssynth, ImposesTheCarrierSpectrumAtTheStart) {
    SpectralCrosssynthModule cross;
    const int rate = 16000;
    // Noise throughout, with a 1 kHz tone only where the carrier is taken (0.3 .. 0.5 of the length).
    auto input = whiteNoise(5.0f, rate, 0.2f, 11);
    for (std::size_t i = 24000; i < 40000; ++i)
        input[i] += 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 1000.0 * static_cast<double>(i) / rate));
    ParamMap params = crossParams(0.3f, 0.7f);
    params["blend"] = 1.0f;
    params["morph_depth"] = 1.0f;
    const Rendered r = renderModule(cross, input, rate, params);
    const auto before = magnitudeSpectrum(input, 2048, 8192);
    const auto after = magnitudeSpectrum(r.samples, 2048, 8192);
    EXPECT_NE(loudestBin(before), 512);
    EXPECT_NEAR(loudestBin(after), 512, 2);  // 1000 Hz over 8192 points at 16 kHz
}

TEST(SpectralCrosssynth, InputShorterThanAFrameComesBackDry) {
    SpectralCrosssynthModule cross;
    const auto input = whiteNoise(0.25f, 16000, 0.5f);  // 4000 samples
    const Rendered r = renderModule(cross, input, 16000, crossParams(0.2f, 0.7f));
    EXPECT_EQ(r.samples, input);
}

}  // namespace
}  // namespace nimbral::spectral_test
