// Chain output conditioning: soft clip curve, true-peak ceiling, subsonic cut, band dips, low rates.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/WorkerPool.h"
#include "engine/ChainConditioning.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

// Checks each conditioning stage on generated signals, then checks that the combined calls give
// exactly the samples of those stages run one after another. The order to match is subsonic
// high-pass, band dips, soft clip, then scaling to the true-peak ceiling. Later tests let the
// samples arrive while the conditioning runs, either as pieces it makes itself or from a writer
// thread, and compare with conditioning the finished channel. Tests that change the worker limit
// set it back to -1, because the limit outlives the test.
TEST(SoftClip, FollowsTheCrossfadedTanhCurve) {
    // Up to 0.9 the tolerance is zero, so samples there must pass through unchanged. An input of
    // 1.0 gives 0.95 + 0.05 * 0.76159 = 0.98808, and -1.0 the same with its sign turned. Large
    // inputs settle at full scale.
    const struct { float in, out, tolerance; } cases[] = {
        {0.5f, 0.5f, 0.0f},      {0.9f, 0.9f, 0.0f},     {-0.9f, -0.9f, 0.0f},
        {1.0f, 0.95f + 0.05f * std::tanh(1.0f), 1e-6f},  {-1.0f, -0.98807971f, 1e-6f},
        {0.92f, 0.9206f, 1e-4f}, {-3.0f, -1.0f, 1e-6f},  {100.0f, 1.0f, 1e-6f},
    };
    for (const auto& c : cases) EXPECT_NEAR(softClipSample(c.in), c.out, c.tolerance) << c.in;
    // Just past 0.9 the curve runs slightly above its input, so this stage may raise a sample a
    // little as well as lower it.
    EXPECT_GT(softClipSample(0.92f), 0.92f);
}

TEST(TruePeak, AddsCatmullRomValuesBetweenInnerPairs) {
    // Halfway between the inner samples, Catmull-Rom gives (-0 + 9 * 1 + 9 * 1 - 0) / 16 = 1.125,
    // above either sample.
    const float pair[] = {0.0f, 1.0f, 1.0f, 0.0f};
    EXPECT_FLOAT_EQ(estimateTruePeak(pair, 4), 1.125f);
    // Only samples 1 and 2 have a neighbour on both sides. The curve between them falls from 1 to
    // 0 without overshoot, so the largest sample, 1.0, stands.
    const float edge[] = {1.0f, 1.0f, 0.0f, 0.0f};  // the first pair gets no interpolated values
    EXPECT_FLOAT_EQ(estimateTruePeak(edge, 4), 1.0f);
    // The pair is moved from near the start to near the end of the 40 samples, so a scan that
    // leaves out inner pairs at some position fails. The samples are negative, so the peak must be
    // a magnitude.
    for (int at : {1, 8, 20, 36}) {
        std::vector<float> x(40, 0.0f);
        x[static_cast<std::size_t>(at)] = x[static_cast<std::size_t>(at) + 1] = -1.0f;
        EXPECT_FLOAT_EQ(estimateTruePeak(x.data(), 40), 1.125f) << at;
    }
}

TEST(ConditionChainOutput, LeavesEmptyAndSilentBuffersAlone) {
    float untouched[2] = {0.7f, -0.7f};
    conditionChainOutput(untouched, 0, 44100);
    EXPECT_EQ(untouched[0], 0.7f);
    // Silence has a peak of zero, so scaling to the ceiling must not divide by it; the result has
    // to be exactly zero.
    auto quiet = test::silence(1.0f, 8000);
    conditionChainOutput(quiet.data(), static_cast<int>(quiet.size()), 8000);
    EXPECT_EQ(test::peakOf(quiet), 0.0f);
}

