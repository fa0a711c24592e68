// The locks every copy of the program takes: a wait that ends when the lock is let go or at its
// deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "services/FileLock.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A lock that another holder keeps for the whole wait says so, in words the stores recognise.
TEST(FileLock, ALockKeptForTheWholeWaitIsHeldElsewhere) {
    test::TempDir dir;
    const fs::path lockFile = dir.path() / ".x.lock";
    const auto held = FileLock::acquire(lockFile, 0ms);
    ASSERT_TRUE(held);
    std::string why;
    EXPECT_FALSE(FileLock::acquire(lockFile, 50ms, &why));
    EXPECT_EQ(why, kLockHeldElsewhere);
    EXPECT_FALSE(FileLock::acquire(lockFile, 50ms, &why, FileLock::Mode::Shared));
    EXPECT_EQ(why, kLockHeldElsewhere);
}

// Another copy that saves again and again takes the lock again as soon as it lets it go. A copy waiting
// meanwhile is woken when it is let go and gets it within its wait; one that only tried again every few
// milliseconds could miss every such moment for its whole wait on a busy machine.
TEST(FileLock, AWaiterGetsALockThatIsTakenAgainAtOnceAfterEachRelease) {
    test::TempDir dir;
    const fs::path lockFile = dir.path() / ".x.lock";
    const fs::path started = dir.path() / "started";
    const pid_t holder = ::fork();
    if (holder == 0) {
        for (;;) {
            const auto lock = FileLock::acquire(lockFile, 10s);
            if (!lock) ::_exit(1);
            if (!fs::exists(started)) test::writeText(started, "");
            ::usleep(1000);
        }
    }
    while (!fs::exists(started)) ::usleep(1000);
    std::string why;
    const auto lock = FileLock::acquire(lockFile, kStoreLockWait, &why);
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    EXPECT_TRUE(lock) << why;
}

}  // namespace
}  // namespace nimbral
