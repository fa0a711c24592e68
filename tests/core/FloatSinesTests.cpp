// Bulk float sines: bit for bit what rounding the library's double sine gives.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "core/FloatSines.h"

namespace nimbral {
namespace {

void expectLibraryBits(const std::vector<double>& angles, std::size_t stride = 1) {
    std::vector<float> sines(angles.size());
    sinesAsFloat(angles.data(), sines.data(), angles.size(), stride);
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const float expected = static_cast<float>(std::sin(angles[i]));
        ASSERT_EQ(std::bit_cast<std::uint32_t>(sines[i]), std::bit_cast<std::uint32_t>(expected))
            << "angle " << angles[i] << " (index " << i << ")";
    }
}

// Slow sines as a plate's modulation gives them (four interleaved, each advancing by a
// small step and wrapped now and then), a swell's long-running angle, and angles far
// apart: millions of sines in all.
TEST(FloatSines, MatchTheLibrarySineRoundedToFloat) {
    const double steps[4] = {0.13, 0.6, 1.9, 2.14};
    double phases[4] = {0.0, 3.0, 6280.0, 17.0};
    std::vector<double> interleaved;
    for (int i = 0; i < (1 << 20); ++i)
        for (int k = 0; k < 4; ++k) {
            interleaved.push_back(phases[k] + (k == 1 ? 1.2 : 0.0));
            phases[k] += 2.0 * M_PI * steps[k] / 22050.0;
            if (phases[k] > 6283.185307179586) phases[k] -= 6283.185307179586;
        }
    expectLibraryBits(interleaved, 4);

    std::vector<double> swell(1 << 20);
    for (std::size_t i = 0; i < swell.size(); ++i) swell[i] = static_cast<double>(i) * 1.3e-3;
    expectLibraryBits(swell);

    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> wide(-7000.0, 7000.0);
    std::vector<double> scattered(1 << 16);
    for (double& a : scattered) a = wide(rng);
    expectLibraryBits(scattered);
}

// Near zero crossings the float is fine-grained; zeros keep their sign; runs that start
// on a non-finite angle and angles beyond the series' reach go to the library.
TEST(FloatSines, EdgesAndAnglesLeftToTheLibrary) {
    std::vector<double> angles = {std::numeric_limits<double>::quiet_NaN(), 0.1, 0.2, 0.0, -0.0, 1e-300,
                                  std::numeric_limits<double>::denorm_min(), 1e-9, -1.0, 1e12,
                                  std::numeric_limits<double>::infinity(), -1234.5};
    for (int k = 1; k < 200; ++k) {
        const double half = k * M_PI;
        for (double d = -2e-4; d <= 2e-4; d += 1e-5) angles.push_back(half + d);
    }
    std::vector<float> sines(angles.size());
    sinesAsFloat(angles.data(), sines.data(), angles.size());
    for (std::size_t i = 0; i < angles.size(); ++i) {
        const float expected = static_cast<float>(std::sin(angles[i]));
        if (std::isnan(expected)) {
            EXPECT_TRUE(std::isnan(sines[i])) << angles[i];
            continue;
        }
        EXPECT_EQ(std::bit_cast<std::uint32_t>(sines[i]), std::bit_cast<std::uint32_t>(expected)) << angles[i];
    }
}

}  // namespace
}  // namespace nimbral
