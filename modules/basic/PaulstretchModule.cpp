// Paulstretch: Hann frames read at a slowly wandering position, magnitudes kept, phases redrawn.
#include "modules/basic/PaulstretchModule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/BlockMersenne.h"
#include "core/BufferOps.h"
#include "core/FramePipeline.h"
#include "core/RandomDraws.h"
#include "core/RealFft.h"
#include "core/VectorClones.h"
#include "core/WorkerPool.h"
#include "modules/basic/SpectrumPhases.h"
#include "modules/basic/StretchPieces.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/SoundFloor.h"

namespace nimbral {
namespace {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kPhaseScale = 3.7450704e-7f;  // 2 pi / 2^24
constexpr float kTwoPow24Inv = 1.0f / 16777216.0f;

// Context values reach the module unchecked (chain codes, presets): keep each in the
// range the stretch can process; a non-finite value counts as unset. A stretch below 1
// would divide by zero, and segments of 900 s or more would slip past the 30-minute cap.
// That cap lowers any stretch past 10000 first for every source from 0.18 to 900 s long;
// a longer source, which it leaves alone, would stretch to weeks. The window's limits lie
// outside what the FFT sizes' own limits let through.
struct StretchSettings {
    float stretch;
    float window;
    float segment;
};

StretchSettings sanitise(const ModuleContext& ctx) {
    return {std::clamp(finiteOr(ctx.stretchFactor, 20.0f), 1.0f, 10000.0f),
            std::clamp(finiteOr(ctx.windowSizeSec, 0.35f), 0.01f, 10.0f),
            std::clamp(finiteOr(ctx.segmentDurationSec, 10.0f), 0.5f, 899.0f)};
}

// "phase_seed" truncated to an integer seed; out-of-range values saturate.
std::uint32_t resolvePhaseSeed(ModuleContext& ctx, std::mt19937& rng) {
    const double v = std::clamp(static_cast<double>(resolveParam("phase_seed", ctx, 0.0f, 999999.0f, rng)),
                                -2147483648.0, 2147483647.0);
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(std::trunc(v)));
}

float drawSegmentSeconds(float dur, float segmentSetting, std::mt19937& rng) {
    if (!(dur > 0.3f && dur < 60.0f)) return segmentSetting;
    float lo, hi;
    if (dur <= 1.0f) { lo = std::max(0.4f * dur, 0.3f); hi = 0.7f * dur; }
    else if (dur <= 3.0f) { lo = 0.4f * dur; hi = 0.75f * dur; }
    else if (dur <= 5.0f) { lo = 0.5f * dur; hi = 0.85f * dur; }
    else if (dur <= 15.0f) { lo = 0.3f * dur; hi = 0.6f * dur; }
    else if (dur <= 30.0f) { lo = 0.25f * dur; hi = 0.5f * dur; }
    else { lo = 0.2f * dur; hi = 0.4f * dur; }
    lo = std::max(lo, 0.4f);
    return static_cast<float>(rng() >> 8) * (std::max(hi, lo) - lo) * kTwoPow24Inv + lo;
}

// A slice whose peak lies this far under the source's own holds little more than a one-shot's
// decayed tail, or the silence after it. Chains that work on absolute levels take its stretch down
// to nothing, or raise a later module's own noise (a saturation's hiss) in its place: plucked notes
// and short hits whose slices lay 10 to 20 dB under their peak were still refused by some styles.
constexpr float kSilentSliceDb = -10.0f;

// Start of the segLen samples of the source that hold the most energy (the first such): the
// source's loudest part, a decaying one-shot from its attack on. Where the sound they hold is
// shorter than they are (a hit amid digital silence), the slice is centred on it as far as the
// source allows.
int loudestSliceStart(const float* source, int count, int segLen) {
    double energy = 0.0;
    for (int i = 0; i < segLen; ++i) energy += static_cast<double>(source[i]) * source[i];
    double best = energy;
    int loudest = 0;
    for (int start = 1; start + segLen <= count; ++start) {
        const double in = source[start + segLen - 1], out = source[start - 1];
        energy += in * in - out * out;
        if (energy > best) {
            best = energy;
            loudest = start;
        }
    }
    int first = loudest, last = loudest + segLen - 1;
    while (first < last && source[first] == 0.0f) ++first;
    while (last > first && source[last] == 0.0f) --last;
    return std::clamp((first + last + 1 - segLen) / 2, 0, count - segLen);
}

// Where a stretch of `length` samples drawn at `start` begins once it no longer opens in a floor
// run that the sound follows (the room before a chord): where the sound begins, or as near to it
// as the stretch fits. Past the floor run, it also passes the blocks that lie under `soundLevel`,
// up to the first within the stretch that does not: a café's voices or a swelling room where the
// floor run ends, taken for sound, hold no more of it than the floor does. A stretch can open in a
// floor run no sound follows only when the whole source after it is floor, which the level tests
// already turn away.
int pastLeadingFloor(const SoundFloor& floor, const float* source, float soundLevel, int start, int length,
                     int count) {
    if (!floor.inFloorRun(start)) return start;
    long long soundStart = floor.floorRunEnd(start);
    if (soundStart >= count) return start;
    const long long block = floor.blockLength(), end = std::min<long long>(static_cast<long long>(start) + length, count);
    for (long long at = soundStart; at < end; at += block) {
        if (computeRms(source + at, static_cast<int>(std::min(block, count - at))) < soundLevel) continue;
        soundStart = at;
        break;
    }
    return static_cast<int>(std::min<long long>(soundStart, count - length));
}

// One segment; a pick that holds nothing of the sound (silence, or a one-shot's decayed tail) is
// replaced by the source's loudest part. A slice that opens in the floor before the sound starts
// where the sound does instead, and is cut short at the source's end where it would not fit: a
// stretch of a short source dwells on its opening, and would otherwise hold the room.
void chooseOneSegment(const float*& source, int& count, int sampleRate, int segLen, std::mt19937& rng,
                      std::vector<float>& store, StretchPieces& pieces) {
    if (segLen >= count || segLen < 1) return;
    const int range = count - segLen;
    int start = uniformIntDraw(rng, 0, range);
    const float slicePeak = computePeak(source + start, segLen);
    const float silentUnder = computePeak(source, count) * std::pow(10.0f, kSilentSliceDb / 20.0f);
    if (slicePeak < 1e-6f || slicePeak < silentUnder) start = loudestSliceStart(source, count, segLen);
    const SoundFloor floor({source}, count, sampleRate);
    if (floor.inFloorRun(start) && floor.floorRunEnd(start) < count) {
        start = static_cast<int>(floor.floorRunEnd(start));
        segLen = std::min(segLen, count - start);
    }
    pieces = {{start}, segLen, 0};
    joinStretchPieces(source, count, pieces, store);
    source = store.data();
    count = segLen;
}

float sparsePeak(const float* x, int n) {
    float peak = 0.0f;
    for (int i = 0; i < n; i += 64) peak = std::max(peak, std::fabs(x[i]));
    return peak;
}

// A piece this far under the level its source holds comes from a decaying sound's ring-out, or the
// silence after it. Stretched, chains that work on absolute levels took it under the loudness gate:
// a chord left to ring was refused as silent at some seeds.
constexpr float kPieceUnderHeldDb = -15.0f;

// Several loudness-matched pieces in source order, joined with linear crossfades.
void joinPieces(const float*& source, int& count, int sampleRate, int segLen, int pieces, std::mt19937& rng,
                std::vector<float>& store, StretchPieces& drawn) {
    const int pieceLen = segLen / pieces;
    if (pieceLen < 1) return;
    int xf = std::max(std::min(sampleRate / 20, static_cast<int>(static_cast<float>(pieceLen) * 0.05f)), 64);
    xf = std::min(xf, pieceLen);
    // Each piece holds the sound, and does not open in a floor run (the stretch dwells on what a
    // piece opens with): a draw that fails either is drawn again, at most three more times, then
    // replaced by the loudest stretch of the source, moved past any floor it opens in. A draw that
    // holds the sound is kept as drawn.
    const SoundFloor floor({source}, count, sampleRate);
    const float soundFloor = floor.heldLevel() * std::pow(10.0f, kPieceUnderHeldDb / 20.0f);
    const auto holdsSound = [&](int start) {
        return sparsePeak(source + start, pieceLen) >= 1e-6f && computeRms(source + start, pieceLen) >= soundFloor &&
               !floor.inFloorRun(start);
    };
    std::vector<int> starts;
    for (int p = 0; p < pieces; ++p) {
        const int range = count - pieceLen;
        if (range <= 0) break;
        int start = uniformIntDraw(rng, 0, range);
        bool holds = holdsSound(start);
        for (int retry = 0; retry < 3 && !holds; ++retry) {
            start = uniformIntDraw(rng, 0, range);
            holds = holdsSound(start);
        }
        if (!holds)
            start = pastLeadingFloor(floor, source, soundFloor, loudestSliceStart(source, count, pieceLen), pieceLen, count);
        starts.push_back(start);
    }
    if (starts.size() < 2) return;
    std::sort(starts.begin(), starts.end());
    drawn = {std::move(starts), pieceLen, xf};
    joinStretchPieces(source, count, drawn, store);
    source = store.data();
    count = static_cast<int>(store.size());
}

int nearestPowerOfTwo(int winLen) {
    int lo = 1;
    while (lo <= winLen / 2) lo *= 2;
    if (winLen < 2) lo = 1;
    return (winLen - lo < 2 * lo - winLen) ? lo : 2 * lo;
}

// Round to nearest for |v| < 2^22 without a library call, so the bin loops vectorise.
inline float roundNearest(float v) {
    constexpr float kMagic = 12582912.0f;  // 1.5 * 2^23
    return (v + kMagic) - kMagic;
}

// Glides each bin's phase 70 % of the way (by the shorter turn) towards its fresh draw: the
// step is reduced by whole turns, then wrapped once into [-pi, pi]. Eight bins at a time in
// vector types, whose picks are masks (a plain loop keeps them as branches, since a skipped
// subtraction might raise a floating-point exception); every bin gets the same operations.
NIMBRAL_VECTOR_CLONES
void glidePhases(const std::uint32_t* raw, float* prev, float* phase, int n) {
    using Floats = float __attribute__((vector_size(32)));
    using Ints = std::int32_t __attribute__((vector_size(32)));
    using Words = std::uint32_t __attribute__((vector_size(32)));
    const Floats zero = {};
    const Floats scale = zero + kPhaseScale, inverseTurn = zero + 1.0f / kTwoPi, magic = zero + 12582912.0f;
    const Floats turn = zero + kTwoPi, pi = zero + kPi, minusPi = zero - kPi, share = zero + 0.7f;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        Words bits;
        Floats p;
        std::memcpy(&bits, raw + i, sizeof bits);
        std::memcpy(&p, prev + i, sizeof p);
        const Floats drawn = __builtin_convertvector(reinterpret_cast<Ints>(bits >> 8), Floats) * scale;
        Floats d = drawn - p;
        d -= ((d * inverseTurn + magic) - magic) * turn;
        const Floats down = d - turn;
        d = d > pi ? down : d;
        const Floats up = d + turn;
        d = d < minusPi ? up : d;
        const Floats next = d * share + p;
        std::memcpy(prev + i, &next, sizeof next);
        std::memcpy(phase + i, &next, sizeof next);
    }
    for (; i < n; ++i) {
        const float drawn = static_cast<float>(static_cast<std::int32_t>(raw[i] >> 8)) * kPhaseScale;
        float d = drawn - prev[i];
        d -= roundNearest(d * (1.0f / kTwoPi)) * kTwoPi;
        d = d > kPi ? d - kTwoPi : d;
        d = d < -kPi ? d + kTwoPi : d;
        prev[i] = d * 0.7f + prev[i];
        phase[i] = prev[i];
    }
}

