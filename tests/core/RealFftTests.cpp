// The in-place real FFT: exact bins for known frames, round trip, two threads at once.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "core/RealFft.h"

namespace nimbral {
namespace {

TEST(RealFft, KnownFramesGiveKnownBins) {
    // The transform works in place: 64 samples go in and 33 complex bins come out as real and
    // imaginary pairs, which take 66 floats. Hence every buffer has n + 2 elements.
    const int n = 64;
    RealFft fft(n);
    std::vector<float> zeros(n + 2, 0.0f);
    fft.forward(zeros.data());
    for (float v : zeros) EXPECT_EQ(v, 0.0f);

    std::vector<float> ones(n + 2, 0.0f);
    std::fill(ones.begin(), ones.begin() + n, 1.0f);
    fft.forward(ones.data());
    // The forward transform is unscaled, so bin 0 holds the plain sum of the samples, 64 here, not
    // their mean.
    EXPECT_NEAR(ones[0], n, 1e-4);
    for (int i = 1; i < n + 2; ++i) EXPECT_NEAR(ones[static_cast<std::size_t>(i)], 0.0f, 1e-4) << i;

    const int k = 5;
    std::vector<float> cosine(n + 2, 0.0f);
    // Five whole cycles fit the frame, so nothing leaks into other bins. A real cosine splits its
    // sum between bin 5 and the mirrored bin 59, which is not stored, so bin 5 reads half of 64,
    // that is 32, with no imaginary part.
    for (int i = 0; i < n; ++i) cosine[static_cast<std::size_t>(i)] = std::cos(2.0 * M_PI * k * i / n);
    fft.forward(cosine.data());
    for (int b = 0; b <= n / 2; ++b) {
        const float expectRe = b == k ? n / 2.0f : 0.0f;
        EXPECT_NEAR(cosine[static_cast<std::size_t>(2 * b)], expectRe, 1e-3) << "bin " << b;
        EXPECT_NEAR(cosine[static_cast<std::size_t>(2 * b + 1)], 0.0f, 1e-3) << "bin " << b;
    }
}

std::vector<float> randomFrame(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n) + 2, 0.0f);
    for (int i = 0; i < n; ++i) x[static_cast<std::size_t>(i)] = d(rng);
    return x;
}

// No scaling is applied here between the two calls, so the pair passes only if the inverse takes
// out the factor n that forward leaves in. The two spare floats at the end carry no input and are
// not compared.
float roundTripError(int n, unsigned seed) {
    RealFft fft(n);
    const auto original = randomFrame(n, seed);
    auto work = original;
    fft.forward(work.data());
    fft.inverse(work.data());
    float worst = 0.0f;
    for (int i = 0; i < n; ++i)
        worst = std::max(worst, std::fabs(work[static_cast<std::size_t>(i)] - original[static_cast<std::size_t>(i)]));
    return worst;
}

TEST(RealFft, ForwardThenInverseReturnsTheInput) {
    for (int n : {8, 1024, 32768}) EXPECT_LT(roundTripError(n, 7), 1e-5f) << "size " << n;
}

TEST(RealFft, TwoThreadsPlanningAndTransformingAtOnceStayCorrect) {
    // Starting at 1 makes the test fail if a thread never stores its result. Each thread writes
    // only its own element and the reads come after the joins, so no lock is needed.
    std::vector<float> worst(2, 1.0f);
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
        threads.emplace_back([t, &worst] {
            float w = 0.0f;
            // Both threads run through the same sizes in the same order, 256 up to 8192, so they
            // are likely to plan the same size at the same moment. Their seeds, 0 to 39 and 100 to
            // 139, never coincide.
            for (int round = 0; round < 40; ++round)
                w = std::max(w, roundTripError(256 << (round % 6), static_cast<unsigned>(t * 100 + round)));
            worst[static_cast<std::size_t>(t)] = w;
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_LT(worst[0], 1e-5f);
    EXPECT_LT(worst[1], 1e-5f);
}

}  // namespace
}  // namespace nimbral
