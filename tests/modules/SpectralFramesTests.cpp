// Smoothing filters, fractal noise, windows and capture geometry shared by the spectral modules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "modules/spectral/FreezeCapture.h"
#include "modules/spectral/SpectralFrames.h"

namespace nimbral::spectral {
namespace {

// The comparisons are exact because below either limit no value may be rewritten. An amount of
// 0.09 is a no-op even with enough bins, and two bins are a no-op even at 4.0.
TEST(SpectralFramesSmoothing, BinSmoothingLeavesDataAloneBelowItsThresholds) {
    std::vector<float> weak = {1.0f, 0.0f, 5.0f};
    smoothAcrossBins(weak.data(), 3, 0.09f);
    EXPECT_EQ(weak, (std::vector<float>{1.0f, 0.0f, 5.0f}));

    std::vector<float> two = {1.0f, 9.0f};
    smoothAcrossBins(two.data(), 2, 4.0f);
    EXPECT_EQ(two, (std::vector<float>{1.0f, 9.0f}));
}

TEST(SpectralFramesSmoothing, BinSmoothingFlattensAPeakSymmetrically) {
    std::vector<float> three = {1.0f, 0.0f, 5.0f};
    // The same three bins as the weak case, now at 0.1, must change, so the switch-on point lies
    // above 0.09 and no higher than 0.1.
    smoothAcrossBins(three.data(), 3, 0.1f);
    EXPECT_NE(three, (std::vector<float>{1.0f, 0.0f, 5.0f}));

    // Zero phase: an impulse in the middle spreads both ways and keeps its place
    // (a one-way one-pole filter would drag the centroid by several bins).
    std::vector<float> impulse(41, 0.0f);
    impulse[20] = 1.0f;
    smoothAcrossBins(impulse.data(), 41, 3.0f);
    EXPECT_LT(impulse[20], 1.0f);
    // Dividing the moment by the sum gives the centroid whatever gain the smoothing has, so this
    // checks position and not level.
    double sum = 0.0, moment = 0.0;
    for (int i = 0; i < 41; ++i) {
        sum += impulse[i];
        moment += impulse[i] * i;
    }
    EXPECT_NEAR(moment / sum, 20.0, 0.25);
    // Pairs up to nine bins out stay well clear of both ends. The tolerance is 1% of the
    // right-hand value, so it tightens as the tails fall.
    for (int d = 1; d < 10; ++d) {
        EXPECT_NEAR(impulse[20 - d], impulse[20 + d], 0.01f * impulse[20 + d]) << d;
        EXPECT_GT(impulse[20], impulse[20 + d]);
    }
}

// The arguments are rows, then the stride between them. Column 0 is indices 0, 2 and 4 (0, 9, 0),
// so the peak must drop while both zeros rise.
TEST(SpectralFramesSmoothing, StridedSmoothingTouchesOnlyItsColumn) {
    // Three rows of two columns, frame-major: smoothing column 0 must leave column 1 alone.
    std::vector<float> table = {0.0f, 7.0f, 9.0f, 7.0f, 0.0f, 7.0f};
    smoothStrided(table.data(), 3, 2, 2.0f);
    EXPECT_EQ(table[1], 7.0f);
    EXPECT_EQ(table[3], 7.0f);
    EXPECT_EQ(table[5], 7.0f);
    EXPECT_LT(table[2], 9.0f);
    EXPECT_GT(table[0], 0.0f);
    EXPECT_GT(table[4], 0.0f);
}

// Each limit is tested alone: sigma 0.49 with enough values, then three values with ample sigma.
TEST(SpectralFramesSmoothing, GaussianIsANoOpForSmallSigmaOrShortVectorsAndKeepsConstants) {
    std::vector<float> v = {0.0f, 3.0f, 0.0f, 1.0f, 2.0f};
    auto copy = v;
    recursiveGaussianSmooth(v, 0.49f);
    EXPECT_EQ(v, copy);
    std::vector<float> three = {0.0f, 3.0f, 0.0f};
    recursiveGaussianSmooth(three, 5.0f);
    EXPECT_EQ(three, (std::vector<float>{0.0f, 3.0f, 0.0f}));

    // Sigma 0.5 is the first value past the no-op limit. A recursion that started from zero would
    // sag at the ends of a constant, so every element is checked.
    for (float sigma : {0.5f, 1.0f, 2.5f, 10.0f}) {
        std::vector<float> constant(64, 0.25f);
        recursiveGaussianSmooth(constant, sigma);
        for (float c : constant) EXPECT_NEAR(c, 0.25f, 1e-5f) << sigma;
    }
}

// The ends are 100 samples from the impulse, 12.5 sigmas, so hardly any tail is cut off. The root
// of the normalised second moment is then the measured sigma.
TEST(SpectralFramesSmoothing, GaussianSpreadsAnImpulseRoughlyBySigma) {
    std::vector<float> impulse(201, 0.0f);
    impulse[100] = 1.0f;
    recursiveGaussianSmooth(impulse, 8.0f);
    double sum = 0.0, spread = 0.0;
    for (int i = 0; i < 201; ++i) {
        sum += impulse[i];
        spread += impulse[i] * (i - 100.0) * (i - 100.0);
    }
    EXPECT_NEAR(sum, 1.0, 0.02);
    EXPECT_NEAR(std::sqrt(spread / sum), 8.0, 1.0);
    EXPECT_NEAR(impulse[90], impulse[110], 0.002f);
}

// Equality is exact: slicing may only change which columns are worked together, not the arithmetic
// within a column.
TEST(SpectralFramesSmoothing, ColumnSlicesOnSeveralCoresGiveTheWholeTableSmoothing) {
    // 300 columns: two full slices and a partial one.
    const int rows = 37, columns = 300;
    std::vector<float> table(static_cast<std::size_t>(rows) * columns);
    // Varied values make a column that is skipped, smoothed twice or mixed with its neighbour show
    // up in the comparison.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = std::fabs(std::sin(0.37f * static_cast<float>(i)));
    std::vector<float> sliced = table;
    smoothColumns(table.data(), rows, columns, 1.7f);
    smoothColumnsInParallel(sliced.data(), rows, columns, 1.7f);
    EXPECT_EQ(sliced, table);
}

// At hop 16, 13 frames end at 192 + 64 = 256, exactly the limit. Five frames end at 128 and leave
// 172 of 300 samples at weight 0. The single frame is cut at 40 of its 64 samples.
TEST(SpectralFramesWindows, OverlapWeightsEqualAnAccumulatorAddedFrameByFrame) {
    const WindowPair windows = makeHannWindowPair(64);
    // Frames covering the whole length, a tail no frame reaches, and one frame clipped by the end.
    for (const auto& [frames, limit] : std::vector<std::pair<int, std::size_t>>{{13, 256}, {5, 300}, {1, 40}}) {
        std::vector<float> accumulated(limit, 0.0f);
        for (int f = 0; f < frames; ++f) {
            const std::size_t start = static_cast<std::size_t>(f) * 16;
            for (std::size_t i = 0; i < 64 && start + i < limit; ++i)
                accumulated[start + i] += windows.analysis[i] * windows.synthesis[i];
        }
        const OverlapWeights weights(windows, 16, frames, limit);
        std::vector<float> worked(limit);
        // Filling in two pieces checks that a block may start anywhere: sample 7 is not on a hop
        // boundary. The exact match with the accumulator also requires the float products to be
        // summed to identical results.
        weights.fill(worked.data(), 0, 7);
        weights.fill(worked.data() + 7, 7, static_cast<int>(limit) - 7);
        EXPECT_EQ(worked, accumulated) << frames;
        EXPECT_EQ(weights.peak(), *std::max_element(accumulated.begin(), accumulated.end())) << frames;
    }
}

TEST(SpectralFramesNoise, FractalNoiseIsZeroAtIntegersBoundedAndRepeatable) {
    for (int octaves : {1, 2, 3, 5})
        for (float x : {0.0f, 1.0f, -3.0f, 17.0f, 1000.0f}) EXPECT_EQ(fractalNoise(x, 12345u, octaves), 0.0f);

    float lo = 0.0f, hi = 0.0f;
    bool differsBySeed = false;
    for (int i = 0; i < 2000; ++i) {
        // The positions run from 0.5 to about 27.9 in steps that avoid settling on the integers,
        // where the noise is zero.
        const float x = 0.0137f * static_cast<float>(i) + 0.5f;
        const float v = fractalNoise(x, 99u, 3);
        EXPECT_EQ(v, fractalNoise(x, 99u, 3));
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        // One differing position is enough, since two seeds may agree at some points.
        differsBySeed |= v != fractalNoise(x, 100u, 3);
    }
    EXPECT_GE(lo, -1.0f);
    EXPECT_LE(hi, 1.0f);
    EXPECT_LT(lo, -0.05f);  // it really moves, both ways
    EXPECT_GT(hi, 0.05f);
    EXPECT_TRUE(differsBySeed);
}

// With period 64 the peak is at index 32 and index 1 mirrors index 63. The synthesis window is the
// root of the analysis window, so its square must give that window back.
TEST(SpectralFramesWindows, PeriodicHannAndItsSquareRoot) {
    const int n = 64;
    const WindowPair pair = makeHannWindowPair(n);
    ASSERT_EQ(pair.analysis.size(), 64u);
    EXPECT_EQ(pair.analysis[0], 0.0f);
    EXPECT_NEAR(pair.analysis[n / 2], 1.0f, 1e-6f);
    EXPECT_NEAR(pair.analysis[1], pair.analysis[n - 1], 1e-6f);  // periodic: no second zero at the end
    EXPECT_GT(pair.analysis[n - 1], 0.0f);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(pair.synthesis[i] * pair.synthesis[i], pair.analysis[i], 1e-6f);
}

TEST(SpectralFreezeGeometry, FrameSizeFollowsDurationAndInputLength) {
    struct Case { float duration; int count; int expected; };
    // A duration of 180 s still gets the 16384 frame, and anything above it may get 32768. Short
    // inputs override this: 20000 samples give 8192 although 16384 would fit. 2048 is the floor,
    // even for one sample, so a frame can be longer than its input.
    for (const Case c : {Case{180.0f, 40000, 16384}, Case{181.0f, 40000, 32768}, Case{600.0f, 20000, 8192},
                         Case{60.0f, 9000, 8192}, Case{60.0f, 5000, 4096}, Case{60.0f, 3000, 2048},
                         Case{600.0f, 1, 2048}})
        EXPECT_EQ(freezeFrameSize(c.duration, c.count), c.expected) << c.duration << " s, " << c.count;
}

TEST(SpectralFreezeGeometry, CaptureWidthSetsTheFrameCountAndFramesStayInside) {
    // Frames come at five per second of width, with a minimum of ten: 2.1 s gives 10, 20 s gives
    // 100, and zero width still gives 10.
    EXPECT_EQ(freezeCaptureStarts(480000, 48000, 0.5f, 2.1f, 16384).size(), 10u);
    EXPECT_EQ(freezeCaptureStarts(480000, 48000, 0.5f, 20.0f, 16384).size(), 100u);
    EXPECT_EQ(freezeCaptureStarts(480000, 48000, 0.5f, 0.0f, 16384).size(), 10u);

    // Eight seconds is wider than any of these inputs, so the limits have to act at all three
    // positions. For 5000 samples the frame is 4096 and the last allowed start is 904.
    for (int count : {3000, 5000, 100000})
        for (float pos : {0.0f, 0.5f, 1.0f}) {
            const int n = freezeFrameSize(60.0f, count);
            for (auto s : freezeCaptureStarts(count, 44100, pos, 8.0f, n)) {
                EXPECT_GE(s, 0);
                EXPECT_LE(s, std::max(count - n, 0)) << count << " " << pos;
            }
        }
}

// The 5 s width is 220500 samples, over ten times the input, yet every start must be 20000 - 8192
// = 11808.
TEST(SpectralFreezeGeometry, CaptureNearTheEndOfAShortInputCollapsesOntoTheLastFrame) {
    const int count = 20000, n = 8192;
    const auto starts = freezeCaptureStarts(count, 44100, 0.95f, 5.0f, n);
    for (auto s : starts) EXPECT_EQ(s, count - n);

    // In the middle of a long input the frames spread evenly over the capture width.
    const auto spread = freezeCaptureStarts(44100 * 60, 44100, 0.5f, 4.0f, 16384);
    // This stops the test on a wrong count, since front() and back() need a non-empty vector.
    ASSERT_EQ(spread.size(), 20u);
    EXPECT_EQ(spread.front(), 44100 * 30 - 44100 * 2);
    // The width separates the first and last starts, so 20 frames have 19 gaps of about 9284
    // samples. The tolerance covers rounding to whole samples.
    EXPECT_NEAR(static_cast<double>(spread.back() - spread.front()), 44100.0 * 4, 20.0);
}

}  // namespace
}  // namespace nimbral::spectral
