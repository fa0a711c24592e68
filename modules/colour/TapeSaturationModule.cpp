// Tape machine imitation: two-band saturation at twice the rate, speed high cut, warmth, wow/flutter, hiss.
#include "modules/colour/TapeSaturationModule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <functional>
#include <optional>
#include <vector>

#include "core/BufferOps.h"
#include "core/FloatSines.h"
#include "core/RandomDraws.h"
#include "core/WorkerPool.h"
#include "modules/shared/IirSections.h"
#include "modules/shared/JuceBiquad.h"
#include "modules/shared/ModuleResult.h"
#include "modules/shared/ParamLimits.h"
#include "modules/shared/PiecewiseRecurrence.h"

namespace nimbral {
namespace {

// Two sections with Q 0.5412 and 1.3066 form a fourth-order Butterworth
// low-pass at 0.45 x the base rate, designed for the doubled rate.
struct AntiImaging {
    JuceBiquad first;
    JuceBiquad second;
    explicit AntiImaging(double baseRate)
        : first(fx::lowPassCoefficients(2.0 * baseRate, static_cast<float>(0.45 * baseRate), 0.5412f)),
          second(fx::lowPassCoefficients(2.0 * baseRate, static_cast<float>(0.45 * baseRate), 1.3066f)) {}
    float process(float x) { return second.process(first.process(x)); }
};

// Every variable of the saturation and the filters after it (their constants too); only
// floats, so two states can be compared byte by byte.
struct SaturationState {
    JuceBiquad split;
    AntiImaging upFull, upLow, down;
    float previousIn = 0.0f, previousOut = 0.0f;
    JuceBiquad highCut;
    JuceBiquad warmthFilter;
};

// Samples per piece of a walk run on a core of its own.
constexpr std::size_t kPieceLength = 65536;
// The tape is made a batch of pieces at a time.
constexpr std::size_t kPiecesPerBatch = 8;
constexpr std::size_t kBatch = kPiecesPerBatch * kPieceLength;
// What the saturation's and the hiss's filters take, run from a cold start, to forget it
// (nearly always).
constexpr std::size_t kSaturationWarmUp = 12288;
constexpr std::size_t kHissWarmUp = 4096;

// One sample of the two-band saturation at twice the rate and the filters after it (DC block,
// speed high cut, warmth).
struct SaturationStep {
    const float* input;
    float G, A, N, L, M, R;
    bool warm;
    float warmthAmount;

    float operator()(SaturationState& s, std::size_t i) const {
        const float x = input[i];
        const float low = s.split.process(x);
        // The doubled rate: each input sample, then a zero, through the anti-imaging filters.
        const float even = saturate(s.upFull.process(2.0f * x), s.upLow.process(2.0f * low));
        const float odd = saturate(s.upFull.process(0.0f), s.upLow.process(0.0f));
        const float in = s.down.process(even);
        s.down.process(odd);
        float v = in - s.previousIn + R * s.previousOut;
        s.previousIn = in;
        s.previousOut = v;
        v = s.highCut.process(v);
        if (warm) v += s.warmthFilter.process(v) * warmthAmount;
        return v;
    }

