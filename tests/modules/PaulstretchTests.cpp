// Paulstretch: frame planning, stretched length and content, seeding, the direct entry point, hostile settings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <regex>
#include <string>
#include <utility>

#include "core/BufferOps.h"
#include "core/RealFft.h"
#include "core/SampleBuffer.h"
#include "core/WorkerPool.h"
#include "modules/basic/PaulstretchModule.h"
#include "modules/shared/SoundFloor.h"
#include "tests/support/RingingChord.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

struct Stretched {
    std::vector<float> samples;
    ParamMap params;
    std::size_t allocatedBytes = 0;
};

Stretched stretch(const std::vector<float>& input, int rate, ModuleContext ctx, std::uint32_t seed = 1) {
    PaulstretchModule module;
    std::mt19937 rng(seed);
    SampleBuffer out = module.process(input.data(), static_cast<int>(input.size()), rate, ctx, rng, {});
    Stretched result{std::vector<float>(out.data, out.data + out.sampleCount), ctx.params, out.allocatedBytes};
    EXPECT_EQ(out.sampleRate, rate);
    freeSampleBuffer(out);
    return result;
}

ModuleContext correctionContext(float factor, float window = 0.35f) {
    ModuleContext ctx;
    ctx.correctionMode = true;
    ctx.stretchFactor = factor;
    ctx.windowSizeSec = window;
    ctx.params["phase_seed"] = 1234.0f;
    return ctx;
}

StretchPlan planFor(int count, int rate, const ModuleContext& ctx) {
    std::vector<float> input(static_cast<std::size_t>(count), 0.1f);
    const float* source = input.data();
    std::vector<float> segment, pad;
    StretchPlan plan;
    std::mt19937 rng(1);
    EXPECT_TRUE(PaulstretchModule::prepareSource(source, count, rate, ctx, rng, segment, pad, plan));
    return plan;
}

TEST(PaulstretchPlan, FrameSizeFramesAndLengthFollowRateWindowAndFactor) {
    const struct {
        int rate;
        float seconds, window, factor;
        int fftSize, frames, outputCount;
        float planFactor;
    } cases[] = {
        {44100, 10.0f, 0.35f, 20.0f, 16384, (441000 - 16384) / 204 + 1, 0, 20.0f},
        {48000, 10.0f, 2.0f, 20.0f, 16384, 0, 0, 20.0f},
        {44100, 0.05f, 0.35f, 20.0f, 2048, 7, 7 * 512 + 2048, 20.0f},
        {44100, 0.02f, 0.35f, 20.0f, 2048, 1, 2560, 20.0f},
        {8000, 30.0f, 0.35f, 100.0f, 16384, 0, 0, 60.0f},
        {8000, 1000.0f, 0.35f, 3.0f, 8192, 0, 0, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.seconds << " s, factor " << c.factor);
        const StretchPlan plan = planFor(static_cast<int>(c.seconds * c.rate), c.rate, correctionContext(c.factor, c.window));
        EXPECT_EQ(plan.fftSize, c.fftSize);
        EXPECT_FLOAT_EQ(plan.stretchFactor, c.planFactor);
        EXPECT_EQ(plan.outputHop, plan.fftSize / 4);
        EXPECT_EQ(plan.outputCount, plan.frameCount * plan.outputHop + plan.fftSize);
        if (c.frames) {
            EXPECT_EQ(plan.frameCount, c.frames);
        }
        if (c.outputCount) {
            EXPECT_EQ(plan.outputCount, c.outputCount);
        }
    }
}

TEST(Paulstretch, StretchesByTheFactorKeepsThePitchAndEndsSilent) {
    const int rate = 16000;
    const auto tone = test::sine(1000.0f, 2.0f, rate, 0.5f);
    const auto out = stretch(tone, rate, correctionContext(4.0f)).samples;
    // Frames of 8192 read every 512 samples and are written every 2048.
    EXPECT_EQ(out.size(), static_cast<std::size_t>(((32000 - 8192) / 512 + 1) * 2048 + 8192));
    EXPECT_GT(test::rmsOf(out), 0.1);
    EXPECT_LE(test::peakOf(out), 1.0f);
    const int hop = 8192 / 4;
    EXPECT_EQ(computePeak(out.data() + out.size() - hop, hop), 0.0f);

    // The dominant bin of a middle frame stays at 1000 Hz.
    const int n = 8192;
    std::vector<float> frame(out.begin() + static_cast<long>(out.size() / 2), out.begin() + static_cast<long>(out.size() / 2) + n);
    frame.resize(n + 2);
    RealFft fft(n);
    fft.forward(frame.data());
    int best = 0;
    float bestPower = 0.0f;
    for (int k = 1; k <= n / 2; ++k) {
        const float p = frame[2 * k] * frame[2 * k] + frame[2 * k + 1] * frame[2 * k + 1];
        if (p > bestPower) { bestPower = p; best = k; }
    }
    EXPECT_NEAR(best * static_cast<float>(rate) / n, 1000.0f, 4.0f);
}

