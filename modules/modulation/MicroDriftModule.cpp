// Micro drift: three slow two-oscillator modulations (pitch, level, time shift) applied in place.
#include "modules/modulation/MicroDriftModule.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/FloatPowersOfTwo.h"
#include "core/RandomDraws.h"
#include "core/WorkerPool.h"
#include "modules/modulation/DriftOscillator.h"
#include "modules/modulation/InterpolatedReads.h"
#include "modules/modulation/RateSums.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PiecesPollingCancel.h"

namespace nimbral {
namespace {

// Present values are used as given, held within a million so that the stages' products of them
// (with each other and with a shift in samples) stay finite.
float resolveLimited(const char* key, ModuleContext& ctx, float min, float max, std::mt19937& rng) {
    return limitAmount(resolveParam(key, ctx, min, max, rng));
}

// The pitch stage's rate is 2^(wander × scale): past 126 octaves either way it would leave float range.
constexpr float kLargestPitchScale = 126.0f;

float drawStartPhase(std::mt19937& rng) {
    return static_cast<float>(rng() >> 8) * (6.28318f / 16777216.0f);
}

// Samples per piece: the stages work a piece at a time on every core, polling cancel once per
// piece on the calling thread.
constexpr int kPiece = static_cast<int>(CancelCheck::kPollInterval);

// The three stages run as pitch, then level, then timing, each on the previous one's result:
// y = level x (x read at i + the running sum of rate - 1), then out = y read at i + a swing.
struct Stages {
    bool pitch = false, level = false, timing = false;
    float scale = 0.0f;   // pitch: the rate is 2^(wander x scale)
    float amount = 0.0f;  // level: the gain dips by up to this
    float swing = 0.0f;   // timing: read offset of up to this many samples
};

struct Oscillators {
    std::vector<DriftOscillator> pitchA, pitchB, levelA, levelB, swingA, swingB;
};

// The pitch stage's rates 2^((0.6 a + 0.4 b) scale) for count samples.
void ratesOf(const float* a, const float* b, float scale, float* rates, int count) {
    for (int i = 0; i < count; ++i) rates[i] = (0.6f * a[i] + 0.4f * b[i]) * scale;
    powersOfTwo(rates, rates, static_cast<std::size_t>(count));
}

// Samples per block of oscillator values: a whole number of the oscillators' anchor intervals,
// so that blocks ending on its multiples take their values in bulk.
constexpr int kBlock = 4096;

// Runs body(blockFrom, blockTo, values) over from .. to - 1 in blocks ending on multiples of
// kBlock, values[k][i - blockFrom] holding oscillator k's value at sample i.
template <std::size_t N, class Body>
void inBlocks(std::array<DriftOscillator, N> osc, int from, int to, Body&& body) {
    std::array<std::array<float, kBlock>, N> values;
    for (int block = from; block < to;) {
        const int end = std::min(to, (block / kBlock + 1) * kBlock);
        for (std::size_t k = 0; k < N; ++k) osc[k].fill(values[k].data(), end - block);
        body(block, end, values);
        block = end;
    }
}

// What the read position's running sum does over one stretch of samples: its value before the
// stretch's first sample (or after its last), and the lowest and highest it takes.
struct SumStretch {
    double at = 0.0;
    double lowest = 0.0, highest = 0.0;
    float slowestRate = std::numeric_limits<float>::infinity();
};

// The running sum over from .. to - 1 from sum: in order, or (inGroups) as addRateTermsInGroups adds.
SumStretch walkSums(DriftOscillator a, DriftOscillator b, float scale, double sum, int from, int to,
                    bool inGroups = false) {
    RateSums sums{sum, sum, sum};
    std::array<float, kBlock> rates;
    inBlocks<2>({a, b}, from, to, [&](int blockFrom, int blockTo, const auto& v) {
        ratesOf(v[0].data(), v[1].data(), scale, rates.data(), blockTo - blockFrom);
        if (inGroups)
            addRateTermsInGroups(rates.data(), blockTo - blockFrom, sums);
        else
            addRateTerms(rates.data(), blockTo - blockFrom, sums);
    });
    return {sums.sum, sums.lowest, sums.highest, sums.slowestRate};
}

// The running sum before every stretch (starts[p] .. starts[p + 1], the last ending at
// n), with each stretch's lowest and highest value. The sum must be the one a single walk from
// the first sample makes. Its terms (double)rate - 1 are multiples of the float spacing at the
// slowest rate; while every sum stays within 2^52 of those spacings each addition is exact, so
// the stretches are summed apart on every core and joined after. Where that does not hold, the
// stretches are walked one after another.
std::vector<SumStretch> runningSums(const Oscillators& osc, const std::vector<int>& starts, int n, float scale,
                                    const CancelCheck& cancel) {
    const int count = static_cast<int>(starts.size());
    const auto endOf = [&](int p) { return p + 1 < count ? starts[static_cast<std::size_t>(p + 1)] : n; };
    std::vector<SumStretch> stretches(static_cast<std::size_t>(count));
    forPiecesPollingCancel(n, cancel, [&](int from, int) {
        const int p = from / kPiece;
        const auto k = static_cast<std::size_t>(p);
        stretches[k] = walkSums(osc.pitchA[k], osc.pitchB[k], scale, 0.0, starts[k], endOf(p), true);
    }, [](int) {});

    float slowest = std::numeric_limits<float>::infinity();
    for (const SumStretch& s : stretches) slowest = std::min(slowest, s.slowestRate);
    bool exact = slowest >= std::numeric_limits<float>::min() && std::isfinite(slowest);
    int exponent = 0;
    std::frexp(slowest, &exponent);
    const double limit = std::ldexp(std::min(std::ldexp(1.0, exponent - 24), 1.0), 52);
    double start = 0.0;
    for (SumStretch& s : stretches) {
        exact = exact && std::max(-s.lowest, s.highest) < limit && std::abs(start) < limit;
        const double end = start + s.at;
        s = {start, start + s.lowest, start + s.highest, s.slowestRate};
        start = end;
    }
    if (exact && std::abs(start) < limit) return stretches;

    double sum = 0.0;
    for (int p = 0; p < count; ++p) {
        const auto k = static_cast<std::size_t>(p);
        cancel.pollAcross(static_cast<std::int64_t>(p) * kPiece, kPiece);
        const SumStretch s = walkSums(osc.pitchA[k], osc.pitchB[k], scale, sum, starts[k], endOf(p));
        stretches[k] = {sum, s.lowest, s.highest, s.slowestRate};
        sum = s.at;
    }
    return stretches;
}

// The pitch and level stage for samples from .. to - 1, starting from the oscillators' states at
// `from` and the running sum before it; reads the unchanged channel from `source` (source[k -
// sourceBase] is sample k) and writes y[i - outBase].
template <bool kPitch, bool kLevel>
void pitchAndLevel(const Stages& st, DriftOscillator pa, DriftOscillator pb, DriftOscillator la, DriftOscillator lb,
                   double sum, int from, int to, int n, const float* source, int sourceBase, float* y, int outBase) {
    const float scale = st.scale, amount = st.amount;
    std::array<float, kBlock> rates;
    std::array<double, kBlock> positions;
    const auto run = [&](int blockFrom, int blockTo, const float* a, const float* b, const float* c, const float* d) {
        const int length = blockTo - blockFrom;
        float* out = y + (blockFrom - outBase);
        if constexpr (kPitch) {
            // The running sum in order, then the reads, which do not depend on one another.
            ratesOf(a, b, scale, rates.data(), length);
            for (int j = 0; j < length; ++j) {
                sum += static_cast<double>(rates[static_cast<std::size_t>(j)]) - 1.0;
                positions[static_cast<std::size_t>(j)] = static_cast<double>(blockFrom + j) + sum;
            }
            readAtEach(source, sourceBase, n, positions.data(), out, length);
        } else {
            std::copy(source + (blockFrom - sourceBase), source + (blockTo - sourceBase), out);
        }
        if constexpr (kLevel)
            for (int j = 0; j < length; ++j) out[j] *= 1.0f - (c[j] + d[j]) * 0.5f * amount;
    };
    if constexpr (kPitch && kLevel)
        inBlocks<4>({pa, pb, la, lb}, from, to, [&](int f, int t, const auto& v) { run(f, t, v[0].data(), v[1].data(), v[2].data(), v[3].data()); });
    else if constexpr (kPitch)
        inBlocks<2>({pa, pb}, from, to, [&](int f, int t, const auto& v) { run(f, t, v[0].data(), v[1].data(), nullptr, nullptr); });
    else if constexpr (kLevel)
        inBlocks<2>({la, lb}, from, to, [&](int f, int t, const auto& v) { run(f, t, nullptr, nullptr, v[0].data(), v[1].data()); });
    else
        run(from, to, nullptr, nullptr, nullptr, nullptr);
}

void pitchAndLevel(const Stages& st, const Oscillators& osc, std::size_t k, double sum, int from, int to, int n,
                   const float* source, int sourceBase, float* y, int outBase) {
    const auto run = [&](auto pitch, auto level) {
        pitchAndLevel<decltype(pitch)::value, decltype(level)::value>(st, osc.pitchA[k], osc.pitchB[k], osc.levelA[k],
                                                                      osc.levelB[k], sum, from, to, n, source,
                                                                      sourceBase, y, outBase);
    };
    using Yes = std::true_type;
    using No = std::false_type;
    if (st.pitch) {
        if (st.level) run(Yes{}, Yes{});
        else run(Yes{}, No{});
    } else {
        if (st.level) run(No{}, Yes{});
        else run(No{}, No{});
    }
}

// The timing stage for samples from .. to - 1: out[i] is y read at i plus the swing.
void shiftInTime(const Stages& st, DriftOscillator a, DriftOscillator b, int from, int to, int n, const float* y,
                 int yBase, float* out) {
    const float swing = st.swing;
    std::array<double, kBlock> positions;
    inBlocks<2>({a, b}, from, to, [&](int blockFrom, int blockTo, const auto& v) {
        for (int i = blockFrom; i < blockTo; ++i) {
            const float va = v[0][static_cast<std::size_t>(i - blockFrom)];
            const float vb = v[1][static_cast<std::size_t>(i - blockFrom)];
            const float offset = ((vb + 1.0f) * 0.4f + (va + 1.0f) * 0.6f - 1.0f) * swing;
            positions[static_cast<std::size_t>(i - blockFrom)] = static_cast<double>(i) + offset;
        }
        readAtEach(y, yBase, n, positions.data(), out + blockFrom, blockTo - blockFrom);
    });
}

std::vector<DriftOscillator> statesOf(const DriftOscillator& start, const std::vector<int>& positions) {
    return start.statesAt(std::vector<std::int64_t>(positions.begin(), positions.end()));
}

struct PieceScratch {
    std::vector<float> source, y;
};

// Everything the stages need before any sample is written: the oscillators' states and the read
// position's running sum at each piece, where each piece reads, and the samples kept aside.
struct Plan {
    Stages st;
    int n = 0, pieces = 0;
    Oscillators osc;
    std::vector<SumStretch> sums;
    std::vector<int> firsts, starts, lasts, reads, readEnds;
    // Pieces work alone: each reads its own samples and the edges kept aside at edgeAt[p].
    bool piecesAlone = false;
    std::vector<std::size_t> edgeAt;
    std::vector<int> edgeFrom;
    std::vector<float> edges;
    int keptEdges = 1;  // edges 1 .. keptEdges - 1 are kept
    ScratchShelf<PieceScratch> shelf{[] { return std::make_unique<PieceScratch>(); }};

