// The diagnostics log: redirecting output into the per-user folder when no terminal sees it, and timestamped lines.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace nimbral {

inline constexpr const char* kLogFileName = "nimbral.log";
inline constexpr const char* kOldLogFileName = "nimbral.old.log";
inline constexpr std::uintmax_t kLogRotateBytes = 1048576;
inline constexpr std::size_t kDiagMessageBytes = 1400;  // a longer message is cut to 1,399 bytes

// First step of start-up. When standard error is a terminal, output stays there; otherwise
// (started from a desktop menu) both streams are redirected into the log of the per-user folder.
void startDiagLog();

// Redirects standard output and standard error into nimbral.log in folder (rotating a log above
// 1 MiB to nimbral.old.log) and writes the start banner and the kernel line. Failures are ignored:
// a stream that cannot be redirected stays where it was.
void startDiagLogIn(const std::filesystem::path& folder);

// The log file when startDiagLog or startDiagLogIn redirected the streams into it; empty otherwise.
std::filesystem::path diagLogPath();

// Writes text to where standard error went before it was redirected into the log: the terminal (or pipe)
// the program was started from, so that a start-up problem is seen there too. Does nothing when the
// streams were not redirected.
void writeToStartingStream(std::string_view text);
// Closes that stream once start-up is over, so that a pipe the program was started with sees its end.
void releaseStartingStream();

// One "[Nimbral:Diag HH:MM:SS.mmm t<thread>] message" line on standard error, whole even when
// several threads log at once.
void logDiag(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace nimbral
