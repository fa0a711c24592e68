// Stereo driver: concurrent (or sequential, low-memory) channel chains, then the fixed master chain.
#include "engine/StereoRenderer.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>

#include "core/BufferOps.h"
#include "core/FloatMode.h"
#include "core/PackedSpeculativeWalk.h"
#include "core/SpeculativeWalk.h"
#include "core/ThreadSignalStack.h"
#include "core/WorkerPool.h"
#include "engine/DurationCorrection.h"
#include "engine/EngineLog.h"
#include "engine/MasterFinish.h"
#include "engine/RenderLength.h"
#include "modules/shared/JuceBiquad.h"
#include "engine/RenderEngineState.h"
#include "engine/mastering/Loudness.h"
#include "engine/mastering/LoudnessMeter.h"
#include "engine/mastering/MasterToneEq.h"
#include "engine/mastering/ResonanceTaming.h"

namespace nimbral {

// Runs the module chain once per channel, side by side or one after the other, into one output
// buffer, then trims it and applies the master steps in place in a fixed order. The cancel flag is
// read between steps, and a StepCancelled thrown inside one ends in the same -3. The low-cut
// filters and measures in a single walk, split into pieces for several cores, and hands its
// loudness to the normalizing step. The stereo sums are shared in the same way between the mono
// step and the channel balance.
void reportChannelProgress(float progress, const char* message, void* user) {
    auto* adapter = static_cast<ChannelProgressAdapter*>(user);
    if (adapter == nullptr || adapter->callback == nullptr) return;
    std::unique_lock<std::mutex> guard;
    // Held until the function returns, callback included, so two channel threads can neither mix
    // up the shared pair nor call back at the same time.
    if (adapter->lock != nullptr) guard = std::unique_lock<std::mutex>(*adapter->lock);
    float value = progress * adapter->scale + adapter->base;
    if (SharedChannelProgress* shared = adapter->shared) {
        shared->channel[adapter->channel == 0 ? 0 : 1] = progress;
        // Side by side, the mean of both channels is shown: left at 0.6 and right at 0.2 give 0.4
        // of the share.
        value = (shared->channel[0] + shared->channel[1]) * 0.5f * adapter->scale + adapter->base;
    }
    adapter->callback(value, message, adapter->user);
}

namespace {

// The master low-cut of one or two channels, each in a lane of the same registers, and the
// K-weighted sums of their hops for the next step's loudness, measured in the same walk.
struct LowCutFilters {
    // The sound passes first and second, whose output is what gets written; shelf and highPass
    // only weight a copy of it for hopSum.
    JuceBiquadLanes first, second, shelf, highPass;
    __m128d hopSum;  // of the weighted samples of the hop so far
};

struct LowCutWalk {
    float* const* x;
    int channels;
    LoudnessHops* hops;
    int hop;
    int measured;  // the positions before it are measured, in whole hops
    const CancelCheck& cancel;

    // Every channel's filters and sums take exactly the steps of a walk of their own.
    void walk(LowCutFilters& f, int from, int to, bool write) const {
        cancel.poll();
        const bool pair = channels > 1;
        // The place within the hop comes from the position, so f.hopSum must belong to that same
        // hop. With nothing measured the remainder is skipped, as the hop length may then be zero.
        int inHop = measured > 0 ? from % hop : 0;
        alignas(16) float y[4];
        alignas(16) double sums[2];
        for (int i = from; i < to; ++i) {
            const __m128 in = _mm_setr_ps(x[0][i], pair ? x[1][i] : 0.0f, 0.0f, 0.0f);
            const __m128 out = f.second.process(f.first.process(in));
            // The filtering is in place: a walk that does not write only brings its state forward
            // and leaves the input for the one that does.
            if (write) {
                _mm_store_ps(y, out);
                x[0][i] = y[0];
                if (pair) x[1][i] = y[1];
            }
            // Samples after the last whole hop are filtered like the rest but enter no sum.
            if (i < measured) {
                const __m128d v = _mm_cvtps_pd(f.highPass.process(f.shelf.process(out)));
                f.hopSum = _mm_add_pd(f.hopSum, _mm_mul_pd(v, v));
                if (++inHop == hop) {
                    // Only the writing walk stores sums, since a guess may still run on unsettled
                    // filters. Here i is the hop's last sample: with a hop of 100, i = 299 gives
                    // hop 2.
                    if (write) {
                        _mm_store_pd(sums, f.hopSum);
                        for (int c = 0; c < channels; ++c) hops[c].setHopSum(i / hop, sums[c]);
                    }
                    f.hopSum = _mm_setzero_pd();
                    inHop = 0;
                }
            }
        }
    }

