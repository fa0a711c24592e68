// The plate tank's geometry and impulse timing, and the reverb module's mix, guards and limits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "modules/shared/PlateTank.h"
#include "modules/space/ReverbModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

int firstNonZero(const std::vector<float>& x) {
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i] != 0.0f) return static_cast<int>(i);
    return -1;
}

TEST(PlateTank, ImpulseReachesEachOutputThroughItsShortestTap) {
    PlateTank tank;
    tank.prepare(44100, 0.5f, 0.5f, 20.0f);
    EXPECT_EQ(tank.preDelayLength(), 882);
    EXPECT_EQ(tank.leftDelayLength(), 5278);
    EXPECT_EQ(tank.rightDelayLength(), 4998);
    std::vector<float> left(3000), right(3000);
    for (int i = 0; i < 3000; ++i) std::tie(left[i], right[i]) = tank.processSample(i == 0 ? 1.0f : 0.0f);
    EXPECT_EQ(firstNonZero(left), 1194);
    EXPECT_EQ(firstNonZero(right), 1297);
}

TEST(PlateTank, RunPlateMonoAveragesBothOutputs) {
    const std::vector<float> input = whiteNoise(0.2f, 44100, 0.5f);
    std::vector<float> mono(input.size());
    runPlateMono(input.data(), static_cast<int>(input.size()), mono.data(), 44100, 0.7f, 0.4f, 10.0f);
    PlateTank tank;
    tank.prepare(44100, 0.7f, 0.4f, 10.0f);
    for (std::size_t i = 0; i < input.size(); ++i) {
        const auto [l, r] = tank.processSample(input[i]);
        ASSERT_EQ(mono[i], (l + r) * 0.5f) << i;
    }
}

TEST(PlateTank, SinesComputedAheadInBlocksGiveTheSameSamples) {
    const std::vector<float> input = whiteNoise(0.2f, 44100, 0.5f);
    PlateTank direct, planned;
    direct.prepare(44100, 0.6f, 0.3f, 10.0f);
    planned.prepare(44100, 0.6f, 0.3f, 10.0f);
    // Uneven blocks: the modulation must run on across every block boundary.
    std::size_t i = 0;
    for (int block = 1; i < input.size(); block = block * 3 + 1) {
        const int length = static_cast<int>(std::min<std::size_t>(block, input.size() - i));
        std::vector<double> arguments(static_cast<std::size_t>(length) * PlateTank::kModulations);
        planned.nextModulationArguments(arguments.data(), length);
        std::vector<float> sines(arguments.size());
        for (std::size_t k = 0; k < sines.size(); ++k) sines[k] = static_cast<float>(std::sin(arguments[k]));
        for (int k = 0; k < length; ++k, ++i) {
            const auto expected = direct.processSample(input[i]);
            const auto got = planned.processModulated(input[i], sines.data() + k * PlateTank::kModulations);
            ASSERT_EQ(got, expected) << i;
        }
    }
}

ParamMap staticReverb(float roomSize, float wet) {
    return {{"room_size", roomSize}, {"damping", 0.5f},       {"wet", wet},          {"wet_lfo_enabled", 0.0f},
            {"wet_lfo_rate", 0.1f},  {"wet_lfo_depth", 0.3f}, {"wet_lfo_shape", 0.0f}};
}

TEST(ReverbModule, SilenceStaysSilentAndLengthIsKept) {
    ReverbModule reverb;
    const ModuleRun silent = runModule(reverb, silence(0.3f, 44100), 44100, staticReverb(0.8f, 0.9f));
    EXPECT_EQ(silent.samples, silence(0.3f, 44100));

    // An impulse on the last sample leaves no tail: the output is as long as the input.
    std::vector<float> input(5000, 0.0f);
    input.back() = 0.5f;
    const ModuleRun run = runModule(reverb, input, 44100, staticReverb(0.8f, 0.5f));
    ASSERT_EQ(run.samples.size(), input.size());
    EXPECT_FLOAT_EQ(run.samples.back(), 0.25f);  // the dry half only
}

