// Scratch turns: one holder at a time across threads, and a wait that a cancel ends.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>

#include "core/ScratchTurn.h"

namespace nimbral {
namespace {

TEST(ScratchTurn, OneHolderAtATimeAndACancelledWaitThrows) {
    std::optional<ScratchTurn> held(std::in_place, CancelCheck{});
    std::atomic<bool> cancel{false};
    std::atomic<bool> got{false};
    auto waiter = std::async(std::launch::async, [&] {
        const ScratchTurn turn(CancelCheck([&] { return cancel.load(); }));
        got = true;
    });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    cancel = true;
    EXPECT_THROW(waiter.get(), StepCancelled);
    EXPECT_FALSE(got.load());

    auto next = std::async(std::launch::async, [] { const ScratchTurn turn{CancelCheck{}}; });
    EXPECT_EQ(next.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    held.reset();
    next.get();  // the turn passes on once released
}

}  // namespace
}  // namespace nimbral
