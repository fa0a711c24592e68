// Page-allocated buffers, the buffer measurements and the output buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/BufferOps.h"
#include "core/PageArray.h"
#include "core/SampleBuffer.h"

namespace nimbral {
namespace {

TEST(SampleBuffer, MakeCopiesAndRoundsToPages) {
    const std::vector<float> src = {1, 2, 3};
    SampleBuffer b = makeSampleBuffer(src.data(), 3);
    ASSERT_NE(b.data, nullptr);
    EXPECT_EQ(b.sampleCount, 3);
    EXPECT_EQ(b.allocatedBytes % pageSize(), 0u);
    EXPECT_EQ(b.data[2], 3.0f);
    // Index 3 is past the sample count but still inside the allocation, which is rounded up to
    // whole pages, so reading it is valid.
    EXPECT_EQ(b.data[3], 0.0f) << "fresh pages read as zeros";
    freeSampleBuffer(b);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_EQ(b.sampleCount, 0);
    EXPECT_EQ(b.allocatedBytes, 0u);
}

TEST(SampleBuffer, ResizeShrinksGrowsWithinCapacityAndReallocates) {
    std::vector<float> src(10);
    for (int i = 0; i < 10; ++i) src[static_cast<std::size_t>(i)] = static_cast<float>(i + 1);
    SampleBuffer b = makeSampleBuffer(src.data(), 10);
    float* storage = b.data;

    resizeSampleBuffer(b, 4, 0.0f);
    EXPECT_EQ(b.sampleCount, 4);
    EXPECT_EQ(b.data, storage);
    EXPECT_EQ(b.data[3], 4.0f);

    // Positions 4 to 9 still hold 5 to 10 from before the shrink. Growing must overwrite them with
    // the fill value, or stale samples would come back.
    resizeSampleBuffer(b, 10, -1.0f);
    EXPECT_EQ(b.data, storage) << "growth within the capacity keeps the storage";
    for (int i = 4; i < 10; ++i) EXPECT_EQ(b.data[i], -1.0f);

    // Five floats more than the allocation can hold forces new storage; a single 4096-byte page,
    // for example, holds 1024 floats, so the request would be 1029. The old samples must be
    // carried over and only the new tail filled with 0.5.
    const int beyond = static_cast<int>(b.allocatedBytes / sizeof(float)) + 5;
    resizeSampleBuffer(b, beyond, 0.5f);
    EXPECT_EQ(b.sampleCount, beyond);
    EXPECT_GE(b.allocatedBytes / sizeof(float), static_cast<std::size_t>(beyond));
    EXPECT_EQ(b.data[0], 1.0f);
    EXPECT_EQ(b.data[3], 4.0f);
    EXPECT_EQ(b.data[9], -1.0f);
    EXPECT_EQ(b.data[beyond - 1], 0.5f);
    freeSampleBuffer(b);
}

TEST(PageArray, StartsZeroedAndMovesItsStorage) {
    PageArray<double> table(3 << 18);  // 6 MB: large pages
    EXPECT_EQ(table[0], 0.0);
    EXPECT_EQ(table[table.size() - 1], 0.0);
    table[5] = 2.5;
    double* storage = table.data();
    // The move hands over the pointer itself, so the address stays the same and nothing is copied.
    // The source must end up empty and null, or both objects would claim the same pages when they
    // are destroyed.
    PageArray<double> moved(std::move(table));
    EXPECT_EQ(moved.data(), storage);
    EXPECT_EQ(moved[5], 2.5);
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.data(), nullptr);
}

TEST(BufferOps, PeakRmsScaleAndMeasure) {
    const float a[] = {3.0f, 4.0f};
    // The squares are 9 and 16 and their mean is 12.5, so the RMS is about 3.54.
    EXPECT_NEAR(computeRms(a, 2), std::sqrt(12.5f), 1e-6f);
    const float b[] = {-0.5f, 0.25f};
    EXPECT_EQ(computePeak(b, 2), 0.5f);
    // An empty span must give 0 for both measures; for the RMS, a division by the count would
    // otherwise give NaN.
    EXPECT_EQ(computePeak(b, 0), 0.0f);
    EXPECT_EQ(computeRms(b, 0), 0.0f);

    float c[] = {0.0001f, -0.00011f, 0.0f, 1.0f};
    float peak = 0, rms = 0;
    int nonZero = 0;
    measureBuffer(c, 4, peak, rms, nonZero);
    // The threshold applies to magnitudes: -0.00011 and 1 count, while 0.0001 and 0 do not.
    EXPECT_EQ(nonZero, 2) << "exactly 0.0001 counts as zero";
    EXPECT_EQ(peak, 1.0f);
    scaleBuffer(c, 4, 2.0f);
    EXPECT_EQ(c[3], 2.0f);
}

// Measured in pieces on every core, a channel longer than a piece gives measureBuffer's peak and
// count, and its RMS to within rounding.
TEST(BufferOps, MeasuringOnEveryCoreAgreesWithOneWalk) {
    for (const int count : {0, 7, (1 << 20) + 13, 3 * (1 << 20)}) {
        std::vector<float> x(static_cast<std::size_t>(count));
        // Every third sample is zero, so the non-zero count differs from the length, and the rest
        // stay within 0.5, so the -0.9 planted near the end is the only peak.
        for (int i = 0; i < count; ++i) x[static_cast<std::size_t>(i)] = std::sin(0.001f * static_cast<float>(i)) * (i % 3 == 0 ? 0.0f : 0.5f);
        if (count > 100) x[static_cast<std::size_t>(count - 5)] = -0.9f;  // the peak in the last piece
        float peak = 0, rms = 0, piecesPeak = 0, piecesRms = 0;
        int nonZero = 0, piecesNonZero = 0;
        measureBuffer(x.data(), count, peak, rms, nonZero);
        measureBufferOnEveryCore(x.data(), count, piecesPeak, piecesRms, piecesNonZero);
        EXPECT_EQ(piecesPeak, peak) << count;
        EXPECT_EQ(piecesNonZero, nonZero) << count;
        EXPECT_NEAR(piecesRms, rms, 1e-6f) << count;
    }
}

// The peak guard scales only above its limit, and refuses a span holding NaN or infinity
// (at any position, so the vectorised and the tail part of the pass both see it).
TEST(BufferOps, PeakGuardScalesAboveItsLimitAndRefusesNonFiniteSamples) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* what;
        std::vector<float> samples;
        bool usable;
        float peakAfter;  // of the usable ones
    };
    // With a limit of 0.95 and a target of 0.9, a peak of exactly 0.95 is left alone. A peak of 2
    // scales the whole span by 0.45, so -2 becomes -0.9 and the trailing 1 becomes 0.45. An empty
    // span counts as usable.
    const std::vector<Case> cases = {
        {"at the limit", {0.5f, -0.95f, 0.1f}, true, 0.95f},
        {"over the limit", {0.5f, -2.0f, 0.1f, 0, 0, 0, 0, 0, 0, 1.0f}, true, 0.9f},
        {"empty", {}, true, 0.0f},
        {"NaN in the vectorised part", {0.5f, nan, 0, 0, 0, 0, 0, 0, 0.1f}, false, 0},
        {"infinity in the tail", {0.5f, 0, 0, 0, 0, 0, 0, 0, -inf}, false, 0},
        {"NaN alone", {nan}, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> x = c.samples;
        const int n = static_cast<int>(x.size());
        const bool usable = guardPeak(x.data(), n, 0.95f, 0.9f);
        EXPECT_EQ(usable, c.usable);
        if (usable) {
            EXPECT_FLOAT_EQ(computePeak(x.data(), n), c.peakAfter);
        } else {
            // A refused span must come back unscaled. NaN never equals itself, so NaN samples are
            // matched with isnan instead.
            for (int i = 0; i < n; ++i)
                EXPECT_TRUE(x[i] == c.samples[i] || (std::isnan(x[i]) && std::isnan(c.samples[i]))) << "left as it was";
        }
    }
}

TEST(OutputBuffer, AllocateClearAndChannelLookup) {
    OutputBuffer out;
    out.allocate(2, 1000);
    EXPECT_EQ(out.channelCount, 2);
    EXPECT_EQ(out.sampleCount, 1000);
    EXPECT_EQ(out.bytesPerChannel % pageSize(), 0u);
    ASSERT_NE(out.channel(1), nullptr);
    EXPECT_EQ(out.channel(1)[999], 0.0f);
    // An index outside the allocated channels gives null instead of a pointer past the storage,
    // and after clear() that holds for index 0 too.
    EXPECT_EQ(out.channel(2), nullptr);
    EXPECT_EQ(out.channel(-1), nullptr);
    out.clear();
    EXPECT_EQ(out.channelCount, 0);
    EXPECT_EQ(out.channel(0), nullptr);
}

}  // namespace
}  // namespace nimbral