    float saturate(float full, float lo) const {
        const float hi = (full - lo) * G;
        return std::tanh(hi * (1.0f + A * hi)) * N + std::tanh(lo * L) * M;
    }
};

SaturationStep saturationStep(const float* input, int sampleRate, float drive, float warmth) {
    const float G = 1.0f + 4.0f * drive;
    const float A = 0.1f * drive;
    const float N = 1.0f / (1.0f + A);
    const float L = 1.0f + (4.0f * drive) * 0.35f;
    return {input, G, A, N, L, N * G / L, 1.0f - 125.66371f / static_cast<float>(sampleRate), warmth > 0.1f,
            warmth * 0.3f};
}

SaturationState saturationStart(int sampleRate, int tapeSpeed) {
    // From speed 4 on the formula's cut-off is 0 Hz or below, where a low-pass has no valid
    // coefficients (its poles leave the unit circle): it is held at 20 Hz.
    const float highCut = std::clamp(15000.0f - 4000.0f * static_cast<float>(tapeSpeed), 20.0f,
                                     0.45f * static_cast<float>(sampleRate));
    return {JuceBiquad(fx::lowPassCoefficients(sampleRate, 500.0f)),
            AntiImaging(sampleRate),
            AntiImaging(sampleRate),
            AntiImaging(sampleRate),
            0.0f,
            0.0f,
            JuceBiquad(fx::lowPassCoefficients(sampleRate, highCut)),
            JuceBiquad(fx::lowPassCoefficients(sampleRate, 250.0f))};
}

// The saturated signal depends on the input alone and its filters forget their start, so it
// is made in order a stretch at a time, in pieces on every core; it never needs to exist whole.
using SaturationPieces = PiecewiseRecurrence<SaturationState, SaturationStep>;

// The saturated signal the tape reads: a stretch of it at a time while the read positions move
// forward only; when they may run backwards, the whole signal, made first.
class SaturatedSource {
public:
    SaturatedSource(SaturationPieces& pieces, std::size_t n, bool forwardOnly, const CancelCheck& cancel)
        : pieces_(pieces), forwardOnly_(forwardOnly) {
        if (forwardOnly_) return;
        held_.resize(n);
        while (made_ < n) {
            const std::size_t length = std::min(kBatch, n - made_);
            cancel.pollAcross(made_, length);
            pieces_.run(held_.data() + made_, made_, length);
            made_ += length;
        }
    }

    // Forgets the samples before first and plans the making of those up to last; returns how
    // many pieces of it to run (none when they are there already). Neither bound may go down.
    std::size_t plan(std::size_t first, std::size_t last, const CancelCheck& cancel) {
        if (!forwardOnly_) return 0;
        const std::size_t drop = std::min(first, made_) - start_;
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(drop));
        start_ += drop;
        if (made_ > last) return 0;
        const std::size_t length = last + 1 - made_;
        held_.resize(made_ + length - start_);
        cancel.pollAcross(made_, length);
        planned_ = true;
        return pieces_.plan(held_.data() + (made_ - start_), made_, length);
    }
    void runPiece(std::size_t piece) { pieces_.runPiece(piece); }
    void settle() {
        if (!planned_) return;
        pieces_.settle();
        made_ = start_ + held_.size();
        planned_ = false;
    }

    float at(std::size_t index) const { return held_[index - start_]; }

private:
    SaturationPieces& pieces_;
    bool forwardOnly_;
    std::vector<float> held_;
    std::size_t start_ = 0;
    std::size_t made_ = 0;
    bool planned_ = false;
};

// Pieces of work of several kinds, run at once.
class TaskList {
public:
    void add(std::size_t count, std::function<void(std::size_t)> task) {
        for (std::size_t i = 0; i < count; ++i) tasks_.push_back([task, i] { task(i); });
    }
    void run() {
        parallelFor(static_cast<int>(tasks_.size()), [this](int t) { tasks_[static_cast<std::size_t>(t)](); });
        tasks_.clear();
    }

private:
    std::vector<std::function<void()>> tasks_;
};

// The tape's speed at every sample, written into y, and where its read position stands before
// each piece of kPieceLength samples (the running sum of speed / rate; after the last sample,
// its total).
struct SpeedWalk {
    std::vector<double> positions;
    bool forward = true;
};

// The speed walk runs a piece at a time in three stages, each piece a stage behind the one
// before, so that the stages of three pieces run at once: the draws of the normal values in
// order (with their phases), then their values and the sines of the phases over the cores, then
// the walk itself, in order.
class SpeedWalker {
public:
    SpeedWalker(float* y, std::size_t n, int sampleRate, float wowDepth, float flutterDepth, std::mt19937& rng)
        : y_(y), n_(n), sampleRate_(sampleRate), wowDepth_(wowDepth), flutterDepth_(flutterDepth), rng_(rng) {
        const float wowRate = 0.5f + 1.5f * (static_cast<float>(rng() >> 8) / 16777216.0f);
        const float flutterRate = 4.0f + 8.0f * (static_cast<float>(rng() >> 8) / 16777216.0f);
        wowStep_ = wowRate * 6.2831854820251465 * (1.0 / sampleRate);
        flutterStep_ = flutterRate * 6.2831854820251465 * (1.0 / sampleRate);
        for (Slot& slot : slots_) {
            slot.normals.resize(kPieceLength);
            slot.squares.resize(kPieceLength / 2);
            slot.phases.resize(2 * kPieceLength);
            slot.sines.resize(2 * kPieceLength);
        }
    }

