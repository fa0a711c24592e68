// A child process that crashes leaves a boxed report with its stack in the log and still dies with its signal.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <regex>
#include <stdexcept>
#include <thread>

#include "services/AddressText.h"
#include "services/CrashReport.h"
#include "services/DiagLog.h"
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

// Read at run time and written through a volatile pointer, so the compiler keeps the store.
volatile std::uintptr_t gNullAddress = 0;

void writeThroughNull() { *reinterpret_cast<volatile int*>(gNullAddress) = 1; }

// Thrown on a worker thread, where nothing can catch it (the death test would catch it on this one).
void throwUncaught() {
    std::thread([] { throw std::runtime_error("preset index out of range"); }).join();
}

struct CrashCase {
    const char* name;
    void (*crash)();
    int signal;
    const char* reportLine;
};

TEST(CrashReport, ReportWithStackThenDeathBySignal) {
    const CrashCase cases[] = {
        {"null write", &writeThroughNull, SIGSEGV, "signal=11 (SIGSEGV) code=1 addr=(nil)"},
        {"abort", [] { std::abort(); }, SIGABRT, "signal=6 (SIGABRT)"},
        {"uncaught exception", &throwUncaught, SIGABRT,
         "[Nimbral:Crash] uncaught exception St13runtime_error: preset index out of range"},
    };
    const std::string rule = "════════════════════════════════════════\n";
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.name);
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
}

int exportedMarker(int x) { return x + 1; }

TEST(AddressText, ModuleOffsetAndSymbol) {
    char text[1200];
    describeAddress(reinterpret_cast<const void*>(&::write), text, sizeof text);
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
