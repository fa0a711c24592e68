// Changes a signal's length to an exact sample count while keeping its pitch.
#pragma once

#include <functional>

#include "core/ModuleBase.h"

namespace nimbral {

// Writes exactly targetCount samples to target: source time-scaled by
// targetCount / sourceCount with its pitch kept. Used wherever a rate change
// has moved the pitch and the original duration must come back. Deterministic:
// a phase vocoder with 2048-sample periodic Hann frames at a fixed synthesis hop
// of 512, whose analysis hop is 512 * sourceCount / targetCount.
void restoreLength(const float* source, int sourceCount, float* target, int targetCount,
                   const CancelCheck& cancel = {});

// Fills dest with source samples from .. from + count - 1, zero where that runs outside
// the signal. Asked for windows that move forward through the signal.
using SourceWindowReader = std::function<void(long long from, int count, float* dest)>;
// Receives finished target samples from .. from + count - 1, in order, each exactly once.
using TargetSink = std::function<void(long long from, int count, const float* samples)>;

// restoreLength for signals that never exist whole: the source is read a window at a
// time and the target handed on as it is finished. The same samples as restoreLength.
void restoreLengthStreamed(const SourceWindowReader& read, int sourceCount, int targetCount, const TargetSink& sink,
                           const CancelCheck& cancel = {});

}  // namespace nimbral
