// The master's last level steps, which stereo and mono renders share.
#pragma once

#include <optional>

#include "engine/RenderEngine.h"

namespace nimbral {

struct RenderEngine;

// In this order: the final true-peak ceiling, the final loudness step (which, where a balance
// to keep is given, first lowers the channel that stands too loud above the bass mono's
// crossover, twice at most), the fine true-peak check, then "Applying fade..." (0.97) and the
// master fade. A render whose final loudness figures are silent is refused; otherwise
// "Finalizing..." (0.98) is reported. Works on every channel of the output.
// Returns 0, or kEngineResultSilent; a cancel throws StepCancelled from within a step or
// returns -3 between steps.
int finishMaster(RenderEngine& engine, std::optional<double> keepBalance, ProgressCallback callback, void* user);

// The source's left-minus-right loudness (LU), which a render keeps; none for a mono source
// or where a channel is too quiet to measure.
std::optional<double> sourceBalance(const RenderEngine& engine);

// How far each channel's high band has been lowered so far in a render (dB).
struct HighBandCuts {
    double db[2] = {0.0, 0.0};
};

// Lowers the channel that stands too loud against the other by |leftRiseDb| LU (the left one
// where leftRiseDb is negative), only above the bass mono's crossover: the bass mono runs again
// with that channel's high band lowered, so the low end stays one signal in both channels. Where
// the deepest cut allowed in all (kDeepestHighCutDb, counting the cuts so far) does not go that
// far, the mono bass wins and the log says so. Returns whether it changed the channels.
bool rebalanceChannels(RenderEngine& engine, double leftRiseDb, HighBandCuts& cuts);

}  // namespace nimbral