// The loops a frame goes through, sample by sample.
NIMBRAL_VECTOR_CLONES
void multiplyInto(float* out, const float* x, const float* window, int n) {
    for (int k = 0; k < n; ++k) out[k] = x[k] * window[k];
}

NIMBRAL_VECTOR_CLONES
void shapeInto(float* shaped, const float* window, const float* time, float scale, int n) {
    for (int k = 0; k < n; ++k) shaped[k] = window[k] * (time[k] * scale);
}

NIMBRAL_VECTOR_CLONES
void addInto(float* out, const float* x, int n) {
    for (int k = 0; k < n; ++k) out[k] += x[k];
}

// What one thread needs to turn a frame: its own transform and per-bin scratch.
struct FrameWorkspace {
    FrameWorkspace(int fftSize, int bins) : fft(fftSize), scratch(bins) {}
    RealFft fft;
    PhaseScratch scratch;
};

// The slow wander of the read position: three sines whose rates and phases are the first draws
// of a stretch's generator, over at most 0.3 of the source (less one frame) either way.
class ReadWander {
public:
    template <typename Generator>
    ReadWander(Generator& g, int count, int fftSize, int frameCount)
        : amplitude_(static_cast<float>(count - fftSize) * 0.3f),
          lastFrame_(static_cast<float>(std::max(1, frameCount - 1))) {
        const float q = static_cast<float>(g() >> 8);
        ph1_ = static_cast<float>(g() >> 8) * kPhaseScale;
        ph2_ = static_cast<float>(g() >> 8) * kPhaseScale;
        ph3_ = static_cast<float>(g() >> 8) * kPhaseScale;
        f1_ = q * 1.8725352e-7f + 1.8849558f;
        f2_ = q * 3.0298256e-7f + 3.0499225f;
        f3_ = q * 4.9023606e-7f + 4.934878f;
    }

