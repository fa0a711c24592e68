// Reads between samples, many at once, are the single reads bit for bit, edges and odd positions included.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "modules/modulation/InterpolatedReads.h"

namespace nimbral {
namespace {

TEST(InterpolatedReads, ManyAtOnceAreTheSingleReads) {
    // A window of a 1000-sample signal held from sample 200 on, read at positions spread over
    // it, beyond both ends of the signal, and at its odd ones.
    const int n = 1000, base = 200;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> window(static_cast<std::size_t>(n - base));
    for (float& v : window) v = sample(rng);
    window[0] = -0.0f;
    std::uniform_real_distribution<double> inside(base, n - 1);
    std::vector<double> positions;
    for (int i = 0; i < 4001; ++i) positions.push_back(inside(rng));
    for (const double odd : {double(base), double(base) + 0.5, double(n - 1), n - 1.5, n - 1e-9, double(n), 5000.0,
                             std::numeric_limits<double>::infinity()})
        positions.push_back(odd);
    std::vector<float> many(positions.size());
    readAtEach(window.data(), base, n, positions.data(), many.data(), static_cast<int>(positions.size()));
    for (std::size_t i = 0; i < positions.size(); ++i) {
        const float one = readAt(window.data(), base, n, positions[i]);
        ASSERT_EQ(std::bit_cast<std::uint32_t>(many[i]), std::bit_cast<std::uint32_t>(one)) << "at " << positions[i];
    }

    // Reads before the first sample, at a negative zero and at NaN land on it, when the signal
    // starts there.
    const std::vector<float> signal = {-0.0f, 0.25f, -0.5f, 1.0f, 0.75f};
    const std::vector<double> edges = {-0.0, -3.0, 0.0, 0.25, 3.999, 4.0, 7.0, -std::numeric_limits<double>::infinity(),
                                       std::numeric_limits<double>::quiet_NaN()};
    std::vector<float> atEdges(edges.size());
    readAtEach(signal.data(), 0, 5, edges.data(), atEdges.data(), static_cast<int>(edges.size()));
    for (std::size_t i = 0; i < edges.size(); ++i)
        EXPECT_EQ(std::bit_cast<std::uint32_t>(atEdges[i]), std::bit_cast<std::uint32_t>(readAt(signal.data(), 0, 5, edges[i])))
            << "at " << edges[i] << " (" << i << ")";
}

}  // namespace
}  // namespace nimbral
