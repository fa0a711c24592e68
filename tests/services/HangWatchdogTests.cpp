// The hang watchdog against a fake UI loop and a fake clock, the event-loop probe and the stack capture.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <regex>
#include <sstream>
#include <thread>

#include "services/HangWatchdog.h"
#include "services/ThreadStack.h"
#include "tests/services/LibcWrite.h"
#include "tests/services/StderrCapture.h"

namespace nimbral {
namespace {

using std::chrono::milliseconds;

// A UI thread that stops answering for a while, on a clock that only moves when the watchdog waits.
struct FakeUi {
    // In milliseconds, as are the three marks below. The sleep and probe hooks advance it, so a
    // block of 90 s passes without any real waiting.
    std::uint64_t clock = 0;
    std::uint64_t blockStart = 0;
    // The block covers blockStart up to but not including blockEnd, so equal values mean that the
    // loop never stops answering.
    std::uint64_t blockEnd = 0;
    std::uint64_t windowClosesAt = 0;
    bool stackReadable = true;

    HangWatchdogHooks hooks() {
        HangWatchdogHooks h;
        h.sleep = [this](milliseconds d) { clock += static_cast<std::uint64_t>(d.count()); };
        h.nowMs = [this] { return clock; };
        h.windowAlive = [this] { return clock < windowClosesAt; };
        // Outside the block a probe is answered at once and takes no time. Inside it, a block that
        // ends within the timeout moves the clock to that end and counts as answered; otherwise
        // the whole timeout passes unanswered. With blockEnd at 35000 and a timeout of 2000, a
        // probe at 34000 returns true at 35000, and one at 32000 returns false at 34000.
        h.probe = [this](milliseconds timeout) {
            if (clock < blockStart || clock >= blockEnd) return true;
            if (blockEnd <= clock + static_cast<std::uint64_t>(timeout.count())) {
                clock = blockEnd;
                return true;
            }
            clock += static_cast<std::uint64_t>(timeout.count());
            return false;
        };
        // The first address lies in libc and the second, 0x10, in no loaded module, so a report
        // shows both forms of frame line.
        h.captureUiStack = [this](int capacity) {
            EXPECT_EQ(capacity, 64);
            return stackReadable ? std::vector<void*>{test::libcWrite(), reinterpret_cast<void*>(0x10)}
                                 : std::vector<void*>{};
        };
        return h;
    }
};

// Cuts each line after its first "] ", so that the tests compare messages without the prefix
// before them.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line.substr(line.find("] ") + 2));
    return lines;
}

// stoi stops at the first character after the digits, so "silent for 12 s" gives 12. The line must
// hold a digit, or substr throws.
int secondsIn(const std::string& line) { return std::stoi(line.substr(line.find_first_of("0123456789"))); }

TEST(HangWatchdog, ReportsOnceAfterTenSecondsTwiceAfterSixtyAndTheRecovery) {
    struct Case {
        std::uint64_t blockMs;
        // Counted from the start of the block: 60000 closes the window at 65000 on the fake clock.
        std::uint64_t closeAfterBlockStart;
        std::vector<int> minReportSeconds;
        bool recovery;
    };
    // A block of 7 s stays below the first limit and logs nothing, 30 s passes the first alone and
    // 90 s passes both. In these three the window outlives the block by at least 30 s, which
    // leaves time for a recovery line.
    const Case cases[] = {
        {7000, 60000, {}, false},
        {30000, 60000, {10}, true},
        {90000, 120000, {10, 60}, true},
        {600000, 20000, {10}, false},  // the window closes during the silence: no further line
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.blockMs);
        FakeUi ui;
        ui.blockStart = 5000;
        ui.blockEnd = ui.blockStart + c.blockMs;
        ui.windowClosesAt = ui.blockStart + c.closeAfterBlockStart;
        test::StderrCapture err;
        runHangWatchdog(ui.hooks());  // returns once the window is gone
        const auto lines = linesOf(err.text());

        std::size_t at = 0;
        for (const int minSeconds : c.minReportSeconds) {
            // A report takes three lines, a heading and two frames. The test has to stop here if
            // they are missing, because they are indexed next.
            ASSERT_LT(at + 2, lines.size());
            EXPECT_TRUE(std::regex_match(lines[at], std::regex(R"(hang: UI thread silent for \d+ s, its call stack:)")))
                << lines[at];
            EXPECT_GE(secondsIn(lines[at]), minSeconds);
            EXPECT_TRUE(std::regex_match(lines[at + 1], std::regex(R"(  #00  libc\.so\.6\+0x[0-9a-f]+  \S*write.*)")))
                << lines[at + 1];
            EXPECT_EQ(lines[at + 2], "  #01  ?+0x10");
            at += 3;
        }
        if (c.recovery) {
            ASSERT_LT(at, lines.size());
            EXPECT_TRUE(std::regex_match(lines[at], std::regex(R"(hang: UI thread answers again after \d+ s)")));
            // Counted from the return of the first unanswered probe, so a little less than the block.
            EXPECT_LE(secondsIn(lines[at]), static_cast<int>(c.blockMs / 1000));
            // For the 30 s block this accepts 26 to 30.
            EXPECT_GE(secondsIn(lines[at]), static_cast<int>(c.blockMs / 1000) - 4);
            ++at;
        }
        // No line may follow the expected ones; for the 7 s block the output must be empty.
        EXPECT_EQ(at, lines.size()) << err.text();
    }
}

