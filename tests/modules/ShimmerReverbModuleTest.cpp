// Shimmer reverb: the band-limiting round trip, the pre-delay (and its negative values), the layer mix and progress.
#include <gtest/gtest.h>

#include <algorithm>

#include "core/BufferOps.h"
#include "modules/shared/PlateTank.h"
#include "modules/space/ShimmerReverbModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// Checks a shimmer reverb by rendering short test signals and comparing the result with something
// worked out separately: a tone's level, a scaled copy of the input, a second run or a plate layer
// rebuilt by hand. Most tests get their parameters from one helper and reuse one module over
// several runs, so state left over from an earlier run would show as a mismatch. The resampling
// helper is tested directly, without the module.
constexpr int kRate = 44100;

// Sets all seven parameters, so only the three arguments differ between tests. The fixed decay of
// 0.85 and damping of 0.5 are repeated by hand in the plain plate test and must change together
// with it.
ParamMap shimmer(float preDelayMs, float amount, float wet) {
    return {{"decay", 0.85f},          {"shimmer_amount", amount},  {"damping", 0.5f},
            {"wet", wet},              {"pre_delay_ms", preDelayMs}, {"modulation_rate", 0.15f},
            {"modulation_depth", 0.05f}};
}

TEST(ShimmerReverbModule, RoundTripBandLimitsAtTheInputsPitchAndLength) {
    const std::vector<float> low = sine(500.0f, 0.2f, kRate, 0.5f);
    const std::vector<float> high = sine(15000.0f, 0.2f, kRate, 0.5f);
    // Factors 2 and 4 leave rates of 22050 and 11025 Hz, with Nyquist limits of 11025 and 5512.5
    // Hz. 500 Hz fits under both, 15000 Hz under neither.
    for (int factor : {2, 4}) {
        const std::vector<float> lowOut = resampleRoundTrip(low.data(), static_cast<int>(low.size()), kRate, factor);
        const std::vector<float> highOut =
            resampleRoundTrip(high.data(), static_cast<int>(high.size()), kRate, factor);
        ASSERT_EQ(lowOut.size(), low.size());
        // Measuring starts at sample 2205 of 8820, which keeps the onset out of the reading.
        const std::size_t from = low.size() / 4;
        EXPECT_NEAR(toneAmplitude(lowOut, kRate, 500.0, from), 0.5, 0.03) << factor;
        EXPECT_LT(toneAmplitude(highOut, kRate, 15000.0, from), 0.02) << factor;
    }
    // Under 4 samples a plain copy; with fewer than 2 kept samples, silence.
    const std::vector<float> three = {0.1f, -0.2f, 0.3f};
    EXPECT_EQ(resampleRoundTrip(three.data(), 3, kRate, 4), three);
    const std::vector<float> seven(7, 0.5f);
    // 7 / 4 keeps one sample, hence silence; 7 / 2 keeps three, enough for a signal.
    EXPECT_EQ(resampleRoundTrip(seven.data(), 7, kRate, 4), std::vector<float>(7, 0.0f));
    EXPECT_NE(resampleRoundTrip(seven.data(), 7, kRate, 2), std::vector<float>(7, 0.0f));
}

TEST(ShimmerReverbModule, PreDelayPastTheInputLeavesOnlyTheDryPart) {
    ShimmerReverbModule module;
    const std::vector<float> input = whiteNoise(0.05f, kRate, 0.5f);  // 2205 samples = 50 ms
    // 50 ms is the exact boundary, a delay as long as the input; 1e9 ms is about 4.4e10 samples,
    // more than a 32-bit int holds.
    for (float preDelay : {50.0f, 80.0f, 1e9f}) {
        const ModuleRun run = runModule(module, input, kRate, shimmer(preDelay, 0.5f, 0.7f));
        ASSERT_EQ(run.samples.size(), input.size());
        // A wet of 0.7 leaves 1 - 0.7 = 0.3 of the input.
        for (std::size_t i = 0; i < input.size(); ++i) ASSERT_FLOAT_EQ(run.samples[i], 0.3f * input[i]) << i;
    }
}

TEST(ShimmerReverbModule, NegativePreDelayMeansNone) {
    ShimmerReverbModule module;
    const std::vector<float> input = whiteNoise(0.2f, kRate, 0.5f);
    const std::vector<float> none = runModule(module, input, kRate, shimmer(0.0f, 0.5f, 0.8f)).samples;
    EXPECT_TRUE(allFinite(none));
    for (float preDelay : {-5.0f, -1e9f}) {
        EXPECT_EQ(runModule(module, input, kRate, shimmer(preDelay, 0.5f, 0.8f)).samples, none) << preDelay;
    }
}

// With no shimmer the wet sound is layer 1 alone: the pre-delayed input through one plate.
TEST(ShimmerReverbModule, NoShimmerIsThePlainPlateLayer) {
    ShimmerReverbModule module;
    const std::vector<float> input = whiteNoise(0.3f, kRate, 0.4f);
    const int n = static_cast<int>(input.size());
    const ModuleRun run = runModule(module, input, kRate, shimmer(20.0f, 0.0f, 1.0f));

    std::vector<float> pre(input.size(), 0.0f);
    // 20 ms at 44100 Hz is 882 samples; the input's last 882 are pushed past the end and dropped.
    std::copy(input.begin(), input.end() - 882, pre.begin() + 882);
    std::vector<float> layer(input.size());
    // For the decay of 0.85 this gives 0.15 * 1.8181815 + 0.55, about 0.823.
    const float size1 = (0.85f - 0.7f) * 1.8181815f + 0.55f;
    runPlateMono(pre.data(), n, layer.data(), kRate, size1, 0.5f, 10.0f);
    const float peak = computePeak(layer.data(), n);
    // A peak of 1.2 would be scaled by 0.75 to 0.9, while one of 0.93 stays as it is.
    if (peak > 0.95f) scaleBuffer(layer.data(), n, 0.9f / peak);
    ASSERT_EQ(run.samples.size(), input.size());
    for (int i = 0; i < n; ++i) ASSERT_NEAR(run.samples[i], layer[i], 1e-6f) << i;
}

TEST(ShimmerReverbModule, ReportsAllStepsEvenForAnEmptyInput) {
    ShimmerReverbModule module;
    const Reports expected = {{0.0f, "shimmer_reverb"},  {0.1f, "shimmer_reverb"}, {0.3f, "shimmer_reverb"},
                              {0.45f, "shimmer_reverb"}, {0.5f, "shimmer_reverb"}, {0.7f, "shimmer_reverb"},
                              {0.85f, "shimmer_reverb"}, {1.0f, "shimmer_reverb"}};
    const ModuleRun empty = runModule(module, {}, kRate);
    EXPECT_TRUE(empty.samples.empty());
    EXPECT_EQ(empty.params.size(), 7u);
    EXPECT_TRUE(sameReports(empty.reports, expected));
    // The same list is expected for 2205 samples of noise, so the steps don't depend on length.
    EXPECT_TRUE(sameReports(runModule(module, whiteNoise(0.05f, kRate), kRate).reports, expected));
}

}  // namespace
}  // namespace nimbral::test
