// Bitcrush: quantisation to the asked depth, dither draws, hold and filter stages, wide bit counts; draws; robustness.
#include "modules/colour/BitcrushModule.h"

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

using test::ModuleRun;
using test::expectDrawsInOrder;
using test::expectRobust;
using test::run;

// Runs the crusher on generated signals and checks its stages one at a time. The helper sets all
// five parameters with hold, filter and dither switched off, so that only the bit depth shapes the
// result; each test then turns on the one stage it examines. Setting every key also keeps the
// module from drawing values of its own, which lets the dither test count draws by comparing
// generator states. The last tests cover empty input, the drawing of unset keys and extreme
// values.
ParamMap crushOnly(float bits) {
    return {{"bits", bits}, {"sample_hold", 1.0f}, {"wet", 1.0f}, {"analog_filter", 0.0f}, {"dither", 0.0f}};
}

TEST(BitcrushModule, QuantisesToTheAskedDepth) {
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.1f, 44100, 0.5f);
    for (float bits : {8.0f, 4.0f, 2.6f}) {
        // A fractional depth is rounded to whole bits: 2.6 becomes 3, which gives 2^3 = 8 steps
        // per unit.
        const float scale = bits == 2.6f ? 8.0f : std::exp2(bits);
        const ModuleRun r = run(module, in, 44100, crushOnly(bits));
        ASSERT_EQ(r.samples.size(), in.size());
        std::size_t changed = 0;
        for (std::size_t i = 0; i < in.size(); ++i) {
            const float steps = r.samples[i] * scale;
            // The scale is a power of two, so multiplying by it is exact and a quantised sample
            // must come out as a whole number. At 4 bits 0.3 becomes 4.8, rounds to 5 and returns
            // as 0.3125, an error of 0.0125 against the permitted half step of 0.03125.
            EXPECT_EQ(steps, std::round(steps)) << bits << " @" << i;
            EXPECT_LE(std::fabs(r.samples[i] - in[i]), 0.5f / scale + 1e-6f);
            if (r.samples[i] != in[i]) ++changed;
        }
        EXPECT_GT(changed, in.size() / 2);
    }
}

// 24 bits are past what a float's resolution keeps of the signal; the shift that makes the scale is
// taken modulo 32, so 32 bits (and a billion, a multiple of 32) wrap round to a single step and 40
// bits to 8.
TEST(BitcrushModule, TheDepthIsTakenModulo32) {
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.1f, 44100, 0.5f);
    const ModuleRun deep = run(module, in, 44100, crushOnly(24.0f));
    for (std::size_t i = 0; i < in.size(); ++i) ASSERT_NEAR(deep.samples[i], in[i], 1e-6f);
    const std::vector<float> oneStep = run(module, in, 44100, crushOnly(0.0f)).samples;
    EXPECT_EQ(run(module, in, 44100, crushOnly(32.0f)).samples, oneStep);
    EXPECT_EQ(run(module, in, 44100, crushOnly(1.0e9f)).samples, oneStep);
    EXPECT_EQ(run(module, in, 44100, crushOnly(40.0f)).samples, run(module, in, 44100, crushOnly(8.0f)).samples);
    // At a scale of 1 a sample can only be 0 or a full step, and a result that reaches a full step
    // is brought down to a peak of 0.95.
    for (float v : oneStep) ASSERT_TRUE(v == 0.0f || std::fabs(v) == 0.95f) << v;
}

TEST(BitcrushModule, DitherDrawsTwoValuesPerSampleOnlyAboveItsThreshold) {
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.01f, 44100, 0.5f);
    ParamMap params = crushOnly(8.0f);
    params["dither"] = 0.01f;
    std::mt19937 quiet(9);
    const ModuleRun plain = run(module, in, 44100, params, quiet);
    // A dither of 0.01 still counts as off. The generator must equal a fresh one with the same
    // seed, which shows that not a single value was taken.
    EXPECT_EQ(quiet, std::mt19937(9));
    EXPECT_EQ(plain.samples, run(module, in, 44100, crushOnly(8.0f)).samples);

    params["dither"] = 0.5f;
    std::mt19937 dithering(9);
    const ModuleRun dithered = run(module, in, 44100, params, dithering);
    std::mt19937 expected(9);
    // Advancing a fresh generator by two values per sample must give the same state, so one draw
    // more or less anywhere fails the comparison.
    expected.discard(2 * in.size());
    EXPECT_EQ(dithering, expected);
    EXPECT_NE(dithered.samples, plain.samples);
    // The limit is one and a half steps at 8 bits: rounding accounts for half a step, which leaves
    // one whole step for the dither.
    for (std::size_t i = 0; i < in.size(); ++i) EXPECT_LE(std::fabs(dithered.samples[i] - in[i]), 1.5f / 256.0f);
}

