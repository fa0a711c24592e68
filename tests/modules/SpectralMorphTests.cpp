// Spectral morph: capture order, the glide from early to late spectrum, frame coverage and tiny inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/spectral/SpectralMorphModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

ParamMap morphParams(float posA, float posB, float windowSec, float wet) {
    return {{"capture_pos_a", posA}, {"capture_pos_b", posB}, {"morph_curve", 1.0f},
            {"window_size", windowSec}, {"smoothness", 0.8f},  {"wet", wet}};
}

// 500 Hz for the first half, 2000 Hz for the second, at 16 kHz.
std::vector<float> twoTones(int count) {
    std::vector<float> x(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double f = i < count / 2 ? 500.0 : 2000.0;
        x[i] = 0.3f * static_cast<float>(std::sin(2.0 * M_PI * f * i / 16000.0));
    }
    return x;
}

TEST(SpectralMorph, GlidesFromTheEarlyCaptureToTheLateOneWhateverTheKeyOrder) {
    SpectralMorphModule morph;
    const auto input = twoTones(48000);
    const Rendered r = renderModule(morph, input, 16000, morphParams(0.1f, 0.9f, 0.05f, 1.0f));
    const Rendered swapped = renderModule(morph, input, 16000, morphParams(0.9f, 0.1f, 0.05f, 1.0f));
    EXPECT_EQ(r.samples, swapped.samples);
    ASSERT_EQ(r.samples.size(), input.size());
    // Over 4096 points at 16 kHz: 500 Hz is bin 128, 2000 Hz bin 512.
    EXPECT_NEAR(loudestBin(magnitudeSpectrum(r.samples, 1024, 4096)), 128, 1);
    EXPECT_NEAR(loudestBin(magnitudeSpectrum(r.samples, 48000 - 4096 - 1024, 4096)), 512, 1);
}

// Samples after the last whole frame keep weight 0: only the dry share remains there.
TEST(SpectralMorph, TheUncoveredTailIsTheDryShare) {
    struct Case { int rate; float windowSec; int count; int coveredEnd; };
    SpectralMorphModule morph;
    // 800 samples ask for N = 1024 (hop 256); 9600 ask for 16384 but 12000 samples cap the
    // request at 6000, so N = 8192 (hop 2048) and two frames cover 0..10239.
    for (const Case c : {Case{16000, 0.05f, 32100, 32000}, Case{48000, 0.2f, 12000, 10240}}) {
        auto input = whiteNoise(static_cast<float>(c.count + 10) / static_cast<float>(c.rate), c.rate, 0.3f, 4);
        input.resize(static_cast<std::size_t>(c.count));
        const Rendered r = renderModule(morph, input, c.rate, morphParams(0.1f, 0.9f, c.windowSec, 0.4f));
        ASSERT_EQ(r.samples.size(), input.size());
        for (int i = c.coveredEnd; i < c.count; ++i) ASSERT_EQ(r.samples[i], 0.6f * input[i]) << i;
        EXPECT_GT(std::fabs(r.samples[c.coveredEnd - 1000] - 0.6f * input[c.coveredEnd - 1000]), 1e-4f);
    }
}

TEST(SpectralMorph, InputsTooShortToFrameComeBackUnchanged) {
    SpectralMorphModule morph;
    for (int count = 1; count <= 5; ++count) {
        const std::vector<float> input(static_cast<std::size_t>(count), 0.25f);
        const Rendered r = renderModule(morph, input, 44100, morphParams(0.1f, 0.9f, 0.25f, 0.5f));
        EXPECT_EQ(r.samples, input) << count;
    }
    const std::vector<float> six = {0.1f, -0.2f, 0.3f, -0.1f, 0.2f, 0.0f};
    const Rendered r = renderModule(morph, six, 44100, morphParams(0.1f, 0.9f, 0.25f, 0.5f));
    EXPECT_EQ(r.samples.size(), 6u);
    EXPECT_TRUE(allFinite(r.samples));
}

}  // namespace
}  // namespace nimbral::spectral_test
