// A real-time signal whose handler runs backtrace() on the signalled thread and hands the frames back.
#include "services/ThreadStack.h"

#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <mutex>

namespace nimbral {

namespace {

constexpr int kFrameSlots = 64;

struct CaptureSlot {
    std::mutex mutex;  // one capture at a time
    sem_t done;
    void* frames[kFrameSlots];
    std::atomic<int> count{0};
};

CaptureSlot& slot() {
    static CaptureSlot* instance = [] {
        auto* s = new CaptureSlot;  // lives for the process: a late handler may still write into it
        sem_init(&s->done, 0, 0);
        return s;
    }();
    return *instance;
}

int captureSignal() { return SIGRTMIN + 7; }

void onCaptureSignal(int) {
    const int savedErrno = errno;
    CaptureSlot& s = slot();
    s.count.store(::backtrace(s.frames, kFrameSlots));
    sem_post(&s.done);
    errno = savedErrno;
}

void installHandlerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* warmUp[2];
        ::backtrace(warmUp, 2);  // load the unwinder outside a signal handler
        slot();
        struct sigaction action{};
        action.sa_handler = &onCaptureSignal;
        action.sa_flags = SA_RESTART;  // the interrupted thread carries on as if nothing happened
        sigemptyset(&action.sa_mask);
        ::sigaction(captureSignal(), &action, nullptr);
    });
}

}  // namespace

int captureThreadStack(pthread_t thread, void** out, int capacity) {
    if (out == nullptr || capacity <= 0) return 0;
    installHandlerOnce();
    CaptureSlot& s = slot();
    std::lock_guard lock(s.mutex);
    while (sem_trywait(&s.done) == 0) {
    }  // answers that came too late for an earlier capture
    s.count.store(0);
    if (pthread_kill(thread, captureSignal()) != 0) return 0;
    timespec deadline{};
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += 1;
    int waited;
    while ((waited = sem_timedwait(&s.done, &deadline)) != 0 && errno == EINTR) {
    }
    if (waited != 0) return 0;
    const int count = std::min(s.count.load(), capacity);
    std::copy(s.frames, s.frames + count, out);
    return count;
}

std::function<std::vector<void*>(int capacity)> currentThreadStackCapturer() {
    installHandlerOnce();
    const pthread_t self = pthread_self();
    return [self](int capacity) {
        std::vector<void*> frames(static_cast<std::size_t>(std::max(capacity, 0)));
        frames.resize(static_cast<std::size_t>(captureThreadStack(self, frames.data(), capacity)));
        return frames;
    };
}

}  // namespace nimbral
