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

// The cleaning correctDuration gives a short result before it stretches it.
std::vector<float> cleanedForCorrection(const std::vector<float>& x, int rate) {
    ScopedSampleBuffer working(bufferOf(x));
    trimQuietTail(working.get(), rate);
    levelQuietIntro(working.get().data, working.get().sampleCount, rate);
    smoothLoudSwells(working.get().data, working.get().sampleCount, rate);
    return valuesOf(working.get());
}

// The settings and draws of correctDuration's stretch of count cleaned samples to target.
struct CorrectionStretch {
    ModuleContext context;
    std::mt19937 generator;
};

CorrectionStretch correctionStretch(int count, int target, int rate, std::uint64_t seed) {
    CorrectionStretch stretch{ModuleContext{}, std::mt19937(static_cast<std::uint32_t>(seed) + 99999u)};
    stretch.context.stretchFactor = static_cast<float>(target) / static_cast<float>(count);
    stretch.context.correctionMode = true;
    stretch.context.windowSizeSec = 0.35f;
    stretch.context.segmentDurationSec = static_cast<float>(count) / static_cast<float>(rate);
    return stretch;
}

// The duration stretch of correctDuration then the channel's finishing, one after the other.
std::vector<float> stretchThenFinish(const std::vector<float>& x, int target, int rate, std::uint64_t seed, int channel) {
    const std::vector<float> cleaned = cleanedForCorrection(x, rate);
    const int count = static_cast<int>(cleaned.size());
    CorrectionStretch stretch = correctionStretch(count, target, rate, seed);
    std::vector<float> out(static_cast<std::size_t>(target), 0.0f);
    const int n = PaulstretchModule().stretchInto(out.data(), target, cleaned.data(), count, rate, stretch.context,
                                                  stretch.generator, {});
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

// correctDuration where the output has no channel to stretch into, as a refused allocation leaves it (an
// engine whose source has no channels allocates exactly that): the working buffer it hands back to the
// chain, its log and its progress reports.
struct FallbackRun {
    CorrectionOutcome outcome = CorrectionOutcome::Finished;
    std::vector<float> working;
    std::string log;
    std::vector<float> reported;
};

FallbackRun correctWithoutOutputChannel(const std::vector<float>& source, int target, int rate) {
    auto engine = test::engineWithSource({source}, rate);
    engine->sourceChannelCount = 0;
    const std::vector<std::string> moduleIds;
    FallbackRun run;
    CorrectionRequest request;
    request.targetSamples = target;
    request.rate = rate;
    request.durationMinutes = static_cast<float>(target) / static_cast<float>(rate) / 60.0f;
    request.seed = 23;
    request.moduleIds = &moduleIds;
    request.callback = [](float p, const char*, void* user) { static_cast<std::vector<float>*>(user)->push_back(p); };
    request.user = &run.reported;
    ScopedSampleBuffer working(bufferOf(source));
    testing::internal::CaptureStderr();
    run.outcome = correctDuration(*engine, working.get(), request);
    run.log = testing::internal::GetCapturedStderr();
    run.working = valuesOf(working.get());
    return run;
}

// The lines every fallback logs: the cleaned length against the target with the stretch asked for,
// then the fallback's warning.
void expectFallbackLines(const std::string& log, int cleanedCount, int target, int rate) {
    const float durationMinutes = static_cast<float>(target) / static_cast<float>(rate) / 60.0f;
    const float ratio = static_cast<float>(target) / static_cast<float>(cleanedCount);
    char line[160];
    std::snprintf(line, sizeof line,
                  "[Nimbral:Chain] DURATION: output %.2fs < target %.2fs, applying paulstretch correction (%.2fx)\n",
                  static_cast<double>(cleanedCount) / rate, static_cast<double>(durationMinutes) * 60.0,
                  static_cast<double>(ratio));
    EXPECT_NE(log.find(line), std::string::npos) << line << " not in\n" << log;
    EXPECT_NE(log.find("[Nimbral:Chain] WARNING: mmap failed for input copy, using fallback path\n"), std::string::npos);
    EXPECT_EQ(log.find("direct-to-mmap"), std::string::npos);
}

std::string fallbackLine(const char* format, std::size_t samples, int rate) {
    char line[160];
    std::snprintf(line, sizeof line, format, static_cast<double>(samples) / rate);
    return line;
}

// Where the output has no channel to stretch into, the fallback form stretches the working buffer
// with the module's own process and hands it back to the chain: as long as the target or a little
// shorter (the stretch loses about a window at its edges) and as loud as the cleaned input. A stretch
// that gives nothing keeps the short buffer. Each outcome says so in the log.
TEST(DurationCorrection, WithoutAnOutputChannelTheWorkingBufferIsStretchedInstead) {
    const int rate = 8000;
    const int target = 30 * rate;
    // Noise: a stretch that redraws every phase keeps its power spectrum, so its level is the level
    // the stretch keeps.
    const std::vector<float> source = test::whiteNoise(6.0f, rate, 0.3f, 4);
    const std::vector<float> cleaned = cleanedForCorrection(source, rate);
    const FallbackRun run = correctWithoutOutputChannel(source, target, rate);
    EXPECT_EQ(run.outcome, CorrectionOutcome::Continue);
    const std::vector<float>& got = run.working;
    EXPECT_LE(got.size(), static_cast<std::size_t>(target));
    // Short by about a frame of input stretched: 8192 samples times 5 here.
    EXPECT_GT(got.size(), static_cast<std::size_t>(target * 4 / 5));
    // Away from the ramps where the stretch's first and last frames overlap fewer others.
    const std::vector<float> body(got.begin() + static_cast<std::ptrdiff_t>(got.size() / 4),
                                  got.begin() + static_cast<std::ptrdiff_t>(got.size() * 3 / 4));
    const double levelChange = 20.0 * std::log10(test::rmsOf(body) / test::rmsOf(cleaned));
    EXPECT_LT(std::fabs(levelChange), 3.0) << levelChange << " dB";
    expectFallbackLines(run.log, static_cast<int>(cleaned.size()), target, rate);
    const std::string done =
        fallbackLine("[Nimbral:Chain] DURATION: paulstretch correction → %.2fs (fallback)\n", got.size(), rate);
    EXPECT_NE(run.log.find(done), std::string::npos) << run.log;
    ASSERT_FALSE(run.reported.empty());
    EXPECT_LE(*std::max_element(run.reported.begin(), run.reported.end()), 0.95f) << "the progress still ends at 0.95";

    // A source that the stretch cannot make finite gives nothing back: the short buffer stays.
    std::vector<float> broken = test::textureSignal(6.0f, rate, 220.0f, 4);
    broken[broken.size() / 2] = std::numeric_limits<float>::infinity();
    const FallbackRun failed = correctWithoutOutputChannel(broken, target, rate);
    EXPECT_EQ(failed.outcome, CorrectionOutcome::Continue);
    const std::size_t kept = failed.working.size();
    EXPECT_GT(kept, broken.size() * 7 / 10) << "at most the tail trim's share is gone";
    EXPECT_LE(kept, broken.size());
    expectFallbackLines(failed.log, static_cast<int>(kept), target, rate);
    const std::string keeping =
        fallbackLine("[Nimbral:Chain] DURATION: paulstretch correction failed, keeping %.2fs\n", kept, rate);
    EXPECT_NE(failed.log.find(keeping), std::string::npos) << failed.log;
    EXPECT_EQ(failed.log.find("(fallback)"), std::string::npos);
}

// A stretch comes out about its closing hop (a quarter of its window, which no frame reaches) longer
// than the target, so a cut there lies in silence whatever its fade. A result shorter than one window
// is stretched from a single frame, whose output overshoots by more than that hop: the cut lands where
// the stretch still sounds. The fallback's result is the stretch's own samples up to the fade, then
// those samples faded linearly to the cut, over the overshoot but at most half a second.
TEST(DurationCorrection, AFallbackStretchLongerThanTheTargetIsCutWithALinearFade) {
    const int count = 1600, target = 1700;
    const struct {
        const char* name;
        int rate;
        int fade;  // samples
    } cases[] = {{"a fade over the overshoot", 8000, 861}, {"a fade of half a second", 1000, 500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> source = test::whiteNoise(2.0f, c.rate, 0.3f, 4);
        source.resize(count);
        // The stretch the fallback makes, made again from the same settings and draws.
        const std::vector<float> cleaned = cleanedForCorrection(source, c.rate);
        CorrectionStretch stretch = correctionStretch(static_cast<int>(cleaned.size()), target, c.rate, 23);
        ScopedSampleBuffer stretched(PaulstretchModule().process(cleaned.data(), static_cast<int>(cleaned.size()),
                                                                 c.rate, stretch.context, stretch.generator, {}));
        const std::vector<float> whole = valuesOf(stretched.get());
        ASSERT_EQ(std::min(static_cast<int>(whole.size()) - target + 1, c.rate / 2), c.fade);
        const int fadeStart = target - c.fade;
        const auto rmsOver = [](const std::vector<float>& x, int from, int to) {
            return test::rmsOf(std::vector<float>(x.begin() + from, x.begin() + to));
        };
        ASSERT_GT(rmsOver(whole, target - 40, target), 0.1 * rmsOver(whole, 0, target))
            << "the stretch still sounds where it is cut";

        const FallbackRun run = correctWithoutOutputChannel(source, target, c.rate);
        EXPECT_EQ(run.outcome, CorrectionOutcome::Continue);
        ASSERT_EQ(run.working.size(), static_cast<std::size_t>(target));
        EXPECT_TRUE(std::equal(run.working.begin(), run.working.begin() + fadeStart, whole.begin()))
            << "the stretch's own samples up to the fade";
        float worst = 0.0f;
        int worstAt = -1;
        for (int k = 0; k < c.fade; ++k) {
            const float gain = 1.0f - static_cast<float>(k) / static_cast<float>(c.fade);
            const float off = std::fabs(run.working[static_cast<std::size_t>(fadeStart + k)] -
                                        whole[static_cast<std::size_t>(fadeStart + k)] * gain);
            if (off > worst) {
                worst = off;
                worstAt = k;
            }
        }
        EXPECT_LT(worst, 1e-6f) << "off the linear fade by " << worst << " at " << worstAt << " of " << c.fade;
        expectFallbackLines(run.log, static_cast<int>(cleaned.size()), target, c.rate);
        const std::string done =
            fallbackLine("[Nimbral:Chain] DURATION: paulstretch correction → %.2fs (fallback)\n", target, c.rate);
        EXPECT_NE(run.log.find(done), std::string::npos) << run.log;
    }
}

}  // namespace
}  // namespace nimbral
