// Reading another thread's call stack: the thread is signalled and records its own backtrace.
#pragma once

#include <pthread.h>

#include <functional>
#include <vector>

namespace nimbral {

// The return addresses of thread, at most capacity; 0 when it could not be captured within a
// second (a thread that blocks the signal, or one that has ended).
int captureThreadStack(pthread_t thread, void** out, int capacity);

// Called on the UI thread: a capturer of that thread's stack for the hang watchdog.
std::function<std::vector<void*>(int capacity)> currentThreadStackCapturer();

}  // namespace nimbral