TEST(BitcrushModule, HoldAndAnalogFilterTakeOutHighs) {
    BitcrushModule module;
    const auto in = test::whiteNoise(0.5f, 44100, 0.3f);
    // Sums the squared jumps between neighbouring samples, a measure that grows with
    // high-frequency content. It is not divided by the length, so only signals of equal length can
    // be compared.
    auto roughness = [](const std::vector<float>& x) {
        double sum = 0.0;
        for (std::size_t i = 1; i < x.size(); ++i) sum += (x[i] - x[i - 1]) * (x[i] - x[i - 1]);
        return sum;
    };
    ParamMap held = crushOnly(16.0f);
    held["sample_hold"] = 1.4f;  // rounds to 1: no hold at all
    EXPECT_EQ(run(module, in, 44100, held).samples, run(module, in, 44100, crushOnly(16.0f)).samples);
    held["sample_hold"] = 4.0f;
    // Merely repeating every fourth sample of white noise would leave about a quarter of its
    // roughness, one jump in four, so this bound asks for more smoothing than a bare hold gives.
    EXPECT_LT(roughness(run(module, in, 44100, held).samples), 0.1 * roughness(in));
    ParamMap filtered = crushOnly(16.0f);
    filtered["analog_filter"] = 0.9f;  // 3500 Hz
    EXPECT_LT(roughness(run(module, in, 44100, filtered).samples), 0.2 * roughness(in));
}

TEST(BitcrushModule, ZeroWetReturnsTheInputAndLoudResultsAreGuarded) {
    BitcrushModule module;
    const auto in = test::sine(440.0f, 0.05f, 44100, 0.5f);
    ParamMap params = crushOnly(4.0f);
    params["wet"] = 0.0f;
    // The comparison is exact, so at zero wet even a rounding error in the mix would fail.
    EXPECT_EQ(run(module, in, 44100, params).samples, in);
    const ModuleRun loud = run(module, test::sine(440.0f, 0.05f, 44100, 1.2f), 44100, crushOnly(8.0f));
    EXPECT_NEAR(test::peakOf(loud.samples), 0.95f, 1e-6f);
    ASSERT_EQ(loud.reports.size(), 1u);
    EXPECT_EQ(loud.reports[0], std::make_pair(1.0f, std::string("Bitcrush: complete")));
}

TEST(BitcrushModule, EmptyInputGivesEmptyResultWithoutReports) {
    BitcrushModule module;
    const ModuleRun r = run(module, {}, 44100);
    EXPECT_TRUE(r.samples.empty());
    EXPECT_EQ(r.sampleRate, 44100);
    EXPECT_TRUE(r.reports.empty());
    // An empty map shows that the module returns before it draws or stores any parameter.
    EXPECT_TRUE(r.params.empty());
}

TEST(BitcrushModule, DrawsUnsetKeysInOrder) {
    BitcrushModule module;
    expectDrawsInOrder(module, {{"bits", 6.0f, 16.0f}, {"sample_hold", 1.0f, 4.0f}, {"wet", 0.1f, 0.7f},
                                {"analog_filter", 0.1f, 0.95f}, {"dither", 0.0f, 0.5f}});
}

TEST(BitcrushModule, SurvivesAnyChainValue) {
    BitcrushModule module;
    // These ranges are wider than the drawn ones, with bits from 2, a hold up to 64 and a wet
    // share up to 1, since a chain can set values that a draw would not give.
    expectRobust(module, {{"bits", 2.0f, 16.0f}, {"sample_hold", 1.0f, 64.0f}, {"wet", 0.1f, 1.0f},
                          {"analog_filter", 0.1f, 0.95f}, {"dither", 0.0f, 0.5f}},
                 1.0, true);
}

}  // namespace
}  // namespace nimbral
