// Flush-to-zero and denormals-are-zero for the calling thread: denormals in reverb
// and filter tails slow renders severalfold.
#pragma once

namespace nimbral {

void enableFlushDenormals();

}  // namespace nimbral
