// Ring modulator: sidebands replace the tone, the carrier stays exact over a long render; draws; robustness.
#include "modules/modulation/RingModModule.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "tests/modules/ModuleRobustness.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

using test::DrawnKey;
using test::ModuleRun;
using test::expectDrawsInOrder;
using test::expectRobust;
using test::run;

// Amplitude and phase of the component at hz within [begin, end), against sin(2 pi hz t) at absolute time t.
struct Fit {
    double amplitude;
    // In radians from -pi to pi. Time counts from sample 0 and not from begin, so phases fitted
    // over different windows compare directly.
    double phase;
    // What is left after subtracting the fitted sine: noise, harmonics, offset or a drifting
    // frequency all raise it.
    double residualRms;
};

// Correlates the window with a sine and a cosine at hz. The result is exact when the window holds
// whole cycles and close when it holds many. The window must not be empty, since the sums are
// divided by its length.
Fit fitSine(const std::vector<float>& x, int sampleRate, double hz, std::size_t begin, std::size_t end) {
    const double w = 2.0 * 3.141592653589793 * hz / sampleRate;
    double s = 0.0, c = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double arg = std::fmod(w * static_cast<double>(i), 2.0 * 3.141592653589793);
        s += x[i] * std::sin(arg);
        c += x[i] * std::cos(arg);
    }
    const double n = static_cast<double>(end - begin);
    // For x = A sin(arg + p) the sums approach s = A n cos(p) / 2 and c = A n sin(p) / 2, so the
    // hypotenuse gives A and the angle gives p. With A = 0.5, p = 0 and n = 8000, s is 2000 and 2
    // * 2000 / 8000 returns 0.5.
    Fit f{2.0 * std::hypot(s, c) / n, std::atan2(c, s), 0.0};
    double sq = 0.0;
    for (std::size_t i = begin; i < end; ++i) {
        const double arg = std::fmod(w * static_cast<double>(i), 2.0 * 3.141592653589793);
        const double e = x[i] - f.amplitude * std::sin(arg + f.phase);
        sq += e * e;
    }
    f.residualRms = std::sqrt(sq / n);
    return f;
}

// Ranges for the robustness test. Depth and waveform reach further here than in the module's own
// draws, which stop at 0.5 and 1.
const std::vector<DrawnKey> kCatalog = {{"frequency", 20.0f, 500.0f}, {"depth", 0.2f, 0.6f},
                                        {"wet", 0.2f, 0.5f},          {"waveform", 0.0f, 2.0f},
                                        {"lfo_enabled", 0.0f, 1.0f},  {"lfo_rate", 0.05f, 0.5f},
                                        {"lfo_depth", 0.1f, 0.3f}};

// Sets all seven keys, so nothing is drawn and two runs differ only by what a test changes.
ParamMap fullRing(float carrierHz) {
    return {{"frequency", carrierHz}, {"depth", 1.0f}, {"wet", 1.0f},       {"waveform", 0.0f},
            {"lfo_enabled", 0.0f},    {"lfo_rate", 0.2f}, {"lfo_depth", 0.2f}};
}

TEST(RingModModule, FullRingModulationMovesATonesEnergyToItsSidebands) {
    RingModModule module;
    constexpr int kRate = 44100;
    const auto in = test::sine(1000.0f, 0.5f, kRate, 0.5f);
    const ModuleRun r = run(module, in, kRate, fullRing(200.0f));
    ASSERT_EQ(r.samples.size(), in.size());
    const std::size_t from = 2000, to = in.size();
    // The product of 0.5 sin(1000 Hz) and a unit 200 Hz sine is a pair of tones at the difference
    // and the sum, each with half the amplitude: 0.25 at 800 Hz and at 1200 Hz, and nothing left
    // at 1000 Hz.
    EXPECT_NEAR(fitSine(r.samples, kRate, 800.0, from, to).amplitude, 0.25, 0.01);
    EXPECT_NEAR(fitSine(r.samples, kRate, 1200.0, from, to).amplitude, 0.25, 0.01);
    EXPECT_LT(fitSine(r.samples, kRate, 1000.0, from, to).amplitude, 0.005);
    ASSERT_EQ(r.reports.size(), 1u);
    EXPECT_EQ(r.reports[0], std::make_pair(1.0f, std::string("Ring Mod: complete")));
}

TEST(RingModModule, ZeroDepthLeavesTheToneAlone) {
    RingModModule module;
    const auto in = test::sine(300.0f, 0.3f, 44100, 0.5f);
    ParamMap params = fullRing(200.0f);
    // Wet stays at 1, so the tone has to come through the modulated path itself and not from a dry
    // share.
    params["depth"] = 0.0f;
    const ModuleRun r = run(module, in, 44100, params);
    EXPECT_NEAR(fitSine(r.samples, 44100, 300.0, 2000, in.size()).amplitude, 0.5, 0.005);
}

