// Loudness meter and normalisation, final true-peak ceiling and the brickwall limiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/ChainConditioning.h"
#include "engine/mastering/Loudness.h"
#include "engine/mastering/SoftPeakLimiter.h"
#include "tests/engine/RenderTestSupport.h"

namespace nimbral {
namespace {

using test::engineWithOutput;
using test::outputChannel;

// Pink-ish programme material scaled to a measured loudness.
std::vector<float> atLoudness(float lufs, float seconds, int rate, std::uint32_t seed) {
    std::vector<float> x = test::textureSignal(seconds, rate, 440.0f, seed);
    const float measured = measureLoudnessLufs(x.data(), static_cast<int>(x.size()), rate);
    const float gain = std::pow(10.0f, (lufs - measured) / 20.0f);
    for (float& v : x) v *= gain;
    return x;
}

TEST(LoudnessMeter, MeasuresScaledSignalsAndGatesSilence) {
    const int rate = 44100;
    const auto x = test::sine(1000.0f, 3.0f, rate, 0.1f);
    const float base = measureLoudnessLufs(x.data(), static_cast<int>(x.size()), rate);
    // A 1 kHz sine at -20 dBFS peak: about -23 dB mean square plus the shelf's lift near 1 kHz.
    EXPECT_NEAR(base, -23.0f, 1.5f);
    std::vector<float> louder = x;
    for (float& v : louder) v *= 2.0f;
    EXPECT_NEAR(measureLoudnessLufs(louder.data(), static_cast<int>(louder.size()), rate), base + 6.0206f, 0.01f);
    const auto quiet = test::silence(2.0f, rate);
    EXPECT_EQ(measureLoudnessLufs(quiet.data(), static_cast<int>(quiet.size()), rate), -100.0f);
    EXPECT_EQ(measureLoudnessLufs(nullptr, 0, rate), -100.0f);
    // Shorter than one 400 ms block: measured ungated over the whole input.
    const auto shortTone = test::sine(1000.0f, 0.3f, rate, 0.1f);
    EXPECT_NEAR(measureLoudnessLufs(shortTone.data(), static_cast<int>(shortTone.size()), rate), base, 0.3f);
}

TEST(LoudnessNormalisation, OneLinkedGainBringsTheLouderChannelToMinusSixteen) {
    const int rate = 22050;
    const struct { float left, right, expectedGain; } cases[] = {
        {-22.0f, -22.0f, 1.9953f},  // +6 dB
        {-20.0f, -30.0f, 1.5849f},  // the louder channel decides: +4 dB on both
    };
    for (const auto& c : cases) {
        const auto l = atLoudness(c.left, 4.0f, rate, 1), r = atLoudness(c.right, 4.0f, rate, 2);
        auto engine = engineWithOutput({l, r}, rate);
        normalizeLoudnessLinked(*engine);
        EXPECT_NEAR(outputChannel(*engine, 0)[5000] / l[5000], c.expectedGain, 2e-3f);
        EXPECT_NEAR(outputChannel(*engine, 1)[5000] / r[5000], c.expectedGain, 2e-3f);
        const auto out = outputChannel(*engine, 0);
        EXPECT_NEAR(measureLoudnessLufs(out.data(), static_cast<int>(out.size()), rate), -16.0f + (c.left - std::max(c.left, c.right)), 0.5f);
    }
}

TEST(LoudnessNormalisation, NearSilenceIsLeftAlone) {
    const auto x = atLoudness(-81.0f, 2.0f, 22050, 3);
    auto engine = engineWithOutput({x, x}, 22050);
    normalizeLoudnessLinked(*engine);
    EXPECT_EQ(outputChannel(*engine, 0), x);
}

TEST(LoudnessNormalisation, PeaksRaisedByTheGainEndUnderTheCeiling) {
    auto x = atLoudness(-30.0f, 3.0f, 22050, 4);
    for (int i = 20000; i < 20010; ++i) x[static_cast<std::size_t>(i)] = 0.3f;  // a spike far above the body
    auto engine = engineWithOutput({x, x}, 22050);
    normalizeLoudnessLinked(*engine);
    for (int c = 0; c < 2; ++c) EXPECT_LE(test::peakOf(outputChannel(*engine, c)), 0.8912509f * 1.00001f);
}

// The limiter as one plain walk in sample order: every gain decided from the channels as they came.
std::vector<std::vector<float>> softLimitedInOrder(const std::vector<std::vector<float>>& in, int rate) {
    const auto n = static_cast<long long>(in[0].size());
    const long long h = std::max(rate / 200, 1);
    const float attack = std::exp(-999.99994f / static_cast<float>(rate));
    const float release = std::exp(-3.3333333f / static_cast<float>(rate));
    std::vector<float> linked(static_cast<std::size_t>(n), 0.0f);
    for (const auto& ch : in)
        for (long long i = 0; i < n; ++i)
            linked[static_cast<std::size_t>(i)] = std::max(linked[static_cast<std::size_t>(i)], std::fabs(ch[static_cast<std::size_t>(i)]));
    auto out = in;
    float v = 1.0f;
    for (long long s = 0; s < n; ++s) {
        const float d = *std::max_element(linked.begin() + s, linked.begin() + std::min(s + h, n - 1) + 1);
        const float c = d > kCeilingGain ? kCeilingGain / d : 1.0f;
        v = c + (v - c) * (c >= v ? release : attack);
        if (v < 0.9999f)
            for (auto& ch : out) ch[static_cast<std::size_t>(s)] *= v;
    }
    return out;
}

TEST(SoftPeakLimiter, LimitsLongRendersExactlyAsOneWalkInOrder) {
    // 60 s: quiet for the first 12 s, then bursts over the ceiling at gaps shorter and far
    // longer than the release takes to settle, in one channel or the other.
    const int rate = 22050;
    std::vector<std::vector<float>> in = {test::textureSignal(60.0f, rate, 220.0f, 5),
                                          test::textureSignal(60.0f, rate, 330.0f, 6)};
    for (auto& ch : in) {
        const float scale = 0.3f / std::max(test::peakOf(ch), 1e-6f);
        for (float& v : ch) v *= scale;
    }
    // Two bursts straddle a stretch the limiter works in (65536 samples) or start just past one.
    const double burstsAt[] = {12.0, 12.2, 12.5, 15.0, 15.05, 30.0, 30.4, 41.0, 55.5,
                               (9 * 65536 - 40) / double(rate), (12 * 65536 + 30) / double(rate)};
    for (std::size_t b = 0; b < std::size(burstsAt); ++b) {
        auto& ch = in[b % 2];
        const auto at = static_cast<std::size_t>(std::lround(burstsAt[b] * rate));
        for (std::size_t i = 0; i < 300; ++i) ch[at + i] = (i % 2 == 0 ? 1.0f : -1.0f) * (1.0f + 0.3f * static_cast<float>(b % 3));
    }
    const auto expected = softLimitedInOrder(in, rate);
    auto out = in;
    const float lowest = applySoftPeakLimiter({out[0].data(), out[1].data()}, static_cast<int>(out[0].size()), rate);
    EXPECT_EQ(out[0], expected[0]);
    EXPECT_EQ(out[1], expected[1]);
    EXPECT_LT(lowest, 0.75f);
    EXPECT_EQ(std::vector<float>(out[0].begin(), out[0].begin() + 11 * rate),
              std::vector<float>(in[0].begin(), in[0].begin() + 11 * rate)) << "untouched before the first burst";
}

// The channels are measured in pieces of 262144 samples; a peak between the last sample of one
// piece and the first of the next still counts.
TEST(FinalCeiling, FindsAPeakBetweenTwoPiecesOfALongRender) {
    std::vector<float> x(600000, 0.0f);
    x[262143] = x[262144] = 0.8f;  // under the ceiling; the point halfway between them reaches 0.9
    auto engine = engineWithOutput({x, x}, 44100);
    applyFinalCeiling(*engine);
    const auto out = outputChannel(*engine, 0);
    EXPECT_NEAR(estimateTruePeak(out.data(), static_cast<int>(out.size())), 0.8912509f, 1e-5f);
}

TEST(FinalCeiling, ScalesBothChannelsToMinusOneDbTruePeak) {
    auto engine = engineWithOutput({test::sine(3000.0f, 1.0f, 8000, 1.2f), test::sine(100.0f, 1.0f, 8000, 0.3f)}, 8000);
    const float ratio = outputChannel(*engine, 1)[7] / outputChannel(*engine, 0)[7];
    applyFinalCeiling(*engine);
    const auto l = outputChannel(*engine, 0);
    EXPECT_NEAR(estimateTruePeak(l.data(), static_cast<int>(l.size())), 0.8912509f, 1e-5f);
    EXPECT_FLOAT_EQ(outputChannel(*engine, 1)[7] / l[7], ratio) << "linked";
    auto tiny = engineWithOutput({{1.5f, 1.5f, 1.5f}, {1.5f, 1.5f, 1.5f}}, 8000);
    applyFinalCeiling(*tiny);
    applyBrickwallLimiter(*tiny);
    EXPECT_EQ(outputChannel(*tiny, 0), (std::vector<float>{1.5f, 1.5f, 1.5f}));
}

TEST(BrickwallLimiter, HoldsAConstantFullScaleSignalAtTheCeiling) {
    auto engine = engineWithOutput({std::vector<float>(4000, 1.0f), std::vector<float>(4000, 1.0f)}, 8000);
    applyBrickwallLimiter(*engine);
    for (int c = 0; c < 2; ++c)
        for (float v : outputChannel(*engine, c)) ASSERT_NEAR(v, 0.8912509f, 1e-6f);
}

TEST(BrickwallLimiter, IsChosenOnlyByTheExactWord) {
    // A lone spike in a quiet signal: the ceiling scales everything, the limiter only the spike.
    std::vector<float> x = test::sine(200.0f, 1.0f, 8000, 0.1f);
    x[4000] = 1.0f;
    const struct { const char* mode; bool brickwall; } cases[] = {
        {"brickwall", true}, {"Brickwall", false}, {"brickwall ", false}, {"", false}};
    for (const auto& c : cases) {
        test::ScopedEnv mode("NIMBRAL_LIMITER_MODE", c.mode);
        auto engine = engineWithOutput({x, x}, 8000);
        applyFinalCeiling(*engine);
        const float far = outputChannel(*engine, 0)[1000] / x[1000];
        EXPECT_EQ(far > 0.99f, c.brickwall) << '"' << c.mode << '"';
        EXPECT_LE(test::peakOf(outputChannel(*engine, 0)), 0.8912509f * 1.00001f);
    }
}

}  // namespace
}  // namespace nimbral