TEST(Paulstretch, SameSeedRepeatsOnAnyCoreCountAndPhaseSeedChangesOnlyThePhases) {
    const int rate = 8000;
    const auto noise = test::whiteNoise(6.0f, rate, 0.5f, 3);
    ModuleContext ctx;
    ctx.stretchFactor = 12.0f;
    const auto a = stretch(noise, rate, ctx, 5);
    EXPECT_EQ(a.samples, stretch(noise, rate, ctx, 5).samples);
    // Frames are turned on every core; one thread alone gives the same samples.
    limitRenderWorkers(0);
    EXPECT_EQ(a.samples, stretch(noise, rate, ctx, 5).samples);
    limitRenderWorkers(-1);
    ASSERT_TRUE(a.params.count("phase_seed"));
    EXPECT_NE(a.samples, stretch(noise, rate, ctx, 6).samples);
    ModuleContext other = ctx;
    other.params["phase_seed"] = a.params.at("phase_seed") + 1.0f;
    const auto b = stretch(noise, rate, other, 5);
    EXPECT_EQ(b.samples.size(), a.samples.size()) << "the segment choice does not depend on phase_seed";
    EXPECT_NE(b.samples, a.samples);
}

TEST(Paulstretch, ShortSourcesUseADrawnSegmentOrTheWholeSource) {
    const int rate = 8000;
    ModuleContext ctx;
    ctx.stretchFactor = 20.0f;
    // 0.35 s: the drawn segment (at least 0.4 s) covers the whole source.
    const auto whole = stretch(test::whiteNoise(0.35f, rate, 0.5f), rate, ctx).samples;
    EXPECT_EQ(whole.size(), static_cast<std::size_t>(((2800 - 2048) / 25 + 1) * 512 + 2048));
    // 2 s: one segment of 0.8-1.5 s (frames of 4096 every 51 samples), never the whole source.
    for (std::uint32_t seed : {1u, 2u, 3u}) {
        const auto out = stretch(test::whiteNoise(2.0f, rate, 0.5f), rate, ctx, seed).samples;
        EXPECT_GE(out.size(), static_cast<std::size_t>(((6400 - 4096) / 51 + 1) * 1024 + 4096));
        EXPECT_LE(out.size(), static_cast<std::size_t>(((12000 - 4096) / 51 + 1) * 1024 + 4096));
    }
}

// The part of a source that a stretch with this step seed works on (a segment of a short one, the
// joined pieces of a long one), and the step engine's next output after choosing it.
struct ChosenPart {
    std::vector<float> samples;
    std::uint32_t nextDraw = 0;
};

ChosenPart chosenPart(const std::vector<float>& source, int rate, std::uint32_t seed) {
    ModuleContext ctx;
    ctx.stretchFactor = 20.0f;
    const float* from = source.data();
    int count = static_cast<int>(source.size());
    std::vector<float> part, pad;
    StretchPlan plan;
    std::mt19937 rng(seed);
    EXPECT_TRUE(PaulstretchModule::prepareSource(from, count, rate, ctx, rng, part, pad, plan));
    EXPECT_EQ(from, part.data()) << "the stretch works on a part of the source";
    return {part, static_cast<std::uint32_t>(rng())};
}

std::vector<float> segmentOf(const std::vector<float>& source, int rate, std::uint32_t seed) {
    return chosenPart(source, rate, seed).samples;
}

// Where that segment starts in a source of noise.
int segmentOffset(const std::vector<float>& source, int rate, std::uint32_t seed) {
    const std::vector<float> segment = segmentOf(source, rate, seed);
    const auto at = std::search(source.begin(), source.end(), segment.begin(), segment.begin() + 32);
    return at == source.end() ? -1 : static_cast<int>(at - source.begin());
}

