// Makes one finished channel safe to master: subsonic cut, band dips, soft clip, -1 dBFS ceiling.
#pragma once

#include <functional>
#include <memory>
#include <optional>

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
    // For a channel still being written (ConditioningBehindWriter): where the channel must be
    // final before piece p is made, and what to do, before any such piece, as it becomes final up
    // to a sample (calls one at a time, rising).
    std::function<int(int)> needs;
    std::function<void(int)> arrived;
};

// The four conditioning stages in order, at the engine's sample rate.
// The engine's form polls the render's cancel on its long passes.
void conditionChainOutput(const RenderEngine& engine, float* samples, int count);
void conditionChainOutput(float* samples, int count, int sampleRate, const CancelCheck& cancel = {},
                          const PiecesToMake& making = {});

// conditionChainOutput's work on a channel that another thread is still writing from its start:
// a few threads of its own make the pieces and walk the channel behind the writer, and the rest
// runs on every core once the writer is done. The samples are those of conditionChainOutput on
// the finished channel. The first of the threads works out the pieces first (making; nothing
// where they cannot follow a writer), while the writer starts. Abandoned (the threads stopped
// and joined) unless finished.
class ConditioningBehindWriter {
public:
    ConditioningBehindWriter(float* samples, int count, int sampleRate, const CancelCheck& cancel,
                             std::function<std::optional<PiecesToMake>()> making, int threads);
    ~ConditioningBehindWriter();
    ConditioningBehindWriter(const ConditioningBehindWriter&) = delete;
    ConditioningBehindWriter& operator=(const ConditioningBehindWriter&) = delete;

    // The writer will not change samples before this one again (rising).
    void finalUpTo(int sample);
    // Every sample is written: conditions the rest, the ceiling included, and rethrows the
    // error of a thread of its own. False, with nothing done, where the pieces could not follow.
    bool finish();
    // The samples will be thrown away: the threads leave as soon as they can.
    void abandon();

private:
    struct State;
    std::unique_ptr<State> state_;
};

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