    // Up to four walks at once, lane 2k + c of each register for channel c of lanes[k]; the
    // lanes stand at the same place within a hop. A stretch past the measured hops is rare
    // (the end of the last piece) and is walked lane by lane.
    [[gnu::target("avx2")]] void walkTogether(WalkLane<LowCutFilters>* lanes, int count, int length) const;
};

// The filters and sums of up to four lanes' LowCutFilters in eight-lane registers.
struct LowCutEight {
    // These pointers remember where each lane's state lives, so spread can write it back. They and
    // count must stay declared above the registers: members are initialized in declaration order,
    // gather reads count and fills the arrays, and a later default initializer would wipe them
    // again.
    JuceBiquadLanes* firsts[4] = {};
    JuceBiquadLanes* seconds[4] = {};
    JuceBiquadLanes* shelves[4] = {};
    JuceBiquadLanes* highPasses[4] = {};
    __m128d* sums[4] = {};
    int count;
    JuceBiquadEight first, second, shelf, highPass;
    __m256d low, high;  // hop sums of lanes 0 and 1, and of 2 and 3

    [[gnu::target("avx2")]] LowCutEight(WalkLane<LowCutFilters>* lanes, int lanesCount)
        : count(lanesCount),
          first(gather(lanes, &LowCutFilters::first, firsts)),
          second(gather(lanes, &LowCutFilters::second, seconds)),
          shelf(gather(lanes, &LowCutFilters::shelf, shelves)),
          highPass(gather(lanes, &LowCutFilters::highPass, highPasses)) {
        for (int k = 0; k < count; ++k) sums[k] = &lanes[k].state->hopSum;
        low = joinSums(0);
        high = joinSums(2);
    }
    JuceBiquadEight gather(WalkLane<LowCutFilters>* lanes, JuceBiquadLanes LowCutFilters::*section,
                           JuceBiquadLanes** parts) const {
        for (int k = 0; k < count; ++k) parts[k] = &(lanes[k].state->*section);
        return JuceBiquadEight(parts, count);
    }
    // Lane k goes into the lower half and lane k + 1 into the upper; with three lanes, joinSums(2)
    // pairs lane 2 with zeros.
    [[gnu::target("avx2")]] __m256d joinSums(int k) const {
        if (k >= count) return _mm256_setzero_pd();
        return _mm256_set_m128d(k + 1 < count ? *sums[k + 1] : _mm_setzero_pd(), *sums[k]);
    }
    [[gnu::target("avx2")]] void splitSums(__m256d joined, int k) const {
        // A lane beyond count has no state behind its pointer, so its half of the register is
        // dropped.
        if (k >= count) return;
        *sums[k] = _mm256_castpd256_pd128(joined);
        if (k + 1 < count) *sums[k + 1] = _mm256_extractf128_pd(joined, 1);
    }
    // The states back into the lanes.
    [[gnu::target("avx2")]] void spread() const {
        first.spread(firsts, count);
        second.spread(seconds, count);
        shelf.spread(shelves, count);
        highPass.spread(highPasses, count);
        splitSums(low, 0);
        splitSums(high, 2);
    }

