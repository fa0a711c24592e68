// A stack of its own for the signal handlers of one thread, so that a thread whose own stack has run
// out still gets its crash report written.
#pragma once

#include <cstddef>
#include <thread>
#include <utility>

namespace nimbral {

// Gives the calling thread an alternate signal stack for as long as this object lives: put one first
// in the body of every thread the program starts. A thread that already has one keeps it, and then
// this does nothing. Where the memory cannot be had the thread goes on without one.
class ThreadSignalStack {
public:
    ThreadSignalStack();
    ~ThreadSignalStack();
    ThreadSignalStack(const ThreadSignalStack&) = delete;
    ThreadSignalStack& operator=(const ThreadSignalStack&) = delete;

    // For a thread whose end the program does not see (the main thread): the stack stays until the
    // process ends.
    static void keepForThisThread();

private:
    void* mapping_ = nullptr;
    std::size_t mappedBytes_ = 0;
};

// A std::thread running body with a signal stack of its own: how the program starts its threads.
template <class Body>
std::thread threadWithSignalStack(Body&& body) {
    return std::thread([body = std::forward<Body>(body)]() mutable {
        const ThreadSignalStack signalStack;
        body();
    });
}

}  // namespace nimbral
