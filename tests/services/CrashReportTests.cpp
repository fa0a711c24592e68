// A child process that crashes leaves a boxed report with its stack in the log and still dies with its signal.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>

#include "core/WorkerPool.h"
#include "services/AddressText.h"
#include "services/CrashReport.h"
#include "services/DiagLog.h"
#include "tests/services/LibcWrite.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/TempDir.h"

namespace nimbral {
namespace {

namespace fs = std::filesystem;

void prepareToCrash(const fs::path& folder) {
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);  // no core file for an expected crash
    startDiagLogIn(folder);
    installCrashHandlers();
}

// Read at run time and written through a volatile pointer, so the compiler keeps the store and cannot
// turn it into a trap (SIGILL, not the SIGSEGV a real null store gives).
volatile std::uintptr_t gNullAddress = 0;

// Out of the undefined-behaviour checks' reach (this function only), so that in the sanitizer build too
// the store ends in SIGSEGV and the crash handler meets it, instead of the check stopping it with a report
// of its own first. A function with other sanitizer settings than its caller is not inlined into it.
__attribute__((no_sanitize("undefined"))) void writeThroughNull() {
    *reinterpret_cast<volatile int*>(gNullAddress) = 1;
}

// Thrown on a worker thread, where nothing can catch it (the death test would catch it on this one).
void throwUncaught() {
    std::thread([] { throw std::runtime_error("preset index out of range"); }).join();
}

// Runs crash on one of the render pool's workers: whichever task the calling thread takes, it waits
// there, so the crash always comes from a worker.
void onARenderWorker(void (*crash)()) {
    const std::thread::id caller = std::this_thread::get_id();
    parallelFor(2, [&](int) {
        if (std::this_thread::get_id() != caller) crash();
        for (;;) ::pause();
    });
}

volatile bool gStopRecursion = false;

// Each call keeps a kilobyte of its own alive below the next one, so the recursion cannot become a loop.
__attribute__((noinline)) int recurseWithoutEnd(volatile char* above) {
    volatile char frame[1024];
    frame[0] = above != nullptr ? static_cast<char>(above[0] + 1) : 0;
    if (gStopRecursion) return frame[0];
    return recurseWithoutEnd(frame) + frame[1023];
}

void writeThroughNullOnAWorker() { onARenderWorker(&writeThroughNull); }
void overflowTheStackOfAWorker() {
    onARenderWorker([] { gStopRecursion = recurseWithoutEnd(nullptr) == 0; });
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* reportLine;
};

const CrashCase kCrashCases[] = {
    {"NullWrite", &writeThroughNull, SIGSEGV, "signal=11 (SIGSEGV) code=1 addr=(nil)"},
    {"Abort", [] { std::abort(); }, SIGABRT, "signal=6 (SIGABRT)"},
    {"NullWriteOnARenderWorker", &writeThroughNullOnAWorker, SIGSEGV, "signal=11 (SIGSEGV) code=1 addr=(nil)"},
    // Only a stack of the worker's own leaves the handler room to run.
    {"StackOverflowOnARenderWorker", &overflowTheStackOfAWorker, SIGSEGV, "signal=11 (SIGSEGV)"},
    {"UncaughtException", &throwUncaught, SIGABRT,
     "[Nimbral:Crash] uncaught exception St13runtime_error: preset index out of range"},
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.name; }

class CrashReportOf : public testing::TestWithParam<CrashCase> {};

TEST_P(CrashReportOf, ReportWithStackThenDeathBySignal) {
    const CrashCase& c = GetParam();
    const std::string rule = "════════════════════════════════════════\n";
    test::TempDir dir;
    EXPECT_EXIT(
        {
            prepareToCrash(dir.path());
            c.crash();
        },
        testing::KilledBySignal(c.signal), "");
    const std::string log = test::readText(dir.path() / kLogFileName);
    EXPECT_NE(log.find(c.reportLine), std::string::npos) << log;
    const auto box = log.find("\n" + rule + "[Nimbral:Crash] signal=");
    ASSERT_NE(box, std::string::npos) << log;
    std::size_t rules = 0;
    for (auto at = log.find(rule, box); at != std::string::npos; at = log.find(rule, at + 1)) ++rules;
    EXPECT_EQ(rules, 3u);
    EXPECT_NE(log.find("[Nimbral:Crash] at "), std::string::npos);

    // Frame lines between the second and third rule: "  #NN  0x...".
    const auto second = log.find(rule, log.find(rule, box + 1) + 1);
    const auto third = log.find(rule, second + 1);
    std::istringstream frames(log.substr(second + rule.size(), third - second - rule.size()));
    int count = 0;
    for (std::string line; std::getline(frames, line); ++count)
        EXPECT_TRUE(std::regex_match(line, std::regex(R"(  #\d\d  0x[0-9a-f]+  \S.*  <.+\+0x[0-9a-f]+.*>)"))) << line;
    EXPECT_GE(count, 3);
    EXPECT_LE(count, 64);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CrashReportOf, testing::ValuesIn(kCrashCases),
                         [](const testing::TestParamInfo<CrashCase>& info) { return info.param.name; });

// While a thread loads a library, the dynamic loader's lock is held until the library's constructors
// have run. A crash on another thread meanwhile must not wait for that lock: the library below takes a
// minute to load, and the crashed process must have ended, with its report, within seconds.
TEST(CrashReport, EndsWhileAnotherThreadIsLoadingALibrary) {
    test::TempDir dir;
    int loading[2];
    int crashing[2];
    ASSERT_EQ(::pipe(loading), 0);
    ASSERT_EQ(::pipe(crashing), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(crashing[0]);
        ::setenv("NIMBRAL_TEST_LOADING_FD", std::to_string(loading[1]).c_str(), 1);
        prepareToCrash(dir.path());
        std::thread([fd = loading[1]] {
            if (::dlopen(NIMBRAL_SLOW_TO_LOAD_LIBRARY, RTLD_NOW) == nullptr) {
                const char failed = 'F';
                [[maybe_unused]] const ssize_t n = ::write(fd, &failed, 1);
            }
        }).detach();
        char said = 0;
        if (::read(loading[0], &said, 1) != 1 || said != 'L') ::_exit(2);
        [[maybe_unused]] const ssize_t n = ::write(crashing[1], &said, 1);
        writeThroughNull();
        ::_exit(3);
    }
    ::close(crashing[1]);
    ::close(loading[0]);
    ::close(loading[1]);
    char said = 0;
    const bool crashed = ::read(crashing[0], &said, 1) == 1;
    ::close(crashing[0]);
    const auto crashedAt = std::chrono::steady_clock::now();
    int status = 0;
    pid_t ended = 0;
    while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
           std::chrono::steady_clock::now() - crashedAt < std::chrono::seconds(5))
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (ended == 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    ASSERT_TRUE(crashed) << "the library did not start loading";
    ASSERT_EQ(ended, child) << "still running 5 s after the crash";
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);
    const std::string log = test::readText(dir.path() / kLogFileName);
    EXPECT_NE(log.find("[Nimbral:Crash] signal=11 (SIGSEGV) code=1 addr=(nil)"), std::string::npos) << log;
    EXPECT_TRUE(std::regex_search(log, std::regex(R"(  #00  0x[0-9a-f]+  )"))) << log;
}

int exportedMarker(int x) { return x + 1; }

TEST(AddressText, ModuleOffsetAndSymbol) {
    char text[1200];
    describeAddress(test::libcWrite(), text, sizeof text);
    EXPECT_TRUE(std::regex_match(std::string(text), std::regex(R"(libc\.so\.6\+0x[0-9a-f]+  \S*write\S*\+0x0)"))) << text;

    describeAddress(reinterpret_cast<const void*>(&exportedMarker), text, sizeof text);
    EXPECT_TRUE(std::regex_search(std::string(text), std::regex(R"(^services_tests\+0x[0-9a-f]+)"))) << text;

    describeAddress(reinterpret_cast<const void*>(0x10), text, sizeof text);
    EXPECT_STREQ(text, "?+0x10");

    char small[6];
    describeAddress(reinterpret_cast<const void*>(0x123456), small, sizeof small);
    EXPECT_STREQ(small, "?+0x1");
    describeAddress(nullptr, nullptr, 0);  // nothing to fill, nothing happens
}

}  // namespace
}  // namespace nimbral
