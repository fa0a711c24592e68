// The chain runner on mono renders: seeds, ranges per channel, guards, bypasses, duration fit, used params.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <thread>

#if defined(__x86_64__)
#include <xmmintrin.h>
#endif

#include "core/BufferOps.h"
#include "core/RandomDraws.h"
#include "engine/ChainRunner.h"
#include "engine/DurationCorrection.h"
#include "tests/engine/RenderTestSupport.h"

namespace nimbral {
namespace {

using test::outputChannel;

// The same arguments give the same source, so two engines built here can be compared sample for
// sample. At 8000 Hz, 3 s make 24000 samples.
std::unique_ptr<RenderEngine> monoEngine(float seconds, int rate = 8000) {
    return test::engineWithSource({test::textureSignal(seconds, rate, 220.0f, 1)}, rate);
}

// The channel enters the seed text for a decorrelated step such as reverb, so its two channels
// draw differently. For lowpass it is left out, and both channels get the same seed. The seed is
// the fnv1a hash of that text passed through mixStepSeed, so changing the text format changes what
// a given render seed produces.
TEST(ChainSeeds, DecorrelatedStepsCarryTheChannel) {
    EXPECT_EQ(stepSeedText(12345, "reverb", 2, 0), "12345:reverb:2:0");
    EXPECT_EQ(stepSeedText(12345, "reverb", 2, 1), "12345:reverb:2:1");
    EXPECT_EQ(stepSeedText(12345, "lowpass", 3, 1), "12345:lowpass:3");
    EXPECT_EQ(stepSeed(12345, "lowpass", 3, 0), stepSeed(12345, "lowpass", 3, 1));
    EXPECT_EQ(stepSeed(12345, "lowpass", 3, 0), mixStepSeed(fnv1a("12345:lowpass:3")));
    // A channel-one key needs a name and must end in exactly "@1": a bare "@" has neither, and
    // "wet@10" goes on after the 1.
    EXPECT_TRUE(isChannelOneKey("wet@1"));
    EXPECT_FALSE(isChannelOneKey("@"));
    EXPECT_FALSE(isChannelOneKey("wet@10"));
    EXPECT_EQ(moduleProgressWeight("paulstretch"), 8.0f);
    // An unknown id still gets a weight of 1, so it can take its place in the progress.
    EXPECT_EQ(moduleProgressWeight("no_such_module"), 1.0f);
}

TEST(ChainRunner, MonoRendersFitTheTargetLength) {
    // target 6 s at 8000 Hz; each chain comes out long, short or about right.
    const int target = 48000;
    // With a 3 s source, factor 20 gives about 60 s and factor 1.5 about 4.5 s, against a 6 s
    // target. The last two chains stay at 3 s, half the target; their factor has no effect because
    // paulstretch is not in the chain.
    const struct { std::vector<std::string> chain; float factor; } cases[] = {
        {{"paulstretch"}, 20.0f},      // long: early trim, then cut
        {{"paulstretch"}, 1.5f},       // short: stretched by the correction
        {{"no_such_module"}, 1.0f},    // only a copy of the 3 s source: corrected
        {{}, 1.0f},
    };
    for (const auto& c : cases) {
        auto engine = monoEngine(3.0f);
        ParamRangeTable ranges;
        // Equal ends of a range pin the value, so the draw cannot move the length out of the case
        // it stands for.
        ranges["paulstretch"]["stretch_factor"] = {c.factor, c.factor};
        ASSERT_EQ(runChannelChain(*engine, c.chain, 50, 0, ranges, 0.1f, 3, nullptr, nullptr, 0), 0);
        EXPECT_EQ(engine->outputBuffer.channelCount, 1);
        EXPECT_EQ(engine->outputBuffer.sampleCount, target);
        const auto x = outputChannel(*engine, 0);
        // The first and last second are left out because the edges are faded. The level of the
        // 32000 samples between them shows that a short result was really stretched and not filled
        // up with silence.
        EXPECT_GT(test::rmsOf(std::vector<float>(x.begin() + 8000, x.end() - 8000)), 0.02);
        EXPECT_LE(test::peakOf(x), 0.8912509f * 1.0001f);
    }
}

TEST(ChainRunner, ResultWithinFivePercentIsKeptAndZeroDurationKeepsTheChainLength) {
    auto engine = monoEngine(3.0f);
    const std::vector<std::string> bypassedOnly = {"no_such_module"};
    // 0.051 minutes are 3.06 s or 24480 samples, and 24000 / 24480 is about 0.98, so the result is
    // neither stretched nor padded to the exact target.
    ASSERT_EQ(runChannelChain(*engine, bypassedOnly, 50, 0, {}, 0.051f, 3, nullptr, nullptr, 0), 0);
    EXPECT_EQ(engine->outputBuffer.sampleCount, 24000) << "98 % of the 3.06 s target";
    // A duration of 0 means no length fit, not an empty output. Running on the same engine also
    // shows that a second render replaces the first.
    ASSERT_EQ(runChannelChain(*engine, bypassedOnly, 50, 0, {}, 0.0f, 3, nullptr, nullptr, 0), 0);
    EXPECT_EQ(engine->outputBuffer.sampleCount, 24000);
}

TEST(ChainRunner, SameSeedRepeatsAndChannelOneKeysReachOnlyChannelOne) {
    ParamRangeTable ranges;
    ranges["micro_drift"]["intensity"] = {0.2f, 0.2f};
    ranges["micro_drift"]["intensity@1"] = {0.7f, 0.7f};
    // This range stays open so that the seed has something to decide; the intensities are pinned
    // and would be the same under any seed.
    ranges["paulstretch"]["stretch_factor"] = {3.0f, 5.0f};
    const std::vector<std::string> chain = {"paulstretch", "micro_drift"};
    auto a = monoEngine(2.0f);
    ASSERT_EQ(runChannelChain(*a, chain, 50, 0, ranges, 0.1f, 11, nullptr, nullptr, 0), 0);
    auto b = monoEngine(2.0f);
    ASSERT_EQ(runChannelChain(*b, chain, 50, 0, ranges, 0.1f, 11, nullptr, nullptr, 0), 0);
    EXPECT_EQ(outputChannel(*a, 0), outputChannel(*b, 0));
    EXPECT_EQ(a->usedParams.size(), b->usedParams.size());
    // Only b is rendered again, so a still holds the seed 11 output to compare with.
    ASSERT_EQ(runChannelChain(*b, chain, 50, 0, ranges, 0.1f, 12, nullptr, nullptr, 0), 0);
    EXPECT_NE(outputChannel(*a, 0), outputChannel(*b, 0));

    const auto valueOf = [](const RenderEngine& e, const std::string& key) {
        for (const auto& p : e.usedParams)
            if (p.moduleId == "micro_drift" && p.param == key) return p.value;
        // -1 marks a key that was not logged. It lies outside the pinned values 0.2 and 0.7, so it
        // cannot be taken for one of them.
        return -1.0f;
    };
    EXPECT_EQ(valueOf(*a, "intensity"), 0.2f);
    // On channel 0 the "@1" range is neither used nor logged.
    EXPECT_EQ(valueOf(*a, "intensity@1"), -1.0f);
    auto stereo = test::stereoEngine(2.0f, 8000);
    // Channel 1 is rendered alone with decorrelation off. It logs a value under the "@1" key where
    // that range applied, while the paulstretch step, which it shares with channel 0, must not be
    // logged a second time.
    ASSERT_EQ(runChannelChain(*stereo, chain, 50, 0, ranges, 0.1f, 11, nullptr, nullptr, 1, false), 0);
    EXPECT_EQ(valueOf(*stereo, "intensity@1"), 0.7f);
    for (const auto& p : stereo->usedParams) EXPECT_NE(p.moduleId, "paulstretch") << "not decorrelated: not logged on ch1";
}

TEST(ChainRunner, UsedParamsLogEveryValueAModuleRanWith) {
    auto engine = monoEngine(2.0f);
    // An entry left from before must be gone after the render, or the log would mix the values of
    // two renders.
    engine->usedParams.push_back({"stale", "x", 0.0f});
    ParamRangeTable ranges;
    ranges["paulstretch"]["stretch_factor"] = {4.0f, 4.0f};
    ranges["paulstretch"]["window_size_sec"] = {0.2f, 0.9f};
    ASSERT_EQ(runChannelChain(*engine, {"paulstretch", "micro_drift"}, 50, 0, ranges, 0.1f, 1, nullptr, nullptr, 0), 0);
    std::map<std::string, float> logged;
    for (const auto& p : engine->usedParams) logged[p.moduleId + "." + p.param] = p.value;
    EXPECT_FALSE(logged.count("stale.x"));
    EXPECT_EQ(logged.at("paulstretch.stretch_factor"), 4.0f);
    EXPECT_EQ(logged.at("paulstretch.window_size_sec"), 0.2f) << "structural keys take the minimum";
    // No range was given for segment_duration, so the log must also hold values the caller did not
    // set.
    EXPECT_EQ(logged.at("paulstretch.segment_duration"), 10.0f);
    // The log stores floats, so the seed has to be a whole number to be read back as the one the
    // module ran with.
    EXPECT_EQ(logged.at("paulstretch.phase_seed"), std::round(logged.at("paulstretch.phase_seed")));
    // micro_drift has no entry in the ranges at all, yet each of these parameters must be logged.
    for (const char* key : {"detune_cents", "tremolo_depth", "stereo_shift_ms", "intensity"})
        EXPECT_TRUE(logged.count(std::string("micro_drift.") + key)) << key;
}

TEST(ChainRunner, BypassVariablesSkipModulesAndTheCorrection) {
    // The list ends in a comma, so the empty entry after it must do no harm.
    test::ScopedEnv bypassModules("NIMBRAL_BYPASS_MODULE", "reverb,paulstretch,");
    test::ScopedEnv bypassCorrection("NIMBRAL_BYPASS_CORRECTION", "1");
    auto engine = monoEngine(2.0f);
    ASSERT_EQ(runChannelChain(*engine, {"paulstretch"}, 50, 0, {}, 0.1f, 1, nullptr, nullptr, 0), 0);
    // A bypassed module did not run, so it logs no parameters.
    EXPECT_TRUE(engine->usedParams.empty());
    ASSERT_EQ(engine->outputBuffer.sampleCount, 48000);
    const auto x = outputChannel(*engine, 0);
    const float* source = engine->source.getReadPointer(0);
    // Exact equality rules out fades, level changes and the finaliser as well as the stretch. The
    // 2 s source fills 16000 of the 48000 target samples, and the other 32000 must be zero.
    EXPECT_TRUE(std::equal(source, source + 16000, x.begin())) << "chain output written as is";
    EXPECT_EQ(computePeak(x.data() + 16000, 32000), 0.0f);
}

// The control register belongs to a thread, so it is read on the thread that ran the render. Bit
// 0x8000 flushes denormal results to zero and 0x0040 treats denormal inputs as zero; both must be
// set. On other processors the test body is empty.
TEST(ChainRunner, RenderThreadsFlushDenormalsToZero) {
#if defined(__x86_64__)
    unsigned mode = 0;
    std::thread worker([&] {
        auto engine = monoEngine(0.5f);
        runChannelChain(*engine, {}, 50, 0, {}, 0.0f, 1, nullptr, nullptr, 0);
        mode = _mm_getcsr();
    });
    // The join must come before mode is read, since the worker writes it without any other
    // synchronisation.
    worker.join();
    EXPECT_EQ(mode & 0x8040u, 0x8040u);
#endif
}

TEST(ChainRunner, NoSourceAndCancellationReturnTheirCodes) {
    RenderEngine empty;
    EXPECT_EQ(runChannelChain(empty, {"paulstretch"}, 50, 0, {}, 0.1f, 1, nullptr, nullptr, 0), -1);
    auto engine = monoEngine(1.0f);
    // The flag is set before the render starts, so the runner must not clear it on entry, or an
    // early cancel would be lost.
    engine->cancelRequested = true;
    EXPECT_EQ(runChannelChain(*engine, {"paulstretch"}, 50, 0, {}, 0.1f, 1, nullptr, nullptr, 0), -3);
}

// The request comes from the module's own first progress report, inside its step: the
// step stops before its next block (so it reports nothing more) and the render keeps nothing.
TEST(ChainRunner, ACancelInsideALongStepStopsItBeforeItsNextBlock) {
    struct Probe {
        RenderEngine* engine = nullptr;
        std::string id;
        bool requested = false;
        std::vector<std::string> reportsAfter;
    };
    for (const std::string id : {"shimmer_reverb", "resonator", "chord_layer"}) {
        auto engine = test::engineWithSource({test::textureSignal(3.0f, 44100, 220.0f, 1)}, 44100);
        Probe probe;
        probe.engine = engine.get();
        probe.id = id;
        // The callback captures nothing, so it can be passed as a plain function pointer, and its
        // state travels through user. Until the request it waits for a message equal to the
        // module's id; after it, every report is recorded, whether from the same step or from the
        // lowpass that follows.
        const auto report = [](float, const char* message, void* user) {
            auto* p = static_cast<Probe*>(user);
            if (p->requested) {
                p->reportsAfter.emplace_back(message);
            } else if (p->id == message) {
                engineRequestCancel(p->engine);
                p->requested = true;
            }
        };
        EXPECT_EQ(runChannelChain(*engine, {id, "lowpass"}, 50, 0, {}, 0.1f, 1, report, &probe, 0), -3) << id;
        EXPECT_TRUE(probe.requested) << id;
        // The message after the check is built only on failure, so front() is not called on an
        // empty list.
        EXPECT_TRUE(probe.reportsAfter.empty()) << id << " went on to report " << probe.reportsAfter.front();
        EXPECT_EQ(engine->outputBuffer.sampleCount, 0) << id;
        EXPECT_TRUE(engine->usedParams.empty()) << id;
    }
}

TEST(ChainRunner, HostileDurationsDoNotBreakTheRender) {
    // NaN and negative minutes give a target of 0 samples, but infinity gives a positive one. All
    // three must still leave the 1 s source at its 8000 samples.
    for (float minutes : {std::nanf(""), -3.0f, std::numeric_limits<float>::infinity()}) {
        auto engine = monoEngine(1.0f);
        EXPECT_EQ(runChannelChain(*engine, {}, 50, 0, {}, minutes, 1, nullptr, nullptr, 0), 0);
        EXPECT_EQ(engine->outputBuffer.sampleCount, 8000) << minutes;
    }
}

}  // namespace
}  // namespace nimbral

