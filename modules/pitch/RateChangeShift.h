// The rate change plus length restore that chord voices and scale shifts share.
#pragma once

#include "core/ModuleBase.h"
#include "modules/pitch/LengthRestore.h"

namespace nimbral {

class LowPassPairStream;

// out (n samples) = source (n samples) moved in pitch by `ratio`, same length:
// the source read with the cubic kernel at positions i x ratio for i < m, then
// brought back to n samples with restoreLength (m = 1: n copies of that sample).
// Positions are in double precision: single precision drifts by whole samples
// past 2^24 and a channel can be much longer than that.
void rateChangeShift(const float* source, int n, float ratio, int m, float* out, const CancelCheck& cancel = {});

// The same samples handed to sink as they are finished, with no channel-length buffer on the
// way. With a smoothing pair, the source is read through it (fresh, run forward from the
// first sample) as if it had been filtered whole beforehand.
void rateChangeShiftStreamed(const float* source, int n, float ratio, int m, const TargetSink& sink,
                             LowPassPairStream* smoothing = nullptr, const CancelCheck& cancel = {});

}  // namespace nimbral