    Plan(int count, const Stages& stages, const std::array<DriftOscillator, 6>& start, const CancelCheck& cancel);
    // Keeps aside the samples that pieces read beyond their ends, before any piece writes: every
    // edge whose samples are all before finalUpTo and not kept yet, in order.
    void keepEdges(const float* x, int finalUpTo);
    // Where the channel must be final before piece p is made: its reads, its own samples, and the
    // edges up to its far end (edges are kept in order).
    std::vector<int> inputNeeded() const;
    // Piece p of a channel whose edges are kept aside: reads what it needs, writes only its own samples.
    void makePiece(float* x, int p);
    // Reads that reach far: the first stage goes whole into a channel-long buffer, then the
    // timing stage reads that back into the channel.
    void applyWhole(float* x, const CancelCheck& cancel) const;
};

Plan::Plan(int count, const Stages& stages, const std::array<DriftOscillator, 6>& start,
                             const CancelCheck& cancel)
    : st(stages), n(count), pieces((count + kPiece - 1) / kPiece) {
    // Each piece's output needs the first stage over the swing's reach around it: the margin.
    const double reach = st.timing ? std::ceil(std::abs(static_cast<double>(st.swing)) * 1.001) + 2.0 : 0.0;
    const bool marginFits = reach <= kPiece / 4;
    const int margin = marginFits ? static_cast<int>(reach) : 0;
    // The first stage of piece p runs from firsts[p]: the margin before the piece where it fits
    // (each piece then works alone), its start otherwise.
    firsts.resize(static_cast<std::size_t>(pieces));
    starts.resize(static_cast<std::size_t>(pieces));
    for (int p = 0; p < pieces; ++p) {
        starts[static_cast<std::size_t>(p)] = p * kPiece;
        firsts[static_cast<std::size_t>(p)] = std::max(0, p * kPiece - margin);
    }
    {
        std::array<std::vector<DriftOscillator>*, 6> out = {&osc.pitchA, &osc.pitchB, &osc.levelA,
                                                              &osc.levelB, &osc.swingA, &osc.swingB};
        const std::array<bool, 6> needed = {st.pitch, st.pitch, st.level, st.level, st.timing, st.timing};
        parallelFor(6, [&](int k) {
            const auto u = static_cast<std::size_t>(k);
            if (needed[u]) *out[u] = statesOf(start[u], k < 4 ? firsts : starts);
            else out[u]->assign(static_cast<std::size_t>(pieces), start[u]);
        });
    }
    sums = st.pitch ? runningSums(osc, firsts, n, st.scale, cancel) : std::vector<SumStretch>(static_cast<std::size_t>(pieces));

    // Where each piece's first stage runs (firsts[p] .. lasts[p]) and which samples of the
    // channel it reads (reads[p] .. readEnds[p]).
    lasts.resize(static_cast<std::size_t>(pieces));
    reads = readEnds = lasts;
    piecesAlone = marginFits;
    for (int p = 0; p < pieces; ++p) {
        const auto k = static_cast<std::size_t>(p);
        const int first = firsts[k];
        const int last = static_cast<int>(std::min<std::int64_t>(n, (p + 1) * std::int64_t{kPiece} + margin));
        lasts[k] = last;
        if (st.pitch) {
            double lowest = sums[k].lowest, highest = sums[k].highest;
            if (p + 1 < pieces) {
                lowest = std::min(lowest, sums[k + 1].lowest);
                highest = std::max(highest, sums[k + 1].highest);
            }
            const auto clampToChannel = [this](double v) {
                return std::isnan(v) ? 0 : static_cast<int>(std::clamp(v, 0.0, static_cast<double>(n)));
            };
            reads[k] = std::min(clampToChannel(std::floor(first + lowest) - 1.0), n - 1);
            // A position clamped to the first sample still reads the second.
            readEnds[k] = std::max(clampToChannel(std::floor(last - 1 + highest) + 3.0), std::min(n, 2));
            if (std::isnan(lowest) || std::isnan(highest)) reads[k] = 0, readEnds[k] = n;
        } else {
            reads[k] = first;
            readEnds[k] = last;
        }
        piecesAlone = piecesAlone && reads[k] >= (p - 1) * std::int64_t{kPiece} && readEnds[k] <= (p + 2) * std::int64_t{kPiece};
    }

    // Each piece writes only its own samples, and only after reading what it needs; the samples
    // it reads beyond its ends are kept aside first, before any piece writes. Where those edges
    // would take more than an eighth of the channel, the channel-long pass is the smaller.
    edgeAt.assign(static_cast<std::size_t>(pieces) + 1, 0);
    edgeFrom.assign(static_cast<std::size_t>(pieces), 0);
    for (int p = 1; p < pieces && piecesAlone; ++p) {
        const auto k = static_cast<std::size_t>(p);
        const int boundary = p * kPiece;
        edgeFrom[k] = std::min(reads[k], boundary);
        edgeAt[k + 1] = edgeAt[k] + static_cast<std::size_t>(std::max(readEnds[k - 1], boundary) - edgeFrom[k]);
    }
    piecesAlone = piecesAlone && edgeAt.back() <= static_cast<std::size_t>(n / 8);
}

void Plan::keepEdges(const float* x, int finalUpTo) {
    edges.resize(edgeAt.back());
    for (; keptEdges < pieces; ++keptEdges) {
        const auto k = static_cast<std::size_t>(keptEdges);
        const std::size_t length = edgeAt[k + 1] - edgeAt[k];
        if (static_cast<std::size_t>(edgeFrom[k]) + length > static_cast<std::size_t>(finalUpTo)) break;
        std::copy(x + edgeFrom[k], x + edgeFrom[k] + length, edges.begin() + static_cast<std::ptrdiff_t>(edgeAt[k]));
    }
}

std::vector<int> Plan::inputNeeded() const {
    std::vector<int> needed(static_cast<std::size_t>(pieces));
    int edgesEnd = 0;  // the furthest end of the edges so far
    const auto edgeEnd = [this](int e) {
        const auto k = static_cast<std::size_t>(e);
        return edgeFrom[k] + static_cast<int>(edgeAt[k + 1] - edgeAt[k]);
    };
    for (int p = 0; p < pieces; ++p) {
        if (p + 1 < pieces) edgesEnd = std::max(edgesEnd, edgeEnd(p + 1));
        else if (p >= 1) edgesEnd = std::max(edgesEnd, edgeEnd(p));
        const auto k = static_cast<std::size_t>(p);
        needed[k] = std::max({readEnds[k], std::min(n, (p + 1) * kPiece), edgesEnd});
    }
    return needed;
}

void Plan::makePiece(float* x, int p) {
    const auto k = static_cast<std::size_t>(p);
    const int from = p * kPiece;
    const int to = std::min(n, from + kPiece);
    shelf.with([&](PieceScratch& scratch) {
        // The samples this piece reads, from the edges kept aside and its own stretch.
        scratch.source.resize(static_cast<std::size_t>(readEnds[k] - reads[k]));
        for (int i = reads[k]; i < readEnds[k];) {
            int end;
            const float* kept;
            if (i < from) {
                end = std::min(from, readEnds[k]);
                kept = edges.data() + edgeAt[k] + (i - edgeFrom[k]);
            } else if (i < to) {
                end = std::min(to, readEnds[k]);
                kept = x + i;
            } else {
                end = readEnds[k];
                kept = edges.data() + edgeAt[k + 1] + (i - edgeFrom[k + 1]);
            }
            std::copy(kept, kept + (end - i), scratch.source.begin() + (i - reads[k]));
            i = end;
        }
        if (st.timing) {
            scratch.y.resize(static_cast<std::size_t>(lasts[k] - firsts[k]));
            pitchAndLevel(st, osc, k, sums[k].at, firsts[k], lasts[k], n, scratch.source.data(), reads[k],
                          scratch.y.data(), firsts[k]);
            shiftInTime(st, osc.swingA[k], osc.swingB[k], from, to, n, scratch.y.data(), firsts[k], x);
        } else {
            pitchAndLevel(st, osc, k, sums[k].at, from, to, n, scratch.source.data(), reads[k], x, 0);
        }
    });
}

void Plan::applyWhole(float* x, const CancelCheck& cancel) const {
    ScopedSampleBuffer whole(makeSampleBuffer(nullptr, n));
    float* y = whole.get().data;
    forPiecesPollingCancel(n, cancel, [&](int from, int) {
        const auto k = static_cast<std::size_t>(from / kPiece);
        const int end = k + 1 < firsts.size() ? firsts[k + 1] : n;
        pitchAndLevel(st, osc, k, sums[k].at, firsts[k], end, n, x, 0, y, 0);
    }, [](int) {});
    forPiecesPollingCancel(n, cancel, [&](int from, int to) {
        const auto k = static_cast<std::size_t>(from / kPiece);
        if (st.timing) shiftInTime(st, osc.swingA[k], osc.swingB[k], from, to, n, y, 0, x);
        else std::copy(y + from, y + to, x + from);
    }, [](int) {});
}

}  // namespace

MicroDriftPieces MicroDriftPlan::applyTo(float* samples, const CancelCheck& cancel) const {
    return apply_ && samples != nullptr ? apply_(samples, cancel) : MicroDriftPieces{};
}

std::optional<MicroDriftPieces> MicroDriftPlan::followWriter(float* samples) const {
    if (samples == nullptr) return std::nullopt;
    return follow_ ? follow_(samples) : MicroDriftPieces{};
}

MicroDriftPlan MicroDriftModule::planMicroDrift(int n, int sampleRate, ModuleContext& ctx, std::mt19937& rng,
                                                const ModuleProgress& progress) const {
    const float detune = resolveLimited("detune_cents", ctx, 1.5f, 4.0f, rng);
    const float depth = resolveLimited("tremolo_depth", ctx, 0.005f, 0.02f, rng);
    const float shiftMs = resolveLimited("stereo_shift_ms", ctx, 0.1f, 0.5f, rng);
    const float intensity = resolveLimited("intensity", ctx, 0.5f, 1.0f, rng);
    if (progress) progress(0.0f, "micro_drift");
    const float p1 = drawStartPhase(rng);
    const float p2 = drawStartPhase(rng);
    const float p3 = drawStartPhase(rng);
    const bool canRun = n > 0 && sampleRate > 0;
    Stages st;
    st.pitch = detune > 0.1f && intensity > 0.01f;
    st.level = depth > 0.001f && intensity > 0.01f;
    const int shift = static_cast<int>(static_cast<float>(sampleRate) * shiftMs * 0.001f);
    st.timing = shiftMs > 0.01f && intensity > 0.01f && canRun && shift > 0 && shift < n / 2;
    st.scale = std::clamp(detune * intensity / 1200.0f, -kLargestPitchScale, kLargestPitchScale);
    st.amount = intensity * depth;
    st.swing = static_cast<float>(shift) * intensity;

    MicroDriftPlan result;
    result.stages_ = (st.pitch ? 1 : 0) | (st.level ? 2 : 0);
    if (!canRun || !(st.pitch || st.level || st.timing)) return result;
    const std::array<DriftOscillator, 6> start = {
        DriftOscillator(0.023f, p1, sampleRate),
        DriftOscillator(0.023f * 1.618034f, static_cast<double>(p1 + 1.0f), sampleRate),
        DriftOscillator(0.037f, p2, sampleRate),
        DriftOscillator(0.037f * 1.7320508f, static_cast<double>(p2 + 0.7f), sampleRate),
        DriftOscillator(0.019f, p3, sampleRate),
        DriftOscillator(0.019f * 1.618034f, static_cast<double>(p3 + 2.1f), sampleRate)};
    auto plan = std::make_shared<Plan>(n, st, start, ctx.cancel);
    result.apply_ = [plan](float* x, const CancelCheck& cancel) {
        MicroDriftPieces pieces;
        if (!plan->piecesAlone) {
            plan->applyWhole(x, cancel);
            return pieces;
        }
        plan->keepEdges(x, plan->n);
        pieces.count_ = plan->pieces;
        pieces.make_ = [plan, x](int piece) { plan->makePiece(x, piece); };
        return pieces;
    };
    result.follow_ = [plan](float* x) -> std::optional<MicroDriftPieces> {
        if (!plan->piecesAlone) return std::nullopt;
        plan->edges.resize(plan->edgeAt.back());  // never moves while pieces read it
        MicroDriftPieces pieces;
        pieces.count_ = plan->pieces;
        pieces.make_ = [plan, x](int piece) { plan->makePiece(x, piece); };
        pieces.needed_ = plan->inputNeeded();
        pieces.keep_ = [plan, x](int finalUpTo) { plan->keepEdges(x, finalUpTo); };
        return pieces;
    };
    return result;
}

void MicroDriftModule::applyMicroDrift(float* x, int n, int sampleRate, ModuleContext& ctx, std::mt19937& rng,
                                       ModuleProgress progress) const {
    const MicroDriftPlan plan = planMicroDrift(n, sampleRate, ctx, rng, progress);
    const MicroDriftPieces pieces = plan.applyTo(x, ctx.cancel);
    if (pieces.count() > 0)
        forPiecesPollingCancel(n, ctx.cancel, [&](int from, int) { pieces.make(from / kPiece); }, [](int) {});
    if (plan.pitch() && progress) progress(0.35f, "micro_drift");
    if (plan.level() && progress) progress(0.7f, "micro_drift");
    if (progress) progress(1.0f, "micro_drift");
}

SampleBuffer MicroDriftModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                       std::mt19937& rng, ModuleProgress progress) {
    ScopedSampleBuffer result(makeSampleBuffer(input, std::max(count, 0)));
    result.get().sampleRate = sampleRate;
    applyMicroDrift(result.get().data, result.get().sampleCount, sampleRate, context, rng, std::move(progress));
    return result.release();
}

}  // namespace nimbral
