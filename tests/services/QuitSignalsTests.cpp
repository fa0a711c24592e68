// Quit signals in a child process: the first is handed to the event loop's pipe and the process lives on to
// close itself; a second one ends the process at once with that signal.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <string>

#include "services/QuitSignals.h"

namespace nimbral {
namespace {

// Exit codes of the child naming the step that went wrong.
enum Step { kHandedOver = 0, kNoPipe = 2, kReadableTooEarly = 3, kNeverReadable = 4, kWrongSignal = 5, kTakenTwice = 6 };

int handOver(int sig) {
    const int fd = installQuitSignalHandlers();
    if (fd < 0) return kNoPipe;
    pollfd quiet{fd, POLLIN, 0};
    if (::poll(&quiet, 1, 0) != 0) return kReadableTooEarly;
    ::raise(sig);
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, 5000) != 1) return kNeverReadable;
    if (takeQuitSignal() != sig) return kWrongSignal;
    if (takeQuitSignal() != 0) return kTakenTwice;
    return kHandedOver;
}

TEST(QuitSignalsDeathTest, EachQuitSignalIsHandedOverOnceAndTheProcessLivesOn) {
    for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(quitSignalName(sig));
        EXPECT_EXIT(::_exit(handOver(sig)), testing::ExitedWithCode(kHandedOver),
                    std::string(quitSignalName(sig)) + " received: closing");
    }
}

TEST(QuitSignalsDeathTest, ASecondSignalWhileClosingEndsTheProcessAtOnce) {
    // The first signal begins the close; the second, of another kind, ends the process with its own signal.
    EXPECT_EXIT(
        {
            installQuitSignalHandlers();
            ::raise(SIGTERM);
            ::raise(SIGINT);
            ::_exit(0);
        },
        testing::KilledBySignal(SIGINT), "SIGINT again while closing: ending at once");
    EXPECT_EXIT(
        {
            installQuitSignalHandlers();
            ::raise(SIGHUP);
            ::raise(SIGHUP);
            ::_exit(0);
        },
        testing::KilledBySignal(SIGHUP), "SIGHUP again");
}

}  // namespace
}  // namespace nimbral
