// The shared render workers: every task runs once, callers at once do not mix, errors come back.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/FloatMode.h"
#include "core/WorkerPool.h"

namespace nimbral {
namespace {

TEST(WorkerPool, RunsEveryTaskOnceWhateverTheWorkerLimit) {
    for (const int limit : {0, 1, -1}) {
        SCOPED_TRACE(limit);
        limitRenderWorkers(limit);
        std::vector<std::atomic<int>> runs(1000);
        parallelFor(1000, [&](int i) { runs[static_cast<std::size_t>(i)].fetch_add(1); });
        for (const auto& r : runs) ASSERT_EQ(r.load(), 1);
    }
    limitRenderWorkers(-1);
    parallelFor(0, [](int) { FAIL(); });
}

TEST(WorkerPool, TwoCallersAtOnceEachGetTheirOwnTasks) {
    std::vector<int> left(5000, 0), right(5000, 0);
    std::thread other([&] {
        for (int round = 0; round < 20; ++round) parallelFor(250, [&](int i) { right[static_cast<std::size_t>(round * 250 + i)] += 2; });
    });
    for (int round = 0; round < 20; ++round) parallelFor(250, [&](int i) { left[static_cast<std::size_t>(round * 250 + i)] += 1; });
    other.join();
    for (std::size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(left[i], 1);
        ASSERT_EQ(right[i], 2);
    }
}

TEST(WorkerPool, AnErrorInATaskReachesTheCallerAfterTheOthersFinish) {
    std::atomic<int> finished{0};
    EXPECT_THROW(parallelFor(64,
                             [&](int i) {
                                 if (i == 5) throw std::runtime_error("task failed");
                                 finished.fetch_add(1);
                             }),
                 std::runtime_error);
    EXPECT_EQ(finished.load(), 63);
}

TEST(WorkerPool, HelpersComputeInTheCallersFloatMode) {
    const unsigned before = floatMode();
    enableFlushDenormals();
    const unsigned mode = floatMode();
    std::vector<unsigned> seen(64);
    parallelFor(64, [&](int i) { seen[static_cast<std::size_t>(i)] = floatMode() & 0xffc0u; });
    for (unsigned m : seen) EXPECT_EQ(m, mode & 0xffc0u);
    setFloatMode(before);
}

}  // namespace
}  // namespace nimbral
