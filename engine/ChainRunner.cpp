// The chain runner: per-step seeding and parameter drawing, guarded steps, duration fit, storing.
#include "engine/ChainRunner.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <stdexcept>

#include "core/BufferOps.h"
#include "core/FloatMode.h"
#include "core/RandomDraws.h"
#include "core/WorkerPool.h"
#include "engine/DurationCorrection.h"
#include "engine/EngineLog.h"
#include "engine/RenderEngineState.h"
#include "engine/mastering/FinalLoudness.h"
#include "modules/ModuleRegistry.h"

namespace nimbral {
namespace {

bool isOneOf(const std::string& id, std::initializer_list<const char*> ids) {
    for (const char* candidate : ids)
        if (id == candidate) return true;
    return false;
}

// Ids whose loss of level guardStepResult leaves alone. Only the RMS compensation is skipped for
// them; zeroing bad samples, the peak ceiling and the early trim still apply.
bool isRmsExempt(const std::string& id) {
    return isOneOf(id, {"paulstretch", "spectral_freeze", "spectral_morph", "reverse", "stutter", "glitch",
                        "normalize"});
}

// Reads a comma-separated list from the environment on each call. Names must match the module id
// exactly: spaces are kept, so "reverb, delay" bypasses reverb but not delay.
std::set<std::string> bypassedModules() {
    std::set<std::string> ids;
    const char* value = std::getenv("NIMBRAL_BYPASS_MODULE");
    if (value == nullptr) return ids;
    const std::string text(value);
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = text.find(',', from);
        // After a trailing comma, from equals the text's length, which substr accepts and answers
        // with an empty string.
        ids.insert(text.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return ids;
}

// The step's own ranges: plain keys, then (right channel only) "@1" keys under their plain name.
ParamRanges stepRanges(const ParamRangeTable& ranges, const std::string& id, int channel) {
    ParamRanges step;
    const auto it = ranges.find(id);
    // A step without an entry runs with no ranges; fillStepParams may still add settings of its
    // own.
    if (it == ranges.end()) return step;
    for (const auto& [key, range] : it->second)
        if (!isChannelOneKey(key)) step[key] = range;
    // This pass must follow the plain one, because it overwrites. With "mix" and "mix@1" both
    // given, channel 0 keeps the range of "mix" and channel 1 ends with that of "mix@1", stored as
    // "mix".
    if (channel == 1)
        for (const auto& [key, range] : it->second)
            if (isChannelOneKey(key)) step[key.substr(0, key.size() - 2)] = range;
    return step;
}

// Fades the fadeLen samples that end just before end, so fadeLen must not exceed end. The first
// keeps its full level and the last is scaled by 1/fadeLen, not zero: a fade of 4 multiplies by 1,
// 0.75, 0.5 and 0.25.
void fadeTailLinear(float* x, int end, int fadeLen) {
    if (fadeLen <= 0) return;
    const float inv = 1.0f / static_cast<float>(fadeLen);
    for (int k = 0; k < fadeLen; ++k) x[end - fadeLen + k] *= 1.0f - static_cast<float>(k) * inv;
}

void logChainStart(int channel, const std::vector<std::string>& ids, std::uint64_t seed, int chaos, int brightness,
                   const SampleBuffer& working, int rate) {
    // The seed is narrowed to unsigned for printing, so a large one may show only its low bits
    // here, while stepSeedText uses the whole 64-bit value.
    engineLog("[Nimbral:Chain] === CHAIN START === ch=%d, %d modules, rngSeed=%u, chaos=%d, brightness=%d\n", channel,
              static_cast<int>(ids.size()), static_cast<unsigned>(seed), chaos, brightness);
    std::string line = "[Nimbral:Chain] Modules: ";
    for (std::size_t i = 0; i < ids.size(); ++i) line.append(ids[i]).append(i + 1 < ids.size() ? " -> " : "");
    engineLog("%s\n", line.c_str());
    float peak, rms;
    int nonZero;
    measureBuffer(working.data, working.sampleCount, peak, rms, nonZero);
    engineLog("[Nimbral:Chain] INPUT: %d samples (%.2fs) peak=%.6f rms=%.6f nonZero=%d/%d\n", working.sampleCount,
              static_cast<double>(working.sampleCount) / rate, peak, rms, nonZero, working.sampleCount);
}

// Fills the step's parameter map from its ranges, then paulstretch's structural settings.
void fillStepParams(const std::string& id, const ParamRanges& ranges, int channel, int chaos, ModuleContext& ctx,
                    std::mt19937& rng) {
    // The generator passed in is later handed to the module's own processing as well. Adding,
    // dropping or reordering a draw here can therefore change both the later parameters and the
    // sound made from the same seed.
    const bool paulstretch = id == "paulstretch";
    const char* suffix = (isDecorrelatedModule(id) && channel == 1) ? " [ch1]" : "";
    for (const auto& [key, range] : ranges) {
        // These two take the range's minimum without touching the generator, so their presence
        // does not shift the draws that follow.
        if (paulstretch && (key == "window_size_sec" || key == "segment_duration")) {
            ctx.params[key] = range.min;
            engineLog("[Nimbral:Chain]   param %s.%s = %.4f (structural, no RNG)\n", id.c_str(), key.c_str(),
                      range.min);
            continue;
        }
        const float value = drawParamValue(range.min, range.max, chaos, rng);
        ctx.params[key] = value;
        // A range with equal ends is a fixed setting, so it is left out of the set of drawn
        // parameters.
        if (range.min != range.max) ctx.drawnParams.insert(key);
        engineLog("[Nimbral:Chain]   param %s.%s = %.4f (range [%.4f, %.4f]%s)\n", id.c_str(), key.c_str(), value,
                  range.min, range.max, suffix);
    }
    if (paulstretch || id == "spectral_freeze") {
        // A phase_seed that came in through the ranges wins. Otherwise one is drawn after all the
        // other parameters and rounded to a whole number.
        if (!ctx.params.count("phase_seed")) {
            ctx.params["phase_seed"] = std::round(drawParamValue(0.0f, 999999.0f, chaos, rng));
            engineLog("[Nimbral:Chain]   param %s.phase_seed = %.0f (auto-sampled)\n", id.c_str(),
                      ctx.params["phase_seed"]);
        }
    }
    if (paulstretch) {
        // Gaps in the map are filled from the context's defaults, then the map is copied back into
        // the context. Both then agree, and logUsedParams also records the values that were
        // defaulted.
        if (!ctx.params.count("window_size_sec")) ctx.params["window_size_sec"] = ctx.windowSizeSec;
        if (!ctx.params.count("segment_duration")) ctx.params["segment_duration"] = ctx.segmentDurationSec;
        if (const auto it = ctx.params.find("stretch_factor"); it != ctx.params.end()) ctx.stretchFactor = it->second;
        ctx.windowSizeSec = ctx.params["window_size_sec"];
        ctx.segmentDurationSec = ctx.params["segment_duration"];
    }
}

// Channel 0 records each parameter under its plain key. Channel 1 adds entries only for
// decorrelated modules, with the "@1" suffix that stepRanges understands. runChain calls this
// before it looks at the result's length, so a step that failed is listed too, while bypassed and
// unknown modules are not.
void logUsedParams(RenderEngine& engine, const std::string& id, const ModuleContext& ctx, int channel) {
    std::lock_guard<std::mutex> lock(engine.usedParamsLock);
    if (channel == 0) {
        if (ctx.params.empty()) {
            // A module without parameters still gets one marker entry, so that the list shows it
            // took part.
            engine.usedParams.push_back({id, "__present__", 0.0f});
            return;
        }
        for (const auto& [key, value] : ctx.params) engine.usedParams.push_back({id, key, value});
    } else if (isDecorrelatedModule(id)) {
        for (const auto& [key, value] : ctx.params) engine.usedParams.push_back({id, std::string(key).append("@1"), value});
    }
}

}  // namespace

// The longest a step's result may stay: one and a half times the target, or -1 for no limit. Two
// minutes at 44100 Hz give 120 x 1.5 x 44100 = 7938000 samples. The negated test also turns a NaN
// duration into no limit.
int earlyTrimLength(float durationMinutes, int rate) {
    const float target = durationMinutes * 60.0f;
    if (!(target > 0.0f)) return -1;
    const float limit = target * 1.5f * static_cast<float>(rate);
    // The clamp comes before the cast because converting a float beyond int's range is undefined.
    return limit >= 2.0e9f ? 2000000000 : static_cast<int>(limit);
}

// Repairs a step's result in a fixed order: bad samples are zeroed first so that they cannot spoil
// the levels, then lost loudness is raised, then the peak is held down, then excess length is cut.
// inRms is the level before the step, the reference for the loudness check.
GuardedLevels guardStepResult(const std::string& id, SampleBuffer& working, float inRms, float durationMinutes,
                              int rate, const CancelCheck& cancel) {
    float* x = working.data;
    float outRms = 0.0f;
    int zeroed = 0;
    float peak = zeroNonFiniteMeasuring(x, working.sampleCount, outRms, zeroed);
    if (zeroed > 0)
        engineLog("[Nimbral:Chain] %s: %d NaN or infinite samples zeroed\n", id.c_str(), zeroed);
    // These figures describe the samples as they are now. Each later stage that changes the buffer
    // must clear asMeasured, or runChain would take stale levels as the next step's input.
    GuardedLevels levels{true, peak, outRms};
    cancel.poll();
    if (!isRmsExempt(id)) {
        const float outPeak = peak;
        // Acts only when more than 30 % of the RMS is lost. The two floors keep near-silent
        // material from being boosted and keep the divisor away from zero.
        if (inRms > 0.01f && outRms > 0.001f && outRms / inRms < 0.7f) {
            const float ratio = outRms / inRms;
            // Aims at 75 % of the input RMS, at most doubling the signal, then lowers the gain so
            // that the peak stays within 0.92. With RMS falling from 0.2 to 0.1 the gain is 0.15 /
            // 0.1 = 1.5; if the peak is 0.8, that would reach 1.2, so the gain becomes 0.92 / 0.8
            // = 1.15.
            float gain = std::min(inRms * 0.75f / outRms, 2.0f);
            if (gain * outPeak > 0.92f) gain = 0.92f / outPeak;
            // Small gains are not worth a pass. The test also drops gains that the peak limit
            // pushed below 1, so this stage does not make a step quieter.
            if (gain > 1.05f) {
                scaleBuffer(x, working.sampleCount, gain);
                levels.asMeasured = false;
                engineLog("[Nimbral:Chain] RMS compensation: rms %.4f/%.4f (ratio %.2f) → gain %.2f\n", outRms, inRms,
                          ratio, gain);
                cancel.poll();
                // The ceiling below needs the peak after the gain, not the one measured before it.
                peak = computePeak(x, working.sampleCount);
            }
        }
    }
    // Scales the whole buffer rather than clipping it, down to a peak of 0.85 and so clear of the
    // threshold: a peak of 1.7 is halved.
    if (peak > 0.95f) {
        scaleBuffer(x, working.sampleCount, 0.85f / peak);
        levels.asMeasured = false;
        engineLog("[Nimbral:Chain] Peak ceiling: %.3f → scaled by %.3f\n", peak, 0.85f / peak);
    }
    const float target = durationMinutes * 60.0f;
    if (const int limit = earlyTrimLength(durationMinutes, rate); limit >= 0) {
        if (working.sampleCount > limit) {
            const int oldCount = working.sampleCount;
            // The fade lasts two seconds, or a quarter of the kept length where that is shorter,
            // so that a short result is not mostly fade.
            const int fadeLen = std::min(limit / 4, static_cast<int>(static_cast<float>(rate) * 2.0f));
            fadeTailLinear(working.data, limit, fadeLen);
            resizeSampleBuffer(working, limit, 0.0f);
            levels.asMeasured = false;
            engineLog("[Nimbral:Chain] Early trim: %.2fs → %.2fs (target=%.0fs)\n",
                      static_cast<double>(oldCount) / rate, static_cast<double>(limit) / rate, target);
        }
    }
    return levels;
}

namespace {

// Copies the finished channel into the output, fitted to an existing allocation.
void storeChannel(RenderEngine& engine, SampleBuffer& working, int channel, int rate) {
    const int count = working.sampleCount;
    if (count <= 0) return;
    OutputBuffer& out = engine.outputBuffer;
    // The first channel to be stored sets the output's length; a later one is cut to it, or leaves
    // the rest of its row unwritten.
    if (out.sampleCount <= 0) out.allocate(engine.sourceChannelCount, count);
    const int store = out.sampleCount;
    if (count > store) {
        // The fade grows with the amount cut, up to half a second. A chain of 100000 samples going
        // into 99000 fades over 1001. The second limit, to store, keeps the fade from starting
        // before the buffer.
        const int n = std::min(count - store + 1, static_cast<int>(static_cast<float>(rate) * 0.5f));
        fadeTailLinear(working.data, store, std::min(n, store));
        resizeSampleBuffer(working, store, 0.0f);
    }
    // A channel beyond the output's last one is written to that last one.
    const int index = std::min(channel, out.channelCount - 1);
    float* dest = out.channel(index);
    if (dest == nullptr) return;
    // The output's pages come fresh from the system and read zero past the chain's end:
    // a shorter chain is neither padded nor are those pages touched.
    std::memcpy(dest, working.data, static_cast<std::size_t>(std::min(working.sampleCount, store)) * sizeof(float));
    engineLog("[Nimbral:Chain] === CHAIN DONE === %d samples (%.2fs) ch=%d\n", store,
              static_cast<double>(store) / rate, index);
}

// Modules report failure with an empty result; one that throws anyway is treated the
// same way rather than taking the render thread (and the program) down.
SampleBuffer runStep(ModuleBase& module, const SampleBuffer& working, int rate, ModuleContext& ctx,
                     std::mt19937& rng, ModuleProgress progress) {
    try {
        // StepCancelled has its own handler ahead of the general ones; otherwise they would
        // swallow a cancel and report it as a failed step.
        return module.process(working.data, working.sampleCount, rate, ctx, rng, std::move(progress));
    } catch (const StepCancelled&) {
        throw;  // ends the whole channel, not just this step
    } catch (const std::exception& e) {
        engineLog("[Nimbral:Chain] *** WARNING: %s failed (%s) ***\n", module.id(), e.what());
    } catch (...) {
        engineLog("[Nimbral:Chain] *** WARNING: %s failed ***\n", module.id());
    }
    SampleBuffer failed;
    failed.noOutputCause = "it failed";
    return failed;
}

}  // namespace

bool isChannelOneKey(const std::string& key) {
    return key.size() >= 2 && key.compare(key.size() - 2, 2, "@1") == 0;
}

// For these ids the channel number becomes part of the seed text, so left and right draw different
// values. Other modules are seeded alike on both channels, which keeps their draws the same unless
// "@1" ranges differ.
bool isDecorrelatedModule(const std::string& id) {
    return isOneOf(id, {"reverb", "shimmer_reverb", "delay", "chorus", "stereo_width", "phaser", "micro_drift"});
}

// Only the proportions matter, since runChain divides by the chain's sum. Reverb, delay and
// normalize weigh 4, 3 and 1, so within the 0.9 given to steps they begin at 0, 0.45 and 0.7875.
// Weights must stay positive, as the sum is a divisor.
float moduleProgressWeight(const std::string& id) {
    if (id == "shimmer_reverb") return 10.0f;
    if (isOneOf(id, {"paulstretch", "spectral_freeze", "spectral_blur", "spectral_morph", "spectral_crosssynth"}))
        return 8.0f;
    if (id == "spectral_gate") return 6.0f;
    if (isOneOf(id, {"chorus", "reverb"})) return 4.0f;
    if (isOneOf(id, {"delay", "phaser", "resonator", "formant", "chord_layer"})) return 3.0f;
    if (isOneOf(id, {"stutter", "glitch"})) return 2.0f;
    return 1.0f;
}

// Seed 42 at step 2 gives "42:normalize:2" on either channel, but "42:reverb:2:1" for reverb on
// channel 1. Any change to this format changes the draws of existing seeds.
std::string stepSeedText(std::uint64_t seed, const std::string& id, int stepIndex, int channel) {
    std::string text = std::to_string(seed);
    text.append(":").append(id).append(":").append(std::to_string(stepIndex));
    if (isDecorrelatedModule(id)) text.append(":").append(std::to_string(channel));
    return text;
}

std::uint32_t stepSeed(std::uint64_t seed, const std::string& id, int stepIndex, int channel) {
    return mixStepSeed(fnv1a(stepSeedText(seed, id, stepIndex, channel)));
}

namespace {

// Runs the steps one after another on a single working buffer, then fits its length, finishes it
// and stores it. Returns 0 when done and -3 when cancelled; StepCancelled may also leave it and is
// handled by runChannelChain.
int runChain(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
             const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed, ProgressCallback callback,
             void* user, int channel) {
    const int sourceSamples = engine.source.getNumSamples();
    const int sourceChannels = engine.source.getNumChannels();
    const CancelCheck cancel = renderCancelCheck(engine);

    // A mono recording feeds both channels, since the index is held to the last source channel.
    ScopedSampleBuffer workingHolder(
        makeSampleBuffer(engine.source.getReadPointer(std::min(channel, sourceChannels - 1)), sourceSamples));
    SampleBuffer& working = workingHolder.get();
    int rate = engine.sampleRate;
    working.sampleRate = rate;
    logChainStart(channel, moduleIds, seed, chaos, brightness, working, rate);
    const std::set<std::string> bypass = bypassedModules();

    const int total = static_cast<int>(moduleIds.size());
    float weightSum = 0.0f;
    for (const auto& id : moduleIds) weightSum += moduleProgressWeight(id);
    float weightBefore = 0.0f;

    GuardedLevels known;  // the working buffer's peak and RMS, where the last guard left them as measured
    bool recordingIntact = true;  // the working buffer still holds the recording as loaded
    for (int i = 0; i < total; ++i) {
        const std::string& id = moduleIds[static_cast<std::size_t>(i)];
        const float before = 0.9f * weightBefore / weightSum;
        const float share = 0.9f * moduleProgressWeight(id) / weightSum;
        // Advanced before the skips below, so a bypassed or unknown module still uses up its share
        // and later steps start at their own place.
        weightBefore += moduleProgressWeight(id);
        if (engine.cancelRequested.load()) return -3;
        if (bypass.count(id)) {
            engineLog("[Nimbral:Chain] [%d/%d] %s: DEBUG BYPASS — module skipped\n", i + 1, total, id.c_str());
            continue;
        }
        std::unique_ptr<ModuleBase> module = createModule(id);
        if (!module) {
            engineLog("[Nimbral:Chain] [%d/%d] %s: MODULE NOT FOUND — SKIPPING!\n", i + 1, total, id.c_str());
            continue;
        }
        // Each step gets a fresh generator seeded by its place in the full list. What one step
        // draws, or whether it is bypassed, does not disturb the others.
        std::mt19937 rng(stepSeed(seed, id, i, channel));
        ModuleContext ctx;
        ctx.chaos = chaos;
        ctx.brightness = brightness;
        ctx.cancel = cancel;
        // Tells the module the length past which guardStepResult would cut its result, so long as
        // it keeps the current rate.
        ctx.keptLength = earlyTrimLength(durationMinutes, rate);
        if (const int heard = targetSampleCount(durationMinutes, rate); heard > 0) ctx.heardLength = heard;
        fillStepParams(id, stepRanges(ranges, id, channel), channel, chaos, ctx, rng);
        // All source channels are offered, not just this one, and only until a step's result
        // replaces the working buffer. Steps that are skipped or return nothing leave the offer
        // standing for the next.
        if (recordingIntact) {
            for (int c = 0; c < sourceChannels; ++c) ctx.recording.push_back(engine.source.getReadPointer(c));
            ctx.recordingCount = sourceSamples;
        }

        // The guard's figures stand for the samples it left as it measured them: the same sums
        // in the same order.
        float inPeak = known.peak, inRms = known.rms;
        if (!known.asMeasured) {
            int inNonZero;
            measureBuffer(working.data, working.sampleCount, inPeak, inRms, inNonZero);
        }
        cancel.poll();
        engineLog("[Nimbral:Chain] [%d/%d] %s: IN %d samples (%.2fs) peak=%.6f rms=%.6f\n", i + 1, total, id.c_str(),
                  working.sampleCount, static_cast<double>(working.sampleCount) / rate, inPeak, inRms);
        ModuleProgress progress;
        if (callback != nullptr) {
            // The text lives only as long as this block, so a callback that wants it later must
            // copy it.
            const std::string message = std::string(module->id()).append(": processing");
            callback(before, message.c_str(), user);
            // Maps the module's own 0 to 1 onto its share of the chain. Without a callback,
            // progress stays empty and the module receives an empty function.
            progress = [callback, user, before, share](float p, const char* message) {
                callback(before + share * p, message, user);
            };
        }
        ScopedSampleBuffer result(runStep(*module, working, rate, ctx, rng, std::move(progress)));
        if (engine.cancelRequested.load()) return -3;
        logUsedParams(engine, id, ctx, channel);

        SampleBuffer& out = result.get();
        float outPeak, outRms;
        int outNonZero;
        // Measures the module's raw output, before the guard repairs it, so the log shows what the
        // module itself produced.
        measureBufferOnEveryCore(out.data, out.sampleCount, outPeak, outRms, outNonZero);
        cancel.poll();
        engineLog("[Nimbral:Chain] [%d/%d] %s: OUT %d samples (%.2fs) peak=%.6f rms=%.6f nonZero=%d\n", i + 1, total,
                  id.c_str(), out.sampleCount, static_cast<double>(out.sampleCount) / rate, outPeak, outRms,
                  outNonZero);
        // Written as a negation so that a NaN peak warns too. It is only a warning: a silent
        // result still replaces the working buffer.
        if (!(outPeak >= 0.0001f)) engineLog("[Nimbral:Chain] *** WARNING: %s produced SILENCE! ***\n", id.c_str());
        if (out.sampleCount <= 0) {
            const char* cause = out.noOutputCause != nullptr ? out.noOutputCause : "no cause given";
            engineLog("[Nimbral:Chain] *** WARNING: %s returned EMPTY audio (%s) — keeping previous ***\n", id.c_str(),
                      cause);
            // The buffer is unchanged, so known and recordingIntact still describe it and stay as
            // they are.
            continue;
        }
        freeSampleBuffer(working);
        // release hands the samples over to working, so that the result's holder no longer owns
        // them.
        working = result.release();
        recordingIntact = false;
        // A module may return audio at another rate. Lengths from here on, the final target
        // included, are worked out at the new one.
        if (working.sampleRate > 0) rate = working.sampleRate;
        known = guardStepResult(id, working, inRms, durationMinutes, rate, cancel);
    }

    const int targetSamples = targetSampleCount(durationMinutes, rate);
    // Setting the variable to any value is enough. This path skips both the length correction and
    // finishChannel.
    if (std::getenv("NIMBRAL_BYPASS_CORRECTION") != nullptr && targetSamples > 0 && working.sampleCount > 0) {
        engineLog("[Nimbral:Chain] DEBUG BYPASS: writing chain output %.2fs directly (target %.2fs — file will be "
                  "short)\n",
                  static_cast<double>(working.sampleCount) / rate, static_cast<double>(targetSamples) / rate);
        OutputBuffer& out = engine.outputBuffer;
        if (out.sampleCount <= 0) out.allocate(engine.sourceChannelCount, targetSamples);
        float* dest = out.channel(std::min(channel, out.channelCount - 1));
        // The output may have been allocated earlier with another length, so the copy and the zero
        // fill are both held to what a channel can take.
        const int capacity = static_cast<int>(out.bytesPerChannel / sizeof(float));
        const int span = std::min(targetSamples, capacity);
        const int copied = std::min(span, working.sampleCount);
        if (dest != nullptr) {
            std::memcpy(dest, working.data, static_cast<std::size_t>(copied) * sizeof(float));
            std::memset(dest + copied, 0, static_cast<std::size_t>(span - copied) * sizeof(float));
        }
        return 0;
    }
    if (targetSamples > 0 && working.sampleCount > 0) {
        const int count = working.sampleCount;
        // Lengths within about 5 % of the target are left alone: for 40 s, anything from 38 to 42
        // s. Longer chains are truncated, shorter ones go to correctDuration.
        if (count > static_cast<int>(static_cast<float>(targetSamples) * 1.05f)) {
            truncateToTarget(working, targetSamples, rate, durationMinutes);
        } else if (count < static_cast<int>(static_cast<float>(targetSamples) * 0.95f)) {
            CorrectionRequest request;
            request.targetSamples = targetSamples;
            request.rate = rate;
            request.durationMinutes = durationMinutes;
            request.seed = seed;
            request.channel = channel;
            request.callback = callback;
            request.user = user;
            request.moduleIds = &moduleIds;
            request.cancel = cancel;
            const CorrectionOutcome outcome = correctDuration(engine, working, request);
            // Finished leaves nothing to do here, so finishing and storing are both skipped. Any
            // outcome other than these two goes on with the working buffer as it now stands.
            if (outcome == CorrectionOutcome::Finished) return 0;
            if (outcome == CorrectionOutcome::Cancelled) return -3;
        }
    }
    // Finishing works on the whole chain before storeChannel may cut and fade it to fit the
    // output.
    finishChannel(working.data, working.sampleCount, rate, seed, channel, moduleIds, false, cancel);
    storeChannel(engine, working, channel, rate);
    if (callback != nullptr) callback(0.95f, "Mastering", user);
    return 0;
}

}  // namespace

// The lock covers only usedParams. The output buffer is cleared outside it, so no chain may still
// be storing into it.
void discardRenderOutput(RenderEngine& engine) {
    engine.outputBuffer.clear();
    std::lock_guard<std::mutex> lock(engine.usedParamsLock);
    engine.usedParams.clear();
}

// Entry point for one channel on the calling thread. Returns -1 without a source, -3 when
// cancelled, and otherwise runChain's code. When standalone, it also clears earlier output and
// replaces success with kEngineResultSilent for a silent result; otherwise the caller must do
// both.
int runChannelChain(RenderEngine& engine, const std::vector<std::string>& moduleIds, int chaos, int brightness,
                    const ParamRangeTable& ranges, float durationMinutes, std::uint64_t seed,
                    ProgressCallback callback, void* user, int channel, bool standalone) {
    // Every render thread needs its own flush-to-zero mode: denormal filter tails are slow.
    enableFlushDenormals();
    runAsBatchWork();
    if (engine.source.getNumSamples() <= 0 || engine.source.getNumChannels() <= 0) return -1;
    // NaN, infinite and negative durations become 0, which earlyTrimLength reads as no limit.
    if (!std::isfinite(durationMinutes) || durationMinutes < 0.0f) durationMinutes = 0.0f;
    channel = std::clamp(channel, 0, 1);
    // Only channel 0 starts a new list, so rendering channel 1 alone afterwards adds its "@1"
    // entries to those of channel 0.
    if (standalone && channel == 0) {
        std::lock_guard<std::mutex> lock(engine.usedParamsLock);
        engine.usedParams.clear();
    }
    if (standalone) engine.outputBuffer.clear();
    int code;
    try {
        // A StepCancelled that runStep passes on, or that comes from work between steps, ends as
        // the same -3 that runChain returns from its own checks. Other exceptions go on to the
        // caller.
        code = runChain(engine, moduleIds, chaos, brightness, ranges, durationMinutes, seed, callback, user, channel);
    } catch (const StepCancelled&) {
        code = -3;
    }
    if (!standalone) return code;
    // The drivers judge their mastered results themselves; a chain rendered alone is measured here.
    if (code == 0 && outputIsSilent(engine)) {
        engineLog("[Nimbral] Silent result: nothing kept\n");
        code = kEngineResultSilent;
    }
    // A standalone render that was cancelled or silent leaves neither samples nor a parameter list
    // behind.
    if (code == -3 || code == kEngineResultSilent) discardRenderOutput(engine);
    return code;
}

}  // namespace nimbral
