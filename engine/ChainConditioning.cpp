// Chain output conditioning, applied per channel before a channel is stored.
#include "engine/ChainConditioning.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <functional>
#include <optional>
#include <thread>
#include <mutex>
#include <vector>

#include "core/BufferOps.h"
#include "core/FloatMode.h"
#include "core/ThreadSignalStack.h"
#include "core/VectorClones.h"
#include "core/WorkerPool.h"
#include "engine/DoubleBiquad.h"
#include "engine/FilterLimits.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngineState.h"

namespace nimbral {

namespace {

// One dominant band's dip: its band-pass and the share of its output taken away.
struct BandDip {
    JuceBiquad filter;
    float cut = 0.0f;
};

// Every sample of [from, to) goes through the high-pass (when asked), then through each dip in
// turn, then the soft clip (when asked). The recurrences are independent from one sample to the
// next, so the processor overlaps them and one walk costs about as much as the slowest of them alone.
template <bool HighPass, bool Clip, int Dips>
void filterRun(float* x, int from, int to, DoubleBiquad& highPass, BandDip* dips) {
    // The high-pass state is touched only by walks that high-pass: another walk may hold it meanwhile.
    DoubleBiquad hp{};
    if constexpr (HighPass) hp = highPass;
    std::array<BandDip, Dips> d;
    for (int k = 0; k < Dips; ++k) d[static_cast<std::size_t>(k)] = dips[k];
    for (int i = from; i < to; ++i) {
        float v = x[i];
        if constexpr (HighPass) v = static_cast<float>(hp.process(v));
        for (auto& dip : d) v = v - dip.cut * dip.filter.process(v);
        // Samples at or under 0.9 pass the clip unchanged; only louder ones leave the walk for it.
        if constexpr (Clip)
            if (std::fabs(v) > 0.9f) v = softClipSample(v);
        x[i] = v;
    }
    if constexpr (HighPass) highPass = hp;
    for (int k = 0; k < Dips; ++k) dips[k] = d[static_cast<std::size_t>(k)];
}

constexpr int kDipsPerRun = 4;

template <bool HighPass, bool Clip>
void filterRunOf(float* x, int from, int to, DoubleBiquad& highPass, BandDip* dips, int dipCount) {
    switch (dipCount) {
        case 0: filterRun<HighPass, Clip, 0>(x, from, to, highPass, dips); break;
        case 1: filterRun<HighPass, Clip, 1>(x, from, to, highPass, dips); break;
        case 2: filterRun<HighPass, Clip, 2>(x, from, to, highPass, dips); break;
        case 3: filterRun<HighPass, Clip, 3>(x, from, to, highPass, dips); break;
        default: filterRun<HighPass, Clip, kDipsPerRun>(x, from, to, highPass, dips); break;
    }
}

// What a walk does to each sample besides its dips.
struct WalkSteps {
    bool highPass = false;
    bool clip = false;
};

void filterRunWith(WalkSteps steps, float* x, int from, int to, DoubleBiquad& highPass, BandDip* dips, int dipCount) {
    if (steps.highPass) {
        if (steps.clip)
            filterRunOf<true, true>(x, from, to, highPass, dips, dipCount);
        else
            filterRunOf<true, false>(x, from, to, highPass, dips, dipCount);
    } else if (steps.clip) {
        filterRunOf<false, true>(x, from, to, highPass, dips, dipCount);
    } else {
        filterRunOf<false, false>(x, from, to, highPass, dips, dipCount);
    }
}

// Walks [from, to) in order, a poll stretch at a time (polling where a per-sample loop would):
// the high-pass first when asked, then the dips, kDipsPerRun of them per run over the stretch,
// then the soft clip when asked.
void filterInOrder(float* x, int from, int to, WalkSteps steps, DoubleBiquad& subsonic, BandDip* dips, int dipCount,
                   const CancelCheck& cancel) {
    constexpr auto kStretch = static_cast<int>(CancelCheck::kPollInterval);
    const int runs = std::max(1, (dipCount + kDipsPerRun - 1) / kDipsPerRun);
    for (int begin = from; begin < to;) {
        cancel.pollAt(begin);
        const int end = std::min(to, (begin / kStretch + 1) * kStretch);
        for (int run = 0; run < runs; ++run) {
            const int first = run * kDipsPerRun;
            const WalkSteps runSteps{steps.highPass && run == 0, steps.clip && run == runs - 1};
            filterRunWith(runSteps, x, begin, end, subsonic, dips + first, std::min(dipCount - first, kDipsPerRun));
        }
        begin = end;
    }
}

constexpr int kPiece = 1 << 18;

// Clipping works sample by sample, so pieces of the channel are clipped on every core.
void softClipInPieces(float* x, int count, const CancelCheck& cancel) {
    parallelFor((count + kPiece - 1) / kPiece, [&](int p) {
        cancel.poll();
        const int from = p * kPiece;
        const int to = std::min(count, from + kPiece);
        for (int i = from; i < to; ++i) x[i] = softClipSample(x[i]);
    });
}

// A few band-passes measured in one walk over the window: each band filters and sums its squares
// sample by sample as it would alone. The walk may go a stretch at a time.
struct BandGroup {
    static constexpr int kBands = 3;
    int bands = 0;
    std::array<JuceBiquad, kBands> filters;
    std::array<double, kBands> sums{};
};

template <int Bands>
void measureBands(const float* x, int from, int to, BandGroup& group) {
    std::array<JuceBiquad, Bands> f;
    std::array<double, Bands> sum{};
    for (std::size_t k = 0; k < Bands; ++k) f[k] = group.filters[k], sum[k] = group.sums[k];
    for (int i = from; i < to; ++i) {
        for (std::size_t k = 0; k < Bands; ++k) {
            const float y = f[k].process(x[i]);
            sum[k] += static_cast<double>(y) * y;
        }
    }
    for (std::size_t k = 0; k < Bands; ++k) group.filters[k] = f[k], group.sums[k] = sum[k];
}

void measureBandsOver(const float* x, int from, int to, BandGroup& group) {
    if (group.bands == 1)
        measureBands<1>(x, from, to, group);
    else if (group.bands == 2)
        measureBands<2>(x, from, to, group);
    else
        measureBands<BandGroup::kBands>(x, from, to, group);
}

// The central 30 s (or all of a shorter channel) the band levels are measured on: [first, end).
struct MeasuredWindow {
    int first, end;
};

MeasuredWindow measuredWindow(int count, int sampleRate) {
    const auto window = static_cast<int>(std::min(30LL * sampleRate, static_cast<long long>(count)));
    return {(count - window) / 2, (count - window) / 2 + window};
}

// The band-passes of the resonance bands that fit the sample rate, a few to a group.
struct BandMeasure {
    std::vector<float> centres;
    std::vector<BandGroup> groups;
};

BandMeasure bandMeasure(int sampleRate) {
    BandMeasure m;
    for (float centre : kResonanceBandCentres)
        if (bandFitsSampleRate(centre, sampleRate)) m.centres.push_back(centre);
    for (std::size_t b = 0; b < m.centres.size(); ++b) {
        if (b % BandGroup::kBands == 0) m.groups.emplace_back();
        BandGroup& group = m.groups.back();
        group.filters[static_cast<std::size_t>(group.bands++)] =
            JuceBiquad(juce::dsp::IIR::Coefficients<float>::makeBandPass(sampleRate, m.centres[b], 2.0f));
    }
    return m;
}

// The dips for bands whose level over the measured window of `window` samples exceeds threshold
// times the mean.
std::vector<BandDip> dominantBandDips(const BandMeasure& m, long long window, int sampleRate, float threshold) {
    std::vector<float> levels;
    for (const BandGroup& group : m.groups)
        for (int k = 0; k < group.bands; ++k)
            levels.push_back(static_cast<float>(
                std::sqrt(group.sums[static_cast<std::size_t>(k)] / static_cast<double>(window))));
    std::vector<BandDip> dips;
    if (levels.empty()) return dips;
    float total = 0.0f;
    for (float l : levels) total += l;
    const float avg = total * (1.0f / static_cast<float>(levels.size()));
    if (avg <= 1e-8f) return dips;

    for (std::size_t b = 0; b < levels.size(); ++b) {
        const float rms = levels[b];
        if (!(rms > avg * threshold)) continue;
        const float g = std::max(2.0f * avg / rms, 0.5f);
        dips.push_back(
            {JuceBiquad(juce::dsp::IIR::Coefficients<float>::makeBandPass(sampleRate, m.centres[b], 4.0f)), 1.0f - g});
    }
    return dips;
}

// The dips for bands whose level over the measured window of x exceeds threshold times the mean;
// a few bands to a core.
std::vector<BandDip> dominantBandDips(const float* x, int count, int sampleRate, float threshold) {
    const MeasuredWindow measured = measuredWindow(count, sampleRate);
    BandMeasure m = bandMeasure(sampleRate);
    parallelFor(static_cast<int>(m.groups.size()), [&](int g) {
        measureBandsOver(x, measured.first, measured.end, m.groups[static_cast<std::size_t>(g)]);
    });
    return dominantBandDips(m, measured.end - measured.first, sampleRate, threshold);
}

}  // namespace

void applySubsonicHighPass(float* samples, int count, int sampleRate, const CancelCheck& cancel) {
    if (count < 1 || sampleRate < 1) return;
    DoubleBiquad highPass = butterworthHighPass(25.0, sampleRate);
    filterInOrder(samples, 0, count, {true, false}, highPass, nullptr, 0, cancel);
}

void dipDominantBands(float* samples, int count, int sampleRate, float threshold, const CancelCheck& cancel) {
    if (count < 1 || sampleRate < 1 || samples == nullptr) return;
    // A walk per band, as cutSubsonicsAndDipBands is checked against.
    DoubleBiquad unused{};
    for (BandDip& dip : dominantBandDips(samples, count, sampleRate, threshold))
        filterInOrder(samples, 0, count, {}, unused, &dip, 1, cancel);
}

float softClipSample(float x) {
    const float a = std::fabs(x);
    if (!(a > 0.9f)) return x;
    const float s = x >= 0.0f ? 1.0f : -1.0f;
    const float c = 0.95f + 0.050000012f * std::tanh((a - 0.95f) * 19.999996f);
    if (a > 1.0f) return s * c;
    const float w = (a - 0.9f) * 10.0f;
    return s * ((1.0f - w) * a + w * c);
}

namespace {

// NaN in b is skipped, as computePeak skips it.
inline float larger(float a, float b) {
    return b > a ? b : a;
}

// Largest |value| of the three Catmull-Rom points between x[j] and x[j + 1].
inline float interpolatedPeak(const float* x, int j) {
    const float xm = x[j - 1], x0 = x[j], x1 = x[j + 1], x2 = x[j + 2];
    const float q1 = (-9.0f * xm + 111.0f * x0 + 29.0f * x1 - 3.0f * x2) / 128.0f;
    const float q2 = (-xm + 9.0f * x0 + 9.0f * x1 - x2) / 16.0f;
    const float q3 = (-3.0f * xm + 29.0f * x0 + 111.0f * x1 - 9.0f * x2) / 128.0f;
    return larger(std::fabs(q1), larger(std::fabs(q2), std::fabs(q3)));
}

// The largest interpolated peak between x[j] and x[j + 1] for j in [from, to); reads
// x[from - 1] to x[to + 1]. Eight running maxima so the pass vectorises (in one AVX register where
// the processor has them: the same operations lane by lane).
NIMBRAL_VECTOR_CLONES
float interpolatedPeakOver(const float* x, int from, int to) {
    float peak = 0.0f;
    float lanes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    int i = from;
    for (; i + 8 <= to; i += 8)
        for (int k = 0; k < 8; ++k) lanes[k] = larger(lanes[k], interpolatedPeak(x, i + k));
    for (; i < to; ++i) peak = larger(peak, interpolatedPeak(x, i));
    for (float lane : lanes) peak = larger(peak, lane);
    return peak;
}

// The sample and interpolated peaks of piece p (kPiece samples) of x; the interpolation points read
// their neighbours, past the piece's ends too.
float piecePeak(const float* x, int count, int p) {
    const int from = p * kPiece;
    const int to = std::min(count, from + kPiece);
    float peak = computePeak(x + from, to - from);
    const int first = std::max(from, 1);
    const int last = std::min(to, count - 2);  // points between x[j] and x[j + 1] for j below count - 2
    if (last > first) peak = larger(peak, interpolatedPeakOver(x, first, last));
    return peak;
}

// The conditioning of one channel as a set of walks that follow each other over the samples, shared
// by whichever threads take part:
// - pieces still to be made (the channel's last chain step), in any order;
// - the high-pass, in order, up to the end of the window the bands are measured on;
// - the band measures over that window, a few bands per walk, each in order;
// - once the dips are decided, the last walk, in order: the dips and the clip over what the
//   high-pass has done, then high-pass, dips and clip in one go over the rest;
// - the peak of each stretch the last walk has finished, in any order.
// Every sample gets the operations of the steps one after another in their order, and every
// filter sees its samples in order, so the samples are those of the steps run one by one.
class ConditioningFlow {
public:
    ConditioningFlow(float* x, int count, int sampleRate, float threshold, bool clip, bool measurePeak,
                     const PiecesToMake& making)
        : x_(x), count_(count), sampleRate_(sampleRate), threshold_(threshold), clip_(clip),
          window_(measuredWindow(count, sampleRate)), make_(making.make), needs_(making.needs),
          arrived_(making.arrived),
          pieceSize_(making.make && making.pieceSize > 0 ? making.pieceSize : 0),
          pieces_(pieceSize_ > 0 ? (count + pieceSize_ - 1) / pieceSize_ : 0),
          made_(static_cast<std::size_t>(pieces_), 0), madeUpTo_(pieces_ > 0 ? 0 : count),
          highPass_(butterworthHighPass(25.0, sampleRate)), bands_(bandMeasure(sampleRate)),
          bandsAt_(bands_.groups.size(), window_.first), bandBusy_(bands_.groups.size(), 0),
          peaks_(measurePeak ? static_cast<std::size_t>((count + kPiece - 1) / kPiece) : 0, 0.0f),
          inputFinal_(needs_ && pieces_ > 0 ? 0 : count) {
        if (bands_.groups.empty()) decided_ = true;
    }

