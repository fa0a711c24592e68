// Phase-vocoder time scaling to an exact length: frames are centred on their hop
// positions so the first and last samples are fully covered by the window sum.
#include "modules/pitch/LengthRestore.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include "core/WorkerPool.h"
#include "modules/pitch/VocoderFrames.h"

namespace nimbral {
namespace {

using vocoder::kBins;
using vocoder::kFrame;
constexpr int kHalfFrame = kFrame / 2;
constexpr int kSynthesisHop = 512;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// Sum of squared windows over every synthesis frame 0..lastFrame that covers t.
float windowPowerAt(long long t, int lastFrame, const std::array<float, kFrame>& w) {
    const long long newest = std::min<long long>(lastFrame, (t + kHalfFrame) / kSynthesisHop);
    float power = 0.0f;
    for (long long j = std::max<long long>(0, newest - kFrame / kSynthesisHop); j <= newest; ++j) {
        const long long n = t - j * kSynthesisHop + kHalfFrame;
        if (n >= 0 && n < kFrame) power += w[static_cast<std::size_t>(n)] * w[static_cast<std::size_t>(n)];
    }
    return power;
}

// Advances the synthesis phases by one hop with identity phase locking: each
// spectral peak moves at its measured frequency, and the bins around it keep
// their analysed phase offset to it. Without the locking, bins of one partial
// drift apart and its level sinks the further the length is stretched.
void lockPhasesToPeaks(const std::vector<float>& magnitude, const std::vector<double>& phase,
                       const std::vector<double>& previousPhase, long long hop, std::vector<double>& synthesisPhase,
                       std::vector<int>& peaks) {
    peaks.clear();
    for (int k = 1; k + 1 < kBins; ++k) {
        const float m = magnitude[static_cast<std::size_t>(k)];
        if (m > magnitude[static_cast<std::size_t>(k - 1)] && m >= magnitude[static_cast<std::size_t>(k + 1)])
            peaks.push_back(k);
    }
    auto advance = [&](int k) {
        const double binFrequency = kTwoPi * k / kFrame;  // radians per sample
        double frequency = binFrequency;
        if (hop > 0) {
            const double deviation = vocoder::wrapPhase(phase[static_cast<std::size_t>(k)] -
                                                    previousPhase[static_cast<std::size_t>(k)] - binFrequency * hop);
            frequency += deviation / static_cast<double>(hop);
        }
        // Kept wrapped: an unbounded sum loses its fraction over long signals.
        synthesisPhase[static_cast<std::size_t>(k)] =
            vocoder::wrapPhase(synthesisPhase[static_cast<std::size_t>(k)] + frequency * kSynthesisHop);
    };
    if (peaks.empty()) {
        for (int k = 0; k < kBins; ++k) advance(k);
        return;
    }
    for (const int p : peaks) advance(p);
    std::size_t nearest = 0;
    for (int k = 0; k < kBins; ++k) {
        while (nearest + 1 < peaks.size() && std::abs(peaks[nearest + 1] - k) < std::abs(peaks[nearest] - k))
            ++nearest;
        const int p = peaks[nearest];
        if (p == k) continue;
        synthesisPhase[static_cast<std::size_t>(k)] = vocoder::wrapPhase(
            synthesisPhase[static_cast<std::size_t>(p)] + phase[static_cast<std::size_t>(k)] -
            phase[static_cast<std::size_t>(p)]);
    }
}

// Sum of squared windows as windowPowerAt gives it, from a table of one hop's positions
// wherever five frames overlap (the same terms in the same order), directly near the ends.
class WindowPower {
public:
    explicit WindowPower(int lastFrame) : lastFrame_(lastFrame) {
        constexpr int kOverlap = kFrame / kSynthesisHop;
        tabled_ = lastFrame_ >= kOverlap + 2;
        if (tabled_)
            for (int r = 0; r < kSynthesisHop; ++r)
                table_[static_cast<std::size_t>(r)] = windowPowerAt(kFrame + r, lastFrame_, w_);
    }

