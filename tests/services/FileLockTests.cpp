// The locks every copy of the program takes: lock files that exactly those who may write them can
// share, failures that name the file at fault, and a wait that ends when the lock is let go or at its
// deadline.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "services/FileLock.h"
#include "tests/services/LinkedStores.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/FileAccessOverride.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Sets the umask while alive.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }
    Umask(const Umask&) = delete;
    Umask& operator=(const Umask&) = delete;

private:
    mode_t saved_;
};

// As the stores' own files are: 0666 less the umask. Under a group's umask of 002 the group shares it;
// under 022 nobody else can open it for writing, so nobody else can lock it.
TEST(FileLock, ALockFileIsMadeWithTheUmaskAsTheStoresFilesAre) {
    test::TempDir dir;
    for (const mode_t mask : {mode_t{002}, mode_t{022}, mode_t{077}}) {
        SCOPED_TRACE(mask);
        const fs::path lockFile = dir.path() / (".store-" + std::to_string(mask) + ".json.lock");
        {
            const Umask umask(mask);
            ASSERT_TRUE(FileLock::acquire(lockFile, 0ms));
        }
        EXPECT_EQ(test::permissionBits(lockFile), 0666 & ~mask);
    }
}

// One that cannot be opened says which file it is and why: it is not the file the person knows.
TEST(FileLock, ALockFileThatCannotBeOpenedIsNamed) {
    test::TempDir dir;
    const fs::path lockFile = dir.path() / ".app-settings.json.lock";
    struct Case {
        const char* name;
        std::function<void()> make;
        std::string says;
    };
    const Case cases[] = {
        {"a folder in its place", [&] { fs::create_directory(lockFile); },
         "open lock file " + lockFile.string() + ": Is a directory"},
        {"a FIFO in its place", [&] { ::mkfifo(lockFile.c_str(), 0600); },
         "the lock file " + lockFile.string() + " is not a regular file"},
        // As an earlier build made it, for its owner alone.
        {"a 0600 lock file of another user",
         [&] {
             test::writeText(lockFile, "");
             fs::permissions(lockFile, fs::perms::owner_read | fs::perms::owner_write);
             // Where this user cannot give a file away (not root; or root's other user is this one),
             // one it may only read stands for it.
             if (::geteuid() != 0 || ::chown(lockFile.c_str(), 65534, 65534) != 0)
                 fs::permissions(lockFile, fs::perms::owner_read);
         },
         "open lock file " + lockFile.string() + ": Permission denied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(lockFile);
        c.make();
        const test::WithoutFileAccessOverride asAnyone;
        std::string why;
        EXPECT_FALSE(FileLock::acquire(lockFile, 0ms, &why));
        EXPECT_EQ(why, c.says);
    }
}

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
