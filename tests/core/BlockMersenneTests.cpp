// The block generator against std::mt19937: the same numbers for the same seed, whether
// drawn one at a time, in blocks of any length across state refills, or mixed.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/BlockMersenne.h"
#include "core/RandomDraws.h"

namespace nimbral {
namespace {

TEST(BlockMersenne, GivesTheStandardSequenceOneByOneAndInBlocks) {
    for (const std::uint32_t seed : {0u, 1u, 5489u, 999999u, 4294967295u}) {
        SCOPED_TRACE(seed);
        std::mt19937 reference(seed);
        BlockMersenne ours(seed);
        std::vector<std::uint32_t> block(2000);
        // Block lengths that start and end inside, at and across the 624-word refills.
        for (const std::size_t length : {0u, 1u, 623u, 624u, 625u, 1248u, 7u, 1999u, 313u}) {
            ASSERT_EQ(ours(), reference());
            ours.fill(block.data(), length);
            for (std::size_t k = 0; k < length; ++k) ASSERT_EQ(block[k], reference()) << "block " << length << " at " << k;
        }
    }
}

TEST(BlockMersenne, DrawsTheSameIntegersAsTheStandardEngine) {
    std::mt19937 reference(42);
    BlockMersenne ours(42);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(uniformIntDraw(ours, -20, 20), uniformIntDraw(reference, -20, 20));
    EXPECT_EQ(ours(), reference());
}

}  // namespace
}  // namespace nimbral
