// Micro drift: gates, parameter draws, reports, bounded wander and hostile values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "core/RandomDraws.h"
#include "modules/modulation/DriftOscillator.h"
#include "modules/modulation/MicroDriftModule.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

struct DriftRun {
    std::vector<float> samples;
    ParamMap params;
    std::vector<float> reports;
    std::mt19937 rng;
};

DriftRun drift(const std::vector<float>& input, int rate, ParamMap params, std::uint32_t seed = 1) {
    MicroDriftModule module;
    ModuleContext ctx;
    ctx.params = std::move(params);
    DriftRun run{{}, {}, {}, std::mt19937(seed)};
    SampleBuffer out = module.process(input.data(), static_cast<int>(input.size()), rate, ctx, run.rng,
                                      [&](float p, const char* m) {
                                          EXPECT_STREQ(m, "micro_drift");
                                          run.reports.push_back(p);
                                      });
    run.samples.assign(out.data, out.data + out.sampleCount);
    EXPECT_EQ(out.sampleRate, rate);
    freeSampleBuffer(out);
    run.params = ctx.params;
    return run;
}

TEST(MicroDrift, KeepsLengthDrawsAllFourParamsAndStaysSubtle) {
    const int rate = 8000;
    const auto tone = test::sine(440.0f, 4.0f, rate, 0.5f);
    const auto run = drift(tone, rate, {});
    ASSERT_EQ(run.samples.size(), tone.size());
    for (const char* key : {"detune_cents", "tremolo_depth", "stereo_shift_ms", "intensity"}) EXPECT_TRUE(run.params.count(key)) << key;
    EXPECT_EQ(run.reports, (std::vector<float>{0.0f, 0.35f, 0.7f, 1.0f}));
    EXPECT_NE(run.samples, tone);
    EXPECT_NEAR(test::rmsOf(run.samples), test::rmsOf(tone), 0.03 * test::rmsOf(tone));
    EXPECT_EQ(run.samples, drift(tone, rate, {}).samples);
    EXPECT_NE(run.samples, drift(tone, rate, {}, 2).samples);
}

TEST(MicroDrift, EmptyInputStillResolvesParamsAndDrawsPhases) {
    const auto run = drift({}, 44100, {});
    EXPECT_TRUE(run.samples.empty());
    EXPECT_EQ(run.params.size(), 4u);
    EXPECT_EQ(run.reports, (std::vector<float>{0.0f, 0.35f, 0.7f, 1.0f}));
    // Four parameters take eight gamma draws; then three phase draws follow.
    std::mt19937 reference(1);
    ModuleContext ctx;
    for (int i = 0; i < 4; ++i) drawParamValue(0.0f, 1.0f, 50, reference);
    reference.discard(3);
    EXPECT_EQ(run.rng, reference);
}

TEST(MicroDrift, GatesSkipStagesAtTheirThresholds) {
    const int rate = 8000;
    const auto tone = test::sine(300.0f, 1.0f, rate, 0.5f);
    const struct { ParamMap params; std::vector<float> reports; bool unchanged; } cases[] = {
        {{{"intensity", 0.0f}}, {0.0f, 1.0f}, true},
        {{{"intensity", 0.01f}}, {0.0f, 1.0f}, true},
        {{{"detune_cents", 0.1f}, {"tremolo_depth", 0.0f}, {"stereo_shift_ms", 0.0f}}, {0.0f, 1.0f}, true},
        {{{"detune_cents", 0.11f}, {"tremolo_depth", 0.0f}, {"stereo_shift_ms", 0.0f}}, {0.0f, 0.35f, 1.0f}, false},
        // 0.1 ms at 8000 Hz truncates to a shift of 0 samples.
        {{{"detune_cents", 0.0f}, {"tremolo_depth", 0.0f}, {"stereo_shift_ms", 0.1f}}, {0.0f, 1.0f}, true},
        {{{"detune_cents", 0.0f}, {"tremolo_depth", 0.0f}, {"stereo_shift_ms", 0.5f}}, {0.0f, 1.0f}, false},
    };
    for (const auto& c : cases) {
        const auto run = drift(tone, rate, c.params);
        EXPECT_EQ(run.reports, c.reports);
        EXPECT_EQ(run.samples == tone, c.unchanged);
    }
}

