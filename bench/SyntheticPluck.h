// A mono plucked-string source for the benchmark programs: 4 s of a string plucked twice,
// deterministic from a fixed seed, as a sample library or a voice memo would give one channel.
#pragma once

#include <cmath>
#include <random>
#include <vector>

#include "engine/RenderEngineState.h"

namespace nimbral::bench {

// A D3 string plucked at the start and again at 2 s, each dying away (a string of averaging
// delays fed a burst of noise), peaking at 0.7, at 44.1 kHz.
inline void fillSyntheticPluck(RenderEngine& engine) {
    const int rate = 44100;
    const int n = 4 * rate;
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> burst(-1.0f, 1.0f);
    std::vector<float> x(static_cast<std::size_t>(n), 0.0f);
    for (const int start : {0, 2 * rate}) {
        std::vector<float> string(static_cast<std::size_t>(rate / 146.83));
        for (float& v : string) v = burst(rng);
        std::size_t at = 0;
        for (int i = start; i < n; ++i) {
            const std::size_t next = (at + 1) % string.size();
            const float out = string[at];
            string[at] = 0.996f * 0.5f * (string[at] + string[next]);
            at = next;
            x[static_cast<std::size_t>(i)] += out;
        }
    }
    float peak = 0.0f;
    for (float v : x) peak = std::max(peak, std::fabs(v));
    engine.source.setSize(1, n);
    float* out = engine.source.getWritePointer(0);
    for (int i = 0; i < n; ++i) out[i] = x[static_cast<std::size_t>(i)] * (peak > 0.0f ? 0.7f / peak : 1.0f);
    engine.sampleRate = rate;
    engine.sourceChannelCount = 1;
    engine.sourceProfile = analyzeTonalProfile(out, out, n, rate);
}

}  // namespace nimbral::bench