TEST(HangWatchdog, UnreadableStackSaysSo) {
    FakeUi ui;
    ui.blockStart = 2000;
    // The silence of 38 s passes ten seconds but not sixty, so there is one report: its heading,
    // the line in place of the frames, then the recovery.
    ui.blockEnd = 40000;
    ui.windowClosesAt = 50000;
    ui.stackReadable = false;
    test::StderrCapture err;
    runHangWatchdog(ui.hooks());
    const auto lines = linesOf(err.text());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  (no frames captured)");
}

// A stand-in for the UI event loop on its own thread; a posted task can keep it busy.
class FakeEventLoop {
public:
    // thread_ is declared last, so the mutex, the condition variable and the queue exist before
    // run() uses them.
    FakeEventLoop() : thread_([this] { run(); }) {}
    ~FakeEventLoop() {
        // An empty function tells run() to return. It queues behind earlier tasks, so those finish
        // first, and join waits for them.
        post({});
        thread_.join();
    }
    void post(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
        changed_.notify_all();
    }

private:
    void run() {
        for (;;) {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return !tasks_.empty(); });
            auto task = std::move(tasks_.front());
            tasks_.pop_front();
            // The task runs without the lock, so post() can still queue work while a task blocks
            // the loop.
            lock.unlock();
            if (!task) return;
            task();
        }
    }
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    std::thread thread_;
};

TEST(HangWatchdog, EventLoopProbeAnswersOnlyWhenTheLoopRuns) {
    FakeEventLoop loop;
    const auto probe = makeEventLoopProbe([&](std::function<void()> task) { loop.post(std::move(task)); });
    EXPECT_TRUE(probe(milliseconds(2000)));
    std::promise<void> unblock;
    // share() makes the future copyable, which std::function requires of the lambda that holds it.
    loop.post([f = unblock.get_future().share()] { f.wait(); });  // the UI thread hangs
    EXPECT_FALSE(probe(milliseconds(50)));
    unblock.set_value();
    EXPECT_TRUE(probe(milliseconds(2000)));  // the late no-op of the failed probe ran harmlessly
}

TEST(HangWatchdog, StartsOncePerProcess) {
    int started = 0;
    for (int i = 0; i < 21; ++i) {
        HangWatchdogHooks h;
        h.sleep = [](milliseconds) {};
        h.windowAlive = [] { return false; };
        h.probe = [](milliseconds) { return true; };
        started += startHangWatchdog(std::move(h)) ? 1 : 0;
    }
    EXPECT_EQ(started, 1);
}

TEST(ThreadStack, CapturesABlockedThreadWithoutDisturbingIt) {
    std::promise<void> release;
    std::promise<std::function<std::vector<void*>(int)>> capturer;
    std::thread ui([&, f = release.get_future()]() mutable {
        // Has to run on the thread whose stack is wanted; the test thread then calls the capturer
        // it receives.
        capturer.set_value(currentThreadStackCapturer());
        f.wait();  // interrupted by the capture signal, then waits on
    });
    const auto capture = capturer.get_future().get();
    const auto frames = capture(64);
    EXPECT_GT(frames.size(), 2u);
    EXPECT_LE(frames.size(), 64u);
    EXPECT_LE(capture(2).size(), 2u);
    // Released only after both captures, so the target thread is alive and waiting during each of
    // them.
    release.set_value();
    ui.join();
}

}  // namespace
}  // namespace nimbral
