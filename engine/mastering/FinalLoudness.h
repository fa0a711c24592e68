// The last level step before the fade: the louder channel, as it will sound after the
// fade, is measured with a standard (ITU-R BS.1770) meter. When it is more than 0.2 LU
// from -16 LUFS, or the meter finds a true peak above -1 dBTP, one linked gain brings it
// to -16 LUFS while a look-ahead limiter holds the true peak at -1 dBTP. Where asked, it
// first checks that the channels keep a balance and, where they do not, leaves the render
// untouched and says how far off it is. It polls the render's cancel as it goes.
#pragma once

#include <cmath>
#include <optional>

namespace nimbral {

struct MasterFadeLengths;
struct RenderEngine;

inline constexpr double kFinalLoudnessTarget = -16.0;
// The limiter aims a hair under the ceiling: the gain's own movement across the
// interpolator's taps can add a few thousandths of a dB.
inline constexpr double kLimiterMarginDb = 0.02;

// A stereo render keeps its source's balance: its channels' loudness difference (left minus
// right, as heard) stays within this of the source's.
inline constexpr double kBalanceBoundLu = 1.0;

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
    // raised from it (a stereo render arrives here normalised; a mono one as its chain left it).
    double foundLufs = -HUGE_VAL;
    double foundPeak = 0.0;
    // Set when the channels' difference strays more than kBalanceBoundLu from the one asked
    // for: by how many dB the left channel should rise against the right (all the way back,
    // or as far as the limiter can make up for and within the bound). Nothing was changed.
    std::optional<double> balanceOffDb;
    // As heard once the step is done: the first two channels' loudness difference (left minus
    // right), where both pass the meter's gate.
    std::optional<double> balanceLu;

    bool silent() const;
};

// The same judgement on the output as it stands, measured (a chain rendered alone has no master
// steps that find the figures on the way).
bool outputIsSilent(const RenderEngine& engine);

// keepBalance: the left-minus-right loudness difference (LU) the render should keep, if any.
FinalLoudness correctFinalLoudness(RenderEngine& engine, const MasterFadeLengths& fade,
                                   std::optional<double> keepBalance = std::nullopt);

}  // namespace nimbral