    // Threads of its own, while the input is still being written: they wait for input instead
    // of leaving when nothing is ready.
    void follow(const CancelCheck& cancel) { takePart(cancel, true); }

    // The input is final before `sample` (rising); count_ once it is complete.
    void inputFinalUpTo(int sample) {
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (sample <= inputFinal_) return;
            if (arrived_) arrived_(sample);
            inputFinal_ = sample;
        }
        waiting_.notify_all();
    }

    // Threads that follow leave as soon as they can, with nothing more done.
    void abandon() {
        {
            std::lock_guard<std::mutex> guard(lock_);
            failed_ = true;
        }
        waiting_.notify_all();
    }

    // Threads take part until nothing is ready for them; whoever finishes a piece of work takes on
    // what it frees, so the last of them finishes every walk.
    void run(const CancelCheck& cancel) {
        parallelFor(renderWorkerCount() + 1, [&](int) { takePart(cancel, false); });
    }

    float peak() const {
        float peak = 0.0f;
        for (const float p : peaks_) peak = larger(peak, p);
        return peak;
    }

private:
    enum class Kind { None, Piece, HighPass, Band, Last, Peak };
    struct Work {
        Kind kind = Kind::None;
        int index = 0, from = 0, to = 0;
        int highPassedTo = 0;  // last walk: where the high-pass stands
    };
    // Samples a walk takes at once: short enough to follow closely behind the pieces.
    static constexpr int kWalkStep = 1 << 17;

