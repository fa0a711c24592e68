// A blocking flock cut off by a timer whose signal interrupts it, again and again until the wait ends.
#include "services/FlockWait.h"

#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>

namespace nimbral {

namespace {

using Clock = std::chrono::steady_clock;

// A real-time signal of this program's own (the hang watchdog's stack capture uses SIGRTMIN + 7).
int deadlineSignal() { return SIGRTMIN + 8; }

void onDeadline(int) {}

// The timer's first signal, at the deadline, can be spent before the thread blocks in flock (a deadline
// microseconds ahead, or the thread preempted in between) or while another handler runs, whose
// SA_RESTART then has the kernel restart the flock. So it fires again at this interval until the wait
// has ended: only a wait already past its deadline takes these signals.
constexpr auto kRepeatAfterDeadline = std::chrono::milliseconds(2);

bool deadlineHandlerInstalled() {
    static const bool installed = [] {
        struct sigaction action{};
        action.sa_handler = &onDeadline;
        action.sa_flags = 0;  // no SA_RESTART: the flock it interrupts must return
        sigemptyset(&action.sa_mask);
        return ::sigaction(deadlineSignal(), &action, nullptr) == 0;
    }();
    return installed;
}

int tryNow(int fd, int operation) {
    while (::flock(fd, operation | LOCK_NB) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

// Where no timer can be had: trying again every few milliseconds.
int pollUntil(int fd, int operation, Clock::time_point deadline) {
    for (;;) {
        const int result = tryNow(fd, operation);
        if (result != EWOULDBLOCK || Clock::now() >= deadline) return result;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

timespec timespecOf(Clock::duration left) {
    const auto nanoseconds = std::max<long long>(1, std::chrono::duration_cast<std::chrono::nanoseconds>(left).count());
    return timespec{static_cast<time_t>(nanoseconds / 1000000000), static_cast<long>(nanoseconds % 1000000000)};
}

// Blocks in flock while the timer's signals keep interrupting it.
int blockUntil(int fd, int operation, Clock::time_point deadline) {
    while (Clock::now() < deadline) {
        if (::flock(fd, operation) == 0) return 0;
        // Interrupted by the timer or by another signal: the clock says which.
        if (errno != EINTR) return errno;
    }
    return EWOULDBLOCK;
}

}  // namespace

int flockBefore(int fd, int operation, Clock::time_point deadline) {
    const int first = tryNow(fd, operation);
    if (first != EWOULDBLOCK || Clock::now() >= deadline) return first;
    if (!deadlineHandlerInstalled()) return pollUntil(fd, operation, deadline);
    sigevent event{};
    event.sigev_notify = SIGEV_THREAD_ID;
    event.sigev_signo = deadlineSignal();
    event._sigev_un._tid = ::gettid();
    timer_t timer{};
    if (::timer_create(CLOCK_MONOTONIC, &event, &timer) != 0) return pollUntil(fd, operation, deadline);
    // The signal must reach this thread, whatever it blocks otherwise.
    sigset_t deadlineOnly;
    sigset_t previous;
    sigemptyset(&deadlineOnly);
    sigaddset(&deadlineOnly, deadlineSignal());
    ::pthread_sigmask(SIG_UNBLOCK, &deadlineOnly, &previous);
    const itimerspec when{timespecOf(kRepeatAfterDeadline), timespecOf(deadline - Clock::now())};
    const int result = ::timer_settime(timer, 0, &when, nullptr) == 0 ? blockUntil(fd, operation, deadline)
                                                                        : pollUntil(fd, operation, deadline);
    // A signal the timer sent after the wait ended only runs the empty handler.
    ::timer_delete(timer);
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    return result;
}

}  // namespace nimbral
