// A stack capture returns the stack of the moment its own signal was answered, never an earlier
// capture's answer that came late.
#include <gtest/gtest.h>
#include <pthread.h>
#include <semaphore.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "services/ThreadStack.h"

namespace nimbral {
namespace {

using namespace std::chrono_literals;

// A thread that stops at two places, A and then B, each until the test lets it go on. It holds the
// capture signal back at A until it leaves, so a capture signalled there is answered only as it leaves.
// Each place is told apart by where its pause returns to: a stack captured during that pause holds
// that return address.
class TwoPlaceThread {
public:
    enum Stage { Started, AtA, LeavingA, AtB, LeavingB };

    TwoPlaceThread() {
        sem_init(&goOn_, 0, 0);
        thread_ = std::thread([this] { run(); });
    }
    ~TwoPlaceThread() {
        letGoOn(LeavingB);
        thread_.join();
        sem_destroy(&goOn_);
    }
    TwoPlaceThread(const TwoPlaceThread&) = delete;
    TwoPlaceThread& operator=(const TwoPlaceThread&) = delete;

    pthread_t handle() { return thread_.native_handle(); }
    void letGoOn(Stage stage) {
        reach(stage);
        sem_post(&goOn_);
    }
    void waitFor(Stage stage) {
        for (int now = stage_; now < stage; now = stage_) stage_.wait(now);
    }
    void* returnIntoA() const { return returnIntoA_; }
    void* returnIntoB() const { return returnIntoB_; }

private:
    void reach(Stage stage) {
        stage_ = std::max<int>(stage_, stage);
        stage_.notify_all();
    }

    // Blocked in sem_wait, which ThreadSanitizer knows blocks: it runs a signal's handler there at once,
    // where it would hold it back in a bare futex wait until the thread woke.
    void sitUntil(Stage stage) {
        while (stage_ < stage) sem_wait(&goOn_);
    }
    [[gnu::noinline]] void pause(Stage arrived, void** returnsTo, bool answerWhenLeaving) {
        *returnsTo = __builtin_return_address(0);
        reach(arrived);
        sitUntil(static_cast<Stage>(arrived + 1));
        if (answerWhenLeaving) setCaptureSignal(SIG_UNBLOCK);  // the held-back signal is answered here
    }
    // The asm after each call keeps it from becoming a tail call.
    [[gnu::noinline]] void placeA() {
        pause(AtA, &returnIntoA_, true);
        asm volatile("" ::: "memory");
    }
    [[gnu::noinline]] void placeB() {
        pause(AtB, &returnIntoB_, false);
        asm volatile("" ::: "memory");
    }
    void run() {
        setCaptureSignal(SIG_BLOCK);
        placeA();
        placeB();
    }
    static void setCaptureSignal(int how) {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, stackCaptureSignal());
        ::pthread_sigmask(how, &set, nullptr);
    }

    std::atomic<int> stage_{Started};
    sem_t goOn_;
    void* returnIntoA_ = nullptr;
    void* returnIntoB_ = nullptr;
    std::thread thread_;
};

bool holds(const std::vector<void*>& frames, void* address) {
    return std::find(frames.begin(), frames.end(), address) != frames.end();
}

// The first capture gives up on a thread that holds the signal back at A. The second clears old answers,
// lets the thread answer the first signal as it leaves A, waits until it sits at B and signals it
// there: it must return B's stack, not the first signal's late answer from A.
TEST(ThreadStack, ALateAnswerToAnEarlierCaptureIsNotTakenForTheNext) {
    TwoPlaceThread target;
    target.waitFor(TwoPlaceThread::AtA);
    void* frames[64];
    EXPECT_EQ(captureThreadStack(target.handle(), frames, 64, {.answerTime = 100ms, .beforeSignal = {}}), 0);

    const StackCaptureOptions second{.answerTime = 5s, .beforeSignal = [&] {
                                         target.letGoOn(TwoPlaceThread::LeavingA);
                                         target.waitFor(TwoPlaceThread::AtB);
                                     }};
    const int count = captureThreadStack(target.handle(), frames, 64, second);
    const std::vector<void*> stack(frames, frames + std::max(count, 0));

    ASSERT_NE(target.returnIntoA(), nullptr);
    ASSERT_NE(target.returnIntoA(), target.returnIntoB());
    EXPECT_TRUE(holds(stack, target.returnIntoB())) << "the stack of B is not the one returned";
    EXPECT_FALSE(holds(stack, target.returnIntoA())) << "the late answer from A was taken";
}

}  // namespace
}  // namespace nimbral
