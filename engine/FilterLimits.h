// Keeps fixed filter frequencies below the Nyquist limit of low sample rates.
#pragma once

#include <algorithm>
#include <array>

namespace nimbral {

// Centres of the dominant-band analysis used by conditioning and resonance taming.
inline constexpr std::array<float, 10> kResonanceBandCentres = {100.0f,  200.0f,  400.0f,  630.0f,  1000.0f,
                                                                1500.0f, 2500.0f, 5000.0f, 8000.0f, 12000.0f};

// Highest usable fixed filter frequency: filters designed at or above the Nyquist
// frequency blow up (NaN) or go silent, and sources down to 8 kHz are accepted.
inline float maxFilterFrequency(int sampleRate) {
    return 0.45f * static_cast<float>(sampleRate);
}

inline float limitFilterFrequency(float hz, int sampleRate) {
    return std::min(hz, maxFilterFrequency(sampleRate));
}

inline bool bandFitsSampleRate(float centreHz, int sampleRate) {
    return centreHz <= maxFilterFrequency(sampleRate);
}

}  // namespace nimbral