    void takePart(const CancelCheck& cancel, bool waitForInput) {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            if (failed_) break;
            if (polledTo_ < progress_) {
                // One poll per poll interval of work done, by whichever thread sees it first, under
                // the lock: as many polls as the walks one after another would make, one at a time.
                const long long from = polledTo_;
                polledTo_ = progress_;
                try {
                    cancel.pollAcross(from, polledTo_ - from);
                } catch (...) {
                    fail(guard);
                    throw;
                }
            }
            if (finished()) break;
            const Work work = claim();
            if (work.kind == Kind::None) {
                // Nothing ready: whoever finishes what is still running takes on what it frees,
                // and input still to come is waited for.
                if (waitForInput && inputFinal_ < count_) {
                    waiting_.wait(guard);
                    continue;
                }
                break;
            }
            guard.unlock();
            try {
                perform(work);
            } catch (...) {
                fail(guard);
                throw;
            }
            guard.lock();
            complete(work);
        }
    }

    void fail(std::unique_lock<std::mutex>& guard) {
        if (!guard.owns_lock()) guard.lock();
        failed_ = true;
        guard.unlock();
        waiting_.notify_all();
    }

    bool finished() const { return lastAt_ >= count_ && peaksTaken_ >= static_cast<int>(peaks_.size()) && running_ == 0; }

