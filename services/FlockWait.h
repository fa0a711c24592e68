// Waiting for an flock(2) lock with a deadline.
#pragma once

#include <chrono>

namespace nimbral {

// Takes the flock `operation` (LOCK_EX or LOCK_SH) on fd, waiting until deadline while another holder
// keeps a conflicting one. The wait blocks in the kernel, which wakes the waiter the moment the holder
// lets go: a waiter that only tried again every few milliseconds could miss each short moment between
// two saves of a copy that saves again and again, for as long as that copy keeps saving. A timer
// signal aimed at the calling thread alone ends the wait at the deadline, and again every few
// milliseconds after it until the wait has ended, whatever other signals arrive. Returns 0, or the errno
// of the failure: EWOULDBLOCK when the lock stayed held.
int flockBefore(int fd, int operation, std::chrono::steady_clock::time_point deadline);

}  // namespace nimbral
