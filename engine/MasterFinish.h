// The master's last level steps, which stereo and mono renders share.
#pragma once

#include <optional>

#include "engine/RenderEngine.h"
#include "engine/mastering/FinalLoudness.h"

namespace nimbral {

struct RenderEngine;

// In this order: the final true-peak ceiling, the final loudness step (which, where a balance
// to keep above the bass mono's crossover is given, first lowers the channel that stands too loud
// there, twice at most), the fine true-peak check, then "Applying fade..." (0.97) and the master
// fade. A render whose final loudness figures are silent is refused; otherwise
// "Finalizing..." (0.98) is reported. Works on every channel of the output.
// nothingAboveLowCut: the render holds nothing above the master low-cut that a stereo render's
// normalisation would raise (a mono render, which has no low-cut, is told so): it is refused as
// a stereo render of it would be. Returns 0, or kEngineResultSilent; a cancel throws
// StepCancelled from within a step or returns -3 between steps.
int finishMaster(RenderEngine& engine, std::optional<double> keepBalance, ProgressCallback callback, void* user,
                 bool nothingAboveLowCut = false);

// The source's left-minus-right loudness (LU) above the bass mono's crossover, which a render
// keeps there (below it a render's channels share one signal); none for a mono source or where
// a channel is too quiet to measure.
std::optional<double> sourceBalance(const RenderEngine& engine);

// How far each channel's high band has been lowered so far in a render (dB).
struct HighBandCuts {
    double db[2] = {0.0, 0.0};
};

// Lowers the channel that stands too loud against the other above the bass mono's crossover
// (the left one where off.leftRiseLu is negative) by as much as off asks, there only: the bass
// mono runs again with that channel's high band lowered, so the low end stays one signal in both
// channels. The cut stops where the deepest cut allowed in all (kDeepestHighCutDb, counting the
// cuts so far) ends, and short of the balance (by kBalanceShortfallLu at most) where the final
// gain could not lift the render back to its loudness. Returns whether it changed the channels.
bool rebalanceChannels(RenderEngine& engine, const BalanceOff& off, HighBandCuts& cuts);

}  // namespace nimbral
