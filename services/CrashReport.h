// Last-resort crash report: fatal signals and uncaught exceptions write a boxed report with the stack to the log.
#pragma once

namespace nimbral {

// Installs handlers for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, which run on the faulting
// thread's alternate signal stack (so a stack overflow is reported too: the calling thread gets one
// here, every thread the program starts makes its own with ThreadSignalStack), and a terminate
// handler that names the uncaught exception. After the report the signal's default action runs: the process still
// dies with its signal. Call once, right after startDiagLog.
void installCrashHandlers();

}  // namespace nimbral