    // The wander at frame h, in samples.
    long long at(int h) const {
        const float t = static_cast<float>(h) / lastFrame_;
        const float wander =
            (std::sin(f1_ * t + ph1_) * 0.6f + std::sin(f2_ * t + ph2_) * 0.3f + std::sin(f3_ * t + ph3_) * 0.1f) *
            amplitude_;
        return static_cast<long long>(wander);
    }

private:
    float amplitude_, lastFrame_;
    float ph1_ = 0.0f, ph2_ = 0.0f, ph3_ = 0.0f, f1_ = 0.0f, f2_ = 0.0f, f3_ = 0.0f;
};

int jitterWidthFor(int inputHop) { return inputHop > 4 ? std::max(1, inputHop / 20) : 0; }

// The draws of a stretch in their fixed order: the read-position wander and, per frame,
// the jitter and one phase per bin, each bin's phase gliding 70 % of the way (by the
// shorter turn) towards its fresh draw.
class PhaseSequence {
public:
    PhaseSequence(std::uint32_t seed, int count, int fftSize, int inputHop, int frameCount)
        : g_(seed), wander_(g_, count, fftSize, frameCount), inputHop_(inputHop), bins_(fftSize / 2 + 1),
          jitterWidth_(jitterWidthFor(inputHop)), maxPos_(std::max(0, count - fftSize)),
          raw_(static_cast<std::size_t>(bins_)), previous_(static_cast<std::size_t>(bins_), 0.0f) {}

