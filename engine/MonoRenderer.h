// Renders a one-channel source: its chain, then the master's last level steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ChainRunner.h"
#include "engine/RenderEngine.h"

namespace nimbral {

struct RenderEngine;

// The chain over channel 0 into a one-channel output, then finishMaster: the final ceiling,
// the final loudness to -16 LUFS, the fine true-peak check and the fade, with the stereo
// render's texts; the stereo steps before them (resonances, tone, low-cut, normalisation,
// mono compatibility, balance, bass mono) are not for one channel. 0 done, -1 the source has
// no samples, -3 cancelled, kEngineResultSilent when the result is silent as a stereo one
// would be; a cancelled or silent render keeps no output and no used-parameter log.
int renderMono(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
               const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed, ProgressCallback callback,
               void* user);

}  // namespace nimbral
