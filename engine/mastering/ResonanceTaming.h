// Stereo master steps: linked resonance dips, mono compatibility and a mono bass below 200 Hz.
#pragma once

namespace nimbral {

struct RenderEngine;

// Dips bands that stand more than five times above the mean, pooled over all channels.
void tameResonances(RenderEngine& engine);
// Adds a little of L + R to both channels when they are strongly out of phase.
void improveMonoCompatibility(RenderEngine& engine);
// Makes everything below about 200 Hz identical in both channels.
void monoizeBass(RenderEngine& engine);

// Single-precision reductions over four interleaved partial sums.
float sumOfSquaresFloat(const float* samples, int count);
float dotProductFloat(const float* a, const float* b, int count);

}  // namespace nimbral
