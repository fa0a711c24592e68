// Rate terms added four at a time give the running sum, its extremes and the slowest rate of
// the terms added in order, wherever every addition is exact.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "modules/modulation/RateSums.h"

namespace nimbral {
namespace {

TEST(RateSums, GroupsOfFourGiveTheInOrderFiguresWhereEveryAdditionIsExact) {
    // Rates a few cents either side of 1 that wander slowly, as a pitch drift's do: every term is
    // a multiple of the float spacing below 1, so every running sum is exact. Counts with ragged
    // ends, and a sum that starts away from zero.
    std::mt19937 rng(4);
    std::uniform_real_distribution<float> wobble(-1.0f, 1.0f);
    for (const int count : {3, 4, 4096, 10001}) {
        SCOPED_TRACE(count);
        std::vector<float> rates(static_cast<std::size_t>(count));
        float drift = 0.0f;
        for (float& r : rates) {
            drift = 0.999f * drift + 0.02f * wobble(rng);
            r = std::exp2(drift * 0.01f);
        }
        for (const double start : {0.0, -37.25}) {
            RateSums inOrder{start, start, start}, inGroups{start, start, start};
            addRateTerms(rates.data(), count, inOrder);
            addRateTermsInGroups(rates.data(), count, inGroups);
            EXPECT_EQ(inGroups.sum, inOrder.sum);
            EXPECT_EQ(inGroups.lowest, inOrder.lowest);
            EXPECT_EQ(inGroups.highest, inOrder.highest);
            EXPECT_EQ(inGroups.slowestRate, inOrder.slowestRate);
            if (count > 1000) {
                EXPECT_LT(inOrder.lowest, start);  // the sum wanders both ways
                EXPECT_GT(inOrder.highest, start);
            }
        }
    }
}

}  // namespace
}  // namespace nimbral
