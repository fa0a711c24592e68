// A real-time signal whose handler runs backtrace() on the signalled thread and hands the frames back.
#include "services/ThreadStack.h"

#include <execinfo.h>
#include <semaphore.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <mutex>

namespace nimbral {

namespace {

constexpr int kFrameSlots = 64;

// Each capture's signal carries a request number that the handler echoes. A handler writes frames only
// into the slot that waits for its own request, and only after claiming it, so one that answers an
// earlier capture's signal late writes nothing a later capture reads. A slot's state is the request
// number shifted left by two, with its phase below.
enum Phase : std::uint64_t {
    kClosed = 0,    // no handler may claim it: free
    kOpen = 1,      // waiting for its request's answer
    kClaimed = 2,   // a handler is writing its frames
    kAnswered = 3,  // the frames are whole: free once read
};

constexpr std::uint64_t stateOf(std::uint64_t request, Phase phase) { return request << 2 | phase; }

struct AnswerSlot {
    std::atomic<std::uint64_t> state{stateOf(0, kClosed)};
    int count = 0;
    void* frames[kFrameSlots];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the handler must not take a lock");

// A handler that claimed its slot and then stalled past its capture's answer time keeps that slot until
// it is done; the others serve the captures meanwhile.
constexpr int kSlotCount = 4;

struct Captures {
    std::mutex mutex;  // one capture at a time
    sem_t answered;    // posted by every handler that wrote an answer, late ones included
    std::uint64_t lastRequest = 0;
    AnswerSlot slots[kSlotCount];
};

Captures& captures() {
    static Captures* instance = [] {
        auto* c = new Captures;  // lives for the process: a late handler may still write into it
        sem_init(&c->answered, 0, 0);
        return c;
    }();
    return *instance;
}

void onCaptureSignal(int, siginfo_t* info, void*) {
    const int savedErrno = errno;
    // Signals sent otherwise than by a capture carry no request: 0, which no slot waits for.
    const auto request = info->si_code == SI_QUEUE ? reinterpret_cast<std::uintptr_t>(info->si_value.sival_ptr) : 0;
    Captures& c = captures();
    for (AnswerSlot& slot : c.slots) {
        std::uint64_t open = stateOf(request, kOpen);
        if (!slot.state.compare_exchange_strong(open, stateOf(request, kClaimed))) continue;
        slot.count = ::backtrace(slot.frames, kFrameSlots);
        slot.state.store(stateOf(request, kAnswered));
        sem_post(&c.answered);
        break;
    }
    errno = savedErrno;
}

void installHandlerOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        void* warmUp[2];
        ::backtrace(warmUp, 2);  // load the unwinder outside a signal handler
        captures();
        struct sigaction action{};
        action.sa_sigaction = &onCaptureSignal;
        action.sa_flags = SA_SIGINFO | SA_RESTART;  // the interrupted thread carries on as if nothing happened
        sigemptyset(&action.sa_mask);
        ::sigaction(stackCaptureSignal(), &action, nullptr);
    });
}

AnswerSlot* freeSlot(Captures& c) {
    for (AnswerSlot& slot : c.slots) {
        const std::uint64_t phase = slot.state.load() & 3;
        if (phase == kClosed || phase == kAnswered) return &slot;
    }
    return nullptr;
}

timespec monotonicAfter(std::chrono::milliseconds wait) {
    timespec at{};
    clock_gettime(CLOCK_MONOTONIC, &at);
    const long long nanoseconds = at.tv_nsec + std::chrono::nanoseconds(wait).count();
    at.tv_sec += static_cast<time_t>(nanoseconds / 1000000000);
    at.tv_nsec = static_cast<long>(nanoseconds % 1000000000);
    return at;
}

// Whether the slot's answer to request is whole by the deadline. On giving up, the slot is closed to its
// handler, unless that handler has already claimed it: then the slot stays its handler's until it is
// done writing.
bool answeredInTime(Captures& c, AnswerSlot& slot, std::uint64_t request, const timespec& deadline) {
    const std::uint64_t answered = stateOf(request, kAnswered);
    while (slot.state.load() != answered) {
        // A post may be a late answer to an earlier capture: the slot's state says whose it was.
        if (sem_clockwait(&c.answered, CLOCK_MONOTONIC, &deadline) == 0 || errno == EINTR) continue;
        std::uint64_t open = stateOf(request, kOpen);
        if (slot.state.compare_exchange_strong(open, stateOf(request, kClosed))) return false;
        return open == answered;
    }
    return true;
}

}  // namespace

int stackCaptureSignal() { return SIGRTMIN + 7; }

int captureThreadStack(pthread_t thread, void** out, int capacity, const StackCaptureOptions& options) {
    if (out == nullptr || capacity <= 0) return 0;
    installHandlerOnce();
    Captures& c = captures();
    std::lock_guard lock(c.mutex);
    AnswerSlot* slot = freeSlot(c);
    if (slot == nullptr) return 0;  // every slot is still being written by a handler that stalled
    while (sem_trywait(&c.answered) == 0) {
    }  // answers that came too late for earlier captures
    const std::uint64_t request = ++c.lastRequest;
    slot->state.store(stateOf(request, kOpen));
    if (options.beforeSignal) options.beforeSignal();
    sigval value{};
    value.sival_ptr = reinterpret_cast<void*>(static_cast<std::uintptr_t>(request));
    if (pthread_sigqueue(thread, stackCaptureSignal(), value) != 0) {
        slot->state.store(stateOf(request, kClosed));  // no handler can have claimed it
        return 0;
    }
    if (!answeredInTime(c, *slot, request, monotonicAfter(options.answerTime))) return 0;
    const int count = std::min(slot->count, capacity);
    std::copy(slot->frames, slot->frames + count, out);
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
