// Changes a signal's length to an exact sample count while keeping its pitch.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

// Writes exactly targetCount samples to target: source time-scaled by
// targetCount / sourceCount with its pitch kept. Used wherever a rate change
// has moved the pitch and the original duration must come back. Deterministic:
// a phase vocoder with 2048-sample periodic Hann frames at a fixed synthesis hop
// of 512, whose analysis hop is 512 * sourceCount / targetCount.
void restoreLength(const float* source, int sourceCount, float* target, int targetCount,
                   const CancelCheck& cancel = {});

}  // namespace nimbral
