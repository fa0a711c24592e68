// Loudness and true peak of a finished render, as the engine's own meter reads them.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/TruePeakLimiter.h"

namespace nimbral::test {

struct RenderLevels {
    double loudestLufs = -HUGE_VAL;  // the louder channel's integrated loudness
    double truePeakDb = -HUGE_VAL;   // the highest true peak of any channel
};

inline RenderLevels renderLevels(const std::vector<const float*>& channels, int count, int sampleRate) {
    RenderLevels levels;
    for (const float* x : channels) {
        levels.loudestLufs = std::max(levels.loudestLufs, measureIntegratedLoudness(x, count, sampleRate));
        levels.truePeakDb = std::max(levels.truePeakDb, toDecibels(measureTruePeak(x, count)));
    }
    return levels;
}

}  // namespace nimbral::test