    SpeedWalk walk(const CancelCheck& cancel) {
        const std::size_t pieces = (n_ + kPieceLength - 1) / kPieceLength;
        TaskList tasks;
        for (std::size_t k = 0; k < pieces + 2; ++k) {
            if (k < pieces) {
                cancel.pollAcross(k * kPieceLength, length(k));
                tasks.add(1, [this, k](std::size_t) { draw(k); });
                tasks.add(1, [this, k](std::size_t) { advancePhases(k); });
            }
            if (k >= 1 && k - 1 < pieces)
                tasks.add(kParts, [this, k](std::size_t part) { prepare(k - 1, part); });
            if (k >= 2) tasks.add(1, [this, k](std::size_t) { step(k - 2); });
            tasks.run();
        }
        walk_.positions.push_back(pos_);
        return std::move(walk_);
    }

private:
    static constexpr std::size_t kParts = 8;
    struct Slot {
        // The accepted pairs of uniform values, each followed by its normal values.
        std::vector<float> normals;
        std::vector<float> squares;
        std::vector<double> phases;  // wow and flutter interleaved
        std::vector<float> sines;
    };

    std::size_t length(std::size_t piece) const { return std::min(kPieceLength, n_ - piece * kPieceLength); }
    Slot& slot(std::size_t piece) { return slots_[piece % slots_.size()]; }

    // The draws of the polar method (as core/PolarNormals.h takes them), a pair for every two samples
    // (the last one's second value drawn and never used where the channel has an odd length).
    void draw(std::size_t piece) {
        Slot& s = slot(piece);
        for (std::size_t j = 0, pairs = (length(piece) + 1) / 2; j < pairs; ++j) {
            float u, v, square;
            do {
                u = component();
                v = component();
                square = u * u + v * v;
            } while (square >= 1.0f || u == 0.0f || v == 0.0f);
            s.normals[2 * j] = u;
            s.normals[2 * j + 1] = v;
            s.squares[j] = square;
        }
    }
    float component() { return static_cast<float>(rng_() >> 8) * (1.0f / 8388608.0f) - 1.0f; }

    void advancePhases(std::size_t piece) {
        double* phases = slot(piece).phases.data();
        double wow = wowPhase_, flutter = flutterPhase_;
        for (std::size_t k = 0, end = length(piece); k < end; ++k) {
            phases[2 * k] = wow;
            phases[2 * k + 1] = flutter;
            wow += wowStep_;
            flutter += flutterStep_;
        }
        wowPhase_ = wow;
        flutterPhase_ = flutter;
    }

    void prepare(std::size_t piece, std::size_t part) {
        Slot& s = slot(piece);
        const std::size_t pairs = (length(piece) + 1) / 2;
        for (std::size_t j = pairs * part / kParts, end = pairs * (part + 1) / kParts; j < end; ++j) {
            const float square = s.squares[j];
            const float f = std::sqrt(-2.0f * std::log(square) / square);
            s.normals[2 * j] *= f;
            s.normals[2 * j + 1] *= f;
        }
        const std::size_t first = length(piece) * part / kParts, end = length(piece) * (part + 1) / kParts;
        sinesAsFloat(s.phases.data() + 2 * first, s.sines.data() + 2 * first, 2 * (end - first), 2);
    }

    void step(std::size_t piece) {
        const Slot& s = slot(piece);
        walk_.positions.push_back(pos_);
        float* y = y_ + piece * kPieceLength;
        double pos = pos_;
        float drift = drift_;
        bool forward = walk_.forward;
        for (std::size_t k = 0, end = length(piece); k < end; ++k) {
            drift = 0.999f * drift + 0.04995f * wowDepth_ * s.normals[k];
            const float speed = wowDepth_ * s.sines[2 * k] + drift + (flutterDepth_ * s.sines[2 * k + 1] + 1.0f);
            pos += static_cast<double>(speed) / sampleRate_;
            y[k] = speed;
            forward = forward && speed > 0.0f;
        }
        pos_ = pos;
        drift_ = drift;
        walk_.forward = forward;
    }

