// Start-up redirection of the standard streams into the rotating log, and the locked diagnostic line.
#include "services/DiagLog.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>

#include "services/AppVersion.h"
#include "services/SafeFile.h"
#include "services/UserFolder.h"

namespace nimbral {

namespace {

std::mutex& diagMutex() {
    static std::mutex mutex;
    return mutex;
}

void rotateIfLarge(const std::filesystem::path& log, const std::filesystem::path& old) {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(log, ec))) return;
    const auto size = std::filesystem::file_size(log, ec);
    if (!ec && size <= kLogRotateBytes) return;
    std::filesystem::remove(old, ec);
    std::filesystem::rename(log, old, ec);
}

// Set while the streams are redirected and released at the end of start-up, on the main thread.
std::filesystem::path gLogPath;
int gStartingStderr = -1;

// dup2 keeps the stream as it was when the log cannot be opened (freopen would close it).
void redirectStream(FILE* stream, int streamFd, int logFd) {
    std::fflush(stream);
    if (::dup2(logFd, streamFd) < 0) return;
    std::setvbuf(stream, nullptr, _IONBF, 0);
}

}  // namespace

void startDiagLog() {
    if (::isatty(STDERR_FILENO)) return;
    startDiagLogIn(perUserFolder());
}

void startDiagLogIn(const std::filesystem::path& folder) {
    ensureFolder(folder);
    const auto log = folder / kLogFileName;
    rotateIfLarge(log, folder / kOldLogFileName);

    // Made as the stores' files are, 0666 less the umask, also after a rotation: in a data folder that
    // a group shares, the first user's log must not shut out the others' lines. A log that an earlier
    // build made 0600 stays so; a start that cannot open it keeps writing where it was started from.
    const int logFd = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (logFd >= 0) {
        if (gStartingStderr < 0) gStartingStderr = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
        gLogPath = log;
        redirectStream(stderr, STDERR_FILENO, logFd);
        redirectStream(stdout, STDOUT_FILENO, logFd);
        ::close(logFd);
    }

    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char when[32];
    std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
    std::fprintf(stderr, "\n==== Nimbral %s started %s (pid %lu) ====\n", kAppVersion, when,
                 static_cast<unsigned long>(::getpid()));

    struct utsname system{};
    if (::uname(&system) == 0)
        logDiag("kernel %s %s %s %s", system.sysname, system.release, system.version, system.machine);
}

std::filesystem::path diagLogPath() { return gLogPath; }

void writeToStartingStream(std::string_view text) {
    if (gStartingStderr < 0) return;
    while (!text.empty()) {
        const ssize_t n = ::write(gStartingStderr, text.data(), text.size());
        if (n <= 0) return;
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

void releaseStartingStream() {
    if (gStartingStderr < 0) return;
    ::close(gStartingStderr);
    gStartingStderr = -1;
}

void logDiag(const char* format, ...) {
    char message[kDiagMessageBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);

    timeval clock{};
    ::gettimeofday(&clock, nullptr);
    std::tm local{};
    const std::time_t seconds = clock.tv_sec;
    localtime_r(&seconds, &local);
    const auto threadId = static_cast<unsigned long>(::syscall(SYS_gettid));

    // One buffer, one write: the line reaches the stream whole.
    char line[kDiagMessageBytes + 64];
    const int length = std::snprintf(line, sizeof line, "[Nimbral:Diag %02d:%02d:%02d.%03d t%lu] %s\n", local.tm_hour,
                                     local.tm_min, local.tm_sec, static_cast<int>(clock.tv_usec / 1000), threadId,
                                     message);
    if (length <= 0) return;
    std::lock_guard lock(diagMutex());
    std::fwrite(line, 1, static_cast<std::size_t>(length), stderr);
    std::fflush(stderr);
}

}  // namespace nimbral