TEST(Paulstretch, ASegmentInADecayedTailIsReplacedByTheLoudestPartAndOneHoldingTheSoundIsKept) {
    // 1.1 s: a burst of noise for 0.3 s, then the rest 60 dB under it (what is left of a
    // one-shot half a second in) or 3 dB under it (sound all along, so every draw is kept).
    const int rate = 8000, burst = 3 * rate / 10;
    constexpr int kSome = 80;  // samples of the sound in a draw that surely holds one near its peak
    const auto oneShot = [&](float restDb) {
        auto x = test::whiteNoise(1.1f, rate, 0.7f, 5);
        for (auto i = static_cast<std::size_t>(burst); i < x.size(); ++i) x[i] *= std::pow(10.0f, restDb / 20.0f);
        return x;
    };
    const auto decayed = oneShot(-60.0f), sustained = oneShot(-3.0f);
    int kept = 0, replaced = 0;
    for (std::uint32_t seed = 1; seed <= 24; ++seed) {
        // The draws do not depend on the samples: the sustained source shows where each one lands.
        const int drawn = segmentOffset(sustained, rate, seed);
        const int taken = segmentOffset(decayed, rate, seed);
        // (A draw that holds only the burst's last few samples may hold none near its peak.)
        if (drawn + kSome <= burst) {
            EXPECT_EQ(taken, drawn) << "seed " << seed << ": the segment holds part of the burst";
            ++kept;
        } else if (drawn >= burst) {
            EXPECT_EQ(taken, 0) << "seed " << seed << ": the loudest part starts at the attack";
            ++replaced;
        }
    }
    EXPECT_GT(kept, 0);
    EXPECT_GT(replaced, 0);

    // A 0.1 s hit amid a second of digital silence: a draw that misses it is replaced by a
    // segment that holds the whole hit in its middle; one that holds part of it is kept.
    const int shortHit = rate / 10, onset = 3 * rate / 10;
    std::vector<float> hit(static_cast<std::size_t>(rate), 0.0f), surrounded = test::whiteNoise(1.0f, rate, 0.5f, 7);
    const auto noise = test::whiteNoise(0.1f, rate, 0.7f, 6);
    std::copy(noise.begin(), noise.end(), hit.begin() + onset);
    std::copy(noise.begin(), noise.end(), surrounded.begin() + onset);
    int missed = 0;
    for (std::uint32_t seed = 1; seed <= 48; ++seed) {
        const std::vector<float> segment = segmentOf(hit, rate, seed);
        const int length = static_cast<int>(segment.size()), drawn = segmentOffset(surrounded, rate, seed);
        ASSERT_GE(drawn, 0);
        const int overlap = std::min(drawn + length, onset + shortHit) - std::max(drawn, onset);
        if (overlap >= kSome) {
            EXPECT_TRUE(std::equal(segment.begin(), segment.end(), hit.begin() + drawn)) << "seed " << seed;
            continue;
        }
        if (overlap > 0) continue;
        ++missed;
        const auto sound = std::find_if(segment.begin(), segment.end(), [](float v) { return v != 0.0f; });
        const auto before = static_cast<int>(sound - segment.begin());
        ASSERT_LE(before + shortHit, length) << "seed " << seed;
        EXPECT_TRUE(std::equal(noise.begin(), noise.end(), sound)) << "seed " << seed;
        EXPECT_NEAR(before, length - before - shortHit, 1) << "seed " << seed;
    }
    EXPECT_GT(missed, 0);
}