    // Draws frame h (frames come in order) into its read position and phase array.
    void next(int h, long long& position, float* phase) {
        const int jitter = jitterWidth_ > 0 ? uniformIntDraw(g_, -jitterWidth_, jitterWidth_) : 0;
        const long long pos = static_cast<long long>(jitter) + wander_.at(h) + static_cast<long long>(inputHop_) * h;
        position = std::clamp(pos, 0LL, maxPos_);

        g_.fill(raw_.data(), raw_.size());
        const std::uint32_t* raw = raw_.data();
        float* prev = previous_.data();
        if (h == 0) {
            for (int i = 0; i < bins_; ++i) prev[i] = static_cast<float>(static_cast<std::int32_t>(raw[i] >> 8)) * kPhaseScale;
            std::copy(prev, prev + bins_, phase);
            return;
        }
        glidePhases(raw, prev, phase, bins_);
    }

private:
    BlockMersenne g_;
    ReadWander wander_;
    int inputHop_, bins_;
    int jitterWidth_;
    long long maxPos_;
    std::vector<std::uint32_t> raw_;
    std::vector<float> previous_;
};

// How much the frames making the stretch's first `made` output samples read each part of its
// source (a tenth of the recording's blocks at a time), whatever their jitter: where the wander
// holds the read still, its frames weigh as much as they are heard.
ReadWeights framesRead(const StretchPlan& plan, int count, std::uint32_t phaseSeed, int made, int cell) {
    BlockMersenne g(phaseSeed);
    const ReadWander wander(g, count, plan.fftSize, plan.frameCount);
    const long long maxPos = std::max(0, count - plan.fftSize);
    const auto frames = static_cast<int>(std::min<long long>(plan.frameCount, (std::max(made, 1) - 1LL) / plan.outputHop + 1));
    ReadWeights read;
    read.cell = std::max(cell, 1);
    for (int h = 0; h < frames; ++h) {
        const long long pos = std::clamp(wander.at(h) + static_cast<long long>(plan.inputHop) * h, 0LL, maxPos);
        read.addFrame(pos, std::min<long long>(pos + plan.fftSize, count));
    }
    return read;
}

