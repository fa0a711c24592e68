// Lock waits against a holder that never lets go while the waiting process takes a SIGWINCH every 50 µs
// through a handler set with SA_RESTART, as a terminal being resized sends them: how far past its
// deadline each wait ends. A wait still blocked 2 s past its deadline is counted as hung and ended by
// letting the lock go.
// Options: --waits N (500), --longest-ms M (deadlines 0 to M ms ahead, 250), --every-us U (50).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "services/FlockWait.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

std::atomic<long> signalsTaken{0};

void onResize(int) { signalsTaken.fetch_add(1, std::memory_order_relaxed); }

// Only the waiting thread may take the signals: every helper thread blocks them.
void blockResizeSignal() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGWINCH);
    ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// Sends SIGWINCH to the process at a steady rate until told to stop.
class SignalSender {
public:
    explicit SignalSender(std::chrono::microseconds every)
        : thread_([this, every] {
              blockResizeSignal();
              ::prctl(PR_SET_TIMERSLACK, 1UL);  // sleeps of 50 µs, not 100
              auto next = Clock::now();
              while (!stop_) {
                  ::kill(::getpid(), SIGWINCH);
                  // Late wakings are made up for, unless the thread fell a whole millisecond behind.
                  next = std::max(next + every, Clock::now() - 1ms);
                  std::this_thread::sleep_until(next);
              }
          }) {}
    ~SignalSender() {
        stop_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// Lets the lock go when a wait is still blocked 2 s past its deadline.
class HangBreaker {
public:
    explicit HangBreaker(int holder)
        : holder_(holder), thread_([this] {
              blockResizeSignal();
              std::unique_lock lock(mutex_);
              while (!quit_) {
                  if (!waiting_) {
                      changed_.wait(lock);
                      continue;
                  }
                  if (changed_.wait_until(lock, deadline_ + 2s) == std::cv_status::timeout && waiting_) {
                      ::flock(holder_, LOCK_UN);
                      broke_ = true;
                      waiting_ = false;
                  }
              }
          }) {}
    ~HangBreaker() {
        {
            std::lock_guard lock(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        thread_.join();
    }
    void waitBegins(Clock::time_point deadline) {
        std::lock_guard lock(mutex_);
        deadline_ = deadline;
        waiting_ = true;
        broke_ = false;
        changed_.notify_all();
    }
    // Whether it had to let the lock go.
    bool waitEnded() {
        std::lock_guard lock(mutex_);
        waiting_ = false;
        changed_.notify_all();
        return broke_;
    }

private:
    int holder_;
    std::mutex mutex_;
    std::condition_variable changed_;
    Clock::time_point deadline_;
    bool waiting_ = false;
    bool broke_ = false;
    bool quit_ = false;
    std::thread thread_;
};

double milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
    int waits = 500;
    int longestMs = 250;
    int everyUs = 50;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        const int value = std::atoi(argv[i + 1]);
        if (option == "--waits") waits = value;
        else if (option == "--longest-ms") longestMs = value;
        else if (option == "--every-us") everyUs = value;
    }
    char path[] = "/tmp/bench_lock_wait.XXXXXX";
    const int holder = ::mkstemp(path);
    const int waiter = holder >= 0 ? ::open(path, O_RDWR | O_CLOEXEC) : -1;
    if (holder < 0 || waiter < 0 || ::flock(holder, LOCK_EX) != 0) {
        std::fprintf(stderr, "cannot make the lock file: %s\n", std::strerror(errno));
        return 1;
    }
    ::unlink(path);

    struct sigaction action{};
    action.sa_handler = &onResize;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGWINCH, &action, nullptr);

    std::mt19937 random(2024);
    std::uniform_int_distribution<int> aheadUs(0, longestMs * 1000);
    std::vector<Clock::duration> lateness;  // of the waits that ended by themselves
    int hung = 0;
    int wrongResult = 0;
    const auto start = Clock::now();
    {
        HangBreaker breaker(holder);
        const SignalSender sender{std::chrono::microseconds(everyUs)};
        for (int i = 0; i < waits; ++i) {
            const auto deadline = Clock::now() + std::chrono::microseconds(aheadUs(random));
            breaker.waitBegins(deadline);
            const int result = nimbral::flockBefore(waiter, LOCK_EX, deadline);
            const auto ended = Clock::now();
            if (breaker.waitEnded()) {
                ++hung;
            } else {
                lateness.push_back(ended - deadline);
                if (result != EWOULDBLOCK) ++wrongResult;
            }
            ::flock(waiter, LOCK_UN);
            ::flock(holder, LOCK_EX);
        }
    }
    std::sort(lateness.begin(), lateness.end());
    const auto late = std::count_if(lateness.begin(), lateness.end(), [](Clock::duration d) { return d > 500ms; });
    const auto early = std::count_if(lateness.begin(), lateness.end(), [](Clock::duration d) { return d < 0s; });
    std::printf("%d waits of 0 to %d ms, a SIGWINCH every %d us: %ld taken in %.1f s\n", waits, longestMs, everyUs,
                signalsTaken.load(), std::chrono::duration<double>(Clock::now() - start).count());
    std::printf("hung (still blocked 2 s past the deadline, ended by letting the lock go): %d\n", hung);
    std::printf("ended over 0.5 s late by themselves: %ld; before their deadline: %ld; not EWOULDBLOCK: %d\n", late,
                early, wrongResult);
    if (!lateness.empty()) {
        const auto at = [&](double share) {
            return milliseconds(lateness[static_cast<std::size_t>(share * static_cast<double>(lateness.size() - 1))]);
        };
        std::printf("lateness of the others: median %.3f ms, 99th percentile %.3f ms, worst %.3f ms\n", at(0.5),
                    at(0.99), milliseconds(lateness.back()));
    }
    return hung + static_cast<int>(late) + static_cast<int>(early) + wrongResult == 0 ? 0 : 2;
}