// Pieces of a long source: a draw from a decaying sound's ring-out is drawn again or replaced,
// so what is stretched holds the sound; draws that hold it are kept, with no further draw.
TEST(Paulstretch, PiecesOfALongSourceHoldItsSoundAndDrawsThatHoldItAreKept) {
    const int rate = 4000;
    // A burst of noise for its first fifth, then the rest `restDb` under it. (A sound that fills
    // less than a tenth of its source is taken for an event in a quieter body, which is the sound.)
    const auto source = [&](float seconds, float restDb) {
        auto x = test::whiteNoise(seconds, rate, 0.5f, 9);
        for (auto i = x.size() / 5; i < x.size(); ++i) x[i] *= std::pow(10.0f, restDb / 20.0f);
        return x;
    };
    const auto prepare = [&](const std::vector<float>& x, std::uint32_t seed) {
        const ChosenPart part = chosenPart(x, rate, seed);
        return std::pair{test::rmsOf(part.samples), part.nextDraw};  // how many draws the choice made
    };
    // 12 s (two or three pieces of 0.9 to 3.6 s) and 40 s (two to four of 2 to 8 s).
    for (const float seconds : {12.0f, 40.0f}) {
        const auto rung = source(seconds, -60.0f), even = source(seconds, 0.0f), near = source(seconds, -10.0f);
        const double burst = test::rmsOf(std::vector<float>(even.begin(), even.begin() + static_cast<long>(even.size() / 5)));
        int fromTheTail = 0;
        for (std::uint32_t seed = 1; seed <= 24; ++seed) {
            const auto [ringingRms, ringingDraw] = prepare(rung, seed);
            const std::uint32_t heldDraw = prepare(even, seed).second;
            // Matched to their median, pieces of the burst and of the ring-out would still read
            // 20 dB and more under the burst.
            EXPECT_GT(ringingRms, 0.3 * burst) << seconds << " s, seed " << seed;
            if (ringingDraw != heldDraw) ++fromTheTail;
            // A rest 10 dB down still holds the sound: the same draws, every piece kept.
            EXPECT_EQ(prepare(near, seed).second, heldDraw) << seconds << " s, seed " << seed;
        }
        EXPECT_GT(fromTheTail, 0) << seconds << " s: some draws fell in the ring-out";
    }
}

// Voices a little over the room, just before a held chord, in 15 s of the room: the voices
// stand more than the margin over the room and are taken for sound. A piece whose draws all open in
// the room is replaced by the source's loudest stretch, which then begins where the chord does, not
// where the room's floor run gives way to the voices (a stretch dwells on what a piece opens with).
TEST(Paulstretch, APieceReplacedForOpeningInTheRoomBeginsAtTheSoundNotAtVoicesBeforeIt) {
    const int rate = 8000;
    const auto at = [&](double seconds) { return static_cast<int>(seconds * rate); };
    std::vector<float> take = test::floorNoise(static_cast<std::size_t>(at(15.0)), -52.0, 3);
    const auto voices = test::floorNoise(static_cast<std::size_t>(at(1.0)), -38.0, 4);
    const auto chord = test::ringingChord(rate, 1.6f, 1, false)[0];
    for (std::size_t i = 0; i < voices.size(); ++i) take[static_cast<std::size_t>(at(6.0)) + i] += voices[i];
    for (std::size_t i = 0; i < chord.size(); ++i) take[static_cast<std::size_t>(at(7.0)) + i] += chord[i];
    const int count = static_cast<int>(take.size());
    const SoundFloor floor({take.data()}, count, rate);
    ASSERT_TRUE(floor.inFloorRun(at(3.0)));
    ASSERT_FALSE(floor.inFloorRun(at(6.5))) << "the voices are taken for sound";
    const long long voicesStart = floor.floorRunEnd(at(3.0));
    int atChord = 0;
    for (std::uint32_t seed = 1; seed <= 32; ++seed) {
        ModuleContext ctx;
        ctx.stretchFactor = 20.0f;
        const float* source = take.data();
        int joined = count;
        std::vector<float> part, pad;
        StretchPlan plan;
        std::mt19937 rng(seed);
        ASSERT_TRUE(PaulstretchModule::prepareSource(source, joined, rate, ctx, rng, part, pad, plan));
        for (const int start : plan.pieces.starts) {
            EXPECT_NE(start, voicesStart) << "seed " << seed << ": a piece opens on the voices";
            if (start == at(7.0)) ++atChord;
        }
    }
    EXPECT_GT(atChord, 0) << "some pieces were replaced";
}

// A chord struck 12 s into 20 s of a room only 25 dB under it: where a stretch's pieces are moved
// off the room, one line says which, each piece's start in the recording before and after.
TEST(Paulstretch, PiecesMovedOffTheRoomAreLoggedInOneLine) {
    const int rate = 8000;
    const auto chord = test::ringingChord(rate, 8.0f, 1)[0];
    const auto take = test::chordOverFloor(rate, 12.0f, 8.0f, 20.0f, 1, test::loudestSecondDb(chord, rate) - 25.0)[0];
    const std::regex line(R"(\[Nimbral:Paulstretch\] pieces moved off the recording's floor: )"
                          R"((-?\d+\.\d\ds -> -?\d+\.\d\ds)(, -?\d+\.\d\ds -> -?\d+\.\d\ds)*\n)");
    const std::regex move(R"((-?\d+\.\d\d)s -> (-?\d+\.\d\d)s)");
    int logged = 0;
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        ModuleContext ctx;
        ctx.stretchFactor = 50.0f;
        ctx.keptLength = 30LL * rate;
        testing::internal::CaptureStderr();
        stretch(take, rate, ctx, seed);
        const std::string log = testing::internal::GetCapturedStderr();
        if (log.empty()) continue;
        ++logged;
        EXPECT_TRUE(std::regex_match(log, line)) << "seed " << seed << ": " << log;
        for (auto m = std::sregex_iterator(log.begin(), log.end(), move); m != std::sregex_iterator(); ++m) {
            const double before = std::stod((*m)[1]), after = std::stod((*m)[2]);
            EXPECT_NE(before, after) << "seed " << seed << ": only pieces that moved are named";
            // What a half-minute stretch reads lies within the first seconds of a piece.
            EXPECT_GE(after, 9.0) << "seed " << seed << ": the piece reads the chord";
            EXPECT_LT(after, 20.0) << "seed " << seed;
        }
    }
    EXPECT_GT(logged, 0) << "some draws read the room";
}

