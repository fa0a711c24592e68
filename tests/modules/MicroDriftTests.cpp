// Micro drift: gates, parameter draws, reports, bounded wander and hostile values.
#include <gtest/gtest.h>

#include <cmath>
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

// A pass over a long render runs in pieces on several cores: each piece's oscillator
// state must give exactly the values one oscillator stepping from the start gives,
// between re-anchorings and across a wrap of the angle (the second case wraps after
// about 4200 samples).
TEST(MicroDrift, OscillatorStatesAheadGiveTheValuesOfOneWalk) {
    struct Case {
        float rateHz;
        int sampleRate;
        int spacing;
    };
    for (const Case c : {Case{0.023f, 44100, 1000}, Case{19000.0f, 8000, 1001}}) {
        const DriftOscillator start(c.rateHz, 1.234, c.sampleRate);
        const int count = 5 * c.spacing + 10;
        DriftOscillator walk = start;
        std::vector<float> values;
        for (int i = 0; i < count; ++i) values.push_back(walk.next());
        const auto states = start.statesEvery(c.spacing, count);
        ASSERT_EQ(states.size(), 6u);
        for (std::size_t p = 0; p < states.size(); ++p) {
            DriftOscillator piece = states[p];
            for (int i = static_cast<int>(p) * c.spacing; i < std::min(count, static_cast<int>(p + 1) * c.spacing); ++i)
                ASSERT_EQ(piece.next(), values[static_cast<std::size_t>(i)]) << c.rateHz << " Hz, sample " << i;
        }
    }
}

}  // namespace
}  // namespace nimbral