TEST(MicroDrift, SingleSampleIsOnlyScaledAndShortInputsSkipTheShift) {
    const auto one = drift({0.5f}, 44100, {{"intensity", 1.0f}, {"tremolo_depth", 0.02f}});
    ASSERT_EQ(one.samples.size(), 1u);
    EXPECT_NEAR(one.samples[0], 0.5f, 0.5f * 0.02f + 1e-6f);
    // 0.5 ms at 44100 Hz is 22 samples: the shift needs at least 46 samples.
    const std::vector<float> ramp45 = [] { std::vector<float> r(45); for (int i = 0; i < 45; ++i) r[i] = i * 0.01f; return r; }();
    const ParamMap shiftOnly = {{"detune_cents", 0.0f}, {"tremolo_depth", 0.0f}, {"stereo_shift_ms", 0.5f}, {"intensity", 1.0f}};
    EXPECT_EQ(drift(ramp45, 44100, shiftOnly).samples, ramp45);
    auto ramp46 = ramp45;
    ramp46.push_back(0.45f);
    EXPECT_NE(drift(ramp46, 44100, shiftOnly).samples, ramp46);
}

TEST(MicroDrift, HostileValuesStayFiniteAndInsideTheSignal) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const auto tone = test::sine(200.0f, 1.0f, 8000, 0.5f);
    for (const float v : {inf, -inf, nan, 1e30f, -1e30f, 20.0f}) {
        const auto run = drift(tone, 8000, {{"detune_cents", v}, {"tremolo_depth", v}, {"stereo_shift_ms", v}, {"intensity", v}});
        ASSERT_EQ(run.samples.size(), tone.size());
        for (float s : run.samples) ASSERT_TRUE(std::isfinite(s)) << v;
    }
    // Values beyond the default ranges but processable are used as given.
    EXPECT_EQ(drift(tone, 8000, {{"detune_cents", 20.0f}}).params.at("detune_cents"), 20.0f);
}

// A pass over a long render runs in pieces on several cores: each piece's oscillator state
// must be exactly the one an oscillator stepping from the start reaches, and give the same
// values, between re-anchorings, across wraps of the angle (the second case wraps about every
// 4200 samples), across the angle's binades over millions of samples, and from a start angle
// of zero, where a step often falls exactly halfway between two neighbouring angles.
TEST(MicroDrift, OscillatorStatesAheadGiveTheValuesOfOneWalk) {
    struct Case {
        float rateHz;
        int sampleRate;
        double startPhase;
        std::vector<std::int64_t> positions;
    };
    std::vector<Case> cases = {
        {0.023f, 44100, 1.234, {0, 1000, 2000, 2001, 2255, 2256, 5010}},
        {19000.0f, 8000, 1.234, {0, 1001, 4100, 4300, 8500, 60000, 100000}},
        {0.037f * 1.7320508f, 44100, 6.9, {0, 256, 777777, 1048576, 3000000}},
    };
    for (const float rate : {0.019f, 0.023f, 0.037f, 0.0585f, 0.0597f, 0.0793f, 1.0f, 311.0f})
        cases.push_back({rate, 44100, 0.0, {0, 1, 2, 3, 5, 9, 17, 300, 4099, 70000}});
    for (const Case& c : cases) {
        const DriftOscillator start(c.rateHz, c.startPhase, c.sampleRate);
        const auto states = start.statesAt(c.positions);
        ASSERT_EQ(states.size(), c.positions.size());
        DriftOscillator walk = start;
        std::int64_t at = 0;
        for (std::size_t p = 0; p < states.size(); ++p) {
            for (; at < c.positions[p]; ++at) walk.next();
            DriftOscillator piece = states[p];
            DriftOscillator reference = walk;
            ASSERT_TRUE(piece == reference) << c.rateHz << " Hz, from " << c.positions[p];
            for (int i = 0; i < 600; ++i)
                ASSERT_EQ(piece.next(), reference.next()) << c.rateHz << " Hz, from " << c.positions[p] << " + " << i;
        }
    }
}

