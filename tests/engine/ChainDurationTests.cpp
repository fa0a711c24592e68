// Duration fit: truncation fade, tail trim, intro leveler, swell smoothing, pre-loop and the direct stretch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/BufferOps.h"
#include "core/WorkerPool.h"
#include "engine/ChainConditioning.h"
#include "engine/ChainRunner.h"
#include "engine/DurationCorrection.h"
#include "engine/RenderEngineState.h"
#include "modules/basic/PaulstretchModule.h"
#include "tests/engine/RenderTestSupport.h"

namespace nimbral {
namespace {

SampleBuffer bufferOf(const std::vector<float>& x) {
    return makeSampleBuffer(x.data(), static_cast<int>(x.size()));
}

std::vector<float> valuesOf(const SampleBuffer& b) {
    return std::vector<float>(b.data, b.data + b.sampleCount);
}

TEST(DurationTarget, TruncatesAndRejectsNonFiniteDurations) {
    EXPECT_EQ(targetSampleCount(10.0f, 44100), 26460000);
    EXPECT_EQ(targetSampleCount(0.0f, 44100), 0);
    EXPECT_EQ(targetSampleCount(-1.0f, 44100), 0);
    EXPECT_EQ(targetSampleCount(std::nanf(""), 44100), 0);
    EXPECT_GT(targetSampleCount(std::numeric_limits<float>::infinity(), 44100), 0);
}

TEST(DurationTruncation, CutsWithALinearFadeOfAtMostThreeAndAHalfSeconds) {
    // 11 "minutes" at 10 Hz cut to 10: the fade is 35 samples (3.5 s), shorter than a quarter.
    ScopedSampleBuffer b(bufferOf(std::vector<float>(6600, 1.0f)));
    truncateToTarget(b.get(), 6000, 10, 10.0f);
    const auto x = valuesOf(b.get());
    ASSERT_EQ(x.size(), 6000u);
    EXPECT_EQ(x[6000 - 36], 1.0f);
    EXPECT_EQ(x[6000 - 35], 1.0f);
    EXPECT_NEAR(x[5999], 1.0f / 35.0f, 1e-6f);
    // A short target fades over a quarter of it.
    ScopedSampleBuffer s(bufferOf(std::vector<float>(200, 1.0f)));
    truncateToTarget(s.get(), 100, 44100, 0.001f);
    EXPECT_EQ(s.get().data[74], 1.0f);
    EXPECT_NEAR(s.get().data[99], 1.0f / 25.0f, 1e-6f);
}

TEST(DurationCleaning, QuietTailIsTrimmedButNeverByMoreThanThirtyPercent) {
    const int rate = 1000;
    std::vector<float> x = test::whiteNoise(20.0f, rate, 0.5f, 1);
    for (std::size_t i = 15000; i < x.size(); ++i) x[i] *= 0.001f;
    ScopedSampleBuffer b(bufferOf(x));
    trimQuietTail(b.get(), rate);
    EXPECT_EQ(b.get().sampleCount, 15000);
    std::fill(x.begin() + 4000, x.end(), 0.0f);
    ScopedSampleBuffer mostlySilent(bufferOf(x));
    trimQuietTail(mostlySilent.get(), rate);
    EXPECT_EQ(mostlySilent.get().sampleCount, 14000);
}

TEST(DurationCleaning, QuietIntroIsLevelledOnlyWhenTheBodyStartsLate) {
    const int rate = 1000;
    const auto make = [](int quietBlocks) {
        std::vector<float> x = test::whiteNoise(20.0f, 1000, 0.5f, 2);
        for (int i = 0; i < quietBlocks * 500; ++i) x[static_cast<std::size_t>(i)] *= 0.1f;
        return x;
    };
    auto late = make(12);
    const auto original = late;
    levelQuietIntro(late.data(), static_cast<int>(late.size()), rate);
    const double introBefore = test::rmsOf(std::vector<float>(original.begin() + 500, original.begin() + 5000));
    const double introAfter = test::rmsOf(std::vector<float>(late.begin() + 500, late.begin() + 5000));
    EXPECT_NEAR(introAfter / introBefore, 4.0, 0.2) << "boosted by at most 12 dB";
    EXPECT_TRUE(std::equal(late.begin() + 6000, late.end(), original.begin() + 6000)) << "the body is untouched";
    auto early = make(9);
    const auto earlyOriginal = early;
    levelQuietIntro(early.data(), static_cast<int>(early.size()), rate);
    EXPECT_EQ(early, earlyOriginal);
}

TEST(DurationCleaning, LoudSwellsAreSmoothedDown) {
    const int rate = 1000;
    std::vector<float> x = test::whiteNoise(30.0f, rate, 0.1f, 3);
    for (int i = 10000; i < 12000; ++i) x[static_cast<std::size_t>(i)] *= 8.0f;
    const auto swell = [&x] { return test::rmsOf(std::vector<float>(x.begin() + 11000, x.begin() + 12000)); };
    const auto calm = [&x] { return test::rmsOf(std::vector<float>(x.begin() + 20000, x.begin() + 30000)); };
    const double swellBefore = swell(), calmBefore = calm();
    smoothLoudSwells(x.data(), static_cast<int>(x.size()), rate);
    EXPECT_LT(swell(), 0.8 * swellBefore);
    EXPECT_NEAR(calm(), calmBefore, 1e-6);
}

// The swell smoothing's envelope written as one plain walk: picks the rise or fall coefficient,
// then mixes; silent samples stay out of the mean.
std::vector<float> swellsSmoothedOneByOne(std::vector<float> x, int rate) {
    const float a = std::exp(-1.0f / static_cast<float>(rate));
    const float r = std::exp(-(1.0f / static_cast<float>(rate)) * 0.33333334f);
    const auto follow = [a, r](float sample, float& power) {
        const float s = sample * sample;
        const float c = s > power ? a : r;
        power = (1.0f - c) * s + c * power;
        return std::sqrt(power);
    };
    double sum = 0.0;
    long long audible = 0;
    float power = 0.0f;
    for (const float v : x) {
        const float env = follow(v, power);
        if (env > 0.00001f) { sum += env; ++audible; }
    }
    const float thr = static_cast<float>(sum / static_cast<double>(audible)) * 1.5f;
    power = 0.0f;
    for (float& v : x) {
        const float env = follow(v, power);
        if (env > thr) v /= std::sqrt(env / thr);
    }
    return x;
}

TEST(DurationCleaning, LoudSwellsGetTheSamplesOfOnePlainWalk) {
    // Several of the pieces the smoothing works in, with swells and silent stretches.
    const int rate = 1000;
    std::vector<float> x = test::whiteNoise(700.0f, rate, 0.1f, 4);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (i % 90000 < 3000) x[i] *= 9.0f;
        if (i % 150000 > 140000) x[i] = 0.0f;
    }
    const std::vector<float> expected = swellsSmoothedOneByOne(x, rate);
    smoothLoudSwells(x.data(), static_cast<int>(x.size()), rate);
    EXPECT_EQ(x, expected);
}

TEST(DurationPreLoop, FillsTheLoopLengthWithoutSilentSeams) {
    const int rate = 1000;
    ScopedSampleBuffer b(bufferOf(test::whiteNoise(5.0f, rate, 0.5f, 6)));
    preLoop(b.get(), 24000, rate);
    ASSERT_EQ(b.get().sampleCount, 24000);
    const auto x = valuesOf(b.get());
    for (std::size_t s = 0; s + 100 <= x.size(); s += 100)
        ASSERT_GT(test::rmsOf(std::vector<float>(x.begin() + static_cast<long>(s), x.begin() + static_cast<long>(s) + 100)), 0.15) << s;
}

TEST(DurationCorrection, VeryShortResultIsPreLoopedAndStretchedStraightIntoTheOutput) {
    // 0.5 s for a 1-minute target: ratio 120 > 100, so pre-loop to 1.2 s, then stretch by 50.
    const int rate = 8000;
    auto engine = test::engineWithSource({test::textureSignal(0.5f, rate, 330.0f, 4)}, rate);
    ASSERT_EQ(runChannelChain(*engine, {}, 50, 0, {}, 1.0f, 21, nullptr, nullptr, 0), 0);
    ASSERT_EQ(engine->outputBuffer.sampleCount, 480000);
    const auto x = test::outputChannel(*engine, 0);
    for (float v : x) ASSERT_TRUE(std::isfinite(v));
    EXPECT_LT(std::fabs(x.front()), 1e-6f) << "sigmoid fade-in";
    EXPECT_GT(test::rmsOf(std::vector<float>(x.begin() + 100000, x.begin() + 380000)), 0.02);
    EXPECT_LE(test::peakOf(x), 0.8912509f * 1.0001f);
}

TEST(DurationCorrection, FinaliserRunsOnlyWithoutAMicroDriftStep) {
    const std::vector<std::string> withDrift = {"micro_drift"};
    EXPECT_TRUE(chainHasMicroDrift(withDrift));
    EXPECT_FALSE(chainHasMicroDrift({"paulstretch"}));
    const int rate = 8000;
    const auto tone = test::sine(500.0f, 2.0f, rate, 0.5f);
    ScopedSampleBuffer untouched(bufferOf(tone));
    applyFinaliser(untouched.get(), rate, 5, 0, withDrift);
    EXPECT_EQ(valuesOf(untouched.get()), tone);
    ScopedSampleBuffer left(bufferOf(tone)), right(bufferOf(tone));
    applyFinaliser(left.get(), rate, 5, 0, {});
    applyFinaliser(right.get(), rate, 5, 1, {});
    EXPECT_NE(valuesOf(left.get()), tone);
    EXPECT_NE(valuesOf(left.get()), valuesOf(right.get())) << "seeded per channel";
    std::vector<float> inPlace = tone;
    applyFinaliserInPlace(inPlace.data(), static_cast<int>(inPlace.size()), rate, 5, 0, {});
    EXPECT_EQ(inPlace, valuesOf(left.get()));
}

// The finaliser, the edges and the conditioning run overlapped; the samples must be those of the
// steps one after another, with or without the finaliser and the edges.
TEST(DurationCorrection, FinishingAChannelGivesTheSamplesOfItsStepsInTurn) {
    const int rate = 8000;
    std::vector<float> source = test::textureSignal(40.0f, rate, 220.0f, 6);
    const auto tone = test::sine(630.0f, 40.0f, rate, 0.4f);
    for (std::size_t i = 0; i < source.size(); ++i) source[i] = 2.5f * source[i] + tone[i];
    const int n = static_cast<int>(source.size());
    const struct {
        std::vector<std::string> moduleIds;
        bool edges;
    } cases[] = {{{}, true}, {{}, false}, {{"micro_drift"}, true}, {{"micro_drift"}, false}};
    for (const auto& c : cases) {
        std::vector<float> apart = source;
        applyFinaliserInPlace(apart.data(), n, rate, 9, 1, c.moduleIds);
        if (c.edges) applySigmoidEdges(apart.data(), n, rate);
        conditionChainOutput(apart.data(), n, rate);
        std::vector<float> together = source;
        finishChannel(together.data(), n, rate, 9, 1, c.moduleIds, c.edges);
        EXPECT_EQ(together, apart) << c.moduleIds.size() << " steps, edges " << c.edges;
    }
}

// The duration stretch of correctDuration then the channel's finishing, one after the other.
std::vector<float> stretchThenFinish(std::vector<float> x, int target, int rate, std::uint64_t seed, int channel) {
    ScopedSampleBuffer working(bufferOf(x));
    trimQuietTail(working.get(), rate);
    levelQuietIntro(working.get().data, working.get().sampleCount, rate);
    smoothLoudSwells(working.get().data, working.get().sampleCount, rate);
    const int count = working.get().sampleCount;
    ModuleContext ctx;
    ctx.stretchFactor = static_cast<float>(target) / static_cast<float>(count);
    ctx.correctionMode = true;
    ctx.windowSizeSec = 0.35f;
    ctx.segmentDurationSec = static_cast<float>(count) / static_cast<float>(rate);
    std::mt19937 generator(static_cast<std::uint32_t>(seed) + 99999u);
    std::vector<float> out(static_cast<std::size_t>(target), 0.0f);
    const int n = PaulstretchModule().stretchInto(out.data(), target, working.get().data, count, rate, ctx, generator, {});
    finishChannel(out.data(), n, rate, seed, channel, {}, true);
    return out;
}

// The finishing follows the stretch as its output becomes final, on threads of its own; where the
// stretch's guard has to scale the whole output down, the stretch is made again first. Either way
// the samples are those of the steps one after the other, whatever the number of workers.
TEST(DurationCorrection, FinishingBehindTheStretchGivesTheSamplesOfTheStepsInTurn) {
    const int rate = 8000;
    const int target = 60 * rate;
    std::vector<float> loud(static_cast<std::size_t>(12 * rate));
    std::mt19937 noise(3);
    std::uniform_real_distribution<float> full(-1.0f, 1.0f);
    for (float& v : loud) v = full(noise);
    const struct {
        const char* name;
        std::vector<float> source;
        int workers;
    } cases[] = {{"quiet", test::textureSignal(12.0f, rate, 220.0f, 5), -1},
                 {"quiet, callers alone", test::textureSignal(12.0f, rate, 220.0f, 5), 0},
                 {"louder than full scale once stretched", loud, -1}};
    for (const auto& c : cases) {
        const std::vector<float> expected = stretchThenFinish(c.source, target, rate, 17, 1);
        auto engine = test::engineWithSource({c.source, c.source}, rate);
        ScopedSampleBuffer working(bufferOf(c.source));
        CorrectionRequest request;
        request.targetSamples = target;
        request.rate = rate;
        request.durationMinutes = 1.0f;
        request.seed = 17;
        request.channel = 1;
        const std::vector<std::string> moduleIds;
        request.moduleIds = &moduleIds;
        limitRenderWorkers(c.workers);
        const CorrectionOutcome outcome = correctDuration(*engine, working.get(), request);
        limitRenderWorkers(-1);
        ASSERT_EQ(outcome, CorrectionOutcome::Finished) << c.name;
        std::vector<float> got = test::outputChannel(*engine, 1);
        got.resize(expected.size(), 0.0f);
        EXPECT_EQ(got, expected) << c.name;
        EXPECT_GT(test::rmsOf(got), 0.01) << c.name;
    }
}

// The output buffer as a refused allocation leaves it for the stretch: without a channel to stretch
// into. An engine whose source has no channels allocates exactly that.
void refuseOutputChannels(RenderEngine& engine) { engine.sourceChannelCount = 0; }

// Where the output has no channel to stretch into, the fallback form stretches the working buffer
// with the module's own process and hands it back to the chain: as long as the target or a little
// shorter (the stretch loses about a window at its edges), cut to the target with a short fade where
// it came out longer, and as loud as the cleaned input. A stretch that gives nothing keeps the short
// buffer. Each outcome says so in the log.
TEST(DurationCorrection, WithoutAnOutputChannelTheWorkingBufferIsStretchedInstead) {
    const int rate = 8000;
    struct Case {
        const char* name;
        float sourceSeconds;
        int target;
        bool cut;  // the stretch comes out longer than the target
    };
    // Stretching by 1.1 rounds the frames' input hop down far enough to overshoot the target by a
    // few hundred samples; stretching by 5 loses the edge windows and falls short.
    const Case cases[] = {
        {"falls short", 6.0f, 30 * rate, false},
        {"overshoots", 12.5f, 110000, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Noise: a stretch that redraws every phase keeps its power spectrum, so its level is the
        // level the stretch keeps.
        const std::vector<float> source = test::whiteNoise(c.sourceSeconds, rate, 0.3f, 4);
        std::vector<float> cleaned = source;
        {
            ScopedSampleBuffer b(bufferOf(cleaned));
            trimQuietTail(b.get(), rate);
            levelQuietIntro(b.get().data, b.get().sampleCount, rate);
            smoothLoudSwells(b.get().data, b.get().sampleCount, rate);
            cleaned = valuesOf(b.get());
        }

        auto engine = test::engineWithSource({source}, rate);
        refuseOutputChannels(*engine);
        const std::vector<std::string> moduleIds;
        CorrectionRequest request;
        request.targetSamples = c.target;
        request.rate = rate;
        request.durationMinutes = static_cast<float>(c.target) / rate / 60.0f;
        request.seed = 23;
        request.moduleIds = &moduleIds;
        std::vector<float> reported;
        request.callback = [](float p, const char*, void* user) { static_cast<std::vector<float>*>(user)->push_back(p); };
        request.user = &reported;
        ScopedSampleBuffer working(bufferOf(source));
        testing::internal::CaptureStderr();
        EXPECT_EQ(correctDuration(*engine, working.get(), request), CorrectionOutcome::Continue);
        const std::string log = testing::internal::GetCapturedStderr();
        const std::vector<float> got = valuesOf(working.get());

        if (c.cut) {
            ASSERT_EQ(got.size(), static_cast<std::size_t>(c.target));
            // The cut ends in silence, with no click: at these sizes it falls in the stretch's closing
            // hop, which no frame reaches, and the fade keeps it so wherever it falls.
            const auto span = [&](int from, int to) {
                return test::rmsOf(std::vector<float>(got.begin() + from, got.begin() + to));
            };
            EXPECT_LT(span(c.target - 40, c.target), 0.01 * span(c.target / 4, c.target * 3 / 4));
        } else {
            EXPECT_LE(got.size(), static_cast<std::size_t>(c.target));
            // Short by about a frame of input stretched: 8192 samples times 5 here.
            EXPECT_GT(got.size(), static_cast<std::size_t>(c.target * 4 / 5));
        }
        // Away from the ramps where the stretch's first and last frames overlap fewer others.
        const std::vector<float> body(got.begin() + static_cast<std::ptrdiff_t>(got.size() / 4),
                                      got.begin() + static_cast<std::ptrdiff_t>(got.size() * 3 / 4));
        const double levelChange = 20.0 * std::log10(test::rmsOf(body) / test::rmsOf(cleaned));
        EXPECT_LT(std::fabs(levelChange), 3.0) << levelChange << " dB";

        char line[96];
        std::snprintf(line, sizeof line, "[Nimbral:Chain] DURATION: paulstretch correction → %.2fs (fallback)\n",
                      static_cast<double>(got.size()) / rate);
        EXPECT_NE(log.find("[Nimbral:Chain] WARNING: mmap failed for input copy, using fallback path\n"), std::string::npos);
        EXPECT_NE(log.find(line), std::string::npos) << log;
        EXPECT_EQ(log.find("direct-to-mmap"), std::string::npos);
        ASSERT_FALSE(reported.empty());
        EXPECT_LE(*std::max_element(reported.begin(), reported.end()), 0.95f) << "the progress still ends at 0.95";
    }

    // A source that the stretch cannot make finite gives nothing back: the short buffer stays.
    std::vector<float> broken = test::textureSignal(6.0f, rate, 220.0f, 4);
    broken[broken.size() / 2] = std::numeric_limits<float>::infinity();
    auto engine = test::engineWithSource({broken}, rate);
    refuseOutputChannels(*engine);
    const std::vector<std::string> moduleIds;
    CorrectionRequest request;
    request.targetSamples = 30 * rate;
    request.rate = rate;
    request.durationMinutes = 0.5f;
    request.seed = 23;
    request.moduleIds = &moduleIds;
    ScopedSampleBuffer kept(bufferOf(broken));
    const int before = kept.get().sampleCount;
    testing::internal::CaptureStderr();
    EXPECT_EQ(correctDuration(*engine, kept.get(), request), CorrectionOutcome::Continue);
    const std::string failed = testing::internal::GetCapturedStderr();
    EXPECT_GT(kept.get().sampleCount, before * 7 / 10) << "at most the tail trim's share is gone";
    EXPECT_LE(kept.get().sampleCount, before);
    char line[96];
    std::snprintf(line, sizeof line, "[Nimbral:Chain] DURATION: paulstretch correction failed, keeping %.2fs\n",
                  static_cast<double>(kept.get().sampleCount) / rate);
    EXPECT_NE(failed.find("[Nimbral:Chain] WARNING: mmap failed for input copy, using fallback path\n"), std::string::npos);
    EXPECT_NE(failed.find(line), std::string::npos) << failed;
    EXPECT_EQ(failed.find("(fallback)"), std::string::npos);
}

}  // namespace
}  // namespace nimbral