// Two 0.3-s hits 7 s apart in 10 s of digital silence, stretched 20 times: the chain keeps half as
// much again as the render plays, and a piece placed so that its hit is read only by the frames
// the chain cuts leaves the render silent. Wherever the pieces are drawn, the render's own length
// plays a hit.
TEST(Paulstretch, ShortHitsAreReadWithinTheRendersLengthNotOnlyWhereTheChainCuts) {
    const int rate = 32000;
    const auto hit = test::ringingChord(rate, 0.3f, 1)[0];
    std::vector<float> take(static_cast<std::size_t>(10 * rate), 0.0f);
    for (const float at : {1.5f, 8.5f})
        std::copy(hit.begin(), hit.end(), take.begin() + static_cast<std::ptrdiff_t>(at * rate));
    const auto heard = static_cast<std::ptrdiff_t>(30 * rate);
    for (std::uint32_t seed = 1; seed <= 16; ++seed) {
        ModuleContext ctx;
        ctx.stretchFactor = 20.0f;
        ctx.segmentDurationSec = 4.5f;
        ctx.keptLength = heard * 3 / 2;
        ctx.heardLength = heard;
        testing::internal::CaptureStderr();
        const auto out = stretch(take, rate, ctx, seed).samples;
        testing::internal::GetCapturedStderr();
        ASSERT_GT(static_cast<std::ptrdiff_t>(out.size()), heard);
        const double played = test::rmsOf({out.begin(), out.begin() + heard});
        const double cut = test::rmsOf({out.begin() + heard, out.end()});
        EXPECT_GT(played, 0.1 * cut) << "seed " << seed << ": the hits are played where the chain cuts";
    }
}

TEST(Paulstretch, DirectEntryMatchesProcessAndNeverWritesPastItsCapacity) {
    const int rate = 8000;
    const auto noise = test::whiteNoise(3.0f, rate, 0.5f, 9);
    const auto full = stretch(noise, rate, correctionContext(5.0f), 4).samples;
    PaulstretchModule module;
    const int capacity = static_cast<int>(full.size()) / 2;
    std::vector<float> dest(full.size() + 64, 0.0f);
    ModuleContext ctx = correctionContext(5.0f);
    std::mt19937 rng(4);
    const int written = module.stretchInto(dest.data(), capacity, noise.data(), static_cast<int>(noise.size()), rate,
                                           ctx, rng, {});
    EXPECT_EQ(written, capacity);
    for (std::size_t i = static_cast<std::size_t>(capacity); i < dest.size(); ++i) ASSERT_EQ(dest[i], 0.0f);
    // Frames that fit are the same as in a full run (the peak guard did not engage).
    ASSERT_LE(test::peakOf(full), 1.0f);
    for (int i = 0; i < capacity - 8192; ++i) ASSERT_EQ(dest[static_cast<std::size_t>(i)], full[static_cast<std::size_t>(i)]) << i;
}

TEST(Paulstretch, EmptyInputOrRateGivesNothing) {
    PaulstretchModule module;
    ModuleContext ctx;
    std::mt19937 rng(1);
    const std::vector<float> x(100, 0.1f);
    for (const auto& [count, rate] : {std::pair{0, 44100}, std::pair{100, 0}}) {
        SampleBuffer out = module.process(x.data(), count, rate, ctx, rng, {});
        EXPECT_EQ(out.sampleCount, 0);
        EXPECT_EQ(out.data, nullptr);
        float dest[4] = {};
        EXPECT_EQ(module.stretchInto(dest, 4, x.data(), count, rate, ctx, rng, {}), 0);
    }
    EXPECT_TRUE(ctx.params.empty());
}