TEST(ConditionChainOutput, HoldsTheCeilingFromFourSamplesOn) {
    // Three samples are too few for the four-point interpolation. A result above 0.9 shows that no
    // scaling took place, because the ceiling is about 0.891.
    float three[3] = {1.5f, -1.5f, 1.5f};
    conditionChainOutput(three, 3, 44100);
    EXPECT_GT(std::fabs(three[0]), 0.9f) << "three samples are clipped but not scaled";
    auto loud = test::whiteNoise(2.0f, 44100, 1.4f, 3);
    conditionChainOutput(loud.data(), static_cast<int>(loud.size()), 44100);
    // 0.8912509 is -1 dB as a gain, and the extra factor leaves room for float rounding in the
    // scaling.
    EXPECT_LE(estimateTruePeak(loud.data(), static_cast<int>(loud.size())), 0.8912509f * 1.00001f);
    // Broadband noise under the ceiling: no band dominates, nothing is clipped or scaled.
    auto soft = test::whiteNoise(1.0f, 44100, 0.3f, 8);
    // Compares RMS and not samples, because the subsonic high-pass still alters the signal a
    // little.
    const double before = test::rmsOf(soft);
    conditionChainOutput(soft.data(), static_cast<int>(soft.size()), 44100);
    EXPECT_NEAR(test::rmsOf(soft), before, 0.03 * before);
}

TEST(SubsonicHighPass, RemovesInfrasoundAndKeepsTheAudibleBand) {
    auto rumble = test::sine(5.0f, 4.0f, 8000, 0.5f);
    auto tone = test::sine(1000.0f, 1.0f, 8000, 0.5f);
    applySubsonicHighPass(rumble.data(), static_cast<int>(rumble.size()), 8000);
    applySubsonicHighPass(tone.data(), static_cast<int>(tone.size()), 8000);
    // 0.3536 is the RMS of a sine of amplitude 0.5. The 5 Hz tone must fall below 5 % of it, about
    // 0.018, counting the time the filter takes to settle.
    EXPECT_LT(test::rmsOf(rumble), 0.05 * 0.3536);
    EXPECT_NEAR(test::rmsOf(tone), 0.3536, 0.01);
}

TEST(DipDominantBands, CutsAStrongToneByAtMostHalf) {
    auto x = test::sine(1000.0f, 2.0f, 44100, 0.5f);
    const auto noise = test::whiteNoise(2.0f, 44100, 0.01f, 5);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += noise[i];
    const double before = test::rmsOf(x);
    dipDominantBands(x.data(), static_cast<int>(x.size()), 44100, 3.0f);
    // The level must drop by more than a tenth, which shows that a dip happened, yet stay near or
    // above half; 0.45 leaves a margin below 0.5.
    EXPECT_LT(test::rmsOf(x), 0.9 * before);
    EXPECT_GT(test::rmsOf(x), 0.45 * before);
}

// Longer than the 30 s the band levels are measured on, so part of the channel lies after it.
std::vector<float> rumbleWithTones(const std::vector<float>& tonesHz, float seconds, int rate) {
    // The noise seed is fixed, so equal arguments give the same signal on each call.
    std::vector<float> x = test::whiteNoise(seconds, rate, 0.02f, 11);
    const auto rumble = test::sine(6.0f, seconds, rate, 0.3f);
    // The 6 Hz rumble and the constant 0.05 give the high-pass something to remove all along the
    // channel, so a stretch it skipped would show in a comparison.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += rumble[i] + 0.05f;
    for (const float hz : tonesHz) {
        const auto tone = test::sine(hz, seconds, rate, 0.2f);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] += tone[i];
    }
    return x;
}

TEST(CutSubsonicsAndDipBands, GivesTheSamplesOfTheHighPassThenTheDips) {
    const int rate = 8000;
    // The `dips` column says whether the result must differ from the high-pass alone. At 8000 Hz,
    // 40 s is 320000 samples, of which the 30 s measured window covers 240000.
    const struct {
        std::vector<float> tonesHz;
        float threshold, seconds;
        bool dips;
    } cases[] = {
        {{}, 3.0f, 40.0f, false},                        // broadband: nothing dips
        {{400.0f}, 3.0f, 40.0f, true},                   // one dominant band
        {{100.0f, 1000.0f}, 1.5f, 40.0f, true},          // two
        {{100.0f, 200.0f, 630.0f, 1500.0f, 2500.0f, 400.0f}, 0.5f, 41.0f, true},  // more than one walk takes at once
        {{400.0f}, 3.0f, 2.0f, true},                    // shorter than the measured window
    };
    for (const auto& c : cases) {
        const std::vector<float> source = rumbleWithTones(c.tonesHz, c.seconds, rate);
        std::vector<float> apart = source;
        applySubsonicHighPass(apart.data(), static_cast<int>(apart.size()), rate);
        // Kept before the dips are applied, as the reference for whether any band was dipped at
        // all.
        const std::vector<float> highPassed = apart;
        dipDominantBands(apart.data(), static_cast<int>(apart.size()), rate, c.threshold);
        std::vector<float> together = source;
        cutSubsonicsAndDipBands(together.data(), static_cast<int>(together.size()), rate, c.threshold);
        EXPECT_EQ(together, apart) << c.tonesHz.size() << " tones, " << c.seconds << " s";
        // Without this check, a signal that triggers no dip would pass the equality above and
        // prove nothing about the dips.
        EXPECT_EQ(together != highPassed, c.dips) << c.tonesHz.size() << " tones, " << c.seconds << " s";
    }
}