    // The most urgent work that is ready, marked as taken; under the lock.
    Work claim() {
        Work w = claimWalk();
        if (w.kind != Kind::None) ++running_;
        return w;
    }

    Work claimWalk() {
        if (decided_ && !lastBusy_ && lastAt_ < count_) {
            const int ready = highPassStopped() ? madeUpTo_ : highPassAt_;
            if (dips_.empty() && !clip_ && lastAt_ < highPassAt_) {  // nothing to do there
                progress_ += highPassAt_ - lastAt_;
                lastAt_ = highPassAt_;
            }
            if (ready > lastAt_) {
                lastBusy_ = true;
                return {Kind::Last, 0, lastAt_, std::min(ready, lastAt_ + kWalkStep), highPassAt_};
            }
        }
        for (std::size_t g = 0; g < bandsAt_.size(); ++g) {
            const int to = std::min({highPassAt_, window_.end, bandsAt_[g] + kWalkStep});
            if (!bandBusy_[g] && to > bandsAt_[g]) {
                bandBusy_[g] = 1;
                return {Kind::Band, static_cast<int>(g), bandsAt_[g], to};
            }
        }
        if (!highPassBusy_ && !highPassStopped() && highPassAt_ < std::min(madeUpTo_, window_.end)) {
            highPassBusy_ = true;
            return {Kind::HighPass, 0, highPassAt_, std::min({madeUpTo_, window_.end, highPassAt_ + kWalkStep})};
        }
        if (peaksTaken_ < static_cast<int>(peaks_.size()) &&
            lastAt_ >= std::min(count_, (peaksTaken_ + 1) * kPiece + 2)) {
            return {Kind::Peak, peaksTaken_++};
        }
        if (nextPiece_ < pieces_ && (!needs_ || needs_(nextPiece_) <= inputFinal_)) return {Kind::Piece, nextPiece_++};
        return {};
    }