    // The choice is made at compile time to keep a branch out of the sample loop; without
    // measuring, the weighting filters and sums stay untouched.
    template <bool kMeasuring>
    [[gnu::target("avx2")]] __m256 step(__m256 in) {
        const __m256 out = second.process(first.process(in));
        if constexpr (kMeasuring) {
            const __m256 weighted = highPass.process(shelf.process(out));
            // The lower four floats hold the channel pairs of lanes 0 and 1, the upper four those
            // of 2 and 3, matching low and high. They are widened to double before squaring, as in
            // the single walk.
            const __m256d v0 = _mm256_cvtps_pd(_mm256_castps256_ps128(weighted));
            const __m256d v1 = _mm256_cvtps_pd(_mm256_extractf128_ps(weighted, 1));
            low = _mm256_add_pd(low, _mm256_mul_pd(v0, v0));
            high = _mm256_add_pd(high, _mm256_mul_pd(v1, v1));
        }
        return out;
    }

    template <bool kMeasuring>
    [[gnu::target("avx2")]] void run(const EightStreams& streams, int from, int length) {
        int j = 0;
        for (; j + 8 <= length; j += 8) {
            __m256 rows[8];
            streams.load(from + j, rows);
            // The rows must be stepped in order, because each filter output depends on the ones
            // before it.
            for (__m256& row : rows) row = step<kMeasuring>(row);
            streams.store(from + j, rows);
        }
        for (; j < length; ++j) streams.storeOne(from + j, step<kMeasuring>(streams.loadOne(from + j)));
    }
};

void LowCutWalk::walkTogether(WalkLane<LowCutFilters>* lanes, int count, int length) const {
    EightStreams streams{};
    for (int k = 0; k < count; ++k)
        for (int c = 0; c < channels; ++c) {
            streams.in[2 * k + c] = x[c] + lanes[k].at;
            // A lane gets an output pointer only if it writes; the others run for their state
            // alone.
            if (lanes[k].write) streams.out[2 * k + c] = x[c] + lanes[k].at;
        }
    // Lane 0 speaks for all, which holds only while the lanes stand at the same place within a
    // hop.
    int inHop = measured > 0 ? lanes[0].at % hop : 0;
    for (int i = 0; i < length;) {
        cancel.poll();
        // Each stretch ends at a hop's end or at the end of the length. With a hop of 4800, inHop
        // 1200 and length 10000, the stretches are 3600, 4800 and 1600.
        const int stretch = measured > 0 ? std::min(length - i, hop - inHop) : length - i;
        bool measuredAll = true, measuredNone = true;
        for (int k = 0; k < count; ++k) {
            // Testing the first sample is enough: measured is a whole number of hops and no
            // stretch crosses a hop's end, so a lane's stretch lies wholly before or wholly after
            // it.
            const bool m = lanes[k].at + i < measured;
            measuredAll = measuredAll && m;
            measuredNone = measuredNone && !m;
        }
        if (measuredAll) {
            LowCutEight eight(lanes, count);
            eight.run<true>(streams, i, stretch);
            // The sums live in registers until this call; it must come before hopSum is read below
            // and before a later stretch builds its registers from the lanes.
            eight.spread();
            if (inHop + stretch == hop) {
                for (int k = 0; k < count; ++k) {
                    alignas(16) double each[2];
                    _mm_store_pd(each, lanes[k].state->hopSum);
                    if (lanes[k].write)
                        for (int c = 0; c < channels; ++c) hops[c].setHopSum((lanes[k].at + i + stretch - 1) / hop, each[c]);
                    // Cleared for lanes that do not write as well, or their next hop would start
                    // with this one's energy.
                    lanes[k].state->hopSum = _mm_setzero_pd();
                }
            }
        } else if (measuredNone) {
            LowCutEight eight(lanes, count);
            eight.run<false>(streams, i, stretch);
            eight.spread();
        } else {
            // The single walk finds its own place in the hop and stores and clears its own sums,
            // so nothing is left to do here for lanes on either side of the measured end.
            for (int k = 0; k < count; ++k) walk(*lanes[k].state, lanes[k].at + i, lanes[k].at + i + stretch, lanes[k].write);
        }
        inHop = measured > 0 ? (inHop + stretch) % hop : 0;
        i += stretch;
    }
}

// One of the master low-cut's two sections: a Butterworth high-pass at 50 Hz.
JuceBiquad masterLowCutSection(int rate) {
    // With this Q one section is 3 dB down at its corner, so the two in a row are 6 dB down at 50
    // Hz.
    return JuceBiquad(juce::dsp::IIR::Coefficients<float>::makeHighPass(rate, 50.0f, 0.70710677f));
}

// The weighting and hop length are taken from hops[0] for both channels, so both entries must be
// built for the same length and rate.
void lowCutChannels(float* const* x, int channels, LoudnessHops* hops, int n, int rate, bool measures,
                    const CancelCheck& cancel) {
    const JuceBiquad section = masterLowCutSection(rate);
    const LoudnessHops::Weighting weighting = hops[0].weighting();
    const LowCutWalk lowCut{x, channels, hops, hops[0].hopLength(), measures ? hops[0].hopCount() * hops[0].hopLength() : 0,
                            cancel};
    const LowCutFilters fresh{JuceBiquadLanes(section), JuceBiquadLanes(section), JuceBiquadLanes(weighting.shelf),
                              JuceBiquadLanes(weighting.highPass), _mm_setzero_pd()};
    const auto walk = [&](LowCutFilters& f, int from, int to, bool write) { lowCut.walk(f, from, to, write); };
    // A piece's guess has already run over the stretch before it, so it agrees with the true
    // walk soon (these low corners take a while to forget). Pieces start on hop boundaries, so
    // the walks taken together reach the ends of their hops together.
    PackedWalkShape shape;
    shape.align = std::max(lowCut.hop, 1);
    // Rounded down to whole hops so that a warm-up also starts on a hop boundary: with a hop of
    // 4410, 1048576 becomes 237 hops, or 1045170 samples.
    shape.warmUp = (1 << 20) / shape.align * shape.align;
    // At a hop's end every walk has just cleared its sum, so a guess and the true walk can differ
    // there only in their filter memories.
    shape.checkEvery = shape.align;
    walkInPackedPiecesWhereAvx2(fresh, 0, n, walk,
                                [&](WalkLane<LowCutFilters>* lanes, int count, int length) {
                                    lowCut.walkTogether(lanes, count, length);
                                },
                                shape);
}

}  // namespace

// Returns one loudness per channel, taken after the filter; a channel whose pair was skipped keeps
// -100. An empty vector means that nothing was measured, not that the output is silent.
std::vector<float> applyMasterLowCut(RenderEngine& engine) {
    OutputBuffer& out = engine.outputBuffer;
    const int rate = engine.sampleRate;
    const int n = out.sampleCount;
    const CancelCheck cancel = renderCancelCheck(engine);
    // The channels are filtered in pairs, in pieces on every core (the filters forget their
    // start, so each piece is first walked from fresh ones until it agrees with the true walk),
    // and the loudness the next step needs is measured from the weighted samples in the same walk.
    std::vector<float> loudness(static_cast<std::size_t>(std::max(out.channelCount, 0)), -100.0f);
    const bool measures = rate >= 1 && n >= 1 && LoudnessHops(n, rate).streams();
    if (rate >= 1 && n >= 1) {
        for (int c = 0; c < out.channelCount; c += 2) {
            // An odd last channel is walked alone: three channels give the pair 0 and 1, then 2.
            const int together = std::min(2, out.channelCount - c);
            float* x[2] = {out.channel(c), together > 1 ? out.channel(c + 1) : nullptr};
            if (x[0] == nullptr || (together > 1 && x[1] == nullptr)) continue;
            LoudnessHops hops[2] = {LoudnessHops(n, rate), LoudnessHops(n, rate)};
            lowCutChannels(x, together, hops, n, rate, measures, cancel);
            if (measures)
                for (int k = 0; k < together; ++k) loudness[static_cast<std::size_t>(c + k)] = hops[k].lufs();
        }
    }
    engineLog("[Nimbral:MasterLowCut] LR4 high-pass @ %.0f Hz (-24 dB/oct)\n", 50.0);
    if (!measures) return {};
    return loudness;
}

// Reads channel 0 only and leaves the output unfiltered. The section comes from the same function
// as the low-cut's, so a change of corner there reaches this measurement too.
float measureLoudnessAboveMasterLowCut(const RenderEngine& engine) {
    const OutputBuffer& out = engine.outputBuffer;
    const float* x = out.channelCount > 0 ? out.channel(0) : nullptr;
    // Answered before a filter is designed for a rate that has none.
    if (engine.sampleRate < 1) return -100.0f;
    return measureLoudnessLufsThrough(x, out.sampleCount, engine.sampleRate, masterLowCutSection(engine.sampleRate),
                                      renderCancelCheck(engine));
}

// For callers without current sums: it measures them and leaves the decision to the overload
// below.
void balanceChannels(RenderEngine& engine) {
    OutputBuffer& out = engine.outputBuffer;
    if (out.channelCount < 2 || out.sampleCount < 1) return;
    const StereoSums sums = measureStereoSums(out.channel(0), out.channel(1), out.sampleCount);
    balanceChannels(engine, sums.leftEnergy, sums.rightEnergy);
}

// The sums must be the squared totals of the samples now in the buffer, over its whole length;
// sums taken before a change would give the wrong trim.
void balanceChannels(RenderEngine& engine, double sumL, double sumR) {
    OutputBuffer& out = engine.outputBuffer;
    const int n = out.sampleCount;
    float* left = out.channel(0);
    float* right = out.channel(1);
    if (out.channelCount < 2 || n < 1 || left == nullptr || right == nullptr) return;
    const double rmsL = std::sqrt(sumL / n), rmsR = std::sqrt(sumR / n);
    // Below about -120 dBFS a ratio says nothing and could divide by zero. The negated test also
    // turns away NaN.
    if (!(rmsL > 1e-6 && rmsR > 1e-6)) return;
    const float s = 20.0f * std::log10(static_cast<float>(rmsL / rmsR));
    const float sc = std::clamp(s, -1.0f, 1.0f);
    if (!(std::fabs(sc) > 0.1f)) return;
    // The louder side gives up half and the quieter gains half: left 0.4 dB louder gives -0.2 and
    // +0.2. An imbalance of 3 dB is limited to 1, so -0.5 and +0.5 leave 2 dB standing.
    const float trimL = -0.5f * sc, trimR = 0.5f * sc;
    // The factor 0.05 is the division by 20 from decibels to amplitude; -0.5 dB becomes about
    // 0.944.
    scaleBuffer(left, n, std::pow(10.0f, trimL * 0.05f));
    scaleBuffer(right, n, std::pow(10.0f, trimR * 0.05f));
    engineLog("[Nimbral:StereoBalance] L/R imbalance %+.2f dB → trim L %+.2f / R %+.2f dB (bounded ±0.5)%s\n", s, trimL,
              trimR, std::fabs(s) > 1.0f ? " [CLAMPED — root-cause imbalance >1 dB]" : "");
}

namespace {

int renderChannelsAndMaster(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos,
                            int brightness, const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed,
                            ProgressCallback callback, void* user) {
    enableFlushDenormals();
    runAsBatchWork();
    // Tested before the output is allocated, so this failure leaves the earlier output in place.
    if (engine.source.getNumSamples() <= 0) return -1;
    // Repeated here although renderTargetSamples does the same to its own copy, because the
    // channel chains get this value too.
    if (!std::isfinite(durationMinutes) || durationMinutes < 0.0f) durationMinutes = 0.0f;
    const int targetSamples = renderTargetSamples(engine, durationMinutes);
    // Never fewer than two output channels: the two channel threads must not share one.
    const int preAlloc = preAllocateOutput(engine, std::max(engine.sourceChannelCount, 2), targetSamples);
    {
        // Emptied once for both channels: the right channel may start logging first.
        std::lock_guard<std::mutex> lock(engine.usedParamsLock);
        engine.usedParams.clear();
    }
        // Both adapters point to this, so it must outlive the two chains.
        SharedChannelProgress sideBySide;
    // One after the other, each channel fills its own half: the right one at 0.5 reports three
    // quarters of kChannelsShare. One thread needs no lock.
    ChannelProgressAdapter left{callback, user, 0.0f, kChannelsShare / 2, nullptr, nullptr, 0};
    ChannelProgressAdapter right{callback, user, kChannelsShare / 2, kChannelsShare / 2, nullptr, nullptr, 1};
    if (!engine.lowMemoryMode) {
        left = {callback, user, 0.0f, kChannelsShare, &engine.progressLock, &sideBySide, 0};
        right = {callback, user, 0.0f, kChannelsShare, &engine.progressLock, &sideBySide, 1};
    }
    const auto runChannel = [&](int channel, ChannelProgressAdapter* adapter) {
        return runChannelChain(engine, moduleIds, chaos, brightness, ranges, durationMinutes, seed,
                               reportChannelProgress, adapter, channel, false);
    };

    if (engine.lowMemoryMode) {
        engineLog("[Nimbral:Stereo] Sequential mode (low RAM) — processing L then R\n");
        if (const int code = runChannel(0, &left); code != 0) return code;
        if (const int code = runChannel(1, &right); code != 0) return code;
    } else {
        engineLog("[Nimbral:Stereo] Parallel mode — processing L+R concurrently\n");
        // The launch policy is needed: by default the task may be deferred until get() and run
        // after the left channel.
        auto rightTask = std::async(std::launch::async, [&] {
            const ThreadSignalStack signalStack;
            return runChannel(1, &right);
        });
        // If this throws, the future's destructor waits for the right chain, so the locals that
        // chain uses by reference are still alive.
        const int leftCode = runChannel(0, &left);
        // Waited for before either code is looked at, so no chain still writes to the output on
        // return. An exception from the right thread is thrown again here; if both codes are set,
        // the left one wins.
        const int rightCode = rightTask.get();
        if (leftCode != 0) return leftCode;
        if (rightCode != 0) return rightCode;
    }

    // Cut before mastering, so loudness and balance are measured only on samples that stay.
    trimOutputToTarget(engine, targetSamples, preAlloc);

    const auto report = [&](float progress, const char* text) {
        if (callback != nullptr) callback(progress, text, user);
    };
    const auto cancelled = [&engine] { return engine.cancelRequested.load(); };
    if (cancelled()) return -3;
    report(0.93f, "Taming resonances...");
    tameResonances(engine);
    if (cancelled()) return -3;
    report(0.94f, "Master tone EQ...");
    runMasterToneEq(engine);
    if (cancelled()) return -3;
    report(0.945f, "Master low-cut...");
    // These values describe the output as it is now; a step put between here and the normalizing
    // that changes the level would make them stale.
    const std::vector<float> loudness = applyMasterLowCut(engine);
    if (cancelled()) return -3;
    report(0.95f, "Normalizing stereo...");
    normalizeLoudnessLinked(engine, loudness);
    if (cancelled()) return -3;
    report(0.96f, "Finalizing stereo...");
    {
        // One pass sums for both steps; the balance sums again only where the first changed the samples.
        const OutputBuffer& out = engine.outputBuffer;
        const StereoSums sums =
            out.channelCount >= 2 ? measureStereoSums(out.channel(0), out.channel(1), out.sampleCount) : StereoSums{};
        const bool changed = improveMonoCompatibility(engine, sums);
        if (cancelled()) return -3;
        if (changed) balanceChannels(engine);
        else balanceChannels(engine, sums.leftEnergy, sums.rightEnergy);
    }
    monoizeBass(engine);
    if (cancelled()) return -3;
    return finishMaster(engine, sourceBalance(engine), callback, user);
}

}  // namespace

int renderStereo(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
                 const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed, ProgressCallback callback,
                 void* user) {
    int code;
    try {
        code = renderChannelsAndMaster(engine, moduleIds, chaos, brightness, ranges, durationMinutes, seed, callback,
                                       user);
    } catch (const StepCancelled&) {
        code = -3;
    }
    // Other failure codes skip the discard, and an exception other than StepCancelled passes it
    // by.
    if (code == -3 || code == kEngineResultSilent) discardRenderOutput(engine);
    return code;
}

}  // namespace nimbral
