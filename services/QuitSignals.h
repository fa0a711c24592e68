// SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in the starting terminal) as a request to close:
// the first one is handed to the event loop through a pipe, so the program closes as its window's close
// button closes it; a second one while it closes ends the process at once.
#pragma once

namespace nimbral {

// Installs the handlers once per process and returns the pipe's read end, which becomes readable when a
// quit signal has arrived (-1 when the pipe cannot be made: the signals then keep their default action).
// Later calls return the same descriptor. Install before anything can start SDL's audio: SDL takes over
// SIGTERM and SIGINT only while they still have their default action.
int installQuitSignalHandlers();

// The number of a quit signal that arrived and was not taken yet (taking it), or 0 when none is pending.
int takeQuitSignal();

// "SIGTERM", "SIGINT", "SIGHUP", or "signal" for any other.
const char* quitSignalName(int signal);

}  // namespace nimbral