    // The high-pass walks alone only up to the measured window's end; the last walk takes it on.
    bool highPassStopped() const { return highPassAt_ >= window_.end; }

    void perform(const Work& w) {
        switch (w.kind) {
            case Kind::Piece: make_(w.index); break;
            case Kind::HighPass: filterInOrder(x_, w.from, w.to, {true, false}, highPass_, nullptr, 0, {}); break;
            case Kind::Band: measureBandsOver(x_, w.from, w.to, bands_.groups[static_cast<std::size_t>(w.index)]); break;
            case Kind::Last: {
                const int dipCount = static_cast<int>(dips_.size());
                const int split = std::clamp(w.highPassedTo, w.from, w.to);
                if (dipCount > 0 || clip_)
                    filterInOrder(x_, w.from, split, {false, clip_}, highPass_, dips_.data(), dipCount, {});
                filterInOrder(x_, split, w.to, {true, clip_}, highPass_, dips_.data(), dipCount, {});
                break;
            }
            case Kind::Peak: peaks_[static_cast<std::size_t>(w.index)] = piecePeak(x_, count_, w.index); break;
            case Kind::None: break;
        }
    }

    // Under the lock.
    void complete(const Work& w) {
        --running_;
        // Threads waiting for input may take on what this frees.
        if (inputFinal_ < count_) waiting_.notify_all();
        progress_ += w.kind == Kind::Piece ? std::min(count_, (w.index + 1) * pieceSize_) - w.index * pieceSize_
                                           : w.to - w.from;
        switch (w.kind) {
            case Kind::Piece:
                made_[static_cast<std::size_t>(w.index)] = 1;
                while (madePieces_ < pieces_ && made_[static_cast<std::size_t>(madePieces_)] != 0) ++madePieces_;
                madeUpTo_ = std::min(count_, madePieces_ * pieceSize_);
                break;
            case Kind::HighPass:
                highPassAt_ = w.to;
                highPassBusy_ = false;
                break;
            case Kind::Band: {
                const auto g = static_cast<std::size_t>(w.index);
                bandsAt_[g] = w.to;
                bandBusy_[g] = 0;
                if (std::all_of(bandsAt_.begin(), bandsAt_.end(), [this](int at) { return at >= window_.end; })) {
                    dips_ = dominantBandDips(bands_, window_.end - window_.first, sampleRate_, threshold_);
                    decided_ = true;
                }
                break;
            }
            case Kind::Last:
                lastAt_ = w.to;
                highPassAt_ = std::max(highPassAt_, w.to);
                lastBusy_ = false;
                break;
            case Kind::Peak:
            case Kind::None: break;
        }
    }

