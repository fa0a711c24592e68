// Signal and terminate handlers that write the crash report with write(2) and re-raise the signal.
#include "services/CrashReport.h"

#include <execinfo.h>
#include <signal.h>
#include <ucontext.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <typeinfo>

#include "core/ThreadSignalStack.h"
#include "services/AddressText.h"
#include "services/HandlerText.h"
#include "services/LoadedCode.h"
#include "services/SignalSafeWrite.h"

namespace nimbral {

namespace {

constexpr int kMaxFrames = 64;
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// 40 × U+2550.
constexpr char kRule[] =
    "════════════════════════════════════════\n";

void writeText(const char* text) { writeToStandardErrorInHandler(text); }

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

const void* faultingInstruction(void* context) {
#if defined(__x86_64__)
    if (context != nullptr) return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    if (context != nullptr) return reinterpret_cast<const void*>(static_cast<ucontext_t*>(context)->uc_mcontext.pc);
#endif
    return nullptr;
}

// Only write(2), the lock-free code lookup and the unwinder (loaded at installation) run here: a crash
// while another thread holds the dynamic loader's lock, or the allocator's, still ends with its report.
void onFatalSignal(int sig, siginfo_t* info, void* context) {
    char line[1600];
    char where[1200];
    writeText("\n");
    writeText(kRule);
    writeText(HandlerText(line, sizeof line)
                  .text("[Nimbral:Crash] signal=")
                  .decimal(sig)
                  .text(" (")
                  .text(signalName(sig))
                  .text(") code=")
                  .decimal(info != nullptr ? info->si_code : 0)
                  .text(" addr=")
                  .pointer(info != nullptr ? info->si_addr : nullptr)
                  .text("\n")
                  .c_str());
    describeAddress(faultingInstruction(context), where, sizeof where);
    writeText(HandlerText(line, sizeof line).text("[Nimbral:Crash] at ").text(where).text("\n").c_str());
    writeText(kRule);

    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    for (int i = 0; i < count; ++i) {
        const CodeLocation location = locateCode(frames[i]);
        const char* name = location.symbolName;
        describeLocation(location, frames[i], where, sizeof where);
        writeText(HandlerText(line, sizeof line)
                      .text("  #")
                      .decimal(i, 2)
                      .text("  ")
                      .pointer(frames[i])
                      .text("  ")
                      .text(name != nullptr ? name : "(unknown)")
                      .text("  <")
                      .text(where)
                      .text(">\n")
                      .c_str());
    }
    writeText(kRule);

    // SA_RESETHAND restored the default action; the re-raised signal is delivered when this
    // handler returns (a hardware fault would also recur), so the process ends with its signal.
    ::raise(sig);
}

[[noreturn]] void onTerminate() {
    const char* what = "unknown exception";
    char line[1400];
    if (const std::exception_ptr current = std::current_exception()) {
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& error) {
            std::snprintf(line, sizeof line, "[Nimbral:Crash] uncaught exception %s: %s\n", typeid(error).name(),
                          error.what());
            what = nullptr;
        } catch (...) {
        }
    } else {
        what = "terminate called without an exception";
    }
    if (what != nullptr) std::snprintf(line, sizeof line, "[Nimbral:Crash] %s\n", what);
    writeText(line);
    std::abort();  // the SIGABRT handler writes the stack
}

}  // namespace

void installCrashHandlers() {
    // backtrace() loads the unwinder on first use, and the first call of a library function binds it
    // through the loader: both happen now, not inside a signal handler.
    void* warmUp[2];
    ::backtrace(warmUp, 2);
    char text[64];
    describeAddress(warmUp[0], text, sizeof text);

    // The handler runs on the faulting thread's alternate stack; every thread the program starts
    // makes its own, and this one keeps its stack for the rest of the process.
    ThreadSignalStack::keepForThisThread();

    struct sigaction action{};
    action.sa_sigaction = &onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (const int sig : kFatalSignals) ::sigaction(sig, &action, nullptr);
    std::set_terminate(&onTerminate);
}

}  // namespace nimbral
