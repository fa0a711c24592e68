// Threads the program starts carry a signal stack of their own for their lifetime, and give it back.
#include <gtest/gtest.h>

#include <signal.h>

#include <thread>

#include "core/ThreadSignalStack.h"

namespace nimbral {
namespace {

stack_t currentSignalStack() {
    stack_t now{};
    ::sigaltstack(nullptr, &now);
    return now;
}

TEST(ThreadSignalStack, AStartedThreadHasOneUntilItsBodyEnds) {
    threadWithSignalStack([] {
        const stack_t own = currentSignalStack();
        EXPECT_EQ(own.ss_flags & SS_DISABLE, 0);
        EXPECT_GE(own.ss_size, 64u * 1024u);
        {
            // A thread that has one keeps it.
            const ThreadSignalStack nested;
            EXPECT_EQ(currentSignalStack().ss_sp, own.ss_sp);
        }
        EXPECT_EQ(currentSignalStack().ss_sp, own.ss_sp);
        // The handler's stack is usable memory.
        static_cast<volatile char*>(own.ss_sp)[own.ss_size - 1] = 1;
    }).join();

    std::thread([] {
        EXPECT_NE(currentSignalStack().ss_flags & SS_DISABLE, 0) << "a plain thread starts without one";
        { const ThreadSignalStack scoped; }
        EXPECT_NE(currentSignalStack().ss_flags & SS_DISABLE, 0) << "gone with its owner";
    }).join();
}

}  // namespace
}  // namespace nimbral
