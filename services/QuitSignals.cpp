// The quit signals' handler only counts, writes one byte into a pipe and, for a second signal, lets the
// signal's default action end the process: nothing else is safe inside a signal handler.
#include "services/QuitSignals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>

#include "services/SignalSafeWrite.h"

namespace nimbral {

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGINT, SIGHUP};

int readEnd = -1;
int writeEnd = -1;
std::atomic<int> signalsSeen{0};
static_assert(std::atomic<int>::is_always_lock_free, "the handler must not take a lock");

void writeToStandardError(const char* first, const char* second) {
    for (const char* text : {"[Nimbral] ", first, second}) writeToStandardErrorInHandler(text);
}

void onQuitSignal(int sig) {
    const int savedErrno = errno;
    if (signalsSeen.fetch_add(1) > 0) {
        // Closing has already begun (or hangs): the sender wants the process gone now. The signal is
        // blocked while this handler runs, so the raised one takes its default action on return.
        writeToStandardError(quitSignalName(sig), " again while closing: ending at once\n");
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    } else {
        writeToStandardError(quitSignalName(sig), " received: closing (a second signal ends the program at once)\n");
        const unsigned char number = static_cast<unsigned char>(sig);
        [[maybe_unused]] const ssize_t written = ::write(writeEnd, &number, 1);
    }
    errno = savedErrno;
}

}  // namespace

const char* quitSignalName(int signal) {
    switch (signal) {
        case SIGTERM: return "SIGTERM";
        case SIGINT: return "SIGINT";
        case SIGHUP: return "SIGHUP";
        default: return "signal";
    }
}

int installQuitSignalHandlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
        readEnd = ends[0];
        writeEnd = ends[1];
        struct sigaction action{};
        action.sa_handler = &onQuitSignal;
        // Threads interrupted in a system call carry on as if nothing happened.
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        for (const int sig : kQuitSignals) sigaddset(&action.sa_mask, sig);
        for (const int sig : kQuitSignals) ::sigaction(sig, &action, nullptr);
    });
    return readEnd;
}

int takeQuitSignal() {
    if (readEnd < 0) return 0;
    unsigned char number = 0;
    ssize_t n;
    while ((n = ::read(readEnd, &number, 1)) < 0 && errno == EINTR) {
    }
    return n == 1 ? number : 0;
}

}  // namespace nimbral