    float* y_;
    std::size_t n_;
    int sampleRate_;
    float wowDepth_, flutterDepth_;
    std::mt19937& rng_;
    double wowStep_ = 0.0, flutterStep_ = 0.0;
    double wowPhase_ = 0.0, flutterPhase_ = 0.0;
    double pos_ = 0.0;
    float drift_ = 0.0f;
    SpeedWalk walk_;
    std::array<Slot, 3> slots_;
};

// Reads the saturated signal through the wavering speed: the read position is the running sum
// of the speeds, scaled to end on the last sample, and each piece repeats the speed walk's sums
// from where that walk noted the piece starts, so the pieces can run at once.
class TapeReader {
public:
    TapeReader(SpeedWalk walk, std::size_t n, int sampleRate, SaturatedSource& source)
        : walk_(std::move(walk)), n_(n), sampleRate_(sampleRate), last_(static_cast<std::int64_t>(n) - 1),
          source_(source) {
        const double total = walk_.positions.back();
        scaled_ = total > 0.0;
        toEnd_ = scaled_ ? static_cast<double>(n - 1) / total : 1.0;
    }

    // The first and last saturated sample the pieces from .. end - 1 read, going forward:
    // one before where the first starts, two past where the last ends.
    std::size_t firstRead(std::size_t piece) const {
        return static_cast<std::size_t>(std::max<std::int64_t>(index(walk_.positions[piece]) - 1, 0));
    }
    std::size_t lastRead(std::size_t end) const {
        return static_cast<std::size_t>(std::min(index(walk_.positions[end]) + 2, last_));
    }

    // Overwrites the speeds of one piece of y with what the tape reads there.
    void readPiece(float* y, std::size_t piece) const {
        double pos = walk_.positions[piece];
        for (std::size_t i = piece * kPieceLength, stop = std::min(n_, i + kPieceLength); i < stop; ++i) {
            pos += static_cast<double>(y[i]) / sampleRate_;
            const double p = place(pos);
            const std::int64_t k = static_cast<std::int64_t>(p);
            const float d = static_cast<float>(p - static_cast<double>(k));
            const std::size_t k0 = static_cast<std::size_t>(std::max<std::int64_t>(k - 1, 0));
            const std::size_t k3 = static_cast<std::size_t>(std::min(k + 2, last_));
            const float p0 = source_.at(k0);
            const float p1 = source_.at(static_cast<std::size_t>(k));
            const float p2 = source_.at(static_cast<std::size_t>(std::min(k + 1, last_)));
            const float p3 = source_.at(k3);
            y[i] = p1 + 0.5f * ((p2 - p0) * d + (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3) * d * d +
                                (3.0f * p1 - p0 - 3.0f * p2 + p3) * d * d * d);
        }
    }

private:
    // The map is increasing and ends on the last sample; the clamp only
    // keeps a map that ran backwards inside the channel.
    double place(double pos) const {
        return std::clamp(scaled_ ? pos * toEnd_ : pos, 0.0, static_cast<double>(last_));
    }
    std::int64_t index(double pos) const { return static_cast<std::int64_t>(place(pos)); }