    float at(long long t) const {
        const long long newest = (t + kHalfFrame) / kSynthesisHop;
        if (tabled_ && t >= 0 && newest >= kFrame / kSynthesisHop && newest <= lastFrame_)
            return table_[static_cast<std::size_t>(t % kSynthesisHop)];
        return windowPowerAt(t, lastFrame_, w_);
    }

private:
    const std::array<float, kFrame>& w_ = vocoder::hannWindow();
    int lastFrame_;
    bool tabled_ = false;
    std::array<float, kSynthesisHop> table_{};
};

}  // namespace

void restoreLengthStreamed(const SourceWindowReader& read, int sourceCount, int targetCount, const TargetSink& sink,
                           const CancelCheck& cancel) {
    if (targetCount <= 0) return;
    constexpr int kEmitBlock = 1 << 15;
    if (sourceCount <= 0 || sourceCount == targetCount) {
        // Silence, or the source itself.
        std::vector<float> block(kEmitBlock, 0.0f);
        for (long long from = 0; from < targetCount; from += kEmitBlock) {
            cancel.poll();
            const int count = static_cast<int>(std::min<long long>(kEmitBlock, targetCount - from));
            if (sourceCount > 0) read(from, count, block.data());
            sink(from, count, block.data());
        }
        return;
    }

    const double analysisHop = kSynthesisHop * static_cast<double>(sourceCount) / static_cast<double>(targetCount);
    const int lastFrame = (targetCount - 1) / kSynthesisHop + 1;
    const auto centreOf = [analysisHop](long long j) { return std::llround(static_cast<double>(j) * analysisHop); };
    const WindowPower power(lastFrame);
    const bool sparse = analysisHop > kFrame;

    // Analysis and resynthesis of a frame depend on that frame alone and run on every
    // core; the phase locking links each frame to the one before and runs in frame order,
    // as do the source reading and the overlap-add. So the samples are the same whatever
    // the number of cores. Frames go in batches through five stages, pipelined: while one
    // batch is analysed, the one before is phase-locked, the one before that resynthesised
    // and the one before that added and handed on, and the next batch's source is read.
    struct Frame {
        std::vector<float> magnitude = std::vector<float>(kBins);
        std::vector<double> phase = std::vector<double>(kBins);
        std::vector<double> synthesisPhase = std::vector<double>(kBins);
        std::vector<float> shaped = std::vector<float>(kFrame);
        std::vector<float> samples;  // the frame's own source samples, when frames lie apart
    };
    constexpr int kBatch = 64;
    struct Batch {
        std::vector<Frame> frames = std::vector<Frame>(kBatch);
        std::vector<float> window;  // the source under every frame, when frames overlap
        long long windowFrom = 0;
    };
    constexpr int kSlots = 4;  // batches in flight at once
    std::array<Batch, kSlots> slots;
    const int batches = (lastFrame + kBatch) / kBatch;
    const auto firstOf = [](int b) { return b * kBatch; };
    const auto countOf = [&](int b) { return std::min(kBatch, lastFrame + 1 - b * kBatch); };
    const auto slotOf = [&](int b) -> Batch& { return slots[static_cast<std::size_t>(b % kSlots)]; };
    ScratchShelf<vocoder::FrameScratch> shelf([] { return std::make_unique<vocoder::FrameScratch>(); });
    std::vector<double> previousPhase(kBins, 0.0);
    std::vector<double> synthesisPhase(kBins, 0.0);
    std::vector<int> peaks;
    peaks.reserve(kBins);

    // The overlap-added target from `olaFrom` on; samples before the next frame's start are
    // final and leave through the sink.
    std::vector<float> ola(static_cast<std::size_t>(kBatch * kSynthesisHop + kFrame), 0.0f);
    long long olaFrom = -kHalfFrame;

    // Overlapping frames read one shared window; frames that lie apart read their own.
    const auto readBatch = [&](int b) {
        Batch& batch = slotOf(b);
        const int first = firstOf(b), count = countOf(b);
        batch.windowFrom = centreOf(first) - kHalfFrame;
        if (sparse) {
            for (int i = 0; i < count; ++i) {
                auto& samples = batch.frames[static_cast<std::size_t>(i)].samples;
                samples.resize(kFrame);
                read(centreOf(first + i) - kHalfFrame, kFrame, samples.data());
            }
        } else {
            batch.window.resize(static_cast<std::size_t>(centreOf(first + count - 1) + kHalfFrame - batch.windowFrom));
            read(batch.windowFrom, static_cast<int>(batch.window.size()), batch.window.data());
        }
    };
    const auto analyse = [&](int b, int i) {
        Batch& batch = slotOf(b);
        Frame& f = batch.frames[static_cast<std::size_t>(i)];
        const float* signal = sparse ? f.samples.data() : batch.window.data();
        const long long length = sparse ? kFrame : static_cast<long long>(batch.window.size());
        const long long start = sparse ? 0 : centreOf(firstOf(b) + i) - kHalfFrame - batch.windowFrom;
        shelf.with([&](vocoder::FrameScratch& scratch) {
            vocoder::analyseFrame(scratch, signal, length, start, f.magnitude.data(), f.phase.data());
        });
    };
    const auto lock = [&](int b) {
        for (int i = 0; i < countOf(b); ++i) {
            const int j = firstOf(b) + i;
            Frame& f = slotOf(b).frames[static_cast<std::size_t>(i)];
            if (j == 0) {
                synthesisPhase = f.phase;
            } else {
                lockPhasesToPeaks(f.magnitude, f.phase, previousPhase, centreOf(j) - centreOf(j - 1), synthesisPhase,
                                  peaks);
            }
            previousPhase = f.phase;
            f.synthesisPhase = synthesisPhase;
        }
    };
    const auto resynthesise = [&](int b, int i) {
        Frame& f = slotOf(b).frames[static_cast<std::size_t>(i)];
        shelf.with([&](vocoder::FrameScratch& scratch) {
            vocoder::resynthesiseFrame(scratch, f.magnitude.data(), f.synthesisPhase.data(), f.shaped.data());
        });
    };
    const auto addAndEmit = [&](int b) {
        const int first = firstOf(b), count = countOf(b);
        for (int i = 0; i < count; ++i) {
            const long long start = static_cast<long long>(first + i) * kSynthesisHop - kHalfFrame;
            // The frame's part inside the target, at its place in the window.
            const long long from = std::max<long long>(start, 0);
            const long long to = std::min<long long>(start + kFrame, targetCount);
            const float* shaped = slotOf(b).frames[static_cast<std::size_t>(i)].shaped.data();
            for (long long t = from; t < to; ++t) ola[static_cast<std::size_t>(t - olaFrom)] += shaped[t - start];
        }

        // Everything before the next frame's first sample is final.
        const long long nextStart = static_cast<long long>(first + count) * kSynthesisHop - kHalfFrame;
        const long long done = first + count > lastFrame ? targetCount : std::min<long long>(nextStart, targetCount);
        const long long emitFrom = std::max<long long>(olaFrom, 0);
        if (done > emitFrom) {
            float* finished = ola.data() + (emitFrom - olaFrom);
            const int finishedCount = static_cast<int>(done - emitFrom);
            for (int k = 0; k < finishedCount; ++k) {
                const float p = power.at(emitFrom + k);
                if (p > 1e-6f) finished[k] /= p;
            }
            sink(emitFrom, finishedCount, finished);
        }
        // Keep what later frames still add to, moved to the front.
        const long long keepFrom = std::max(done, olaFrom);
        const std::size_t dropped = static_cast<std::size_t>(keepFrom - olaFrom);
        std::copy(ola.begin() + static_cast<std::ptrdiff_t>(dropped), ola.end(), ola.begin());
        std::fill(ola.end() - static_cast<std::ptrdiff_t>(dropped), ola.end(), 0.0f);
        olaFrom = keepFrom;
    };

    const auto inRange = [batches](int b) { return b >= 0 && b < batches; };
    readBatch(0);
    for (int t = 0; t < batches + 3; ++t) {
        cancel.poll();
        // The stages in step t: read t + 1, lock t - 1, add t - 3 (one task each, taken
        // first as they are the longest), analyse t and resynthesise t - 2 (a task a frame).
        // Each works on a batch whose earlier stages all finished in earlier steps.
        const int singles[3] = {t + 1, t - 1, t - 3};
        const int analysed = inRange(t) ? countOf(t) : 0;
        const int resynthesised = inRange(t - 2) ? countOf(t - 2) : 0;
        parallelFor(3 + analysed + resynthesised, [&](int task) {
            if (task < 3) {
                const int b = singles[task];
                if (!inRange(b)) return;
                if (task == 0) readBatch(b);
                else if (task == 1) lock(b);
                else addAndEmit(b);
            } else if (task < 3 + analysed) {
                analyse(t, task - 3);
            } else {
                resynthesise(t - 2, task - 3 - analysed);
            }
        });
    }
}

void restoreLength(const float* source, int sourceCount, float* target, int targetCount,
                   const CancelCheck& cancel) {
    if (targetCount <= 0) return;
    if (sourceCount <= 0 || source == nullptr) {
        std::fill(target, target + targetCount, 0.0f);
        return;
    }
    const auto read = [source, sourceCount](long long from, int count, float* dest) {
        for (int k = 0; k < count; ++k) {
            const long long at = from + k;
            dest[k] = at >= 0 && at < sourceCount ? source[at] : 0.0f;
        }
    };
    const auto write = [target](long long from, int count, const float* samples) {
        std::memcpy(target + from, samples, static_cast<std::size_t>(count) * sizeof(float));
    };
    restoreLengthStreamed(read, sourceCount, targetCount, write, cancel);
}

}  // namespace nimbral
