// The K-weighting is the standard's two filters (a high shelf of about +4 dB above 1.5 kHz
// and a high-pass near 38 Hz) designed from their analogue prototypes at the render's own
// sample rate, in double precision.
#include "engine/mastering/LoudnessMeter.h"

#include <algorithm>

#include "core/EightLanes.h"
#include "core/PackedSpeculativeWalk.h"
#include "core/WorkerPool.h"
#include "engine/DoubleBiquad.h"

namespace nimbral {
namespace {

// Both gates are stated in decibels but tested on mean squares in gatedLufs. The absolute gate
// becomes a mean square of about 1.17e-7, and the relative gate of -10 LU becomes a factor of 0.1.
constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -10.0;
constexpr double kLoudnessOffset = -0.691;

// A mean square of 1.0 reads -0.691 LUFS. Zero is not handled here: gatedLufs passes means of
// blocks that reached the absolute gate, so the logarithm has a positive argument.
double energyToLufs(double meanSquare) {
    return kLoudnessOffset + 10.0 * std::log10(meanSquare);
}

}  // namespace

// Bilinear design with the corner prewarped through tan, returned as three feed-forward and two
// feedback coefficients, each divided by a0. The feed-forward and feedback sums are both 4k²/a0,
// so the gain at DC is exactly 1, and at Nyquist it is vh, about 1.585 or +4 dB.
DoubleBiquad kWeightingShelf(int sampleRate) {
    const double f0 = 1681.974450955533, gainDb = 3.999843853973347, q = 0.7071752369554196;
    const double k = std::tan(M_PI * f0 / sampleRate);
    const double vh = std::pow(10.0, gainDb / 20.0);
    const double vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    return {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0,
            2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// The numerator 1, -2, 1 sums to zero, so a constant offset adds no energy once the filter has
// settled. It is not divided by a0, which leaves the top of the band a trace above unity, about
// 1.005 at 48 kHz.
DoubleBiquad kWeightingHighPass(int sampleRate) {
    const double f0 = 38.13547087602444, q = 0.5003270373238773;
    const double k = std::tan(M_PI * f0 / sampleRate);
    const double a0 = 1.0 + k / q + k * k;
    return {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
}

// The hop is the sample rate over ten, rounded to nearest and at least 1 so the divisions below
// stay valid: 44100 gives 4410, 11025 gives 1103. The pieces per hop round up: 4410 samples make
// 69 pieces, 4800 make exactly 75. The later initialisers read hop, so it must stay the first
// member declared.
LoudnessPieces::LoudnessPieces(int count, int sampleRate)
    : hop(std::max((sampleRate + 5) / 10, 1)),
      piecesPerHop((hop + kPieceLength - 1) / kPieceLength),
      hops(std::max(count, 0) / hop) {}

int LoudnessPieces::pieceLength(int piece) const {
    // Offset of the piece inside its hop. At 44.1 kHz the last of the 69 pieces starts at 4352, so
    // its length is min(64, 58) = 58 and no piece crosses into the next hop.
    const int within = (piece % piecesPerHop) * kPieceLength;
    return std::min(kPieceLength, hop - within);
}

namespace {

// What a walk carries from one piece to the next, one channel per lane. The sums are not part of
// it, since each piece starts its own at zero.
struct Weighting {
    DoubleBiquadLanes shelf, highPass;
};

// The weighting of two lanes' Weighting (the second may be absent) in the lanes of AVX registers.
struct WeightingFour {
    DoubleBiquadFour shelf, highPass;

    [[gnu::target("avx2")]] WeightingFour(const Weighting& a, const Weighting* b)
        : shelf(a.shelf, b != nullptr ? &b->shelf : nullptr),
          highPass(a.highPass, b != nullptr ? &b->highPass : nullptr) {}
    // Hands the filter states back to the lanes' own structs, so each walk can go on from where
    // the registers stopped.
    [[gnu::target("avx2")]] void spread(Weighting& a, Weighting* b) const {
        shelf.spread(a.shelf, b != nullptr ? &b->shelf : nullptr);
        highPass.spread(a.highPass, b != nullptr ? &b->highPass : nullptr);
    }
    // Samples are widened to double before the first filter and pass the shelf before the
    // high-pass, as in WeighingWalk::walk. Both paths must keep the same order for their figures
    // to agree to the last bit.
    [[gnu::target("avx2")]] __m256d weigh(__m128 in) { return highPass.process(shelf.process(_mm256_cvtps_pd(in))); }
};

// Multiply and add stay two separately rounded steps, matching the two-lane loop in
// WeighingWalk::walk. A fused operation would round once and give other sums.
[[gnu::target("avx2")]] inline __m256d addSquare(__m256d sum, __m256d y) {
    return _mm256_add_pd(sum, _mm256_mul_pd(y, y));
}

// K-weighted energy per piece of one or two channels, walked together in the lanes of one
// register: each channel's filters and sums take exactly the steps of a walk of their own.
struct WeighingWalk {
    const float* const* samples;
    int channels;
    const LoudnessPieces& pieces;
    const CancelCheck& cancel;
    // energy[c][p] receives the plain sum of squares of channel c over piece p. It is not divided
    // by the length; gatedLufs does that per block.
    double* const* energy;

    // With write false the filters still run through the pieces and their state moves on, but
    // energy is left untouched.
    void walk(Weighting& w, int first, int last, bool write) const {
        const bool pair = channels > 1;
        alignas(16) double sums[2];
        for (int p = first; p < last; ++p) {
            if (p % pieces.piecesPerHop == 0) cancel.poll();
            const float* a = samples[0] + pieces.pieceStart(p);
            // A lone channel fills both lanes with the same samples. The second sum is dropped
            // below, where the loop stops at channels.
            const float* b = pair ? samples[1] + pieces.pieceStart(p) : a;
            __m128d sum = _mm_setzero_pd();
            for (int i = 0, len = pieces.pieceLength(p); i < len; ++i) {
                const __m128d y = w.highPass.process(w.shelf.process(_mm_setr_pd(a[i], b[i])));
                sum = _mm_add_pd(sum, _mm_mul_pd(y, y));
            }
            if (write) {
                _mm_store_pd(sums, sum);
                for (int c = 0; c < channels; ++c) energy[c][p] = sums[c];
            }
        }
    }

    // Up to four walks at once, lanes[k]'s channels in lanes 2k and 2k + 1; the lanes stand at
    // the same piece of a step, so their pieces are of one length.
    [[gnu::target("avx2")]] void walkTogether(WalkLane<Weighting>* lanes, int count, int length) const {
        WeightingFour front(*lanes[0].state, count > 1 ? lanes[1].state : nullptr);
        // With two lanes or fewer, the back registers weigh a copy of the front's and are dropped.
        WeightingFour back(*lanes[count > 2 ? 2 : 0].state, count > 3 ? lanes[3].state : nullptr);
        for (int step = 0; step < length; ++step) {
            // Testing lane 0 is enough, because the lanes stand at the same piece of a hop.
            if ((lanes[0].at + step) % pieces.piecesPerHop == 0) cancel.poll();
            EightStreams streams{};
            for (int k = 0; k < count; ++k) {
                const int start = pieces.pieceStart(lanes[k].at + step);
                streams.in[2 * k] = samples[0] + start;
                // Without a second channel the odd streams repeat the first, and the store below
                // skips their sums.
                streams.in[2 * k + 1] = samples[channels > 1 ? 1 : 0] + start;
            }
            __m256d frontSum = _mm256_setzero_pd(), backSum = _mm256_setzero_pd();
            const int len = pieces.pieceLength(lanes[0].at + step);
            int i = 0;
            for (; i + 8 <= len; i += 8) {
                // Each row holds one sample instant of the eight streams: the low half feeds walks
                // 0 and 1, the high half walks 2 and 3. The rows must be taken in order, since the
                // filters are recursive.
                __m256 rows[8];
                streams.load(i, rows);
                for (const __m256 row : rows) {
                    frontSum = addSquare(frontSum, front.weigh(_mm256_castps256_ps128(row)));
                    backSum = addSquare(backSum, back.weigh(_mm256_extractf128_ps(row, 1)));
                }
            }
            // Takes the rest of a piece whose length is not a multiple of eight. A piece of 58
            // samples runs seven groups of eight and then two single steps.
            for (; i < len; ++i) {
                const __m256 row = streams.loadOne(i);
                frontSum = addSquare(frontSum, front.weigh(_mm256_castps256_ps128(row)));
                backSum = addSquare(backSum, back.weigh(_mm256_extractf128_ps(row, 1)));
            }
            alignas(32) double sums[8];
            _mm256_store_pd(sums, frontSum);
            _mm256_store_pd(sums + 4, backSum);
            // Walk k's channel c sits at sums[2 * k + c], so the second channel of walk 3 is
            // sums[7]. Each walk writes at its own piece index, and one with write off leaves
            // energy alone.
            for (int k = 0; k < count; ++k)
                if (lanes[k].write)
                    for (int c = 0; c < channels; ++c) energy[c][lanes[k].at + step] = sums[2 * k + c];
        }
        front.spread(*lanes[0].state, count > 1 ? lanes[1].state : nullptr);
        // With two walks or fewer the back registers hold a copy of the front's, so there is no
        // state of their own to hand back.
        if (count > 2) back.spread(*lanes[2].state, count > 3 ? lanes[3].state : nullptr);
    }
};

void weighChannels(const float* const* samples, int channels, const LoudnessPieces& pieces, int sampleRate,
                   const CancelCheck& cancel, double* const* energy) {
    // The weighting filters forget their start within a fraction of a second, so the channels
    // are weighted in pieces on every core; the energies (kept apart from the samples) are
    // exactly those of one walk.
    const Weighting fresh{DoubleBiquadLanes(kWeightingShelf(sampleRate)), DoubleBiquadLanes(kWeightingHighPass(sampleRate))};
    const WeighingWalk weighing{samples, channels, pieces, cancel, energy};
    const auto walk = [&](Weighting& w, int first, int last, bool write) { weighing.walk(w, first, last, write); };
    // A guess has already run over about a million samples before its piece: the weighting's
    // high-pass takes a while to forget. Walks start at the same piece of a step (0.1 s), and
    // check there.
    PackedWalkShape shape;
    shape.align = pieces.piecesPerHop;
    // Lengths here count pieces of 64 samples, and rounding down to whole hops keeps the start
    // aligned. At 48 kHz, 16384 / 75 * 75 = 16350 pieces, or 218 hops and 1,046,400 samples.
    shape.warmUp = (1 << 14) / shape.align * shape.align;
    // Also in pieces of 64 samples: 8192 of them are 524,288 samples.
    shape.minPieceLength = 1 << 13;
    shape.checkEvery = shape.align;
    shape.writes = SpeculativeWrites::Apart;
    walkInPackedPiecesWhereAvx2(fresh, 0, pieces.pieceCount(), walk,
                                [&](WalkLane<Weighting>* lanes, int count, int length) {
                                    weighing.walkTogether(lanes, count, length);
                                },
                                shape);
}

}  // namespace

// Makes room for one energy per piece and leaves the weighing to the caller, which must fill it
// before integratedLufs is asked.
ChannelLoudness::ChannelLoudness(const LoudnessPieces& pieces)
    : pieces_(pieces), energy_(static_cast<std::size_t>(pieces.pieceCount())) {}

ChannelLoudness::ChannelLoudness(const float* samples, const LoudnessPieces& pieces, int sampleRate,
                                 const CancelCheck& cancel)
    : ChannelLoudness(pieces) {
    double* energy[1] = {energy_.data()};
    weighChannels(&samples, 1, pieces, sampleRate, cancel, energy);
}

std::vector<ChannelLoudness> ChannelLoudness::measure(const std::vector<const float*>& channels,
                                                      const LoudnessPieces& pieces, int sampleRate,
                                                      const CancelCheck& cancel) {
    std::vector<ChannelLoudness> meters;
    meters.reserve(channels.size());
    // The meters are all in place before a pointer into their energies is taken, so the vector
    // does not move them while they are written.
    for (std::size_t c = 0; c < channels.size(); ++c) meters.push_back(ChannelLoudness(pieces));
    // Channels go in pairs and an odd last one alone: three channels are weighed as 0 with 1, then
    // 2 by itself.
    for (std::size_t c = 0; c < channels.size(); c += 2) {
        const int together = static_cast<int>(std::min<std::size_t>(2, channels.size() - c));
        double* energy[2] = {meters[c].energy_.data(), together > 1 ? meters[c + 1].energy_.data() : nullptr};
        weighChannels(channels.data() + c, together, pieces, sampleRate, cancel, energy);
    }
    return meters;
}

std::vector<ChannelLoudness> ChannelLoudness::measureAbove(const std::vector<const float*>& channels,
                                                           const LoudnessPieces& pieces, int sampleRate,
                                                           const DoubleBiquad& highPass, const CancelCheck& cancel) {
    // The high-pass and the weighting forget their start within a few hundredths of a second.
    constexpr int kWarmUp = 1 << 14;
    constexpr int kRunSamples = 1 << 18;
    std::vector<ChannelLoudness> meters;
    meters.reserve(channels.size());
    for (std::size_t c = 0; c < channels.size(); ++c) meters.push_back(ChannelLoudness(pieces));
    // A run is the whole hops that fit in 2^18 samples, at least one. At 48 kHz that is 54 hops,
    // so 4050 pieces or 5.4 seconds.
    const int piecesPerRun = std::max(1, kRunSamples / std::max(pieces.hop, 1)) * pieces.piecesPerHop;
    const int runs = (pieces.pieceCount() + piecesPerRun - 1) / piecesPerRun;
    for (std::size_t c = 0; c < channels.size(); c += 2) {
        const bool pair = c + 1 < channels.size();
        const float* a = channels[c];
        const float* b = pair ? channels[c + 1] : a;
        double* energy[2] = {meters[c].energy_.data(), pair ? meters[c + 1].energy_.data() : nullptr};
        parallelFor(runs, [&](int r) {
            // Each run owns its filters and writes its own range of pieces, so the runs share no
            // changing state and can go in any order.
            DoubleBiquadLanes first(highPass), second(highPass), shelf(kWeightingShelf(sampleRate)),
                weighting(kWeightingHighPass(sampleRate));
            const auto weigh = [&](int i) {
                return weighting.process(shelf.process(second.process(first.process(_mm_setr_pd(a[i], b[i])))));
            };
            const int firstPiece = r * piecesPerRun;
            const int lastPiece = std::min(pieces.pieceCount(), firstPiece + piecesPerRun);
            const int start = pieces.pieceStart(firstPiece);
            // Output of the warm-up is thrown away; it just brings the filters near the state of
            // an unbroken walk. The first run starts at sample 0 and has nothing to warm up on.
            for (int i = std::max(0, start - kWarmUp); i < start; ++i) weigh(i);
            alignas(16) double sums[2];
            for (int p = firstPiece; p < lastPiece; ++p) {
                if (p % pieces.piecesPerHop == 0) cancel.poll();
                __m128d sum = _mm_setzero_pd();
                for (int i = pieces.pieceStart(p), end = i + pieces.pieceLength(p); i < end; ++i) {
                    const __m128d y = weigh(i);
                    sum = _mm_add_pd(sum, _mm_mul_pd(y, y));
                }
                _mm_store_pd(sums, sum);
                energy[0][p] = sums[0];
                if (pair) energy[1][p] = sums[1];
            }
        });
    }
    return meters;
}

// The gain multiplies energies, so it must already be squared: halving the amplitude is 0.25. A
// given vector needs an entry for each piece, as it is indexed without a check.
double ChannelLoudness::integratedLufs(const std::vector<float>* gainSquared) const {
    const int perHop = pieces_.piecesPerHop;
    std::vector<double> hopEnergy(static_cast<std::size_t>(pieces_.hops), 0.0);
    for (int p = 0; p < pieces_.pieceCount(); ++p) {
        const double g = gainSquared != nullptr ? (*gainSquared)[static_cast<std::size_t>(p)] : 1.0;
        hopEnergy[static_cast<std::size_t>(p / perHop)] += g * energy_[static_cast<std::size_t>(p)];
    }
    return gatedLufs(hopEnergy, pieces_.hop);
}

double gatedLufs(const std::vector<double>& hopEnergy, int hop) {
    const int hops = static_cast<int>(hopEnergy.size());
    // Blocks of four steps, one step apart.
    const double blockLength = 4.0 * hop;
    // The inverse of energyToLufs, so blocks can be compared as mean squares without a logarithm
    // for each.
    const double absoluteGate = std::pow(10.0, (kAbsoluteGateLufs - kLoudnessOffset) / 10.0);
    std::vector<double> blocks;
    // Ten hops give seven overlapping blocks. Fewer than four give none, and the result is minus
    // infinity.
    for (int h = 0; h + 4 <= hops; ++h) {
        const auto at = [&](int k) { return hopEnergy[static_cast<std::size_t>(h + k)]; };
        const double z = (at(0) + at(1) + at(2) + at(3)) / blockLength;
        if (z >= absoluteGate) blocks.push_back(z);
    }
    if (blocks.empty()) return -HUGE_VAL;
    double sum = 0.0;
    for (double z : blocks) sum += z;
    // The mean is taken over energies, not decibels. With blocks of 0.01, 0.01 and 0.0001 it is
    // 0.0067, the gate is 0.00067, the third block drops out, and the remaining mean of 0.01 reads
    // -20.691 LUFS.
    const double relativeGate = sum / static_cast<double>(blocks.size()) * std::pow(10.0, kRelativeGateLu / 10.0);
    double gatedSum = 0.0;
    int gated = 0;
    for (double z : blocks)
        if (z >= relativeGate) {
            gatedSum += z;
            ++gated;
        }
    return gated > 0 ? energyToLufs(gatedSum / gated) : -HUGE_VAL;
}

double measureIntegratedLoudness(const float* samples, int count, int sampleRate) {
    // Input that cannot be measured reads the same as silence, minus infinity. A signal shorter
    // than four hops ends there too, through gatedLufs.
    if (samples == nullptr || count < 1 || sampleRate < 1) return -HUGE_VAL;
    const LoudnessPieces pieces(count, sampleRate);
    return ChannelLoudness(samples, pieces, sampleRate).integratedLufs();
}

}  // namespace nimbral
