// Tonal analysis: the default profile, frame coverage and the three tone classes.
#include <gtest/gtest.h>

#include "core/TonalProfile.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

// Exact comparison works because a default profile holds assigned constants, not computed values.
bool isDefault(const TonalProfile& p) {
    for (float b : p.bandDb)
        if (b != -100.0f) return false;
    return p.lowDb == -100.0f && p.midDb == -100.0f && p.highDb == -100.0f && p.bassMidDb == 0.0f &&
           p.centroidHz == 1000.0f && p.hfEdgeHz == 0.0f && p.reservedDb == -100.0f;
}

TEST(TonalProfile, TooLittleAudioGivesTheDefaultProfile) {
    const auto x = test::sine(440.0f, 1.0f, 44100);
    EXPECT_TRUE(isDefault(analyzeTonalProfile(x.data(), nullptr, 32767, 44100)));
    // skip 1638 + 32768 runs past the end of 32768 samples.
    EXPECT_TRUE(isDefault(analyzeTonalProfile(x.data(), nullptr, 32768, 44100)));
    // The length is greater than in both cases above, so this one is about the rate: zero must
    // lead to the default profile instead of being used to turn bins into frequencies.
    EXPECT_TRUE(isDefault(analyzeTonalProfile(x.data(), nullptr, 40000, 0)));
    EXPECT_EQ(classifyTone(TonalProfile{}), ToneNeutral);
}

TEST(TonalProfile, ClassifiesLowToneNoiseAndHiss) {
    const int rate = 44100;
    const auto low = test::sine(100.0f, 3.0f, rate);
    const auto noise = test::whiteNoise(3.0f, rate);
    // Hiss: white noise differentiated twice leans hard to the top octaves.
    auto hiss = test::whiteNoise(3.0f, rate);
    // Each pass runs from the end down so that hiss[i - 1] still holds its value from before the
    // pass. Running upwards would feed results back in and make a different, recursive filter. One
    // pass has gain 0 at 0 Hz and 1 at half the rate, and the second squares that curve.
    for (int pass = 0; pass < 2; ++pass)
        for (std::size_t i = hiss.size() - 1; i > 0; --i) hiss[i] = 0.5f * (hiss[i] - hiss[i - 1]);

    const auto lowProfile = analyzeTonalProfile(low.data(), nullptr, static_cast<int>(low.size()), rate);
    const auto noiseProfile = analyzeTonalProfile(noise.data(), nullptr, static_cast<int>(noise.size()), rate);
    const auto hissProfile = analyzeTonalProfile(hiss.data(), nullptr, static_cast<int>(hiss.size()), rate);

    EXPECT_EQ(classifyTone(lowProfile), ToneDark);
    EXPECT_GT(lowProfile.bandDb[1], lowProfile.bandDb[5] + 40.0f) << "100 Hz sits in the 80-160 Hz band";
    EXPECT_NEAR(lowProfile.centroidHz, 100.0f, 30.0f);
    EXPECT_EQ(classifyTone(noiseProfile), ToneBright) << "white noise has its centroid near rate / 4";
    // A flat spectrum from 0 to 22050 Hz has its average frequency in the middle, at 11025 Hz.
    EXPECT_NEAR(noiseProfile.centroidHz, 11025.0f, 1000.0f);
    EXPECT_EQ(classifyTone(hissProfile), ToneBright);
    EXPECT_GT(hissProfile.centroidHz, noiseProfile.centroidHz);
    // White noise carries energy right up to half the rate, 22050 Hz, so its upper edge must be
    // found close to that.
    EXPECT_GT(noiseProfile.hfEdgeHz, 20000.0f);
}

// A null second channel stands for mono. The results are compared exactly, so adding the same
// channel as a pair must not change the level by 3 or 6 dB, nor even by a rounding step.
TEST(TonalProfile, MonoPairEqualsTheSameChannelTwice) {
    const auto x = test::whiteNoise(2.0f, 48000);
    const auto a = analyzeTonalProfile(x.data(), nullptr, static_cast<int>(x.size()), 48000);
    const auto b = analyzeTonalProfile(x.data(), x.data(), static_cast<int>(x.size()), 48000);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(a.bandDb[i], b.bandDb[i]);
    EXPECT_EQ(a.centroidHz, b.centroidHz);
}

TEST(TonalProfile, SilenceFloorsAtMinus300Db) {
    const auto x = test::silence(2.0f, 44100);
    const auto p = analyzeTonalProfile(x.data(), nullptr, static_cast<int>(x.size()), 44100);
    // The floor keeps the logarithm of zero energy from becoming minus infinity. It also differs
    // from the -100 of a default profile, which shows that the silence really was analysed.
    EXPECT_NEAR(p.bandDb[3], -300.0f, 1e-3f);
    // With no energy there is nothing to weigh, so the centroid and the upper edge keep the same
    // values as in the default profile.
    EXPECT_EQ(p.centroidHz, 1000.0f);
    EXPECT_EQ(p.hfEdgeHz, 0.0f);
}

}  // namespace
}  // namespace nimbral
