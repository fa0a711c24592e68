// Integrated loudness of one channel after ITU-R BS.1770 / EBU R128: K-weighting, 400 ms
// blocks every 100 ms, an absolute gate at -70 LUFS and a relative gate 10 LU below. This is
// the meter of the final loudness check; the normalisation step keeps its own
// (measureLoudnessLufs), whose weighting filters only approximate the standard's.
#pragma once

#include <cmath>
#include <vector>

#include "core/ModuleBase.h"
#include "core/PageArray.h"
#include "engine/DoubleBiquad.h"

namespace nimbral {

// The 100 ms gating steps split into short pieces. Loudness under a gain that changes
// slowly compared with a piece can be recomputed from the pieces' energies alone.
struct LoudnessPieces {
    LoudnessPieces(int count, int sampleRate);

    static constexpr int kPieceLength = 64;
    int hop;           // samples per 100 ms step
    int piecesPerHop;  // the last piece of a step may be shorter
    int hops;          // whole steps in the signal; samples after them are not gated
    int pieceCount() const { return hops * piecesPerHop; }
    int pieceStart(int piece) const { return (piece / piecesPerHop) * hop + (piece % piecesPerHop) * kPieceLength; }
    int pieceLength(int piece) const;
};

// K-weighted energy of one channel per piece; polls cancel once per gating step.
class ChannelLoudness {
public:
    ChannelLoudness(const float* samples, const LoudnessPieces& pieces, int sampleRate,
                    const CancelCheck& cancel = {});
    // Every channel's meter, two channels weighted together where there are two.
    static std::vector<ChannelLoudness> measure(const std::vector<const float*>& channels,
                                                const LoudnessPieces& pieces, int sampleRate,
                                                const CancelCheck& cancel = {});

    // The same for each channel's part above a high-pass (the section, run twice, before the
    // weighting): the loudness of what lies above a crossover. Runs of pieces are walked apart on
    // every core, each from fresh filters that first walk the stretch before it; the runs depend
    // on the length alone, so the figures do not depend on the cores.
    static std::vector<ChannelLoudness> measureAbove(const std::vector<const float*>& channels,
                                                     const LoudnessPieces& pieces, int sampleRate,
                                                     const DoubleBiquad& highPass, const CancelCheck& cancel = {});

    // LUFS with every piece's energy scaled by gainSquared[piece] (null: unscaled);
    // minus infinity when no block passes the absolute gate.
    double integratedLufs(const std::vector<float>* gainSquared = nullptr) const;

private:
    explicit ChannelLoudness(const LoudnessPieces& pieces);

    LoudnessPieces pieces_;
    PageArray<double> energy_;
};

double measureIntegratedLoudness(const float* samples, int count, int sampleRate);

// The gated integrated loudness of K-weighted energies summed per 100 ms step of hop samples;
// minus infinity when no block passes the absolute gate.
double gatedLufs(const std::vector<double>& hopEnergy, int hop);

// The K-weighting's two sections at a sample rate: the high shelf, then the high-pass.
DoubleBiquad kWeightingShelf(int sampleRate);
DoubleBiquad kWeightingHighPass(int sampleRate);

inline double toDecibels(double linear) {
    return linear > 0.0 ? 20.0 * std::log10(linear) : -HUGE_VAL;
}

}  // namespace nimbral
