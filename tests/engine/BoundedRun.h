// Runs one call in a child process with a time limit and an address-space limit, and
// reports how it ended, how long it took and how much memory it held at its peak. A
// hang, a crash or a runaway allocation then fails one case instead of stalling or
// killing the whole test program, and the figures are measured where nothing else runs. The
// child meets file permissions as an ordinary user does.
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <type_traits>

#include "tests/support/FileAccessOverride.h"

namespace nimbral::test {

struct RunLimits {
    unsigned seconds = 60;             // SIGALRM ends the child after this
    long long addressSpaceMb = 1024;   // what the child may map beyond what it inherits
};

template <typename Result>
struct BoundedRun {
    bool returned = false;  // the call returned within the limits and its result arrived
    int signal = 0;         // what ended the child otherwise: SIGALRM out of time, SIGSEGV a crash...
    Result result{};
    double seconds = 0.0;
    long peakGrowthKb = 0;  // the child's peak resident memory above what it started with

    std::string describe() const {
        if (returned) return "ended";
        if (signal == SIGALRM) return "did not end in time";
        if (signal != 0) return "died of signal " + std::to_string(signal);
        return "ended without a result";
    }
};

inline long selfStatusKb(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string prefix = key;
    while (std::getline(status, line))
        if (line.rfind(prefix, 0) == 0) return std::stol(line.substr(prefix.size()));
    return 0;
}

// Time and peak resident memory of one call, measured from inside the child: the peak
// is reset first, so what the child inherited and what runs after the call do not count.
class CallMeter {
public:
    CallMeter() {
        std::ofstream("/proc/self/clear_refs") << "5";
        startKb_ = selfStatusKb("VmRSS:");
        start_ = std::chrono::steady_clock::now();
    }
    double seconds() const { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count(); }
    long peakGrowthKb() const { return std::max(0L, selfStatusKb("VmHWM:") - startKb_); }

private:
    long startKb_ = 0;
    std::chrono::steady_clock::time_point start_;
};

template <typename Result>
BoundedRun<Result> runBounded(const std::function<Result()>& call, RunLimits limits = {}) {
    static_assert(std::is_trivially_copyable_v<Result>);
    BoundedRun<Result> run;
    int fds[2];
    if (::pipe(fds) != 0) return run;
    const long startKb = selfStatusKb("VmRSS:");
    const long mappedKb = selfStatusKb("VmSize:");
    std::fflush(stdout);
    std::fflush(stderr);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        const rlim_t bytes = static_cast<rlim_t>(mappedKb + limits.addressSpaceMb * 1024) * 1024;
        const rlimit space{bytes, bytes};
        ::setrlimit(RLIMIT_AS, &space);
        const rlimit noCore{0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        ::alarm(limits.seconds);
        // The child meets file permissions as the person running the program would, root included.
        const WithoutFileAccessOverride asAUser;
        const Result result = call();
        const auto* p = reinterpret_cast<const char*>(&result);
        std::size_t done = 0;
        while (done < sizeof result) {
            const ssize_t n = ::write(fds[1], p + done, sizeof result - done);
            if (n <= 0) ::_exit(2);
            done += static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    if (child < 0) {
        ::close(fds[0]);
        return run;
    }
    auto* p = reinterpret_cast<char*>(&run.result);
    std::size_t got = 0;
    while (got < sizeof run.result) {
        const ssize_t n = ::read(fds[0], p + got, sizeof run.result - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fds[0]);
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakGrowthKb = std::max(0L, usage.ru_maxrss - startKb);
    run.returned = got == sizeof run.result && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    if (!run.returned) run.result = Result{};
    return run;
}

}  // namespace nimbral::test
