// The per-user folder, the redirected log with its banner and rotation, and the diagnostic line.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <thread>

#include "services/DiagLog.h"
#include "services/UserFolder.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/FileAccessOverride.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;
using test::readText;
using test::writeText;

// Sets or clears an environment variable for one scope.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

TEST(UserFolder, FollowsTheXdgRules) {
    struct Case {
        const char* xdg;
        const char* home;
        const char* expected;
    };
    for (const Case& c : {Case{"/data", "/home/u", "/data/Nimbral"}, Case{nullptr, "/home/u", "/home/u/.local/share/Nimbral"},
                          Case{"relative/dir", "/home/u", "/home/u/.local/share/Nimbral"},
                          Case{"", "/home/u", "/home/u/.local/share/Nimbral"}, Case{nullptr, nullptr, "./Nimbral"}}) {
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(perUserFolder(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
    }
}

TEST(UserFolder, OpenCreatesTheFolderAndHandsItToTheShell) {
    test::TempDir dir;
    ScopedEnv xdg("XDG_DATA_HOME", dir.path().c_str());
    fs::path opened;
    openUserFolder([&](const fs::path& folder) { opened = folder; });
    EXPECT_EQ(opened, dir.path() / "Nimbral");
    EXPECT_TRUE(fs::is_directory(opened));
}

const std::regex kBanner(R"(\n==== Nimbral 1\.15\.2 started \d{4}-\d\d-\d\d \d\d:\d\d:\d\d \(pid \d+\) ====\n)"
                         R"(\[Nimbral:Diag \d\d:\d\d:\d\d\.\d{3} t\d+\] kernel Linux [^\n]+\n)");

// Redirection changes the process's own streams, so each start runs in a child process.
void startAndWrite(const fs::path& folder) {
    startDiagLogIn(folder);
    std::printf("from stdout\n");
    std::fprintf(stderr, "from stderr\n");
    std::exit(0);
}

TEST(DiagLog, RedirectedLinesLandInTheLogAfterTheBanner) {
    test::TempDir dir;
    const fs::path folder = dir.path() / "a" / "Nimbral";  // created on the way
    EXPECT_EXIT(startAndWrite(folder), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(startAndWrite(folder), testing::ExitedWithCode(0), "");
    const std::string log = readText(folder / kLogFileName);
    std::smatch first;
    ASSERT_TRUE(std::regex_search(log, first, kBanner)) << log;
    EXPECT_EQ(first.position(0), 0);
    EXPECT_NE(log.find("from stdout\nfrom stderr\n"), std::string::npos);
    const auto starts = std::distance(std::sregex_iterator(log.begin(), log.end(), kBanner), std::sregex_iterator());
    EXPECT_EQ(starts, 2);  // appended, not replaced
}

TEST(DiagLog, LogAboveOneMebibyteRotates) {
    for (const std::uintmax_t size : {kLogRotateBytes, kLogRotateBytes + 1}) {
        test::TempDir dir;
        writeText(dir.path() / kOldLogFileName, "older");
        writeText(dir.path() / kLogFileName, std::string(size, 'x'));
        EXPECT_EXIT(startAndWrite(dir.path()), testing::ExitedWithCode(0), "");
        const std::string log = readText(dir.path() / kLogFileName);
        const std::string old = readText(dir.path() / kOldLogFileName);
        if (size == kLogRotateBytes) {
            EXPECT_EQ(old, "older");
            EXPECT_EQ(log.substr(0, size), std::string(size, 'x'));
            EXPECT_TRUE(std::regex_search(log.substr(size), kBanner));
        } else {
            EXPECT_EQ(old, std::string(size, 'x'));
            std::smatch match;
            ASSERT_TRUE(std::regex_search(log, match, kBanner));
            EXPECT_EQ(match.position(0), 0);
        }
    }
}

mode_t modeOf(const fs::path& path) {
    struct stat info{};
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// The log is made as the stores' files are, 0666 less the umask, so that other users of a data folder
// that a group shares can append to it; so is the new log a rotation starts. A log that an earlier build
// made 0600 keeps its mode until it is rotated.
TEST(DiagLog, TheLogIsMadeWithTheUmaskAlsoAfterARotation) {
    struct Case {
        const char* what;
        mode_t umask;
        mode_t earlierMode;  // 0: no log yet
        std::uintmax_t earlierSize;
        mode_t expected;
    };
    for (const Case& c : {Case{"new, umask 002", 002, 0, 0, 0664}, Case{"new, umask 022", 022, 0, 0, 0644},
                          Case{"an earlier 0600 log", 002, 0600, 10, 0600},
                          Case{"rotated from an earlier 0600 log", 002, 0600, kLogRotateBytes + 1, 0664}}) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path log = dir.path() / kLogFileName;
        if (c.earlierMode != 0) {
            writeText(log, std::string(c.earlierSize, 'x'));
            fs::permissions(log, static_cast<fs::perms>(c.earlierMode));
        }
        EXPECT_EXIT(
            {
                ::umask(c.umask);
                startAndWrite(dir.path());
            },
            testing::ExitedWithCode(0), "");
        EXPECT_NE(readText(log).find("from stderr\n"), std::string::npos);
        EXPECT_EQ(modeOf(log), c.expected);
        if (c.earlierSize > kLogRotateBytes) {
            EXPECT_EQ(modeOf(dir.path() / kOldLogFileName), c.earlierMode);
        }
    }
}

// Another user's 0600 log, as an earlier build made it in a shared folder, cannot be opened: the
// streams stay where they were, so the lines still reach the stream the program was started with.
TEST(DiagLog, ALogThatCannotBeOpenedLeavesTheLinesWhereTheyWent) {
    test::TempDir dir;
    const fs::path log = dir.path() / kLogFileName;
    writeText(log, "theirs\n");
    fs::permissions(log, fs::perms::owner_read | fs::perms::owner_write);
    // Where this user cannot give the file away, one it may only read stands for it.
    if (::geteuid() != 0 || ::chown(log.c_str(), 65534, 65534) != 0) fs::permissions(log, fs::perms::owner_read);
    EXPECT_EXIT(
        {
            const test::WithoutFileAccessOverride asAnyone;
            startAndWrite(dir.path());
        },
        testing::ExitedWithCode(0), "==== Nimbral .*from stderr");
    EXPECT_EQ(readText(log), "theirs\n");
}

TEST(DiagLog, StartFromADesktopMenuUsesTheDataFolder) {
    // A death-test child's standard error is a pipe, as for a program started from a menu.
    test::TempDir dir;
    EXPECT_EXIT(
        {
            ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
            startDiagLog();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_TRUE(std::regex_search(readText(dir.path() / "Nimbral" / kLogFileName), kBanner));
}

TEST(DiagLog, StartFromATerminalKeepsPrintingThere) {
    test::TempDir dir;
    EXPECT_EXIT(
        {
            // Standard error on a pseudo-terminal, as in a shell.
            const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
            if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) std::exit(2);
            const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
            if (terminal < 0 || ::dup2(terminal, STDERR_FILENO) < 0) std::exit(2);
            ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
            startDiagLog();
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(dir.path() / "Nimbral"));
}

TEST(DiagLog, LineFormatAndCut) {
    test::StderrCapture err;
    logDiag("value %d of %s", 7, "seven");
    logDiag("%s", std::string(2000, 'm').c_str());
    const std::string text = err.text();
    const std::regex lines(R"(\[Nimbral:Diag \d\d:\d\d:\d\d\.\d{3} t(\d+)\] value 7 of seven\n)"
                           R"(\[Nimbral:Diag \d\d:\d\d:\d\d\.\d{3} t\d+\] (m+)\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(text, match, lines)) << text.substr(0, 200);
    EXPECT_EQ(match[2].length(), 1399);
}

TEST(DiagLog, LinesFromManyThreadsStayWhole) {
    test::StderrCapture err;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            const std::string body(300, static_cast<char>('a' + t));
            for (int i = 0; i < 200; ++i) logDiag("%s", body.c_str());
        });
    for (auto& thread : threads) thread.join();
    std::istringstream in(err.text());
    const std::regex whole(R"(\[Nimbral:Diag [^\]]+\] (a{300}|b{300}|c{300}|d{300}))");
    int count = 0;
    for (std::string line; std::getline(in, line); ++count) ASSERT_TRUE(std::regex_match(line, whole)) << line;
    EXPECT_EQ(count, 800);
}

}  // namespace
}  // namespace nimbral
