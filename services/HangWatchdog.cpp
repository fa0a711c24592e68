// The probe-and-report loop of the hang watchdog and its once-per-process start.
#include "services/HangWatchdog.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "core/ThreadSignalStack.h"
#include "services/AddressText.h"
#include "services/DiagLog.h"

namespace nimbral {

namespace {

// Probes the UI thread in a loop on a detached thread and logs that thread's call stack when
// probes stay unanswered. A silence is timed from its first failed probe and gives at most two
// reports; the next answer clears that state. Probe, window check, stack capture, clock and sleep
// come in through hooks, so the loop itself knows nothing of the UI toolkit.
constexpr int kHangFrameCapacity = 64;

void reportHang(std::uint64_t elapsedMs, const HangWatchdogHooks& hooks) {
    logDiag("hang: UI thread silent for %llu s, its call stack:", static_cast<unsigned long long>(elapsedMs / 1000));
    const std::vector<void*> frames = hooks.captureUiStack ? hooks.captureUiStack(kHangFrameCapacity)
                                                           : std::vector<void*>();
    char where[1200];
    for (std::size_t i = 0; i < frames.size(); ++i) {
        describeAddress(frames[i], where, sizeof where);
        logDiag("  #%02d  %s", static_cast<int>(i), where);
    }
    if (frames.empty()) logDiag("  (no frames captured)");
}

}  // namespace

std::function<bool(std::chrono::milliseconds)> makeEventLoopProbe(std::function<void(std::function<void()>)> post) {
    return [post = std::move(post)](std::chrono::milliseconds timeout) {
        struct Answer {
            std::mutex mutex;
            std::condition_variable ran;
            bool done = false;
        };
        // Shared ownership, because the posted closure may run long after the wait below has timed
        // out and returned; it must still find a live mutex and flag.
        auto answer = std::make_shared<Answer>();
        post([answer] {
            std::lock_guard lock(answer->mutex);
            answer->done = true;
            answer->ran.notify_all();
        });
        std::unique_lock lock(answer->mutex);
        // The predicate covers a closure that ran before this wait began, whose notification would
        // otherwise be missed, and spurious wake-ups.
        return answer->ran.wait_for(lock, timeout, [&] { return answer->done; });
    };
}

void runHangWatchdog(HangWatchdogHooks hooks) {
    if (!hooks.sleep) hooks.sleep = [](std::chrono::milliseconds d) { std::this_thread::sleep_for(d); };
    if (!hooks.nowMs)
        hooks.nowMs = [] {
            return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now().time_since_epoch())
                                                  .count());
        };
    if (!hooks.probe || !hooks.windowAlive) return;

    int reports = 0;
    bool silent = false;
    std::uint64_t silentSince = 0;  // when the silence's first unanswered probe returned
    for (;;) {
        hooks.sleep(kProbePause);
        if (!hooks.windowAlive()) return;
        const bool answered = hooks.probe(kProbeTimeout);
        // The probe can block for its whole time-out, and a window closed meanwhile must not count
        // as a hang.
        if (!hooks.windowAlive()) return;
        const std::uint64_t now = hooks.nowMs();
        if (answered) {
            if (reports > 0)
                logDiag("hang: UI thread answers again after %llu s",
                        static_cast<unsigned long long>((now - silentSince) / 1000));
            reports = 0;
            silent = false;
            continue;
        }
        if (!silent) {
            silent = true;
            silentSince = now;
        }
        const std::uint64_t elapsed = now - silentSince;
        // With a 2 s pause and a 2 s time-out, elapsed grows in steps of about 4 s: 0, 4, 8, 12,
        // so the first report comes near 12 s. After the second, neither condition holds until an
        // answer resets the count.
        const bool due = (reports == 0 && elapsed >= kFirstHangReportMs) || (reports == 1 && elapsed >= kSecondHangReportMs);
        if (!due) continue;
        ++reports;
        reportHang(elapsed, hooks);
    }
}

bool startHangWatchdog(HangWatchdogHooks hooks) {
    static std::atomic<bool> started{false};
    // Tested before the flag is set, so a call with missing hooks does not use up the only start.
    if (!hooks.probe || !hooks.windowAlive) return false;
    if (started.exchange(true)) return false;
    threadWithSignalStack([hooks = std::move(hooks)]() mutable { runHangWatchdog(std::move(hooks)); }).detach();
    return true;
}

}  // namespace nimbral
