// Watches the UI thread: a probe that stays unanswered for 10 s and again at 60 s puts the UI stack in the log.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

namespace nimbral {

struct HangWatchdogHooks {
    // Posts a no-op to the UI event loop and waits for it up to the time-out; true when it ran.
    std::function<bool(std::chrono::milliseconds timeout)> probe;
    // False once the main window is gone: the watchdog then ends.
    std::function<bool()> windowAlive;
    // The UI thread's return addresses, at most capacity (see currentThreadStackCapturer).
    std::function<std::vector<void*>(int capacity)> captureUiStack;
    // Time, replaceable so tests run in milliseconds.
    std::function<void(std::chrono::milliseconds)> sleep;
    std::function<std::uint64_t()> nowMs;
};

inline constexpr std::chrono::milliseconds kProbeTimeout{2000};
inline constexpr std::chrono::milliseconds kProbePause{2000};
inline constexpr std::uint64_t kFirstHangReportMs = 10000;
inline constexpr std::uint64_t kSecondHangReportMs = 60000;

// Adapts "run this on the UI thread" into a probe: the posted no-op signals a waiter, which gives
// up after the time-out (a late run is harmless).
std::function<bool(std::chrono::milliseconds)> makeEventLoopProbe(std::function<void(std::function<void()>)> post);

// The watchdog's loop; returns when the window is gone. Missing sleep/nowMs hooks use the real clock.
void runHangWatchdog(HangWatchdogHooks hooks);

// Starts runHangWatchdog on a detached thread; only the first call in the process does anything.
// Returns whether this call started it.
bool startHangWatchdog(HangWatchdogHooks hooks);

}  // namespace nimbral
