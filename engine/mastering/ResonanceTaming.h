// Stereo master steps: linked resonance dips, mono compatibility and a mono bass below 200 Hz.
#pragma once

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

// Single-precision reductions over four interleaved partial sums.
float sumOfSquaresFloat(const float* samples, int count);
float dotProductFloat(const float* a, const float* b, int count);

}  // namespace nimbral