// A steady input turns the output into the carrier itself; after ten minutes
// it must still be the same clean sine (and the wobble must still wobble).
TEST(RingModModule, CarrierStaysExactAfterTenMinutes) {
    RingModModule module;
    constexpr int kRate = 8000;
    const std::vector<float> in(static_cast<std::size_t>(kRate) * 600, 0.5f);

    const ModuleRun fixed = run(module, in, kRate, fullRing(500.0f));
    ASSERT_EQ(fixed.samples.size(), in.size());
    // Both windows last one second and start on a whole second, so each holds exactly 500 carrier
    // cycles and an exact carrier has the same phase in both.
    const Fit start = fitSine(fixed.samples, kRate, 500.0, kRate, 2 * kRate);
    const Fit end = fitSine(fixed.samples, kRate, 500.0, in.size() - kRate, in.size());
    EXPECT_NEAR(start.amplitude, 0.5, 0.01);
    EXPECT_NEAR(end.amplitude, start.amplitude, 1e-3);
    // The windows start 598 seconds apart, so even a tiny error in the carrier's step per sample
    // would add up to a visible phase shift here.
    EXPECT_NEAR(end.phase, start.phase, 1e-3);
    EXPECT_LT(end.residualRms, 0.005);

    ParamMap wobbling = fullRing(500.0f);
    wobbling["lfo_enabled"] = 1.0f;
    wobbling["lfo_depth"] = 0.3f;
    const ModuleRun wobble = run(module, in, kRate, wobbling);
    auto crossingsPerSecond = [&](std::size_t begin) {
        int crossings = 0;
        for (std::size_t i = begin + 1; i < begin + kRate; ++i) {
            // Zero counts as positive, so a run such as -1, 0, 1 is one crossing and not two.
            if ((wobble.samples[i - 1] < 0.0f) != (wobble.samples[i] < 0.0f)) ++crossings;
        }
        return crossings;
    };
    // Compares the first second with the last, so a wobble that fades out or runs away over the
    // render is caught.
    for (std::size_t begin : {std::size_t{0}, in.size() - kRate}) {
        const int crossings = crossingsPerSecond(begin);
        // A sine crosses zero twice per cycle, so the limits stand for average frequencies of 340
        // and 660 Hz. A swing of 30 percent around 500 Hz spans 350 to 650 Hz, which leaves 10 Hz
        // on either side.
        EXPECT_GT(crossings, 2 * 340);
        EXPECT_LT(crossings, 2 * 660);
    }
    // The wobble may move the frequency but not the level: a sine of amplitude 0.5 has an RMS of
    // 0.354.
    EXPECT_NEAR(test::rmsOf(std::vector<float>(wobble.samples.end() - kRate, wobble.samples.end())),
                0.5 / std::sqrt(2.0), 0.01);
}

TEST(RingModModule, SwitchesRoundAndTheWobbleNeedsRateAndDepthAboveTheirFloor) {
    RingModModule module;
    const auto in = test::sine(300.0f, 0.2f, 44100, 0.5f);
    // Each call starts from the same base at half depth and overrides only the listed keys, so a
    // difference between two results comes from those keys.
    auto with = [&](std::initializer_list<std::pair<const char*, float>> changes) {
        ParamMap params = fullRing(150.0f);
        params["depth"] = 0.5f;
        for (const auto& [key, value] : changes) params[key] = value;
        return run(module, in, 44100, params).samples;
    };
    const auto sine = with({});
    const auto triangle = with({{"waveform", 1.0f}});
    EXPECT_NE(sine, triangle);
    // The waveform is rounded to the nearest choice: 0.4 stays on the sine and 0.5 already selects
    // the triangle.
    EXPECT_EQ(with({{"waveform", 0.4f}}), sine);
    EXPECT_EQ(with({{"waveform", 0.5f}}), triangle);
    // Switched on, but with a rate or a depth of 0.01 the wobble must leave the result identical
    // to the sample, not merely close.
    EXPECT_EQ(with({{"lfo_enabled", 1.0f}, {"lfo_rate", 0.01f}}), sine);
    EXPECT_EQ(with({{"lfo_enabled", 1.0f}, {"lfo_depth", 0.01f}}), sine);
    // The switch itself turns on at 0.5. A rate of 5 Hz fits one full wobble into the 0.2 second
    // input, where the base rate of 0.2 Hz would cover only 0.04 of a cycle.
    EXPECT_NE(with({{"lfo_enabled", 0.5f}, {"lfo_rate", 5.0f}}), sine);
}

TEST(RingModModule, EmptyInputGivesEmptyResultWithoutReports) {
    RingModModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.reports.empty());
    // Empty input returns before any parameter is drawn, so the map stays as empty as it was
    // passed in.
    EXPECT_TRUE(r.params.empty());
}

TEST(RingModModule, DrawsUnsetKeysInOrder) {
    RingModModule module;
    expectDrawsInOrder(module, {{"frequency", 20.0f, 500.0f}, {"depth", 0.2f, 0.5f}, {"wet", 0.2f, 0.5f},
                                {"waveform", 0.0f, 1.0f}, {"lfo_enabled", 0.0f, 1.0f}, {"lfo_rate", 0.05f, 0.5f},
                                {"lfo_depth", 0.1f, 0.3f}});
}

TEST(RingModModule, SurvivesAnyChainValue) {
    RingModModule module;
    expectRobust(module, kCatalog, 1.0, true);
}

}  // namespace
}  // namespace nimbral
