// Reading another thread's call stack: the thread is signalled and records its own backtrace.
#pragma once

#include <pthread.h>

#include <chrono>
#include <functional>
#include <vector>

namespace nimbral {

// The signal a capture sends; a thread that blocks it cannot be captured.
int stackCaptureSignal();

// How a capture waits for the thread's answer.
struct StackCaptureOptions {
    // How long the thread has to answer.
    std::chrono::milliseconds answerTime = std::chrono::seconds(1);
    // Run just before the thread is signalled (tests move the thread there).
    std::function<void()> beforeSignal;
};

// The return addresses of thread, at most capacity; 0 when it did not answer within the answer time (a
// thread that blocks the signal, or one that has ended). Only the answer to this capture's own signal
// counts: a thread that answers an earlier capture's signal late adds nothing.
int captureThreadStack(pthread_t thread, void** out, int capacity, const StackCaptureOptions& options = {});

// Called on the UI thread: a capturer of that thread's stack for the hang watchdog.
std::function<std::vector<void*>(int capacity)> currentThreadStackCapturer();

}  // namespace nimbral
