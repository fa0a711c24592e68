// Look-ahead soft peak limiter, linked across channels.
#pragma once

#include <vector>

#include "core/ModuleBase.h"

namespace nimbral {

// The gain of sample s follows the loudest sample of any channel among the rate / 200 + 1
// samples from s, pulled under the ceiling with a fast attack and let go with a slow release.
// Limits the channels (each count samples) in place and returns the lowest gain applied (1 when
// none). Polls cancel once per stretch of the channels.
float applySoftPeakLimiter(const std::vector<float*>& channels, int count, int sampleRate,
                           const CancelCheck& cancel = {});

}  // namespace nimbral
