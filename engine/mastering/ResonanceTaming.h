// Stereo master steps: linked resonance dips, mono compatibility and a mono bass below 200 Hz.
#pragma once

#include "engine/DoubleBiquad.h"

namespace nimbral {

struct RenderEngine;

// Dips bands that stand more than five times above the mean, pooled over all channels.
void tameResonances(RenderEngine& engine);
// What the mono-compatibility and balance steps sum over both channels, taken in one pass:
// each sum in exactly the order of a pass of its own (the float ones over four interleaved
// partial sums, the energies one sample after another in double).
struct StereoSums {
    float leftSquares = 0.0f, rightSquares = 0.0f, product = 0.0f;
    double leftEnergy = 0.0, rightEnergy = 0.0;
};
StereoSums measureStereoSums(const float* left, const float* right, int count);

// Adds a little of L + R to both channels when they are strongly out of phase; true when it
// changed them. Without sums, measures them first.
bool improveMonoCompatibility(RenderEngine& engine, const StereoSums& sums);
void improveMonoCompatibility(RenderEngine& engine);
// Makes everything below about 200 Hz identical in both channels.
void monoizeBass(RenderEngine& engine);
// The same with each channel's part above the crossover scaled by its own gain, so a channel
// can be made quieter while the low end stays one signal in both (gains of 1: the plain step,
// bit for bit). Logs nothing; the caller says why.
void monoizeBass(RenderEngine& engine, float leftHighGain, float rightHighGain);

// The bass mono's crossover at a sample rate: its Linkwitz-Riley low-pass and high-pass, each a
// second-order section run twice; the two bands add up to an all-pass.
struct CrossoverSections {
    DoubleBiquad lowPass, highPass;
};
CrossoverSections bassMonoCrossover(int sampleRate);
double bassMonoCrossoverHz(int sampleRate);

// Single-precision reductions over four interleaved partial sums.
float sumOfSquaresFloat(const float* samples, int count);
float dotProductFloat(const float* a, const float* b, int count);

}  // namespace nimbral