// One line, written at once so that channels stretched side by side do not interleave: each moved
// piece's start in the recording before and after, as the freeze logs a moved capture.
void logMovedPieces(const StretchPieces& drawn, const StretchPieces& moved, int sampleRate) {
    std::string line = "[Nimbral:Paulstretch] pieces moved off the recording's floor:";
    const char* separator = " ";
    for (std::size_t i = 0; i < drawn.starts.size() && i < moved.starts.size(); ++i) {
        if (drawn.starts[i] == moved.starts[i]) continue;
        char piece[64];
        std::snprintf(piece, sizeof piece, "%s%.2fs -> %.2fs", separator,
                      static_cast<double>(drawn.starts[i]) / sampleRate, static_cast<double>(moved.starts[i]) / sampleRate);
        line += piece;
        separator = ", ";
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

// Where more than half of what the frames making the kept output read lies in the recording's
// floor (the room before or after a sound, or between its notes), the pieces move onto the sound
// and the source is joined again; their length, so the plan, stays. The chain keeps more than the
// render plays: where what the frames making the render's opening `heard` samples read still lies
// mostly in the floor, pieces move again by those frames alone, each only onto more of the sound
// (a short sound at the far end of a piece is otherwise played only in what the chain cuts, and
// the render holds the room or nothing). Judged once the plan and the phase seed are known, so
// that a stretch whose reading holds the sound keeps every draw.
void keepReadOnSound(const float* recording, int recordingCount, int sampleRate, const StretchPlan& plan,
                     std::uint32_t phaseSeed, int made, int heard, const float*& source, int count,
                     std::vector<float>& segmentStore, std::vector<float>& padStore) {
    if (plan.pieces.empty()) return;
    const SoundFloor floor({recording}, recordingCount, sampleRate);
    if (!floor.hasFloorRun()) return;
    const int cell = std::max(1, floor.blockLength() / 10);
    StretchPieces pieces = plan.pieces;
    bool moved = moveReadOntoSound(floor, recordingCount, pieces, framesRead(plan, count, phaseSeed, made, cell));
    if (heard > 0 && heard < made) {
        const ReadWeights played = framesRead(plan, count, phaseSeed, heard, cell);
        moved = moveHeardOntoSound(floor, recordingCount, pieces, played) || moved;
    }
    if (!moved) return;
    logMovedPieces(plan.pieces, pieces, sampleRate);
    joinStretchPieces(recording, recordingCount, pieces, segmentStore);
    source = segmentStore.data();
    if (count > static_cast<int>(segmentStore.size())) {
        padStore.assign(segmentStore.begin(), segmentStore.end());
        padStore.resize(static_cast<std::size_t>(count), 0.0f);
        source = padStore.data();
    }
}

// Which output blocks of a watched stretch are finished: the peak of each as it is finished, and
// how far the output is final (every block before it finished), told to the watch as it grows.
class FinishedPrefix {
public:
    FinishedPrefix(int blocks, int hop, int outputLimit, const StretchWatch* watch, WatchedStretch* watched)
        : hop_(hop), limit_(outputLimit), watch_(watch), watched_(watched),
          done_(watched != nullptr ? static_cast<std::size_t>(std::max(blocks, 0)) : 0, 0) {}

    void blockDone(int block, const float* samples) {
        const long long from = static_cast<long long>(block) * hop_;
        const int length = static_cast<int>(std::clamp<long long>(limit_ - from, 0, hop_));
        int bad = 0;
        const float peak = peakCountingNonFinite(samples, length, bad);
        std::lock_guard<std::mutex> guard(lock_);
        watched_->peak = std::max(watched_->peak, peak);
        if (bad > 0) watched_->finite = false;
        done_[static_cast<std::size_t>(block)] = 1;
        while (prefix_ < static_cast<int>(done_.size()) && done_[static_cast<std::size_t>(prefix_)] != 0) ++prefix_;
        // Told a drift piece's worth at a time: each call wakes whoever waits for the output.
        const int final = static_cast<int>(std::min<long long>(limit_, static_cast<long long>(prefix_) * hop_));
        if (final - told_ >= kTellEvery) tell(final);
    }

    // Every block is finished; the samples past the last one are never written.
    void end() {
        std::lock_guard<std::mutex> guard(lock_);
        tell(limit_);
    }

private:
    static constexpr int kTellEvery = 1 << 15;

    void tell(int final) {
        if (final <= told_) return;
        told_ = final;
        if (watch_ != nullptr && watch_->final) watch_->final(final);
    }

    const int hop_, limit_;
    const StretchWatch* watch_;
    WatchedStretch* watched_;
    std::mutex lock_;
    std::vector<char> done_;
    int prefix_ = 0, told_ = 0;
};

// The output limit (see stretchFrames) that lets through exactly the frames of the whole output
// that start before sample made: each of the first made samples then sums all of its frames.
int outputLimitFor(const StretchPlan& plan, int made) {
    if (made >= plan.outputCount) return plan.outputCount;
    const long long starting = (static_cast<long long>(std::max(made, 1)) - 1) / plan.outputHop + 1;
    return static_cast<int>(std::min<long long>(plan.outputCount, (starting - 1) * plan.outputHop + plan.fftSize));
}

}  // namespace

bool PaulstretchModule::prepareSource(const float*& source, int& count, int sampleRate, const ModuleContext& ctx,
                                      std::mt19937& rng, std::vector<float>& segmentStore,
                                      std::vector<float>& padStore, StretchPlan& plan) {
    if (count <= 0 || sampleRate <= 0 || source == nullptr) return false;
    const StretchSettings settings = sanitise(ctx);
    plan.stretchFactor = settings.stretch;
    plan.pieces = {};
    const float dur = static_cast<float>(count) / static_cast<float>(sampleRate);

    if (!ctx.correctionMode) {
        const float seconds = drawSegmentSeconds(dur, settings.segment, rng);
        const int segLen = static_cast<int>(static_cast<float>(sampleRate) * seconds);
        if (dur <= 3.0f || count <= segLen) {
            chooseOneSegment(source, count, sampleRate, segLen, rng, segmentStore, plan.pieces);
        } else {
            int pieces = 2;
            if (dur > 30.0f) pieces = 2 + static_cast<int>(rng() % 3u);
            else if (dur > 10.0f) pieces = 2 + static_cast<int>(rng() & 1u);
            joinPieces(source, count, sampleRate, segLen, pieces, rng, segmentStore, plan.pieces);
        }
    }

    const float seconds = static_cast<float>(count) / static_cast<float>(sampleRate);
    if (plan.stretchFactor * seconds > 1800.0f) {
        const float c = 1800.0f / seconds;
        if (c >= 2.0f) plan.stretchFactor = c;
    }
    const float s = plan.stretchFactor;

    const int winLen = static_cast<int>(static_cast<float>(sampleRate) * settings.window);
    int fftSize = nearestPowerOfTwo(winLen);
    if (s <= 50.0f) fftSize = std::clamp(fftSize, 8192, 16384);
    else if (s <= 80.0f) fftSize = std::clamp(fftSize, 16384, 32768);
    else fftSize = std::clamp(fftSize, 32768, 65536);

    const int wholeStretch = static_cast<int>(s);
    const auto enoughFrames = [&](int size) {
        const int h = std::max(1, (size / 4) / wholeStretch);
        return count > size && (count - size) / h + 1 >= 40;
    };
    while (fftSize > 2048 && !enoughFrames(fftSize)) fftSize /= 2;

    if (count < fftSize) {
        padStore.assign(source, source + count);
        padStore.resize(static_cast<std::size_t>(fftSize), 0.0f);
        source = padStore.data();
        count = fftSize;
    }

    plan.fftSize = fftSize;
    plan.outputHop = fftSize / 4;
    plan.inputHop = std::max(1, static_cast<int>(static_cast<float>(plan.outputHop) / s));
    plan.window.resize(static_cast<std::size_t>(fftSize));
    const float step = kTwoPi / static_cast<float>(fftSize);
    for (int k = 0; k < fftSize; ++k)
        plan.window[static_cast<std::size_t>(k)] = (1.0f - std::cos(step * static_cast<float>(k))) * 0.5f;
    plan.frameCount = std::max(1, (count - fftSize) / plan.inputHop + 1);
    const long long outputCount = static_cast<long long>(plan.frameCount) * plan.outputHop + fftSize;
    plan.outputCount = static_cast<int>(std::min<long long>(outputCount, std::numeric_limits<int>::max()));
    return true;
}

void PaulstretchModule::stretchFrames(const float* source, int count, int fftSize, int inputHop, int outputHop,
                                      int frameCount, int outputLimit, const std::vector<float>& window,
                                      std::uint32_t phaseSeed, float* output, ModuleProgress progress,
                                      const CancelCheck& cancel, const StretchWatch* watch,
                                      WatchedStretch* watched) {
    cancel.poll();
    // Frames ending past outputLimit add nothing, and they come last: they are not drawn.
    const long long fitting = outputLimit >= fftSize ? (static_cast<long long>(outputLimit) - fftSize) / outputHop + 1 : 0;
    const int frames = static_cast<int>(std::min<long long>(frameCount, fitting));
    if (frames <= 0) return;
    const int bins = fftSize / 2 + 1;
    const float scale = 1.0f / static_cast<float>(fftSize);
    const int overlap = (fftSize + outputHop - 1) / outputHop;
    PhaseSequence phases(phaseSeed, count, fftSize, inputHop, frameCount);
    ScratchShelf<FrameWorkspace> shelf([=] { return std::make_unique<FrameWorkspace>(fftSize, bins); });

    // The draws stay in frame order on one generator; the frames themselves are independent
    // once drawn and are turned on every core; each output sample adds its frames in frame
    // order. So the samples are the same whatever the number of cores. A slot holds a
    // frame's read position and phases until it is turned, then its shaped samples.
    // At least enough slots for every thread to have a frame in hand and one drawn ahead;
    // within 4 MB up to four times that, so that a thread held up on one frame stalls the
    // others only much later.
    const int fewest = 2 * (renderWorkerCount() + 1) + overlap;
    const int slotCount = std::max(fewest, std::min(4 * fewest, (1 << 20) / fftSize));
    std::vector<long long> position(static_cast<std::size_t>(slotCount));
    // Not cleared: a slot is read only after its draw and turn have written it, and its first
    // writes then fault its pages in on whichever cores turn the frames.
    const std::unique_ptr<float[]> slots(new float[static_cast<std::size_t>(slotCount) * static_cast<std::size_t>(fftSize)]);
    const auto slotData = [&](int slot) { return slots.get() + static_cast<std::size_t>(slot) * fftSize; };

    FramePipelineSteps steps;
    steps.draw = [&](int frame, int slot) {
        if (frame > 0) cancel.poll();
        phases.next(frame, position[static_cast<std::size_t>(slot)], slotData(slot));
    };
    steps.turn = [&](int, int slot) {
        shelf.with([&](FrameWorkspace& w) {
            float* time = w.fft.timeBuffer();
            multiplyInto(time, source + position[static_cast<std::size_t>(slot)], window.data(), fftSize);
            w.fft.forwardInPlace();
            float* shaped = slotData(slot);
            givePhases(w.fft.spectrumBuffer(), shaped, bins, w.scratch);  // the phases are read before shaped is written
            w.fft.inverseInPlace();
            shapeInto(shaped, window.data(), time, scale, fftSize);
        });
    };
    FinishedPrefix finished(frames + overlap - 1, outputHop, outputLimit, watch, watched);
    steps.finishBlock = [&](int block) {
        float* out = output + static_cast<long long>(block) * outputHop;
        const int last = std::min(block, frames - 1);
        for (int f = std::max(0, block - overlap + 1); f <= last; ++f) {
            const int offset = (block - f) * outputHop;
            addInto(out, slotData(f % slotCount) + offset, std::min(outputHop, fftSize - offset));
        }
        if (watched != nullptr) finished.blockDone(block, out);
    };
    int reported = 0;
    if (progress) {
        steps.progress = [&](int done) {
            if (done < frames && done / 500 == reported / 500 && reported > 0) return;
            reported = done;
            progress(static_cast<float>(done) * 0.9f / static_cast<float>(frames) + 0.05f, "Dreamtime: FFT processing");
        };
    }
    runFramePipeline(frames, overlap, slotCount, steps);
    if (watched != nullptr) finished.end();
}

SampleBuffer PaulstretchModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                        std::mt19937& rng, ModuleProgress progress) {
    const float* source = input;
    int sourceCount = count;
    std::vector<float> segmentStore, padStore;
    StretchPlan plan;
    if (!prepareSource(source, sourceCount, sampleRate, context, rng, segmentStore, padStore, plan))
        return emptyResult(sampleRate);

    const std::uint32_t phaseSeed = resolvePhaseSeed(context, rng);
    // Only what the chain keeps of a long stretch is made, so that memory and time follow the
    // render's length and not the factor (a chain code sets any): every frame that starts before
    // the samples made end, so that each of them sums the same frames as in the whole output. The
    // last of those frames reach past them; the samples there lack later frames and are left out.
    const int made = static_cast<int>(keptOutputLength(context, plan.outputCount));
    const int heard = static_cast<int>(std::min<std::int64_t>(context.heardLength, made));
    keepReadOnSound(input, count, sampleRate, plan, phaseSeed, made, heard, source, sourceCount, segmentStore,
                    padStore);
    const int limit = outputLimitFor(plan, made);
    ScopedSampleBuffer result(makeSampleBuffer(nullptr, limit));
    SampleBuffer& out = result.get();
    out.sampleRate = sampleRate;
    if (progress) progress(0.05f, "Dreamtime: FFT processing");
    stretchFrames(source, sourceCount, plan.fftSize, plan.inputHop, plan.outputHop, plan.frameCount, limit,
                  plan.window, phaseSeed, out.data, progress, context.cancel);
    // The allocation stays; the peak guard and the chain see the samples made.
    out.sampleCount = made;
    if (progress) progress(1.0f, "Dreamtime: complete");
    return guardedResult(result.release(), 1.0f, 0.95f);
}

