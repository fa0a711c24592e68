// Frequency shifter: whole-bin shifts, resynthesis at zero shift, short inputs and the feedback pass.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "modules/spectral/FrequencyShifterModule.h"
#include "tests/modules/SpectralTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral::spectral_test {
namespace {

using namespace nimbral::test;

ParamMap shiftParams(float shiftHz, float wet, float feedback = 0.0f) {
    return {{"shift_hz", shiftHz}, {"wet", wet}, {"feedback", feedback}};
}

TEST(FrequencyShifter, MovesAToneByWholeBins) {
    FrequencyShifterModule shifter;
    const int rate = 44100;
    const float binHz = 44100.0f / 4096.0f;
    const auto tone = sine(100.0f * binHz, 1.0f, rate, 0.5f);  // exactly on bin 100
    struct Case { float shiftHz; int bin; };
    for (const Case c : {Case{50.0f, 105}, Case{-50.0f, 95}, Case{3.0f, 100}, Case{-5.5f, 99}}) {
        const Rendered r = renderModule(shifter, tone, rate, shiftParams(c.shiftHz, 1.0f));
        ASSERT_EQ(r.samples.size(), tone.size());
        EXPECT_EQ(loudestBin(magnitudeSpectrum(r.samples, 10000, 4096)), c.bin) << c.shiftHz << " Hz";
    }
}

TEST(FrequencyShifter, ZeroBinShiftResynthesisesTheCoveredPartOnly) {
    FrequencyShifterModule shifter;
    const auto input = whiteNoise(1.0f, 44100, 0.5f, 2);
    const Rendered r = renderModule(shifter, input, 44100, shiftParams(3.0f, 1.0f));
    // 20 frames of 4096 at hop 2048 reach sample 43007; the rest, and sample 0, get nothing.
    EXPECT_EQ(r.samples[0], 0.0f);
    for (std::size_t i = 43008; i < input.size(); ++i) ASSERT_EQ(r.samples[i], 0.0f) << i;
    // Where two frames overlap fully the resynthesis is exact; the outer quarter frames fade.
    float worst = 0.0f;
    for (std::size_t i = 1024; i < 43008 - 1024; ++i) worst = std::max(worst, std::fabs(r.samples[i] - input[i]));
    EXPECT_LT(worst, 1e-4f);
    for (std::size_t i = 0; i < 1024; ++i) ASSERT_LE(std::fabs(r.samples[i]), std::fabs(input[i]) + 1e-6f) << i;
}

TEST(FrequencyShifter, ShiftedNoiseKeepsItsLevelAtEveryRate) {
    // Edge samples divided by a vanishing window sum used to spike, and the peak guard then
    // turned the whole shifted signal down tenfold.
    FrequencyShifterModule shifter;
    for (int rate : {8000, 22050, 44100, 48000}) {
        const auto input = whiteNoise(2.0f, rate, 0.25f, 5);
        const Rendered r = renderModule(shifter, input, rate, shiftParams(50.0f, 1.0f));
        const std::vector<float> middle(r.samples.begin() + rate / 2, r.samples.end() - rate / 2);
        const std::vector<float> inMiddle(input.begin() + rate / 2, input.end() - rate / 2);
        EXPECT_NEAR(rmsOf(middle) / rmsOf(inMiddle), 1.0, 0.15) << rate << " Hz";
    }
}

TEST(FrequencyShifter, InputShorterThanAFrameIsOnlyTheDryShare) {
    FrequencyShifterModule shifter;
    const auto input = whiteNoise(0.09f, 44100, 0.5f);  // 3969 samples
    const Rendered r = renderModule(shifter, input, 44100, shiftParams(20.0f, 0.6f, 0.4f));
    ASSERT_EQ(r.samples.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_EQ(r.samples[i], (1.0f - 0.6f) * input[i]) << i;
}

TEST(FrequencyShifter, FeedbackAddsASecondCopyOnlyAbove005) {
    FrequencyShifterModule shifter;
    const int rate = 44100;
    const float binHz = 44100.0f / 4096.0f;
    const auto tone = sine(100.0f * binHz, 1.0f, rate, 0.9f);
    const auto none = renderModule(shifter, tone, rate, shiftParams(10.0f * binHz, 1.0f, 0.0f)).samples;
    EXPECT_EQ(renderModule(shifter, tone, rate, shiftParams(10.0f * binHz, 1.0f, 0.05f)).samples, none);

    const auto fed = renderModule(shifter, tone, rate, shiftParams(10.0f * binHz, 1.0f, 0.5f)).samples;
    const auto mag = magnitudeSpectrum(fed, 10000, 4096);
    EXPECT_EQ(loudestBin(mag), 110);
    EXPECT_GT(mag[125], 0.3f * mag[110]);  // the copy shifted 1.5 times as far, at half level
    EXPECT_LE(maxAbs(fed), 0.95f + 1e-6f);
}

}  // namespace
}  // namespace nimbral::spectral_test
