// A field-recording-like stereo source for the benchmark programs: two microphones a few metres
// apart by a stream under trees, deterministic from a fixed seed. The channels hear different
// things and are not equally loud, as such recordings seldom are.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/RenderEngineState.h"

namespace nimbral::bench {

namespace field {

// A bird call: a few short falling-then-rising whistles.
inline void addCall(std::vector<float>& x, int rate, double at, double pitch, float level, std::mt19937& rng) {
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    const int notes = 2 + static_cast<int>(unit(rng) * 4);
    double t = at;
    for (int k = 0; k < notes; ++k) {
        const double length = 0.05 + unit(rng) * 0.08;
        const auto begin = static_cast<std::size_t>(t * rate);
        const auto count = static_cast<std::size_t>(length * rate);
        double phase = 0.0;
        for (std::size_t i = 0; i < count && begin + i < x.size(); ++i) {
            const double u = static_cast<double>(i) / static_cast<double>(count);
            const double hz = pitch * (1.0 + 0.35 * std::cos(2.0 * M_PI * u));
            phase += hz / rate;
            x[begin + i] += level * static_cast<float>(std::sin(M_PI * u) * std::sin(2.0 * M_PI * phase));
        }
        t += length + 0.03 + unit(rng) * 0.06;
    }
}

}  // namespace field

// 30 s at 44.1 kHz. Left: the stream close by (low, gurgling noise) and birds in the trees
// above; right: farther from the stream, birds of its own, a faint road hum and wind gusts.
// The left channel reads about 8 LU louder than the right.
inline void fillSyntheticField(RenderEngine& engine) {
    const int rate = 44100;
    const int n = 30 * rate;
    std::mt19937 rng(23);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<float> left(static_cast<std::size_t>(n)), right(static_cast<std::size_t>(n));

    // Stream: noise through a slowly wandering one-pole low-pass, with bubbling level changes.
    float lowL = 0.0f, lowR = 0.0f;
    for (int i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
        const float bubble = 0.7f + 0.3f * static_cast<float>(std::sin(2.0 * M_PI * 3.1 * t) *
                                                             std::sin(2.0 * M_PI * 0.37 * t));
        lowL += 0.08f * (gauss(rng) - lowL);
        lowR += 0.05f * (gauss(rng) - lowR);
        // Wind: very slow gusts of brighter noise, right channel only.
        const float gustLevel = 0.5f + 0.5f * static_cast<float>(std::sin(2.0 * M_PI * 0.06 * t + 1.0));
        left[static_cast<std::size_t>(i)] = 0.35f * bubble * lowL;
        right[static_cast<std::size_t>(i)] = 0.12f * bubble * lowR + 0.012f * gustLevel * gauss(rng) +
                                             0.01f * static_cast<float>(std::sin(2.0 * M_PI * 62.0 * t));
    }
    for (double t = 0.3; t < 29.0; t += 0.6 + unit(rng) * 2.2)
        field::addCall(left, rate, t, 2600.0 + unit(rng) * 1800.0, 0.12f, rng);
    for (double t = 1.1; t < 29.0; t += 0.9 + unit(rng) * 3.0)
        field::addCall(right, rate, t, 3400.0 + unit(rng) * 1500.0, 0.06f, rng);

    float peak = 0.0f;
    for (int i = 0; i < n; ++i)
        peak = std::max({peak, std::fabs(left[static_cast<std::size_t>(i)]), std::fabs(right[static_cast<std::size_t>(i)])});
    const float scale = peak > 0.0f ? 0.7f / peak : 1.0f;
    engine.source.setSize(2, n);
    for (int i = 0; i < n; ++i) {
        engine.source.getWritePointer(0)[i] = left[static_cast<std::size_t>(i)] * scale;
        engine.source.getWritePointer(1)[i] = right[static_cast<std::size_t>(i)] * scale;
    }
    engine.sampleRate = rate;
    engine.sourceChannelCount = 2;
    engine.sourceProfile =
        analyzeTonalProfile(engine.source.getReadPointer(0), engine.source.getReadPointer(1), n, rate);
}

// The field recording's left microphone in both channels, the right one half a recording later
// and 6 dB lower: the channels hear different moments of the same place, 6 LU apart in every band.
inline void fillSyntheticOffCentre(RenderEngine& engine) {
    fillSyntheticField(engine);
    const int n = engine.source.getNumSamples();
    const float* left = engine.source.getReadPointer(0);
    float* right = engine.source.getWritePointer(1);
    for (int i = 0; i < n; ++i) right[i] = 0.5f * left[(i + n / 2) % n];
    engine.sourceProfile = analyzeTonalProfile(left, right, n, engine.sampleRate);
}

}  // namespace nimbral::bench
