// The engine's finished output as a test reads it: its channels, the louder channel's loudness and
// the highest true peak, by the meter the bench and the tests share with ffmpeg's.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/RenderEngine.h"
#include "tests/support/OwnMeter.h"

namespace nimbral::test {

struct OutputLevels {
    std::vector<const float*> channels;
    int count = 0;
    double loudestLufs = -HUGE_VAL, truePeakDb = -HUGE_VAL;
};

inline OutputLevels outputLevels(NimbralEngine* engine, int sampleRate) {
    OutputLevels out;
    out.count = static_cast<int>(engineGetOutputSampleCount(engine));
    for (int ch = 0; ch < engineGetOutputChannelCount(engine); ++ch) {
        out.channels.push_back(engineGetOutputChannel(engine, ch));
        const OwnLevel level = ownLevel(out.channels.back(), out.count, sampleRate);
        out.loudestLufs = std::max(out.loudestLufs, level.lufs);
        out.truePeakDb = std::max(out.truePeakDb, level.truePeakDb);
    }
    return out;
}

}  // namespace nimbral::test
