// Renders a one-channel source: its chain, cut or padded to the length asked, then the master's
// level steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ChainRunner.h"
#include "engine/RenderEngine.h"

namespace nimbral {

struct RenderEngine;

// The chain over channel 0 into a one-channel output made with the stereo render's room, cut or
// padded to the target as a stereo render is; then the stereo render's level steps in its order:
// "Normalizing..." (0.95) and the loudness normalisation with its look-ahead limiter, then
// finishMaster (the final ceiling, the final loudness to -16 LUFS, the fine true-peak check and
// the fade). The steps that only make sense between two channels (mono compatibility, balance,
// bass mono) and the tone steps (resonances, tone EQ, low-cut) stay out. The chain reports into
// the stereo render's share of the progress. 0 done, -1 the source has no samples, -3 cancelled,
// kEngineResultSilent when the result is silent, judged where and as a stereo render's is; a
// cancelled or silent render keeps no output and no used-parameter log.
int renderMono(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
               const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed, ProgressCallback callback,
               void* user);

}  // namespace nimbral
