// A speech-like stereo source for the benchmark programs: phrases of voiced syllables with
// moving formants, noisy consonant onsets and pauses, deterministic from a fixed seed.
#pragma once

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/RenderEngineState.h"

namespace nimbral::bench {

namespace speech {

// Synthesises 30 s of speech-like stereo in two passes and stores it as the engine's source. The
// first pass plans syllables grouped in phrases; the second renders them in time order into one
// mono buffer, feeding harmonics and breath through three parallel resonators whose state, like
// the pitch phase, carries over between syllables. The buffer is then scaled, spread over two
// channels and profiled. One fixed-seed generator supplies every random draw, so adding or
// reordering a draw changes the signal from there on.
struct Vowel {
    float f1, f2, f3;
};

// Two-pole resonator with unit gain at its centre.
struct Resonator {
    float a1 = 0, a2 = 0, gain = 0, y1 = 0, y2 = 0;
    // Replaces the coefficients but keeps y1 and y2, so a formant can move mid-sound without
    // restarting its ringing. A positive bandwidth keeps the pole radius r below 1, so the ringing
    // decays: 80 Hz at 44100 gives about 0.9943.
    void tune(float hz, float bandwidth, int rate) {
        const float r = std::exp(-static_cast<float>(M_PI) * bandwidth / static_cast<float>(rate));
        a1 = 2.0f * r * std::cos(2.0f * static_cast<float>(M_PI) * hz / static_cast<float>(rate));
        a2 = -r * r;
        gain = 1.0f - r;
    }
    float process(float x) {
        const float y = gain * x + a1 * y1 + a2 * y2;
        y2 = y1;
        y1 = y;
        return y;
    }
};

struct Syllable {
    double start, consonant, length;  // seconds
    float f0From, f0To;
    Vowel vowel;
    bool voicedOnset;
};

}  // namespace speech

// 30 s at 44.1 kHz: the right channel is the left 0.3 ms later over a faint room noise.
inline void fillSyntheticSpeech(RenderEngine& engine) {
    using namespace speech;
    const int rate = 44100;
    const int n = 30 * rate;
    const Vowel vowels[] = {{730, 1090, 2440}, {270, 2290, 3010}, {300, 870, 2240}, {530, 1840, 2480}, {570, 840, 2410}};
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> unit(0.0, 1.0);

    std::vector<Syllable> syllables;
    double t = 0.4;
    // Starts stay below 29 s and a syllable lasts under 0.4 s, so the last one ends inside the 30
    // s buffer.
    while (t < 29.0) {
        const int count = 3 + static_cast<int>(unit(rng) * 5);
        const float phraseF0 = 115.0f + static_cast<float>(unit(rng)) * 30.0f;
        for (int s = 0; s < count && t < 29.0; ++s) {
            Syllable syl;
            syl.start = t;
            syl.voicedOnset = unit(rng) < 0.4;
            // A voiced onset has a zero-length consonant, so the noise branch below, which divides
            // by that length, is not entered for it.
            syl.consonant = syl.voicedOnset ? 0.0 : 0.03 + unit(rng) * 0.05;
            syl.length = 0.14 + unit(rng) * 0.16;
            // Pitch sinks through the phrase: the last of four syllables starts at 1 - 0.25 * 3/4
            // = 0.8125 of the phrase pitch, before its accent.
            const float decline = 1.0f - 0.25f * static_cast<float>(s) / static_cast<float>(count);
            const float accent = 1.0f + 0.12f * static_cast<float>(unit(rng) - 0.3);
            syl.f0From = phraseF0 * decline * accent;
            syl.f0To = syl.f0From * (0.9f + 0.15f * static_cast<float>(unit(rng)));
            syl.vowel = vowels[static_cast<int>(unit(rng) * 5) % 5];
            syllables.push_back(syl);
            t += syl.consonant + syl.length + 0.02 + unit(rng) * 0.05;
        }
        t += 0.25 + unit(rng) * 0.45;
    }

    std::vector<float> voice(static_cast<std::size_t>(n), 0.0f);
    std::normal_distribution<float> gauss(0.0f, 1.0f);
    Resonator formants[3];
    float previousNoise = 0.0f;
    double phase = 0.0;
    Vowel current = vowels[0];
    for (const Syllable& syl : syllables) {
        const int begin = static_cast<int>(syl.start * rate);
        const int voicedFrom = begin + static_cast<int>(syl.consonant * rate);
        const int end = std::min(n, voicedFrom + static_cast<int>(syl.length * rate));
        for (int i = begin; i < end; ++i) {
            float v = 0.0f;
            if (i < voicedFrom) {
                // Consonant: high-passed noise with a short swell.
                const float u = static_cast<float>(i - begin) / static_cast<float>(voicedFrom - begin);
                const float noise = gauss(rng);
                v = 0.25f * (noise - previousNoise) * std::sin(static_cast<float>(M_PI) * u);
                previousNoise = noise;
            } else {
                const float u = static_cast<float>(i - voicedFrom) / static_cast<float>(end - voicedFrom);
                // Retuning every 32 samples (about 0.7 ms) saves trigonometry; the test also holds
                // at the first voiced sample, so the filters are tuned before they are used.
                if ((i - voicedFrom) % 32 == 0) {
                    // Formants glide towards the syllable's vowel over its first third.
                    const float k = std::min(1.0f, u * 3.0f);
                    const Vowel target = syl.vowel;
                    const Vowel now{current.f1 + (target.f1 - current.f1) * k, current.f2 + (target.f2 - current.f2) * k,
                                    current.f3 + (target.f3 - current.f3) * k};
                    formants[0].tune(now.f1, 80.0f, rate);
                    formants[1].tune(now.f2, 110.0f, rate);
                    formants[2].tune(now.f3, 160.0f, rate);
                }
                const double f0 = syl.f0From + (syl.f0To - syl.f0From) * u;
                phase += f0 / rate;
                // Wrapping to [0, 1) drops whole cycles only, which leaves every integer harmonic
                // h * phase in step.
                phase -= std::floor(phase);
                float glottal = 0.0f;
                // Harmonics fall off as 1/h and stop below 4500 Hz: at 120 Hz the last is the
                // 37th, at 4440 Hz.
                for (int h = 1; h * f0 < 4500.0; ++h)
                    glottal += static_cast<float>(std::sin(2.0 * M_PI * h * phase) / h);
                // Rises over the first twelfth and falls over the last fifth, so voicing starts
                // and ends near silence without a click.
                const float envelope = std::min(1.0f, u * 12.0f) * std::min(1.0f, (1.0f - u) * 5.0f);
                const float breath = 0.02f * gauss(rng);
                const float source = (glottal + breath) * envelope;
                v = 3.0f * formants[0].process(source) + 2.0f * formants[1].process(source) +
                    1.2f * formants[2].process(source);
            }
            voice[static_cast<std::size_t>(i)] += v;
        }
        // The next syllable's glide starts from this vowel.
        current = syl.vowel;
    }
    float peak = 0.0f;
    for (float v : voice) peak = std::max(peak, std::fabs(v));
    const float scale = peak > 0.0f ? 0.5f / peak : 1.0f;

    // Sizing comes first because it may reallocate the channels the pointers refer to.
    engine.source.setSize(2, n);
    float* left = engine.source.getWritePointer(0);
    float* right = engine.source.getWritePointer(1);
    // 13 / 44100 s is about 0.295 ms; the right channel's first 13 samples hold room noise alone.
    const int delay = 13;
    std::uniform_real_distribution<float> room(-0.001f, 0.001f);
    for (int i = 0; i < n; ++i) {
        left[i] = voice[static_cast<std::size_t>(i)] * scale + room(rng);
        right[i] = (i >= delay ? voice[static_cast<std::size_t>(i - delay)] * scale : 0.0f) + room(rng);
    }
    engine.sampleRate = rate;
    engine.sourceChannelCount = 2;
    engine.sourceProfile = analyzeTonalProfile(left, right, n, rate);
}

}  // namespace nimbral::bench
