// Flush-to-zero and denormals-are-zero for the calling thread: denormals in reverb
// and filter tails slow renders severalfold.
#pragma once

namespace nimbral {

void enableFlushDenormals();

// The calling thread's floating-point control word, so helper threads can compute
// with exactly the caller's rounding and denormal handling.
unsigned floatMode();
void setFloatMode(unsigned mode);

}  // namespace nimbral