int PaulstretchModule::stretchInto(float* destination, int destinationCapacity, const float* source,
                                   int sourceCount, int sampleRate, ModuleContext& ctx, std::mt19937& rng,
                                   ModuleProgress progress) const {
    std::vector<float> segmentStore, padStore;
    StretchPlan plan;
    if (destination == nullptr || destinationCapacity <= 0) return 0;
    if (!prepareSource(source, sourceCount, sampleRate, ctx, rng, segmentStore, padStore, plan)) return 0;
    const std::uint32_t phaseSeed = resolvePhaseSeed(ctx, rng);
    int n = std::min(destinationCapacity, plan.outputCount);
    if (progress) progress(0.05f, "Dreamtime: FFT processing");
    stretchFrames(source, sourceCount, plan.fftSize, plan.inputHop, plan.outputHop, plan.frameCount, n, plan.window,
                  phaseSeed, destination, progress, ctx.cancel);
    if (!guardPeak(destination, n, 1.0f, 0.95f)) {
        // A failed stretch writes nothing: the caller's channel holds no NaN or infinity.
        std::fill(destination, destination + n, 0.0f);
        n = 0;
    }
    if (progress) progress(1.0f, "Dreamtime: complete");
    return n;
}

WatchedStretch PaulstretchModule::stretchWatched(float* destination, int destinationCapacity, const float* source,
                                                 int sourceCount, int sampleRate, ModuleContext& ctx,
                                                 std::mt19937& rng, ModuleProgress progress,
                                                 const StretchWatch& watch) const {
    std::vector<float> segmentStore, padStore;
    StretchPlan plan;
    WatchedStretch result;
    if (destination == nullptr || destinationCapacity <= 0) return result;
    if (!prepareSource(source, sourceCount, sampleRate, ctx, rng, segmentStore, padStore, plan)) return result;
    const std::uint32_t phaseSeed = resolvePhaseSeed(ctx, rng);
    result.count = std::min(destinationCapacity, plan.outputCount);
    if (watch.starting) watch.starting(result.count);
    if (progress) progress(0.05f, "Dreamtime: FFT processing");
    stretchFrames(source, sourceCount, plan.fftSize, plan.inputHop, plan.outputHop, plan.frameCount, result.count,
                  plan.window, phaseSeed, destination, progress, ctx.cancel, &watch, &result);
    if (progress) progress(1.0f, "Dreamtime: complete");
    return result;
}

}  // namespace nimbral
