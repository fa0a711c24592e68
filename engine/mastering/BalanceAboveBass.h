// Keeping a render's left/right balance without touching its mono low end: the channel that
// stands too loud above the bass mono's crossover is lowered there only, so below it both
// channels stay one and the same signal. Balance is judged where a render can keep it, on the
// channels' loudness above the crossover; their whole-band balance is what the mono bass leaves.
#pragma once

#include <optional>
#include <vector>

namespace nimbral {

struct RenderEngine;

// A channel's high band may be lowered by at most this much in all.
inline constexpr double kDeepestHighCutDb = 24.0;

// Where keeping both the balance and the loudness target is out of reach, the balance gives way
// to the loudness by at most this much.
inline constexpr double kBalanceShortfallLu = 0.75;

struct HighBandAsk {
    double dropLu = 0.0;       // how far the channel's lead above the crossover should shrink
    double aboveLeadLu = 0.0;  // how far it stands above the other there now
    double leadLu = 0.0;       // how far it stands above the other over the whole band
    double reachableLu = 0.0;  // how much loudness the final gain can still add
};

struct HighBandCut {
    float gain = 1.0f;            // for the channel's part above the crossover
    double loweredLu = 0.0;       // how far its lead above the crossover shrinks
    double wholeLoweredLu = 0.0;  // how much quieter it gets over the whole band
};

// The gain for the part of `channel` (0 or 1) above the bass mono's crossover that shrinks that
// channel's lead over the other there by ask.dropLu (K-weighted and gated, measured above the
// crossover as the source's balance is, with the bass mono run again with that gain: it also
// shares the crossover's part of either channel with the other), no deeper than deepestDb and
// never past the drop asked for. Where the whole-band drop would ask the final
// gain to lift the render by more than it can (the lowered channel being the louder), the cut
// stops short, by at most kBalanceShortfallLu. The bass mono with that gain (monoizeBass with
// high gains) makes it so. Nothing to lower (no drop asked, no depth left, a channel missing or
// too quiet to measure) gives a gain of 1. pieceWeights, where given, weigh the energy of every
// loudness piece (LoudnessPieces of the output) as the balance was judged: the squared gains of
// the fade and of the final gain. Polls the render's cancel.
HighBandCut planHighBandCut(const RenderEngine& engine, int channel, const HighBandAsk& ask, double deepestDb,
                            const std::vector<float>* pieceWeights = nullptr);

// Left minus right loudness (LU) of two channels above the bass mono's crossover, K-weighted and
// gated; none where either is too quiet to measure.
std::optional<double> measureAboveBassBalance(const float* left, const float* right, int count, int sampleRate);

}  // namespace nimbral
