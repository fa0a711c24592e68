// A lock wait against a holder that never lets go ends by its deadline, whatever signals the waiting
// thread takes and however it is scheduled; a holder that lets go hands the lock to the waiter.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "services/FlockWait.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::microseconds;
using std::chrono::milliseconds;
using namespace std::chrono_literals;

// The lock file opened twice: flock locks belong to each open file description, so the first open
// holds the lock against the second, the waiter's, within this one process.
class HeldLock {
public:
    explicit HeldLock(const std::string& file)
        : holder_(::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)),
          waiter_(::open(file.c_str(), O_RDWR | O_CLOEXEC)) {
        takeBack();
    }
    ~HeldLock() {
        ::close(holder_);
        ::close(waiter_);
    }
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

    bool opened() const { return holder_ >= 0 && waiter_ >= 0; }
    int waiterFd() const { return waiter_; }
    void letGo() { ::flock(holder_, LOCK_UN); }
    void takeBack() {
        ::flock(waiter_, LOCK_UN);
        ::flock(holder_, LOCK_EX | LOCK_NB);
    }

private:
    int holder_;
    int waiter_;
};

// The program's own handlers restart the system calls they interrupt; these stand in for them. One
// that lingers keeps the waiting thread inside it while the deadline passes.
constexpr int kRestartingSignal = SIGWINCH;
std::atomic<int> lingerMicroseconds{0};

void onRestartingSignal(int) {
    const auto until = Clock::now() + microseconds(lingerMicroseconds.load());
    while (Clock::now() < until) {
    }
}

class RestartingHandler {
public:
    explicit RestartingHandler(microseconds linger) {
        lingerMicroseconds = static_cast<int>(linger.count());
        struct sigaction action{};
        action.sa_handler = &onRestartingSignal;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(kRestartingSignal, &action, &previous_);
    }
    ~RestartingHandler() { ::sigaction(kRestartingSignal, &previous_, nullptr); }
    RestartingHandler(const RestartingHandler&) = delete;
    RestartingHandler& operator=(const RestartingHandler&) = delete;

private:
    struct sigaction previous_{};
};

enum class Disturbance {
    None,
    SignalStorm,             // a signal every 50 µs, for the whole wait
    LingeringSignalAtTheEnd  // one signal 1 ms before the deadline, whose handler takes 2 ms
};

struct Wait {
    int result = -1;
    Clock::time_point deadline;
    Clock::time_point ended;
};

// Signals the waiting thread as the disturbance says until stop is set.
void disturb(Disturbance disturbance, pthread_t waiter, Clock::time_point deadline, const std::atomic<bool>& stop) {
    switch (disturbance) {
        case Disturbance::None: return;
        case Disturbance::SignalStorm:
            while (!stop) {
                ::pthread_kill(waiter, kRestartingSignal);
                std::this_thread::sleep_for(50us);
            }
            return;
        case Disturbance::LingeringSignalAtTheEnd:
            std::this_thread::sleep_until(deadline - 1ms);
            if (!stop) ::pthread_kill(waiter, kRestartingSignal);
            return;
    }
}

// One flockBefore on a thread of its own, disturbed meanwhile. A wait still blocked a second past its
// deadline is ended by letting the lock go, so a wait that would never end costs a second, not the run.
Wait waitOnce(HeldLock& lock, Clock::duration ahead, Disturbance disturbance, std::optional<milliseconds> letGoAfter) {
    Wait wait;
    std::promise<Clock::time_point> deadlineSet;
    std::promise<void> ended;
    auto endedFuture = ended.get_future();
    const auto start = Clock::now();
    std::thread waiter([&] {
        wait.deadline = Clock::now() + ahead;
        deadlineSet.set_value(wait.deadline);
        wait.result = flockBefore(lock.waiterFd(), LOCK_EX, wait.deadline);
        wait.ended = Clock::now();
        ended.set_value();
    });
    const auto deadline = deadlineSet.get_future().get();
    std::atomic<bool> stop{false};
    std::thread disturber([&, handle = waiter.native_handle()] { disturb(disturbance, handle, deadline, stop); });
    if (letGoAfter && endedFuture.wait_until(start + *letGoAfter) == std::future_status::timeout) lock.letGo();
    if (endedFuture.wait_until(deadline + 1s) == std::future_status::timeout) lock.letGo();
    endedFuture.wait();
    stop = true;
    disturber.join();
    waiter.join();
    lock.takeBack();
    return wait;
}

struct WaitCase {
    const char* name;
    std::vector<microseconds> aheads;  // each waited `times` times
    int times;
    Disturbance disturbance;
    microseconds linger{0};
    std::optional<milliseconds> letGoAfter{};
};

// The deadline's one timer signal can be spent before the thread blocks in flock (deadlines a few
// microseconds ahead, or the thread preempted in between), or inside another handler, whose SA_RESTART
// then restarts the flock. Either way the wait must still end at its deadline.
TEST(FlockWait, AWaitAgainstAHolderThatNeverLetsGoEndsByItsDeadline) {
    test::TempDir dir;
    HeldLock lock(dir.file("held.lock"));
    ASSERT_TRUE(lock.opened());
    const WaitCase cases[] = {
        {"deadlines from none to 40 µs ahead", {0us, 1us, 2us, 5us, 10us, 20us, 40us}, 40, Disturbance::None},
        {"a storm of restarting signals", {0us, 100us, 1ms, 3ms, 10ms, 25ms}, 8, Disturbance::SignalStorm, 0us},
        {"a restarting handler that runs past the deadline", {5ms}, 10, Disturbance::LingeringSignalAtTheEnd, 2ms},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RestartingHandler handler(c.linger);
        int waits = 0;
        int failed = 0;
        int early = 0;
        int late = 0;
        Clock::duration worst{};
        for (const microseconds ahead : c.aheads) {
            for (int i = 0; i < c.times; ++i) {
                const Wait wait = waitOnce(lock, ahead, c.disturbance, std::nullopt);
                ++waits;
                if (wait.result != EWOULDBLOCK) ++failed;
                if (wait.ended < wait.deadline) ++early;
                if (wait.ended > wait.deadline + 500ms) ++late;
                worst = std::max(worst, wait.ended - wait.deadline);
            }
        }
        EXPECT_EQ(failed, 0) << failed << " of " << waits << " waits did not end with EWOULDBLOCK";
        EXPECT_EQ(early, 0) << early << " of " << waits << " waits ended before their deadline";
        EXPECT_EQ(late, 0) << late << " of " << waits << " waits ended over 0.5 s past their deadline, the worst "
                           << std::chrono::duration<double>(worst).count() << " s";
    }
}

TEST(FlockWait, AHolderThatLetsGoDuringTheWaitHandsTheLockToTheWaiter) {
    test::TempDir dir;
    HeldLock lock(dir.file("held.lock"));
    ASSERT_TRUE(lock.opened());
    const WaitCase cases[] = {
        {"a quiet wait", {5s}, 1, Disturbance::None, 0us, 20ms},
        {"a storm of restarting signals", {5s}, 1, Disturbance::SignalStorm, 0us, 20ms},
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const RestartingHandler handler(c.linger);
        const Wait wait = waitOnce(lock, c.aheads.front(), c.disturbance, c.letGoAfter);
        EXPECT_EQ(wait.result, 0);
        EXPECT_LT(wait.ended, wait.deadline);
    }
}

}  // namespace
}  // namespace nimbral
