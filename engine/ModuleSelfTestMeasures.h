// The synthetic signal and the measurements by which the module self-test judges each module.
#pragma once

#include <vector>

namespace nimbral {

// Five seconds of fixed tones plus seeded noise, faded in and out over a tenth
// of a second and scaled to a peak of 0.85. Identical from run to run.
std::vector<float> buildSelfTestSignal(int sampleRate);

struct SpectralBalance {
    float low = 0.0f;   // below 500 Hz
    float mid = 0.0f;   // 500 Hz to 2 kHz
    float high = 0.0f;  // 2 kHz and up
};

// Shares of spectral power in three bands over a Hann-windowed stretch of up
// to 4096 samples from the middle of the signal (JUCE's FFT).
SpectralBalance measureSpectralBalance(const float* samples, int count, int sampleRate);

// Squared coefficient of variation of the block RMS levels; 0 for fewer than two blocks.
float blockRmsVariance(const float* samples, int count, int blockLength);

// Normalised correlation of a and b; 0 when either is (nearly) silent.
float correlateSignals(const float* a, const float* b, int count);
// The same with a read backwards.
float correlateReversed(const float* a, const float* b, int count);

}  // namespace nimbral
