// Full stereo renders: length, ceiling, loudness, fades, determinism, cancellation, progress.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

#include "engine/StereoRenderer.h"
#include "core/WorkerPool.h"
#include "engine/mastering/Loudness.h"
#include "tests/engine/RenderTestSupport.h"

namespace nimbral {
namespace {

using test::outputChannel;
using test::stereoEngine;

// Paulstretch over a short stereo source, rendered to a few seconds.
const std::vector<std::string> kChain = {"paulstretch", "micro_drift"};

// Draws come from a low and high bound, so equal bounds pin a value. The "@1" suffix addresses the
// right channel, whose intensity is fixed at 0.9 while the plain entry stays free between 0.5 and
// 1.
ParamRangeTable shortStretchRanges() {
    ParamRangeTable ranges;
    ranges["paulstretch"]["stretch_factor"] = {4.0f, 6.0f};
    ranges["micro_drift"]["intensity"] = {0.5f, 1.0f};
    ranges["micro_drift"]["intensity@1"] = {0.9f, 0.9f};
    return ranges;
}

TEST(RenderStereo, MastersToExactLengthCeilingLoudnessAndSilentEdges) {
    auto engine = stereoEngine(3.0f, 22050);
    const float minutes = 0.25f;
    ASSERT_EQ(renderStereo(*engine, kChain, 50, 0, shortStretchRanges(), minutes, 777, nullptr, nullptr), 0);
    // Comes to 330750 samples, small enough for float to hold exactly, so the length can be
    // compared without tolerance.
    const int expected = static_cast<int>(minutes * 60.0f * 22050.0f);
    ASSERT_EQ(engine->outputBuffer.sampleCount, expected);
    ASSERT_EQ(engine->outputBuffer.channelCount, 2);
    for (int c = 0; c < 2; ++c) {
        const auto x = outputChannel(*engine, c);
        for (float v : x) ASSERT_TRUE(std::isfinite(v));
        // 0.8912509 is -1 dB as a linear amplitude; the extra factor only allows for rounding.
        EXPECT_LE(test::peakOf(x), 0.8912509f * 1.0001f);
        EXPECT_GT(test::rmsOf(x), 0.01);
        EXPECT_EQ(x.front(), 0.0f);
        EXPECT_EQ(x.back(), 0.0f);
    }
}

TEST(RenderStereo, ZeroDurationRendersThirtyTimesTheSource) {
    // A second of sound, so that the fade-in leaves enough of it for a result.
    auto engine = stereoEngine(1.0f, 8000);
    // An empty chain passes the source through, so this covers the default length and the master
    // chain without any module.
    ASSERT_EQ(renderStereo(*engine, {}, 50, 0, {}, 0.0f, 1, nullptr, nullptr), 0);
    EXPECT_EQ(engine->outputBuffer.sampleCount, 240000);
    // The allocation has room for 36000 samples more than the 240000 reported, rounded up to whole
    // pages, so its size must not be used as the length.
    EXPECT_EQ(engine->outputBuffer.bytesPerChannel, roundUpToPages(276000 * sizeof(float)));
    // The chain's own 8000 samples are zero-padded: after them only filter ringing remains.
    const auto x = outputChannel(*engine, 0);
    EXPECT_GT(test::peakOf(std::vector<float>(x.begin(), x.begin() + 8000)), 1e-3f);
    // Skips 32000 samples, four seconds, after the end of the sound to let the filters ring out.
    EXPECT_LT(test::peakOf(std::vector<float>(x.begin() + 40000, x.end())), 1e-4f);
}

TEST(RenderStereo, SameSeedIsBitIdenticalInParallelAndLowMemoryModesOnAnyCoreCountAndOtherSeedDiffers) {
    const auto render = [](bool lowMemory, std::uint64_t seed, int workers = -1) {
        auto engine = stereoEngine(2.0f, 16000);
        engine->lowMemoryMode = lowMemory;
        // The limit is not tied to an engine, so it is set back to -1 after the render; otherwise
        // it would carry over into later renders and tests.
        limitRenderWorkers(workers);
        // EXPECT is needed here, since ASSERT returns without a value and can't be used in a
        // lambda that returns one.
        EXPECT_EQ(renderStereo(*engine, kChain, 60, 20, shortStretchRanges(), 0.1f, seed, nullptr, nullptr), 0);
        limitRenderWorkers(-1);
        return std::make_pair(outputChannel(*engine, 0), outputChannel(*engine, 1));
    };
    // The reference for the comparisons below. They compare every sample exactly, so even a change
    // in the order of float additions between modes or worker counts would fail them.
    const auto parallel = render(false, 42);
    EXPECT_EQ(parallel, render(false, 42));
    EXPECT_EQ(parallel, render(true, 42));
    EXPECT_EQ(parallel, render(false, 42, 0));
    EXPECT_EQ(parallel, render(true, 42, 1));
    EXPECT_NE(parallel.first, render(false, 43).first);
    EXPECT_NE(parallel.first, parallel.second);
}

TEST(RenderStereo, UsedParamLogKeepsBothChannelsRecords) {
    auto engine = stereoEngine(2.0f, 16000);
    // A record planted before the render must be gone afterwards, because each render starts its
    // own log.
    engine->usedParams.push_back({"stale", "x", 1.0f});
    ASSERT_EQ(renderStereo(*engine, kChain, 50, 0, shortStretchRanges(), 0.1f, 5, nullptr, nullptr), 0);
    int left = 0, right = 0;
    for (const auto& p : engine->usedParams) {
        EXPECT_NE(p.moduleId, "stale");
        // The suffix marks a right channel record. Equal counts below show that neither channel's
        // entries replace the other's.
        if (p.moduleId == "micro_drift") (p.param.ends_with("@1") ? right : left)++;
    }
    EXPECT_EQ(left, 4);
    EXPECT_EQ(right, 4);
    for (const auto& p : engine->usedParams)
        if (p.param == "intensity@1") {
            EXPECT_FLOAT_EQ(p.value, 0.9f);
        }
}

TEST(RenderStereo, LowSampleRatesRenderFiniteMasteredSound) {
    for (int rate : {8000, 16000, 22050}) {
        SCOPED_TRACE(rate);
        // Separate noise for each side fills the whole band, so the filters have signal to work on
        // right up to half the sample rate.
        auto engine = test::engineWithSource(
            {test::whiteNoise(2.0f, rate, 0.5f, 3), test::whiteNoise(2.0f, rate, 0.5f, 4)}, rate);
        ASSERT_EQ(renderStereo(*engine, kChain, 50, 80, shortStretchRanges(), 0.2f, 9, nullptr, nullptr), 0);
        for (int c = 0; c < 2; ++c) {
            const auto x = outputChannel(*engine, c);
            for (float v : x) ASSERT_TRUE(std::isfinite(v));
            EXPECT_GT(test::rmsOf(x), 0.02);
            EXPECT_LE(test::peakOf(x), 0.8912509f * 1.0001f);
        }
    }
}

void recordProgress(float p, const char*, void* user) {
    // The vector has no lock, so this relies on reports arriving one at a time even while the
    // channels render side by side.
    static_cast<std::vector<float>*>(user)->push_back(p);
}

// The window shows the highest report so far: the render's progress must start near zero in
// either mode, rise with the work of both channels, and leave the master chain's reports
// (0.93 and up) above every channel report.
TEST(RenderStereo, ProgressStartsAtZeroRisesWithBothChannelsAndEndsWithTheMasterChain) {
    const std::vector<float> master = {0.93f, 0.94f, 0.945f, 0.95f, 0.96f, 0.97f, 0.98f};
    for (bool lowMemory : {false, true}) {
        SCOPED_TRACE(lowMemory ? "one channel after the other" : "side by side");
        auto engine = stereoEngine(2.0f, 16000);
        engine->lowMemoryMode = lowMemory;
        std::vector<float> reports;
        ASSERT_EQ(renderStereo(*engine, kChain, 50, 0, shortStretchRanges(), 0.1f, 5, recordProgress, &reports), 0);
        ASSERT_GT(reports.size(), master.size());
        // The final seven reports must be the master chain's, with exactly these values. The size
        // check above keeps the iterator in range, and the 7 here and below has to follow the
        // length of the list.
        EXPECT_TRUE(std::equal(master.begin(), master.end(), reports.end() - 7));
        const std::vector<float> channels(reports.begin(), reports.end() - 7);
        EXPECT_LT(channels.front(), 0.05f);
        // Equal neighbours are allowed; a step back is not.
        for (std::size_t i = 1; i < channels.size(); ++i) EXPECT_GE(channels[i], channels[i - 1]) << i;
        EXPECT_GT(channels.back(), 0.8f);
        EXPECT_LE(channels.back(), 0.92f);
    }
}

// These live outside the test because the callback's one user pointer already carries the engine.
// They are atomic since channel work can run on several threads.
std::atomic<int> reportsSeen{0};
std::atomic<float> highestReport{0.0f};
void cancelOnFirstReport(float progress, const char*, void* user) {
    // fetch_add returns the old count, so exactly one report sees 0 and asks for the cancel.
    if (reportsSeen.fetch_add(1) == 0) engineRequestCancel(static_cast<RenderEngine*>(user));
    if (progress > highestReport.load()) highestReport = progress;
}

TEST(RenderStereo, CancelReturnsMinusThreeKeepsNoOutputAndLowMemoryLeftCancelSkipsRight) {
    for (bool lowMemory : {false, true}) {
        auto engine = stereoEngine(2.0f, 16000);
        engine->lowMemoryMode = lowMemory;
        // Without this reset the second pass would start with a count above 0 and never request a
        // cancel.
        reportsSeen = 0;
        highestReport = 0.0f;
        EXPECT_EQ(renderStereo(*engine, kChain, 50, 0, shortStretchRanges(), 0.1f, 5, cancelOnFirstReport,
                               engine.get()),
                  -3);
        EXPECT_EQ(engine->outputBuffer.sampleCount, 0);
        EXPECT_TRUE(engine->usedParams.empty());
        if (lowMemory) {
            // 0.46 is half of 0.92, the upper end of the channel reports. With one channel after
            // the other, the left one fills the lower half, so a higher value would mean that the
            // right one had begun.
            EXPECT_LT(highestReport.load(), 0.46f) << "the right channel never started";
        }
    }
}

// A request made as the master chain starts ends the render before its next step.
TEST(RenderStereo, ACancelDuringTheMasterChainIsHonoured) {
    // The callback is a lambda without captures so that it converts to a function pointer; its
    // state travels through the user pointer in this struct.
    struct Probe {
        RenderEngine* engine = nullptr;
        bool requested = false;
        std::vector<std::string> reportsAfter;
    };
    auto engine = stereoEngine(2.0f, 16000);
    Probe probe;
    probe.engine = engine.get();
    const auto report = [](float, const char* message, void* user) {
        auto* p = static_cast<Probe*>(user);
        // Tested first, so the report that triggers the cancel is not itself recorded; only later
        // ones count against the render.
        if (p->requested) {
            p->reportsAfter.emplace_back(message);
        } else if (std::string(message) == "Taming resonances...") {
            engineRequestCancel(p->engine);
            p->requested = true;
        }
    };
    EXPECT_EQ(renderStereo(*engine, kChain, 50, 0, shortStretchRanges(), 0.1f, 5, report, &probe), -3);
    EXPECT_TRUE(probe.requested);
    // The message is evaluated only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(probe.reportsAfter.empty()) << "went on to " << probe.reportsAfter.front();
    EXPECT_EQ(engine->outputBuffer.sampleCount, 0);
}

TEST(RenderStereo, CancelFromAnotherThreadStopsWithinAStep) {
    auto engine = stereoEngine(4.0f, 22050);
    ParamRangeTable ranges;
    // The render must still be running when the 30 ms sleep ends. Three stretches pinned at 60
    // give it the work for that.
    ranges["paulstretch"]["stretch_factor"] = {60.0f, 60.0f};
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        engineRequestCancel(engine.get());
    });
    const int code = renderStereo(*engine, {"paulstretch", "paulstretch", "paulstretch"}, 50, 0, ranges, 1.0f, 5,
                                  nullptr, nullptr);
    // The thread uses the engine by reference and must be joined before either goes out of scope.
    // Nothing between its start and this line may return early, as destroying a joinable thread
    // ends the program.
    canceller.join();
    EXPECT_EQ(code, -3);
}

TEST(RenderStereo, BrickwallModeHoldsTheCeiling) {
    // Has to be set before the render starts, and is put back when the test ends.
    test::ScopedEnv mode("NIMBRAL_LIMITER_MODE", "brickwall");
    auto engine = stereoEngine(2.0f, 16000);
    ASSERT_EQ(renderStereo(*engine, kChain, 50, 0, shortStretchRanges(), 0.1f, 5, nullptr, nullptr), 0);
    for (int c = 0; c < 2; ++c) EXPECT_LE(test::peakOf(outputChannel(*engine, c)), 0.8912509f * 1.0001f);
}

}  // namespace
}  // namespace nimbral