TEST(ConditionChainOutput, GivesTheSamplesOfItsStagesOneAfterAnother) {
    const int rate = 8000;
    const struct {
        std::vector<float> tonesHz;
        float gain;
    } cases[] = {
        {{}, 3.0f},                  // no dip, loud: clipped and scaled
        {{400.0f}, 0.5f},            // a dip, under the ceiling
        {{400.0f}, 10.0f},           // a dip, clipped and scaled
        {{100.0f, 1000.0f}, 10.0f},  // two dips
    };
    for (const auto& c : cases) {
        std::vector<float> apart = rumbleWithTones(c.tonesHz, 40.0f, rate);
        // The gain is applied before the copy, so both paths start from identical samples.
        for (float& v : apart) v *= c.gain;
        std::vector<float> together = apart;
        const int n = static_cast<int>(apart.size());
        applySubsonicHighPass(apart.data(), n, rate);
        dipDominantBands(apart.data(), n, rate, 3.0f);
        for (float& v : apart) v = softClipSample(v);
        const float peak = estimateTruePeak(apart.data(), n);
        // Scales only when the peak is over the ceiling. A signal already below it keeps its
        // level, since raising it would make the two results differ.
        if (peak > kCeilingGain) scaleBuffer(apart.data(), n, kCeilingGain / peak);
        conditionChainOutput(together.data(), n, rate);
        EXPECT_EQ(together, apart) << c.tonesHz.size() << " tones at " << c.gain;
    }
}

// Pieces still to be made when conditioning starts give the samples of making every piece first,
// whatever the number of threads that take part. Each piece here reads its own samples only, and
// every sample depends on its piece, so a walk that ran ahead of a piece would show.
TEST(ConditionChainOutput, FollowsPiecesStillBeingMade) {
    const int rate = 8000, pieceSize = 4096;
    const struct {
        std::vector<float> tonesHz;
        float gain;
        int workers;
    } cases[] = {
        {{400.0f}, 10.0f, -1},        // a dip, clipped and scaled, every core
        {{100.0f, 1000.0f}, 0.5f, 1}, // two dips, one helper
        {{}, 3.0f, 0},                // no dip, the calling thread alone
    };
    for (const auto& c : cases) {
        const std::vector<float> source = rumbleWithTones(c.tonesHz, 40.0f, rate);
        const int n = static_cast<int>(source.size());
        // The gain steps through 1.00 to 1.06 with p % 7, so a piece made with the wrong index
        // shows. The last piece is cut at n: 320000 samples make 79 pieces, the last of 512
        // samples.
        const auto makePiece = [&](float* x, int p) {
            const float gain = c.gain * (1.0f + 0.01f * static_cast<float>(p % 7));
            for (int i = p * pieceSize; i < std::min(n, (p + 1) * pieceSize); ++i) x[i] = source[i] * gain;
        };
        std::vector<float> apart(source.size());
        for (int p = 0; p * pieceSize < n; ++p) makePiece(apart.data(), p);
        conditionChainOutput(apart.data(), n, rate);
        // Starts out as NaN: a sample read before its piece is made carries the NaN into the
        // result, and NaN compares unequal to everything, itself included.
        std::vector<float> together(source.size(), std::nanf(""));
        limitRenderWorkers(c.workers);
        // The two empty callbacks mean that no piece waits for outside input; each can be made at
        // any time from the source.
        conditionChainOutput(together.data(), n, rate, {}, {pieceSize, [&](int p) { makePiece(together.data(), p); }, {}, {}});
        limitRenderWorkers(-1);
        EXPECT_EQ(together, apart) << c.tonesHz.size() << " tones, workers " << c.workers;
    }
}