TEST(Paulstretch, HostileSettingsAreLimitedInsteadOfCrashingOrRunningAway) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const struct { float factor, window, segment, phaseSeed; } cases[] = {
        {0.0f, 0.35f, 10.0f, 1.0f},  {0.5f, 0.35f, 10.0f, 1.0f}, {-5.0f, 0.35f, 10.0f, 1.0f},
        {nan, nan, nan, nan},        {inf, inf, inf, inf},       {20.0f, 0.0f, 1e6f, -inf},
        {1e30f, 1e-9f, 900.0f, 1e30f}, {20.0f, 1e9f, -4.0f, 1.0f},
    };
    const int rate = 8000;
    const auto input = test::whiteNoise(61.0f, rate, 0.3f, 2);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.factor << " " << c.window << " " << c.segment);
        ModuleContext ctx;
        ctx.stretchFactor = c.factor;
        ctx.windowSizeSec = c.window;
        ctx.segmentDurationSec = c.segment;
        ctx.params["phase_seed"] = c.phaseSeed;
        const auto out = stretch(input, rate, ctx).samples;
        ASSERT_FALSE(out.empty());
        EXPECT_LE(out.size(), static_cast<std::size_t>(1830 * rate)) << "the 30-minute cap holds";
        for (float v : out) ASSERT_TRUE(std::isfinite(v));
        EXPECT_GT(test::rmsOf(out), 1e-3);
    }
}

// A chain code can set any factor: the stretch makes only what the chain keeps of its output (one
// sample past it, so the chain's cut and fade still act), each sample as in the whole output, and
// holds no more memory than that and its last frames. An output the chain keeps whole comes whole.
TEST(Paulstretch, MakesOnlyWhatTheChainKeepsAsTheWholeOutputHasIt) {
    const int rate = 8000;
    const auto noise = test::whiteNoise(4.0f, rate, 0.3f, 11);
    const std::int64_t threeSeconds = 3 * rate, tenMinutes = 600 * rate;
    const struct { float factor; std::int64_t kept; bool cut; } cases[] = {
        {1e30f, threeSeconds, true},  // held at 10000, then lowered by the 30-minute cap
        {8.0f, threeSeconds, true},
        {8.0f, tenMinutes, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "factor " << c.factor << ", " << c.kept << " samples kept");
        ModuleContext ctx;
        ctx.stretchFactor = c.factor;
        ctx.params["phase_seed"] = 77.0f;
        const Stretched whole = stretch(noise, rate, ctx, 3);
        ASSERT_LT(test::peakOf(whole.samples), 0.95f) << "the peak guard left the whole output alone";
        ASSERT_EQ(whole.samples.size() > static_cast<std::size_t>(c.kept), c.cut);

        ctx.keptLength = c.kept;
        const Stretched part = stretch(noise, rate, ctx, 3);
        if (!c.cut) {
            EXPECT_EQ(part.samples, whole.samples);
            continue;
        }
        ASSERT_EQ(static_cast<std::int64_t>(part.samples.size()), c.kept + 1);
        EXPECT_TRUE(std::equal(part.samples.begin(), part.samples.end(), whole.samples.begin()));
        constexpr std::size_t kLargestFrame = 65536;
        EXPECT_LE(part.allocatedBytes, (part.samples.size() + kLargestFrame) * sizeof(float) + pageSize());
    }
}

TEST(Paulstretch, ReportsProgressUpToCompletion) {
    PaulstretchModule module;
    ModuleContext ctx = correctionContext(4.0f);
    std::mt19937 rng(1);
    std::vector<std::pair<float, std::string>> reports;
    const auto x = test::whiteNoise(1.0f, 8000);
    SampleBuffer out = module.process(x.data(), static_cast<int>(x.size()), 8000, ctx, rng,
                                      [&](float p, const char* m) { reports.emplace_back(p, m); });
    freeSampleBuffer(out);
    ASSERT_GE(reports.size(), 3u);
    EXPECT_EQ(reports.front(), std::make_pair(0.05f, std::string("Dreamtime: FFT processing")));
    EXPECT_EQ(reports.back(), std::make_pair(1.0f, std::string("Dreamtime: complete")));
    for (std::size_t i = 1; i < reports.size(); ++i) EXPECT_GE(reports[i].first, reports[i - 1].first);
}

}  // namespace
}  // namespace nimbral