namespace nimbral {
namespace {

TEST(ChainStepGuards, RestoreQuietResultsAndCeilLoudOnes) {
    // The wanted level is 0.75 of the input RMS. In the third row the first sample lifts the RMS
    // to about 0.056, which would ask for a gain near 1.34; that would take the 0.8 peak to 1.07,
    // so the gain stops at 0.92 / 0.8 = 1.15.
    const struct {
        const char* id;
        float inRms, value, firstSample, expectedGain;
    } cases[] = {
        {"lowpass", 0.1f, 0.05f, 0.05f, 1.5f},          // ratio 0.5: gain min(0.075 / 0.05, 2)
        {"lowpass", 0.1f, 0.01f, 0.01f, 2.0f},          // capped at 2
        {"lowpass", 0.1f, 0.05f, 0.8f, 0.92f / 0.8f},   // held at a 0.92 peak
        {"lowpass", 0.1f, 0.072f, 0.072f, 1.0f},        // ratio 0.72: no compensation
        {"lowpass", 0.1f, 0.0005f, 0.0005f, 1.0f},      // too quiet to trust
        {"lowpass", 0.005f, 0.001f, 0.001f, 1.0f},      // quiet input
        {"paulstretch", 0.1f, 0.05f, 0.05f, 1.0f},      // exempt
        {"lowpass", 0.1f, 2.0f, 2.0f, 0.85f / 2.0f},    // peak ceiling: scaled to 0.85
    };
    for (const auto& c : cases) {
        // Alternating +v / -v, so the RMS is about v.
        std::vector<float> x(1000);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = (i % 2 ? -1.0f : 1.0f) * c.value;
        // One sample sets the peak while hardly moving the RMS, so the peak limits can be tried
        // apart from the level.
        x[0] = c.firstSample;
        ScopedSampleBuffer b(makeSampleBuffer(x.data(), 1000));
        // The duration of 0 minutes sets no length limit, so only the gain is at work.
        const GuardedLevels levels = guardStepResult(c.id, b.get(), c.inRms, 0.0f, 8000);
        // The gain is read from the second sample, which holds the plain value in every case.
        EXPECT_NEAR(b.get().data[1] / x[1], c.expectedGain, 1e-4f) << c.id << " " << c.value;
        // The figures it hands on are exactly those of measuring what it left, where it left the samples alone.
        EXPECT_EQ(levels.asMeasured, c.expectedGain == 1.0f) << c.id << " " << c.value;
        float peak, rms;
        int nonZero;
        measureBuffer(b.get().data, 1000, peak, rms, nonZero);
        // The figures are compared exactly, because a caller may use them in place of measuring
        // again. After a gain they are not marked as measured and are not compared.
        if (levels.asMeasured) {
            EXPECT_EQ(levels.peak, peak);
            EXPECT_EQ(levels.rms, rms);
        }
    }
}

TEST(ChainStepGuards, ZeroNonFiniteSamplesAndTrimRunawayLengths) {
    std::vector<float> x(30000, 0.5f);
    x[3] = std::nanf("");
    x[4] = std::numeric_limits<float>::infinity();
    ScopedSampleBuffer b(makeSampleBuffer(x.data(), 30000));
    // Target 0.002 min = 0.12 s at 100 Hz: limit 18 samples, fade min(18 / 4, 200) = 4.
    testing::internal::CaptureStderr();
    // The target is 12 samples and the limit one and a half times that. The input RMS equals the
    // level of the buffer, so no gain disturbs the values checked below.
    EXPECT_FALSE(guardStepResult("reverse", b.get(), 0.5f, 0.002f, 100).asMeasured) << "trimmed";
    EXPECT_NE(testing::internal::GetCapturedStderr().find("reverse: 2 NaN or infinite samples zeroed"),
              std::string::npos);
    ASSERT_EQ(b.get().sampleCount, 18);
    EXPECT_EQ(b.get().data[3], 0.0f);
    EXPECT_EQ(b.get().data[4], 0.0f);
    EXPECT_EQ(b.get().data[13], 0.5f);
    // The fade starts at full gain: samples 14 to 17 get 1, 0.75, 0.5 and 0.25, so the last one
    // kept is not yet zero.
    EXPECT_FLOAT_EQ(b.get().data[14], 0.5f);
    EXPECT_FLOAT_EQ(b.get().data[17], 0.5f * 0.25f);
}

// A step without output leaves the chain on its previous buffer, and the log says which module and why.
TEST(ChainStepGuards, AnEmptyResultIsLoggedWithItsCause) {
    auto engine = monoEngine(0.1f);  // 800 samples: less than one of the stretch's analysis frames
    testing::internal::CaptureStderr();
    // An empty step is not an error: the render still returns 0.
    ASSERT_EQ(runChannelChain(*engine, {"stretch"}, 50, 0, {}, 0.0f, 3, nullptr, nullptr, 0, false), 0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("stretch returned EMPTY audio (its input is shorter than one analysis frame) — keeping "
                       "previous"),
              std::string::npos)
        << log;
    // The only step gave nothing, so the previous buffer is the source itself, and with no target
    // its length stays.
    EXPECT_EQ(engine->outputBuffer.sampleCount, 800);
}

}  // namespace
}  // namespace nimbral