    float* x_;
    const int count_, sampleRate_;
    const float threshold_;
    const bool clip_;
    const MeasuredWindow window_;
    const std::function<void(int)> make_;
    const std::function<int(int)> needs_;
    const std::function<void(int)> arrived_;
    const int pieceSize_, pieces_;

    std::mutex lock_;
    std::condition_variable waiting_;
    bool failed_ = false;
    int running_ = 0;
    // Samples made, walked and measured so far, and how far cancel has been polled for them.
    long long progress_ = 0, polledTo_ = 0;
    // Pieces: handed out in order, made in any order; samples before madeUpTo_ are all made.
    std::vector<char> made_;
    int nextPiece_ = 0, madePieces_ = 0, madeUpTo_;
    DoubleBiquad highPass_;
    int highPassAt_ = 0;
    bool highPassBusy_ = false;
    BandMeasure bands_;
    std::vector<int> bandsAt_;
    std::vector<char> bandBusy_;
    bool decided_ = false;
    std::vector<BandDip> dips_;
    int lastAt_ = 0;
    bool lastBusy_ = false;
    std::vector<float> peaks_;
    int peaksTaken_ = 0;
    int inputFinal_;  // samples before it are final; pieces needing more wait
};

}  // namespace

float estimateTruePeak(const float* x, int count) {
    if (count < 1) return 0.0f;
    const int pieces = (count + kPiece - 1) / kPiece;
    std::vector<float> peaks(static_cast<std::size_t>(pieces), 0.0f);
    // A maximum does not depend on the order it is taken in, so pieces go to every core.
    parallelFor(pieces, [&](int p) { peaks[static_cast<std::size_t>(p)] = piecePeak(x, count, p); });
    float peak = 0.0f;
    for (const float p : peaks) peak = larger(peak, p);
    return peak;
}

void cutSubsonicsAndDipBands(float* samples, int count, int sampleRate, float threshold, const CancelCheck& cancel) {
    if (count < 1 || samples == nullptr || sampleRate < 1) return;
    ConditioningFlow(samples, count, sampleRate, threshold, false, false, {}).run(cancel);
}

void conditionChainOutput(const RenderEngine& engine, float* samples, int count) {
    conditionChainOutput(samples, count, engine.sampleRate, renderCancelCheck(engine));
}

namespace {

void applyCeiling(float* samples, int count, float peak) {
    if (count < 4 || !(peak > kCeilingGain)) return;
    scaleBufferOnEveryCore(samples, count, kCeilingGain / peak);
}

}  // namespace

void conditionChainOutput(float* samples, int count, int sampleRate, const CancelCheck& cancel,
                          const PiecesToMake& making) {
    if (count < 1 || samples == nullptr) return;
    float peak = 0.0f;
    if (sampleRate < 1) {
        if (making.make && making.pieceSize > 0)
            parallelFor((count + making.pieceSize - 1) / making.pieceSize, making.make);
        softClipInPieces(samples, count, cancel);
        peak = estimateTruePeak(samples, count);
    } else {
        PiecesToMake ready = making;
        ready.needs = nullptr;
        ready.arrived = nullptr;
        ConditioningFlow flow(samples, count, sampleRate, 3.0f, true, true, ready);
        flow.run(cancel);
        peak = flow.peak();
    }
    applyCeiling(samples, count, peak);
}

