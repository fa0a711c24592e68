// Modulation curves: shapes, phases, periods, smooth-noise seeding and normalisation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/ModulationCurve.h"
#include "tests/support/OneByOneNormals.h"

namespace nimbral {
namespace {

// Smooth noise as one value at a time: polar-method normals from std::mt19937 (both of each
// pair in turn) through a forward moving average of w, the divisor staying w near the end.
std::vector<float> smoothNoiseOneByOne(int count, int w, std::uint32_t seed) {
    std::mt19937 rng(seed);
    test::OneByOneNormals normals;
    auto normal = [&] { return normals.next(rng); };
    std::vector<float> values(static_cast<std::size_t>(count));
    if (w <= 1) {
        for (float& value : values) value = normal();
        return values;
    }
    std::vector<float> window(static_cast<std::size_t>(w));
    double running = 0.0;
    // The window starts with the first w normals. Each is stored as a float and then summed in
    // double.
    for (float& slot : window) running += (slot = normal());
    for (int i = 0; i < count; ++i) {
        // The sum is rounded to float and multiplied by the float reciprocal. Dividing by w could
        // round differently, and the curves are compared for exact equality.
        values[static_cast<std::size_t>(i)] = (1.0f / static_cast<float>(w)) * static_cast<float>(running);
        // The window is a ring: slot i % w holds value i until value i + w replaces it. With w =
        // 3, step 4 takes value 4 out of slot 1 and puts value 7 there.
        float& slot = window[static_cast<std::size_t>(i % w)];
        const float leaving = slot;
        // The new value is added before the old one is subtracted, an order that affects the
        // rounding of the running sum. In the last w steps nothing is drawn and the sum only
        // shrinks, so exactly count normals are used: for count 10 and w 3, 3 at the start and 7
        // here.
        if (i + w < count) running += (slot = normal());
        running -= leaving;
    }
    return values;
}

TEST(ModulationCurve, DegenerateArgumentsGiveEmptyOrZeroCurves) {
    EXPECT_TRUE(generateModulationCurve(0, 48000, 1.0f, 0, 0.0f, 1).empty());
    for (int shape : {0, 1, 2, 3}) {
        const auto zeros = generateModulationCurve(16, 0, 1.0f, shape, 0.0f, 1);
        EXPECT_EQ(zeros, std::vector<float>(16, 0.0f)) << shape;
    }
    // Shapes run from 0 to 3, and a number on either side gives zeros at the full length.
    for (int shape : {-1, 4}) EXPECT_EQ(generateModulationCurve(8, 48000, 1.0f, shape, 0.0f, 1), std::vector<float>(8, 0.0f));
}

TEST(ModulationCurve, SineCurveFilledAtAnOffsetMatchesTheWholeCurve) {
    const int n = 100000;
    const auto whole = generateModulationCurve(n, 44100, 0.37f, 0, 0.2f, 0);
    std::vector<float> piece(777);
    // The offsets cover the start, a piece lying across index 65536 and one ending on the last
    // sample. Equality is exact, so the phase must come from the absolute index and not build up
    // from the start of the piece.
    for (const int from : {0, 1, 65535, n - 777}) {
        fillSineCurve(piece.data(), from, 777, 44100, 0.37f, 0.2f);
        for (int k = 0; k < 777; ++k) ASSERT_EQ(piece[static_cast<std::size_t>(k)], whole[static_cast<std::size_t>(from + k)]) << from + k;
    }
    fillSineCurve(piece.data(), 5, 10, 0, 1.0f, 0.0f);
    EXPECT_EQ(piece[0], 0.0f);  // no rate: the flat zero curve
}

TEST(ModulationCurve, ReaderInUnevenBlocksGivesTheWholeCurve) {
    struct Case {
        int count, rate;
        float hz;
        int shape;
    };
    // Every shape; smooth noise with a moving average and without (no rate); no sample rate.
    for (const Case c : {Case{30000, 8000, 0.7f, 0}, Case{30000, 8000, 0.7f, 1}, Case{30000, 8000, 3.0f, 2},
                         Case{3001, 8000, 0.0f, 2}, Case{30000, 8000, 2.5f, 3}, Case{500, 0, 1.0f, 1}}) {
        const auto whole = generateModulationCurve(c.count, c.rate, c.hz, c.shape, 0.3f, 7);
        ModulationCurveReader reader(c.count, c.rate, c.hz, c.shape, 0.3f, 7);
        std::vector<float> read(static_cast<std::size_t>(c.count));
        // Steps grow as 1, 4, 13, 40 and so on, and the last is cut to what remains. The reader
        // has to carry its position, and for noise its generator state, from one call to the next.
        for (int from = 0, step = 1; from < c.count; from += step, step = step * 3 + 1)
            reader.read(read.data() + from, std::min(step, c.count - from));
        EXPECT_EQ(read, whole) << c.shape;
    }
}

TEST(ModulationCurve, SineAndTriangleStartWhereTheirPhaseSays) {
    const auto sine0 = generateModulationCurve(100, 1000, 1.0f, 0, 0.0f, 0);
    EXPECT_FLOAT_EQ(sine0[0], 0.5f);
    EXPECT_GT(sine0[10], 0.5f);
    // Phase is counted in cycles, so 0.25 starts the sine a quarter turn in, at its peak of 1.
    EXPECT_NEAR(generateModulationCurve(1, 1000, 1.0f, 0, 0.25f, 0)[0], 1.0f, 1e-6f);
    const auto tri = generateModulationCurve(1000, 1000, 1.0f, 1, 0.0f, 0);
    EXPECT_FLOAT_EQ(tri[0], 1.0f);
    // One cycle is 1000 samples here, so the triangle reaches its low point halfway, at sample
    // 500.
    EXPECT_NEAR(tri[500], 0.0f, 1e-5f);
    for (float v : tri) EXPECT_TRUE(v >= 0.0f && v <= 1.0f);
}

TEST(ModulationCurve, DecayRestartsEachPeriodOrDecaysOnceWithoutRate) {
    // Without a rate the whole curve is one decay, exp(-4 * i / count), so its slope depends on
    // the length asked for.
    const auto once = generateModulationCurve(1000, 48000, 0.0f, 3, 0.0f, 0);
    EXPECT_FLOAT_EQ(once[0], 1.0f);
    EXPECT_NEAR(once[999], std::exp(-4.0f * 999.0f / 1000.0f), 1e-6f);
    // A period is 48000 samples, and the extra sample makes index 96000, the second restart,
    // readable. Just before a restart the value is about exp(-4) = 0.018, hence the bound of 0.02
    // below.
    const auto periodic = generateModulationCurve(96001, 48000, 1.0f, 3, 0.0f, 0);
    EXPECT_FLOAT_EQ(periodic[48000], 1.0f);
    EXPECT_FLOAT_EQ(periodic[96000], 1.0f);
    EXPECT_LT(periodic[47999], 0.02f);
}

TEST(ModulationCurve, SmoothNoiseIsSeededNormalisedAndIgnoresPhase) {
    const auto a = generateModulationCurve(20000, 8000, 2.0f, 2, 0.0f, 0);
    // Two rules in one comparison: seed 0 gives the same curve as seed 42, and the phase has no
    // effect on noise.
    EXPECT_EQ(a, generateModulationCurve(20000, 8000, 2.0f, 2, 0.7f, 42));
    EXPECT_NE(a, generateModulationCurve(20000, 8000, 2.0f, 2, 0.0f, 43));
    const auto [lo, hi] = std::minmax_element(a.begin(), a.end());
    // The ends are exact because the lowest value becomes 0 / range and the highest range / range.
    EXPECT_EQ(*lo, 0.0f);
    EXPECT_EQ(*hi, 1.0f);
    // Smoothing over 1000 samples: neighbours differ far less than raw noise would.
    float maxStep = 0.0f;
    for (std::size_t i = 1; i < a.size(); ++i) maxStep = std::max(maxStep, std::fabs(a[i] - a[i - 1]));
    EXPECT_LT(maxStep, 0.05f);
}

TEST(ModulationCurve, SmoothNoiseWithoutRateIsRawAndASingleValueStaysUnnormalised) {
    const auto raw = generateModulationCurve(2000, 8000, 0.0f, 2, 0.0f, 5);
    float maxStep = 0.0f;
    for (std::size_t i = 1; i < raw.size(); ++i) maxStep = std::max(maxStep, std::fabs(raw[i] - raw[i - 1]));
    EXPECT_GT(maxStep, 0.3f);
    // A negative rate is treated like a rate of zero.
    EXPECT_EQ(raw, generateModulationCurve(2000, 8000, -3.0f, 2, 0.0f, 5));
    // With one value the lowest and highest are the same, so normalising would divide 0 by 0 and
    // give NaN.
    const auto single = generateModulationCurve(1, 8000, 1.0f, 2, 0.0f, 5);
    ASSERT_EQ(single.size(), 1u);
    EXPECT_TRUE(std::isfinite(single[0]));
}

TEST(ModulationCurve, SmoothNoiseIsTheSeededTwistersNormalsThroughAMovingAverage) {
    // Windows of one (no rate), odd and even widths, and curves spanning several of the
    // blocks the generator works in, so a normal pair split across blocks is covered.
    struct Case { int count, rate; float hz; std::uint32_t seed; };
    for (const Case c : {Case{5001, 8000, 0.0f, 9}, Case{70001, 8000, 0.8f, 3}, Case{100000, 44100, 5.0f, 0},
                         Case{40000, 1000, 0.1f, 11}}) {
        SCOPED_TRACE(c.count);
        // The window is a quarter period in samples, capped at half a second and at the curve's
        // length. At 0.8 Hz and 8000 samples a second it is 2500; at 0.1 Hz and 1000 a second the
        // quarter period is also 2500, but the cap makes it 500.
        const int w = c.hz > 0.0f ? std::min({static_cast<int>(0.25f / c.hz * static_cast<float>(c.rate)),
                                              c.rate / 2, c.count})
                                  : 1;
        std::vector<float> expected = smoothNoiseOneByOne(c.count, w, c.seed == 0 ? 42u : c.seed);
        const auto [lo, hi] = std::minmax_element(expected.begin(), expected.end());
        const float low = *lo, range = *hi - *lo;
        for (float& v : expected) v = (v - low) / range;
        EXPECT_EQ(generateModulationCurve(c.count, c.rate, c.hz, 2, 0.0f, c.seed), expected);
    }
}

}  // namespace
}  // namespace nimbral
