// Normals made in bulk are the one-at-a-time normals, and leave the engine where they would.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/PolarNormals.h"
#include "tests/support/OneByOneNormals.h"

namespace nimbral {
namespace {

TEST(PolarNormals, BulkFillsGiveTheSingleNormalsAndLeaveTheEngineAlike) {
    // Odd counts split a pair across calls; the long one spans several internal batches.
    const std::vector<int> counts = {1, 2, 3, 7, 0, 40001, 1, 70000, 2};
    std::mt19937 bulkEngine(11), singleEngine(11);
    BulkPolarNormals<std::mt19937> bulk;
    test::OneByOneNormals single;
    for (const int count : counts) {
        SCOPED_TRACE(count);
        std::vector<float> made(static_cast<std::size_t>(count));
        bulk.fill(bulkEngine, made.data(), count);
        std::vector<float> expected(static_cast<std::size_t>(count));
        for (float& v : expected) v = single.next(singleEngine);
        EXPECT_EQ(made, expected);
    }
    // After the same normals both engines stand at the same draw.
    float next = 0.0f;
    bulk.fill(bulkEngine, &next, 1);
    EXPECT_EQ(next, single.next(singleEngine));
    EXPECT_EQ(bulkEngine(), singleEngine());
}

}  // namespace
}  // namespace nimbral