struct ConditioningBehindWriter::State {
    State(float* x, int n, int r, const CancelCheck& check) : samples(x), count(n), rate(r), cancel(check) {}
    float* const samples;
    const int count, rate;
    const CancelCheck cancel;
    std::vector<std::thread> threads;

    std::mutex lock;  // taken before the flow's own
    std::condition_variable prepared;
    bool ready = false;        // the pieces are known (or known not to follow)
    bool abandoned = false;
    int finalUpTo = 0;
    std::unique_ptr<ConditioningFlow> flow;  // set once ready, where the pieces follow the writer
    std::exception_ptr error;
    bool joined = false;

    void keep(std::exception_ptr e) {
        std::lock_guard<std::mutex> guard(lock);
        if (!error) error = std::move(e);
        if (flow) flow->abandon();
    }

    // The first thread's work before it follows: the pieces, and the flow over them.
    void prepare(const std::function<std::optional<PiecesToMake>()>& making) {
        std::optional<PiecesToMake> pieces;
        try {
            pieces = making();
        } catch (...) {
            keep(std::current_exception());
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            if (pieces && !abandoned && !error) {
                flow = std::make_unique<ConditioningFlow>(samples, count, rate, 3.0f, true, true, *pieces);
                flow->inputFinalUpTo(finalUpTo);
            }
            ready = true;
        }
        prepared.notify_all();
    }

    ConditioningFlow* flowOnceReady() {
        std::unique_lock<std::mutex> guard(lock);
        prepared.wait(guard, [this] { return ready; });
        return flow.get();
    }

    void join() {
        if (joined) return;
        for (std::thread& t : threads) t.join();
        joined = true;
    }
};

ConditioningBehindWriter::ConditioningBehindWriter(float* samples, int count, int sampleRate,
                                                   const CancelCheck& cancel,
                                                   std::function<std::optional<PiecesToMake>()> making, int threads)
    : state_(std::make_unique<State>(samples, count, std::max(sampleRate, 1), cancel)) {
    const unsigned mode = floatMode();
    State* state = state_.get();
    for (int t = 0; t < std::max(threads, 1); ++t) {
        state->threads.push_back(threadWithSignalStack([state, mode, t, making] {
            setFloatMode(mode);
            runAsBatchWork();
            if (t == 0) state->prepare(making);
            try {
                if (ConditioningFlow* flow = state->flowOnceReady()) flow->follow(state->cancel);
            } catch (...) {
                state->keep(std::current_exception());
            }
        }));
    }
}

ConditioningBehindWriter::~ConditioningBehindWriter() {
    if (state_) abandon();
}

void ConditioningBehindWriter::finalUpTo(int sample) {
    State& state = *state_;
    std::lock_guard<std::mutex> guard(state.lock);
    state.finalUpTo = std::max(state.finalUpTo, std::min(sample, state.count));
    if (state.flow) state.flow->inputFinalUpTo(state.finalUpTo);
}

bool ConditioningBehindWriter::finish() {
    State& state = *state_;
    finalUpTo(state.count);
    ConditioningFlow* flow = state.flowOnceReady();
    // The threads of its own leave once nothing is left for them; every core takes part meanwhile.
    std::exception_ptr poolError;
    if (flow != nullptr) {
        try {
            flow->run(state.cancel);
        } catch (...) {
            poolError = std::current_exception();
        }
    }
    state.join();
    if (state.error) std::rethrow_exception(state.error);
    if (poolError) std::rethrow_exception(poolError);
    if (flow == nullptr) return false;
    applyCeiling(state.samples, state.count, flow->peak());
    return true;
}

void ConditioningBehindWriter::abandon() {
    State& state = *state_;
    {
        std::lock_guard<std::mutex> guard(state.lock);
        state.abandoned = true;
        if (state.flow) state.flow->abandon();
    }
    state.join();
}

}  // namespace nimbral
