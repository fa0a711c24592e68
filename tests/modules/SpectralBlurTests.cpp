// Spectral blur: length, level match and limit, spectral smearing, dry fallback at the edges.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/spectral/SpectralBlurModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

ParamMap blurParams(float amount, float timeBlur, float wet) {
    return {{"blur_amount", amount}, {"time_blur", timeBlur}, {"wet", wet}};
}

TEST(SpectralBlur, KeepsTheInputLengthAndRate) {
    SpectralBlurModule blur;
    for (int count : {1, 700, 2048, 2049, 10000}) {
        const auto input = whiteNoise(static_cast<float>(count) / 16000.0f, 16000, 0.3f);
        ASSERT_EQ(input.size(), static_cast<std::size_t>(count));
        const Rendered r = renderModule(blur, input, 16000, blurParams(4.0f, 2.0f, 0.7f));
        EXPECT_EQ(r.samples.size(), input.size()) << count;
        EXPECT_EQ(r.sampleRate, 16000);
        EXPECT_TRUE(allFinite(r.samples)) << count;
    }
}

TEST(SpectralBlur, MatchesTheInputPeakAndLimitsOnlyAbove095) {
    SpectralBlurModule blur;
    const auto quiet = whiteNoise(0.5f, 16000, 0.5f, 3);
    EXPECT_NEAR(maxAbs(renderModule(blur, quiet, 16000, blurParams(6.0f, 3.0f, 1.0f)).samples), peakOf(quiet), 1e-5f);

    auto loud = quiet;
    const float toPeak097 = 0.97f / peakOf(quiet);
    for (float& v : loud) v *= toPeak097;
    EXPECT_NEAR(maxAbs(renderModule(blur, loud, 16000, blurParams(6.0f, 3.0f, 1.0f)).samples), 0.9f, 1e-5f);
}

TEST(SpectralBlur, SmearsAToneAcrossNeighbouringFrequencies) {
    SpectralBlurModule blur;
    const int rate = 16000;
    const auto tone = sine(1000.0f, 1.0f, rate, 0.5f);
    const Rendered r = renderModule(blur, tone, rate, blurParams(8.0f, 0.1f, 1.0f));
    const auto before = magnitudeSpectrum(tone, 4000, 4096);
    const auto after = magnitudeSpectrum(r.samples, 4000, 4096);
    // 1000 Hz sits on bin 256; 20 to 60 bins away a Hann-windowed tone has next to nothing.
    auto sideShare = [](const std::vector<float>& mag) {
        double side = 0.0;
        for (int k = 276; k < 316; ++k) side += mag[k];
        return side / mag[256];
    };
    EXPECT_EQ(loudestBin(after), 256);
    EXPECT_GT(sideShare(after), 20.0 * sideShare(before));
}

TEST(SpectralBlur, BarelyCoveredSamplesComeFromTheDryInput) {
    SpectralBlurModule blur;
    // 10000 samples: 16 frames reach sample 9727; the first samples sit under the
    // window's rising edge. Both stay dry, so out/in is the level-match gain there.
    const auto input = whiteNoise(10000.0f / 16000.0f, 16000, 0.4f, 9);
    const Rendered r = renderModule(blur, input, 16000, blurParams(8.0f, 5.0f, 1.0f));
    const double gain = r.samples[9800] / input[9800];
    for (int i : {0, 1, 50, 100, 9728, 9900, 9999})
        EXPECT_NEAR(r.samples[i] / input[i], gain, 1e-4 * std::fabs(gain)) << i;
    EXPECT_GT(std::fabs(r.samples[5000] / input[5000] - gain), 1e-3) << "the middle is processed";
}

}  // namespace
}  // namespace nimbral::spectral_test
