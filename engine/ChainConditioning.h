// Makes one finished channel safe to master: subsonic cut, band dips, soft clip, -1 dBFS ceiling.
#pragma once

#include "core/ModuleBase.h"

namespace nimbral {

struct RenderEngine;

inline constexpr float kCeilingGain = 0.8912509f;  // -1 dB

// The four conditioning stages in order, at the engine's sample rate.
// The engine's form polls the render's cancel on its long passes.
void conditionChainOutput(const RenderEngine& engine, float* samples, int count);
void conditionChainOutput(float* samples, int count, int sampleRate, const CancelCheck& cancel = {});

// Second-order Butterworth high-pass at 25 Hz, state in double precision.
void applySubsonicHighPass(float* samples, int count, int sampleRate, const CancelCheck& cancel = {});

// Dips bands whose level over the central 30 s exceeds threshold times the mean.
void dipDominantBands(float* samples, int count, int sampleRate, float threshold, const CancelCheck& cancel = {});

// The same as applySubsonicHighPass then dipDominantBands, sample for sample, with fewer walks.
void cutSubsonicsAndDipBands(float* samples, int count, int sampleRate, float threshold,
                             const CancelCheck& cancel = {});

// Crossfades from identity at 0.9 into a tanh curve that approaches 1.0.
float softClipSample(float x);

// Sample peak or Catmull-Rom inter-sample peak, whichever is larger.
float estimateTruePeak(const float* samples, int count);

}  // namespace nimbral