// Values in bulk are those of single calls, whatever the start (at an anchor or between two,
// across wraps) and length, and the oscillator goes on from where single calls leave it.
TEST(MicroDrift, OscillatorValuesInBulkAreThoseOfSingleCalls) {
    struct Case {
        float rateHz;
        int sampleRate;
        int skip;
        int count;
    };
    for (const Case c : {Case{0.023f, 44100, 0, 4096}, Case{0.037f, 44100, 100, 70000}, Case{0.019f, 44100, 256, 300},
                         Case{19000.0f, 8000, 0, 50000}, Case{19000.0f, 8000, 3, 9000}, Case{0.023f, 44100, 7, 255}}) {
        DriftOscillator single(c.rateHz, 0.75, c.sampleRate);
        for (int i = 0; i < c.skip; ++i) single.next();
        DriftOscillator bulk = single;
        std::vector<float> values(static_cast<std::size_t>(c.count));
        bulk.fill(values.data(), c.count);
        for (int i = 0; i < c.count; ++i)
            ASSERT_EQ(values[static_cast<std::size_t>(i)], single.next()) << c.rateHz << " Hz, value " << i;
        EXPECT_TRUE(bulk == single) << c.rateHz << " Hz";
    }
}

// The three stages in their plain form: one walk each over the whole channel, each on the
// previous stage's result, with one running sum for the read position.
std::vector<float> driftInOneWalk(std::vector<float> x, int rate, const ParamMap& params, std::uint32_t seed) {
    std::mt19937 rng(seed);
    const auto phase = [&] { return static_cast<float>(rng() >> 8) * (6.28318f / 16777216.0f); };
    const float p1 = phase(), p2 = phase(), p3 = phase();
    const float detune = params.at("detune_cents"), depth = params.at("tremolo_depth");
    const float shiftMs = params.at("stereo_shift_ms"), intensity = params.at("intensity");
    const int n = static_cast<int>(x.size());
    const auto readAt = [n](const std::vector<float>& v, double pos) {
        pos = std::clamp(pos, 0.0, static_cast<double>(n - 1));
        const int k = std::clamp(static_cast<int>(pos), 0, n - 1);
        const float f = static_cast<float>(pos - k);
        return (1.0f - f) * v[static_cast<std::size_t>(k)] + f * v[static_cast<std::size_t>(std::min(k + 1, n - 1))];
    };
    if (detune > 0.1f && intensity > 0.01f) {
        DriftOscillator a(0.023f, p1, rate), b(0.023f * 1.618034f, static_cast<double>(p1 + 1.0f), rate);
        const float scale = detune * intensity / 1200.0f;
        std::vector<float> out(x.size());
        double sum = 0.0;
        for (int i = 0; i < n; ++i) {
            sum += static_cast<double>(std::exp2((0.6f * a.next() + 0.4f * b.next()) * scale)) - 1.0;
            out[static_cast<std::size_t>(i)] = readAt(x, static_cast<double>(i) + sum);
        }
        x = out;
    }
    if (depth > 0.001f && intensity > 0.01f) {
        DriftOscillator a(0.037f, p2, rate), b(0.037f * 1.7320508f, static_cast<double>(p2 + 0.7f), rate);
        const float amount = intensity * depth;
        for (float& v : x) {
            const float va = a.next();
            const float vb = b.next();
            v *= 1.0f - (va + vb) * 0.5f * amount;
        }
    }
    const int shift = static_cast<int>(static_cast<float>(rate) * shiftMs * 0.001f);
    if (shiftMs > 0.01f && intensity > 0.01f && shift > 0 && shift < n / 2) {
        DriftOscillator a(0.019f, p3, rate), b(0.019f * 1.618034f, static_cast<double>(p3 + 2.1f), rate);
        const float swing = static_cast<float>(shift) * intensity;
        std::vector<float> out(x.size());
        for (int i = 0; i < n; ++i) {
            const float va = a.next();
            const float vb = b.next();
            const float offset = ((vb + 1.0f) * 0.4f + (va + 1.0f) * 0.6f - 1.0f) * swing;
            out[static_cast<std::size_t>(i)] = readAt(x, static_cast<double>(i) + offset);
        }
        x = out;
    }
    return x;
}