    SpeedWalk walk_;
    std::size_t n_;
    int sampleRate_;
    std::int64_t last_;
    SaturatedSource& source_;
    bool scaled_ = false;
    double toEnd_ = 1.0;
};

float uniformSigned(std::mt19937& rng) {
    return static_cast<float>(rng() >> 8) / 16777216.0f * 2.0f - 1.0f;
}

// Both hiss filters; only floats, compared byte by byte.
struct HissFilters {
    JuceBiquad highPass;
    JuceBiquad lowPass;
};

struct HissStep {
    const float* pink;
    float operator()(HissFilters& f, std::size_t i) const { return f.lowPass.process(f.highPass.process(pink[i])); }
};

// Pink noise from the step's engine, drawn in order a batch at a time (on any one thread), then
// band-limited: the filters forget their start, so they run in pieces on every core.
class Hiss {
public:
    Hiss(int sampleRate, std::mt19937& rng)
        : rng_(rng),
          pink_(kHissWarmUp + 2 * kBatch),
          filtered_(kBatch),
          // A fixed 14 kHz cut lies past Nyquist for rates of 28 kHz and below.
          pieces_(HissFilters{JuceBiquad(fx::highPassCoefficients(sampleRate, 800.0f)),
                              JuceBiquad(fx::lowPassCoefficients(
                                  sampleRate, std::min(14000.0f, 0.45f * static_cast<float>(sampleRate))))},
                  kPieceLength, kHissWarmUp, HissStep{pink_.data()}) {
        for (float& row : rows_) {
            row = uniformSigned(rng_);
            sum_ += row;
        }
    }

    // Draws the next batch's noise (after the kHissWarmUp values before it and the batch before).
    void draw(std::size_t length) {
        float* out = pink_.data() + kHissWarmUp + kBatch;
        for (std::size_t i = 0; i < length; ++i) {
            const int r = counter_ == 0 ? 11 : std::min(11, std::countr_zero(counter_));
            sum_ -= rows_[static_cast<std::size_t>(r)];
            rows_[static_cast<std::size_t>(r)] = uniformSigned(rng_);
            sum_ += rows_[static_cast<std::size_t>(r)];
            ++counter_;
            out[i] = (sum_ + uniformSigned(rng_)) / 13.0f;
        }
    }
    // Makes the drawn batch the one to filter.
    void advance() { std::copy(pink_.begin() + kBatch, pink_.end(), pink_.begin()); }

    // Filters the batch to filter in pieces, as SaturatedSource does; the warm-ups reach back
    // into the batch before.
    std::size_t plan(std::size_t length) { return pieces_.plan(filtered_.data(), kHissWarmUp, length); }
    void runPiece(std::size_t piece) { pieces_.runPiece(piece); }
    void settle() { pieces_.settle(); }
    const float* filtered() const { return filtered_.data(); }

private:
    std::mt19937& rng_;
    std::array<float, 12> rows_{};
    float sum_ = 0.0f;
    std::uint32_t counter_ = 0;
    std::vector<float> pink_;
    std::vector<float> filtered_;
    PiecewiseRecurrence<HissFilters, HissStep> pieces_;
};

}  // namespace