// A channel written from its start by another thread while the conditioning follows behind it
// gives the samples of conditioning the finished channel. Each piece here needs the channel final
// a little past its end, and is told so before it is made; where the writer is slow, the
// conditioning's own threads wait for it.
TEST(ConditioningBehindWriter, GivesTheSamplesOfConditioningTheFinishedChannel) {
    const int rate = 8000, pieceSize = 4096, lookahead = 700, chunk = 3000;
    const std::vector<float> source = rumbleWithTones({400.0f}, 40.0f, rate);
    const int n = static_cast<int>(source.size());
    const auto gainOf = [](int p) { return 4.0f * (1.0f + 0.01f * static_cast<float>(p % 7)); };
    std::vector<float> apart(source.size());
    // Dividing the index by the piece size applies the same gain per piece that `make` applies
    // later in place.
    for (int i = 0; i < n; ++i) apart[static_cast<std::size_t>(i)] = source[static_cast<std::size_t>(i)] * gainOf(i / pieceSize);
    conditionChainOutput(apart.data(), n, rate);
    for (const int workers : {-1, 0}) {
        std::vector<float> x(source.size(), 0.0f);
        std::atomic<int> written{0}, told{0};
        std::atomic<bool> early{false};
        PiecesToMake making;
        making.pieceSize = pieceSize;
        // Piece 0 needs 4096 + 700 = 4796 final samples. Near the end the figure is capped at n,
        // because the writer never announces more than that and the last pieces would wait
        // forever.
        making.needs = [&](int p) { return std::min(n, (p + 1) * pieceSize + lookahead); };
        making.arrived = [&](int finalUpTo) {
            // The announced position may not move backwards, nor pass what the writer has stored.
            if (finalUpTo < told.load() || finalUpTo > written.load()) early = true;
            told = finalUpTo;
        };
        making.make = [&](int p) {
            if (told.load() < making.needs(p)) early = true;
            // Multiplies in place, so a piece made twice, or made before the writer has filled it,
            // ends up with wrong samples.
            for (int i = p * pieceSize; i < std::min(n, (p + 1) * pieceSize); ++i) x[static_cast<std::size_t>(i)] *= gainOf(p);
        };
        limitRenderWorkers(workers);
        {
            // Lives in its own block, so it is gone before the worker limit is restored and x is
            // compared.
            ConditioningBehindWriter behind(x.data(), n, rate, {}, [&] { return std::optional<PiecesToMake>(making); }, 2);
            for (int from = 0; from < n; from += chunk) {
                const int to = std::min(n, from + chunk);
                std::copy(source.begin() + from, source.begin() + to, x.begin() + from);
                // Set before finalUpTo announces the same position. The other way round, `arrived`
                // could see a position beyond `written` and report a false error.
                written = to;
                behind.finalUpTo(to);
                // Pauses every 60000 samples, so the conditioning can catch up with the writer and
                // has to wait for it.
                if (from % (20 * chunk) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            behind.finish();
        }
        limitRenderWorkers(-1);
        EXPECT_FALSE(early.load()) << "a piece was made, or told, before its input was final; workers " << workers;
        EXPECT_EQ(x, apart) << "workers " << workers;
    }
}

TEST(ConditioningBehindWriter, LeavesWhenAbandonedAndPassesOnErrors) {
    const int rate = 8000, pieceSize = 4096;
    std::vector<float> x = rumbleWithTones({400.0f}, 10.0f, rate);
    const int n = static_cast<int>(x.size());
    PiecesToMake making;
    making.pieceSize = pieceSize;
    making.needs = [&](int p) { return std::min(n, (p + 1) * pieceSize); };
    making.make = [](int p) {
        // Piece 5 needs 6 * 4096 = 24576 final samples, so it cannot run or throw before that much
        // has been announced.
        if (p == 5) throw std::runtime_error("piece 5");
    };
    {
        ConditioningBehindWriter abandoned(x.data(), n, rate, {}, [&] { return std::optional<PiecesToMake>(making); }, 2);
        // Half of the 80000 samples is enough to reach piece 5, so its error may arise here too.
        // No one calls finish, and leaving the block must neither hang nor let that error out.
        abandoned.finalUpTo(n / 2);  // the writer fails halfway: leaving must not wait for the rest
    }
    ConditioningBehindWriter failing(x.data(), n, rate, {}, [&] { return std::optional<PiecesToMake>(making); }, 2);
    // A third is 26666 samples, just past what piece 5 needs. The error must therefore come out of
    // finish although the rest of the channel is never announced.
    failing.finalUpTo(n / 3);
    EXPECT_THROW(failing.finish(), std::runtime_error);

    // Copied only now, because the objects above may already have changed part of x.
    const std::vector<float> before = x;
    ConditioningBehindWriter notFollowing(x.data(), n, rate, {}, [] { return std::optional<PiecesToMake>(); }, 2);
    notFollowing.finalUpTo(n);
    EXPECT_FALSE(notFollowing.finish());
    EXPECT_EQ(x, before) << "pieces that cannot follow leave the channel to the caller";
    // An error from the planning callback also has to come out of finish; out of the constructor
    // it would miss the EXPECT_THROW below.
    ConditioningBehindWriter failingToPlan(x.data(), n, rate, {}, []() -> std::optional<PiecesToMake> {
        throw std::runtime_error("plan");
    }, 2);
    EXPECT_THROW(failingToPlan.finish(), std::runtime_error);
}

TEST(CutSubsonicsAndDipBands, HighPassesTheWholeChannelWhenTheMeasuredMiddleIsSilent) {
    const int rate = 8000;
    std::vector<float> x = rumbleWithTones({1000.0f}, 40.0f, rate);
    // Silences seconds 4 to 36. The middle 30 s of a 40 s channel are seconds 5 to 35, so the
    // measurement sees nothing but silence.
    std::fill(x.begin() + 4 * rate, x.begin() + 36 * rate, 0.0f);
    std::vector<float> highPassed = x;
    applySubsonicHighPass(highPassed.data(), static_cast<int>(highPassed.size()), rate);
    cutSubsonicsAndDipBands(x.data(), static_cast<int>(x.size()), rate, 3.0f);
    // With no band levels to act on, the dips fall away, but the sound in the first and last four
    // seconds must still be high-passed.
    EXPECT_EQ(x, highPassed);
}

TEST(CutSubsonicsAndDipBands, StopsAtACancelRequest) {
    std::vector<float> x = rumbleWithTones({400.0f}, 40.0f, 8000);
    int polls = 0;
    // Asks to stop at the third poll. The count of exactly 3 afterwards shows that the work polls
    // more than once and does not ask again after the request.
    const CancelCheck cancel([&polls] { return ++polls == 3; });
    EXPECT_THROW(cutSubsonicsAndDipBands(x.data(), static_cast<int>(x.size()), 8000, 3.0f, cancel), StepCancelled);
    EXPECT_EQ(polls, 3);
}

TEST(DipDominantBands, BandsAboveTheNyquistLimitAreSkippedAtLowRates) {
    for (int rate : {8000, 16000, 22050}) {
        auto x = test::whiteNoise(1.0f, rate, 0.5f, 2);
        // Adding 0.3 to every other sample equals a constant 0.15 plus an alternation of 0.15,
        // which is a tone at half the sample rate: 4000 Hz at a rate of 8000.
        for (std::size_t i = 0; i < x.size(); i += 2) x[i] += 0.3f;  // energy right at Nyquist
        dipDominantBands(x.data(), static_cast<int>(x.size()), rate, 3.0f);
        // A filter tuned past half the sample rate can become unstable, which would show as
        // infinite or NaN samples. The RMS check below also rules out a result that has collapsed
        // to near silence.
        for (float v : x) ASSERT_TRUE(std::isfinite(v)) << rate;
        EXPECT_GT(test::rmsOf(x), 0.1) << rate;
    }
}

}  // namespace
}  // namespace nimbral