// Long channels run in pieces on every core, each piece reading past its ends what its
// neighbours are about to overwrite; reads that reach far, sums that are not exact in any
// order and swings wider than a piece's margin take the slower ways. Every way gives the
// samples of the plain walk bit for bit.
TEST(MicroDrift, PiecesGiveTheSamplesOfOneWalk) {
    struct Case {
        const char* what;
        int rate;
        int count;
        ParamMap params;
    };
    const int pieces = 4 * 32768 + 777;
    const Case cases[] = {
        {"usual values", 44100, pieces, {{"detune_cents", 3.0f}, {"tremolo_depth", 0.01f}, {"stereo_shift_ms", 0.3f}, {"intensity", 0.8f}}},
        {"reads thousands of samples past the ends", 8000, pieces, {{"detune_cents", 30.0f}, {"tremolo_depth", 0.01f}, {"stereo_shift_ms", 0.5f}, {"intensity", 1.0f}}},
        {"reads beyond the next piece", 44100, pieces, {{"detune_cents", 1200.0f}, {"tremolo_depth", 0.02f}, {"stereo_shift_ms", 0.5f}, {"intensity", 1.0f}}},
        {"sums that round", 1000, pieces, {{"detune_cents", 1200.0f}, {"tremolo_depth", 0.02f}, {"stereo_shift_ms", 5.0f}, {"intensity", 10.0f}}},
        {"swing wider than a margin", 44100, pieces, {{"detune_cents", 3.0f}, {"tremolo_depth", 0.01f}, {"stereo_shift_ms", 500.0f}, {"intensity", 2.0f}}},
        {"pitch and level only", 44100, pieces, {{"detune_cents", 3.0f}, {"tremolo_depth", 0.01f}, {"stereo_shift_ms", 0.0f}, {"intensity", 0.8f}}},
        {"level only", 44100, pieces, {{"detune_cents", 0.0f}, {"tremolo_depth", 0.02f}, {"stereo_shift_ms", 0.0f}, {"intensity", 1.0f}}},
        {"timing only", 44100, pieces, {{"detune_cents", 0.0f}, {"tremolo_depth", 0.0f}, {"stereo_shift_ms", 0.5f}, {"intensity", 1.0f}}},
        {"shorter than a piece", 44100, 1000, {{"detune_cents", 4.0f}, {"tremolo_depth", 0.02f}, {"stereo_shift_ms", 0.5f}, {"intensity", 1.0f}}},
    };
    for (const Case& c : cases) {
        auto input = test::whiteNoise(static_cast<float>(c.count) / static_cast<float>(c.rate) + 1.0f, c.rate, 0.5f, 5);
        input.resize(static_cast<std::size_t>(c.count));
        const auto run = drift(input, c.rate, c.params, 9);
        const auto expected = driftInOneWalk(input, c.rate, c.params, 9);
        ASSERT_EQ(run.samples.size(), expected.size()) << c.what;
        std::size_t differing = 0;
        for (std::size_t i = 0; i < expected.size(); ++i) differing += run.samples[i] != expected[i];
        EXPECT_EQ(differing, 0u) << c.what;
        EXPECT_NE(run.samples, input) << c.what;
    }
}

}  // namespace
}  // namespace nimbral