SampleBuffer TapeSaturationModule::process(const float* input, int count, int sampleRate, ModuleContext& context,
                                           std::mt19937& rng, ModuleProgress progress) {
    if (count <= 0 || input == nullptr || sampleRate <= 0) return emptyResult(sampleRate);

    const float rawDrive = resolveParam("drive", context, 0.2f, 0.7f, rng);
    const float rawWarmth = resolveParam("warmth", context, 0.3f, 0.7f, rng);
    const int tapeSpeed = resolveIntParam("tape_speed", context, 0.0f, 2.0f, rng);
    const float rawWow = resolveParam("wow_depth", context, 0.0f, 0.002f, rng);
    const float rawFlutter = resolveParam("flutter_depth", context, 0.0f, 0.0007f, rng);
    const float rawHiss = resolveParam("hiss_amount", context, 0.0f, 0.02f, rng);
    const float rawWet = resolveParam("wet", context, 0.6f, 0.95f, rng);

    // Below 0 the drive meets two divisions by zero (L = 1 + 1.4 × drive at -0.714, 1 + 0.1 × drive at
    // -10) and turns the saturator's gains over, so it stays at 0 or more. The rest are used as given;
    // a speed variation deep enough to run the tape backwards reads positions clamped to the channel.
    const float drive = limitTo(rawDrive, 0.0f, kLargestAmount);
    const float warmth = limitAmount(rawWarmth);
    const float wowDepth = limitAmount(rawWow);
    const float flutterDepth = limitAmount(rawFlutter);
    const float hissAmount = limitAmount(rawHiss);
    const float wet = limitAmount(rawWet);
    reportProgress(progress, 0.1f, "Tape: saturation");

    const std::size_t n = static_cast<std::size_t>(count);
    const CancelCheck& cancel = context.cancel;
    SaturationPieces saturation(saturationStart(sampleRate, tapeSpeed), kPieceLength, kSaturationWarmUp,
                                saturationStep(input, sampleRate, drive, warmth));
    // The tape's signal is built in the result, which then becomes the blend in place.
    ScopedSampleBuffer out(newResult(count, sampleRate));
    float* y = out.get().data;

    reportProgress(progress, 0.5f, "Tape: wow/flutter");
    // With the speed wavering, the speeds are drawn first (kept in y, where the tape's signal
    // replaces each) so that the read positions can be scaled to end on the last sample.
    std::optional<SaturatedSource> source;
    std::optional<TapeReader> reader;
    if (wowDepth > 0.0001f || flutterDepth > 0.0001f) {
        SpeedWalk walk = SpeedWalker(y, n, sampleRate, wowDepth, flutterDepth, rng).walk(cancel);
        source.emplace(saturation, n, walk.forward, cancel);
        reader.emplace(std::move(walk), n, sampleRate, *source);
    }
    std::optional<Hiss> hiss;
    if (hissAmount > 0.001f) hiss.emplace(sampleRate, rng);

    // While batch b - 1 is read, filtered and mixed, the saturation and the noise of batch b are made.
    const float dry = 1.0f - wet;
    const std::size_t batches = (n + kBatch - 1) / kBatch;
    const auto length = [n](std::size_t batch) { return std::min(kBatch, n - batch * kBatch); };
    const auto firstPiece = [](std::size_t batch) { return batch * kPiecesPerBatch; };
    const std::size_t pieces = (n + kPieceLength - 1) / kPieceLength;
    TaskList tasks;
    for (std::size_t b = 0; b <= batches; ++b) {
        if (b == batches) reportProgress(progress, 0.9f, "Tape: mixing");
        if (b < batches) {
            if (reader) {
                // Batch b - 1 still reads what it needs.
                const std::size_t keepFrom = firstPiece(b > 0 ? b - 1 : 0);
                const std::size_t end = std::min(firstPiece(b + 1), pieces);
                tasks.add(source->plan(reader->firstRead(keepFrom), reader->lastRead(end), cancel),
                          [&](std::size_t piece) { source->runPiece(piece); });
            } else {
                cancel.pollAcross(b * kBatch, length(b));
                tasks.add(saturation.plan(y + b * kBatch, b * kBatch, length(b)),
                          [&](std::size_t piece) { saturation.runPiece(piece); });
            }
            if (hiss) {
                cancel.pollAcross(b * kBatch, length(b));
                tasks.add(1, [&, b](std::size_t) { hiss->draw(length(b)); });
            }
        }
        if (b > 0) {
            const std::size_t c = b - 1;
            if (reader) {
                cancel.pollAcross(c * kBatch, length(c));
                tasks.add(std::min(firstPiece(b), pieces) - firstPiece(c),
                          [&, c](std::size_t k) { reader->readPiece(y, firstPiece(c) + k); });
            }
            if (hiss) tasks.add(hiss->plan(length(c)), [&](std::size_t piece) { hiss->runPiece(piece); });
        }
        tasks.run();
        if (source) {
            source->settle();
        } else if (b < batches) {
            saturation.settle();
        }
        if (b > 0) {
            const std::size_t c = b - 1;
            float* v = y + c * kBatch;
            const float* x = input + c * kBatch;
            if (hiss) {
                hiss->settle();
                const float* h = hiss->filtered();
                for (std::size_t i = 0; i < length(c); ++i) v[i] += h[i] * hissAmount;
            }
            for (std::size_t i = 0; i < length(c); ++i) v[i] = x[i] * dry + v[i] * wet;
        }
        if (hiss) hiss->advance();
    }

    reportProgress(progress, 1.0f, "Tape: complete");
    return guardedResult(out.release(), 0.98f, 0.95f);
}

}  // namespace nimbral
