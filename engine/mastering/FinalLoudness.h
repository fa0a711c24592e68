// The last level step before the fade: the louder channel, as it will sound after the
// fade, is measured with a standard (ITU-R BS.1770) meter. When it is more than 0.2 LU
// from -16 LUFS, or the meter finds a true peak above -1 dBTP, one linked gain brings it
// to -16 LUFS while a look-ahead limiter holds the true peak at -1 dBTP. It polls the
// render's cancel as it goes.
#pragma once

namespace nimbral {

struct MasterFadeLengths;
struct RenderEngine;

inline constexpr double kFinalLoudnessTarget = -16.0;
// The limiter aims a hair under the ceiling: the gain's own movement across the
// interpolator's taps can add a few thousandths of a dB.
inline constexpr double kLimiterMarginDb = 0.02;

void correctFinalLoudness(RenderEngine& engine, const MasterFadeLengths& fade);

}  // namespace nimbral
