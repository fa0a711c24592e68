// The last level step before the fade: the louder channel, as it will sound after the
// fade, is measured with a standard (ITU-R BS.1770) meter. When it is more than 0.2 LU
// from -16 LUFS, or the meter finds a true peak above -1 dBTP, one linked gain brings it
// to -16 LUFS while a look-ahead limiter holds the true peak at -1 dBTP. The peaks too are
// judged as the fade will leave them, so a peak that the fade takes away spends none of the
// limiter's room. Where asked, it first checks that the channels keep a balance above the bass
// mono's crossover and, where they do not, leaves the render untouched and says how far off it
// is. It polls the render's cancel as it goes.
#pragma once

#include <cmath>
#include <optional>
#include <vector>

#include "engine/mastering/MasterFade.h"

namespace nimbral {

struct RenderEngine;

inline constexpr double kFinalLoudnessTarget = -16.0;
// The limiter aims a hair under the ceiling: the gain's own movement across the
// interpolator's taps can add a few thousandths of a dB.
inline constexpr double kLimiterMarginDb = 0.02;

// A stereo render keeps its source's balance where a render can keep it, above the bass mono's
// crossover (below it both channels carry one signal): its channels' loudness difference there
// (left minus right, as heard) stays within this of the source's.
inline constexpr double kBalanceBoundLu = 1.0;

// What a render that strays from the balance asked for needs, as heard under the gain the step
// found (nothing was changed yet).
struct BalanceOff {
    // How far the left channel's part above the crossover should rise against the right's (LU):
    // all the way back to the balance asked for.
    double leftRiseLu = 0.0;
    // How far the channel to be lowered stands above the other above the crossover (LU).
    double aboveLeadLu = 0.0;
    // How far the channel to be lowered stands above the other over the whole band (LU): where
    // it is the louder one, lowering it asks the final gain to lift the render again.
    double leadLu = 0.0;
    // About how much loudness more gain could still add, with the limiter at its deepest.
    double reachableLu = 0.0;
    // The squared gains (the fade's and the final gain's) of every loudness piece of the output,
    // under which the channels were judged, so a cut can be planned under the same.
    std::vector<float> pieceWeights;
};

// A finished render quieter than this holds no sound worth keeping.
inline constexpr double kSilentLufs = -60.0;
inline constexpr double kSilentTruePeakDb = -60.0;

struct FinalLoudness {
    // As heard after the fade: the louder channel's loudness (minus infinity when nothing
    // passes the meter's gate) and the highest true peak (linear).
    double loudestLufs = -HUGE_VAL;
    double truePeak = 0.0;
    // The same as the step found them, before any gain of its own: what a result is judged
    // silent on, so that a render the chain left nearly silent is not kept for having been
    // raised from it (every render arrives here normalised, mono and stereo alike).
    double foundLufs = -HUGE_VAL;
    double foundPeak = 0.0;
    // Set when the channels' difference above the crossover strays more than kBalanceBoundLu
    // from the one asked for. Nothing was changed.
    std::optional<BalanceOff> balanceOff;
    // As heard once the step is done, the first two channels' loudness difference (left minus
    // right) above the crossover (where a balance was asked for) and over the whole band, where
    // both channels pass the meter's gate.
    std::optional<double> balanceLu;
    std::optional<double> wholeBalanceLu;
    // The fades the render was judged under: those planned for it before the step, or, where the
    // gain changes how long the fade-out will be (it follows the levels of the last seconds), the
    // ones planned for the render as the gain leaves it. The master fade applies these.
    MasterFadeLengths fade;

    bool silent() const;
};

// The same judgement on the output as it stands, measured (a chain rendered alone has no master
// steps that find the figures on the way).
bool outputIsSilent(const RenderEngine& engine);

// plannedFade: the master fade (kMasterFadeSeconds each way) planned for the output as it stands.
// keepBalance: the left-minus-right loudness difference (LU) above the bass mono's crossover
// that the render should keep, if any.
FinalLoudness correctFinalLoudness(RenderEngine& engine, const MasterFadeLengths& plannedFade,
                                   std::optional<double> keepBalance = std::nullopt);

}  // namespace nimbral
