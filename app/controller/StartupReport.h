// Start-up problems are shown where the user looks: on standard error, which is the log when the program was
// not started from a terminal, and then also on the stream it was started with, with the log's path.
#pragma once

#include <string>

namespace nimbral {

// Writes text (whole lines) to standard error and, when standard error goes to the log, also to the stream
// the program was started with, followed by a line naming the log.
void reportStartupProblem(const std::string& text);

// Why the window cannot open when nothing names where it would show (none of DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM is set, or each is empty); empty when something does. Qt would only stop with a fatal
// message that advises reinstalling, so the program says this before Qt starts.
std::string missingDisplayReason();

// Until endStartupWatch, Qt's messages go to standard error as usual and the last ones are kept. A fatal one
// (no display, no usable platform plugin, no graphics context for the first frame) is reported as by
// reportStartupFailure and ends the program with exit status 1, not with an abort and a crash report.
// endStartupWatch also closes the starting stream.
void beginStartupWatch();
void endStartupWatch();

// Reports that the program cannot start, with the reason and the Qt messages kept since beginStartupWatch.
void reportStartupFailure(const std::string& reason);

}  // namespace nimbral
