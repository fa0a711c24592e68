// Keeping a render's left/right balance without touching its mono low end: the channel that
// stands too loud is lowered only above the bass mono's crossover, so below it both channels
// stay one and the same signal.
#pragma once

namespace nimbral {

struct RenderEngine;

// A channel's high band may be lowered by at most this much in all: where that does not take the
// channel down as far as asked (its loudness is mostly the shared bass), the mono bass wins and
// the balance stays off by the rest.
inline constexpr double kDeepestHighCutDb = 24.0;

struct HighBandCut {
    float gain = 1.0f;       // for the channel's part above the crossover
    double loweredLu = 0.0;  // how much quieter the channel gets
};

// The gain for the part of `channel` (0 or 1) above the bass mono's crossover that makes that
// channel dropLu quieter (K-weighted, gated, as the channels stand after the bass mono), no
// deeper than deepestDb. The bass mono with that gain (monoizeBass with high gains) makes it
// so. Nothing to lower (dropLu or deepestDb not above 0, a channel missing or too quiet to
// measure) gives a gain of 1. Polls the render's cancel.
HighBandCut planHighBandCut(const RenderEngine& engine, int channel, double dropLu, double deepestDb);

}  // namespace nimbral