// The static mix takes the wet share as given: past 1 it subtracts the dry signal.
TEST(ReverbModule, AWetShareOutsideZeroToOneIsUsedAsGiven) {
    ReverbModule reverb;
    const std::vector<float> input = sine(300.0f, 0.3f, 44100, 0.5f);
    const std::vector<float> tank = runModule(reverb, input, 44100, staticReverb(0.6f, 1.0f)).samples;
    const std::vector<float> more = runModule(reverb, input, 44100, staticReverb(0.6f, 1.5f)).samples;
    ASSERT_EQ(more.size(), input.size());
    // Before the pre-delay lets the tank sound, the output is -0.5 times the input, scaled by the peak guard.
    const float guard = more[100] / (-0.5f * input[100]);
    EXPECT_GT(guard, 0.0f);
    EXPECT_LE(guard, 1.0f);
    for (int i = 1; i < 441; ++i) EXPECT_NEAR(more[i], -0.5f * input[i] * guard, 1e-6f) << i;
    EXPECT_NE(more, tank);
}

TEST(ReverbModule, WetZeroIsDryAndWetOneIsTheTankAlone) {
    ReverbModule reverb;
    const std::vector<float> input = sine(300.0f, 0.3f, 44100, 0.5f);
    EXPECT_EQ(runModule(reverb, input, 44100, staticReverb(0.6f, 0.0f)).samples, input);

    const std::vector<float> wet = runModule(reverb, input, 44100, staticReverb(0.6f, 1.0f)).samples;
    // The first 10 ms (within the pre-delay) hold no wet sound yet, so no dry signal leaks through.
    for (int i = 0; i < 441; ++i) ASSERT_EQ(wet[i], 0.0f) << i;
    EXPECT_GT(rmsOf(wet), 0.05);
    EXPECT_LE(peakOf(wet), 0.95f);
}

TEST(ReverbModule, ProgressSequence) {
    ReverbModule reverb;
    const ModuleRun run = runModule(reverb, whiteNoise(0.25f, 44100, 0.3f), 44100, staticReverb(0.5f, 0.5f));
    // 11025 samples in blocks of 11025 (a quarter of the rate): one block report.
    EXPECT_TRUE(sameReports(run.reports, {{0.05f, "Reverb: processing"},
                                          {0.65f, "Reverb: processing"},
                                          {0.7f, "Reverb: mixing"},
                                          {1.0f, "Reverb: complete"}}));
}

TEST(ReverbModule, WetLfoSwitchesAtHalfAndMovesTheMix) {
    ReverbModule reverb;
    const std::vector<float> input = whiteNoise(0.5f, 22050, 0.3f);
    ParamMap params = staticReverb(0.6f, 0.5f);
    params["wet_lfo_rate"] = 2.0f;
    params["wet_lfo_depth"] = 0.6f;
    const std::vector<float> still = runModule(reverb, input, 22050, params).samples;
    params["wet_lfo_enabled"] = 0.49f;
    EXPECT_EQ(runModule(reverb, input, 22050, params).samples, still);
    params["wet_lfo_enabled"] = 0.5f;
    EXPECT_NE(runModule(reverb, input, 22050, params).samples, still);
    // Rounded and clamped shapes: 2.6 is the decay shape 3, -1 the sine 0.
    params["wet_lfo_shape"] = 2.6f;
    const std::vector<float> decayShape = runModule(reverb, input, 22050, params).samples;
    params["wet_lfo_shape"] = 3.0f;
    EXPECT_EQ(runModule(reverb, input, 22050, params).samples, decayShape);
    params["wet_lfo_shape"] = -1.0f;
    const std::vector<float> sineShape = runModule(reverb, input, 22050, params).samples;
    params["wet_lfo_shape"] = 0.0f;
    EXPECT_EQ(runModule(reverb, input, 22050, params).samples, sineShape);
}

// Past about 1.11 the tank's feedback reaches unity and would ring forever: a
// huge room size behaves as the largest stable one, 1.1, and that one dies away.
TEST(ReverbModule, RoomSizeIsLimitedToAStableTank) {
    ReverbModule reverb;
    const int rate = 11025;
    std::vector<float> impulse(5 * rate, 0.0f);
    impulse[0] = 0.9f;
    ParamMap params = staticReverb(1.1f, 1.0f);
    const std::vector<float> largest = runModule(reverb, impulse, rate, params).samples;
    for (float size : {1.2f, 5.0f, 1e30f}) {
        params["room_size"] = size;
        EXPECT_EQ(runModule(reverb, impulse, rate, params).samples, largest) << size;
    }
    const std::size_t second = rate;
    const std::vector<float> early(largest.begin() + second / 2, largest.begin() + second * 3 / 2);
    const std::vector<float> late(largest.end() - second, largest.end());
    EXPECT_LT(rmsOf(late), 0.3 * rmsOf(early));
}

}  // namespace
}  // namespace nimbral::test
