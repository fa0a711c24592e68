// Makes one finished channel safe to master: subsonic cut, band dips, soft clip, -1 dBFS ceiling.
#pragma once

#include <functional>

#include "core/ModuleBase.h"

namespace nimbral {

struct RenderEngine;

inline constexpr float kCeilingGain = 0.8912509f;  // -1 dB

// Samples still to be made when conditioning starts: make(p) writes samples p x pieceSize up to
// the next piece's first (or the channel's end) and reads none that another piece writes. Pieces are
// made on every core while the conditioning follows behind them.
struct PiecesToMake {
    int pieceSize = 0;
    std::function<void(int)> make;  // empty: every sample is ready
};

// The four conditioning stages in order, at the engine's sample rate.
// The engine's form polls the render's cancel on its long passes.
void conditionChainOutput(const RenderEngine& engine, float* samples, int count);
void conditionChainOutput(float* samples, int count, int sampleRate, const CancelCheck& cancel = {},
                          const PiecesToMake& making = {});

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
