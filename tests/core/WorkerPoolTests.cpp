// The shared render workers: every task runs once, callers at once do not mix, errors come back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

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

// Counts threads in and lets them through once `expected` are in at once, or after a while.
class Meeting {
public:
    explicit Meeting(int expected) : expected_(expected) {}
    // True if the others came in time.
    bool meet() {
        std::unique_lock<std::mutex> guard(lock_);
        ++arrived_;
        cv_.notify_all();
        // Pool workers run below normal priority: on a busy machine they may come much later.
        return cv_.wait_for(guard, std::chrono::seconds(60), [this] { return arrived_ >= expected_; });
    }
    void waitForArrivals(int count) {
        std::unique_lock<std::mutex> guard(lock_);
        cv_.wait(guard, [&] { return arrived_ >= count; });
    }

private:
    int expected_;
    int arrived_ = 0;
    std::mutex lock_;
    std::condition_variable cv_;
};

TEST(WorkerPool, ACallerWaitingOnItsTasksHelpsTheWorkTheyStart) {
    // Every worker but one is kept busy, so the work a task spreads over the cores has only the
    // thread running that task, and the caller waiting on it, to run on.
    const int busyWorkers = renderWorkerCount() - 1;
    std::atomic<bool> release{false};
    Meeting busy(busyWorkers + 1);
    std::thread occupier([&] {
        parallelFor(busyWorkers + 1, [&](int) {
            busy.meet();
            while (!release.load()) std::this_thread::yield();
        });
    });
    busy.waitForArrivals(busyWorkers + 1);

    const std::thread::id caller = std::this_thread::get_id();
    for (int attempt = 0; attempt < 20; ++attempt) {
        // One task goes to the free worker and splits into two that must run at once; the caller
        // takes the other and is then free.
        std::atomic<bool> split{false};
        Meeting halves(2);
        std::vector<int> met(2, 0);
        parallelFor(2, [&](int) {
            if (std::this_thread::get_id() == caller) {
                // Leaves the other task to the worker.
                const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                while (!split.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
                return;
            }
            split.store(true);
            parallelFor(2, [&](int half) { met[static_cast<std::size_t>(half)] = halves.meet() ? 1 : 0; });
        });
        if (!split.load()) continue;  // the worker never came: try again
        EXPECT_EQ(met, (std::vector<int>{1, 1}));
        break;
    }
    release.store(true);
    occupier.join();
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

// Render threads must never fall below the window's weight: at a lower priority they were starved
// for minutes behind the window's own software painting on two cores.
TEST(WorkerPool, RenderThreadsRunAsBatchWorkAtTheWindowsWeight) {
    const int windowNiceness = getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
    struct Seen {
        int policy = -1;
        int niceness = -100;
    };
    std::vector<Seen> seen(256);
    std::thread render([&] {
        runAsBatchWork();
        parallelFor(256, [&](int i) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));  // gives every worker a turn
            seen[static_cast<std::size_t>(i)] = {sched_getscheduler(0),
                                                 getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)))};
        });
    });
    render.join();
    for (const Seen& s : seen) {
        EXPECT_EQ(s.policy, SCHED_BATCH);
        EXPECT_EQ(s.niceness, windowNiceness);
    }
    EXPECT_EQ(sched_getscheduler(0), SCHED_OTHER);  // the caller's own thread is left alone
}

}  // namespace
}  // namespace nimbral
