// Delay and chorus: echo count, positions and levels, limits on runaway values, and chorus voices and precision.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/BufferOps.h"
#include "core/ModulationCurve.h"
#include "modules/space/ChorusModule.h"
#include "modules/space/DelayModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

constexpr int kRate = 44100;

ParamMap echoes(float delayTime, float feedback, float wet) {
    return {{"delay_time", delayTime},        {"feedback", feedback},          {"wet", wet},
            {"feedback_lfo_enabled", 0.0f},   {"feedback_lfo_rate", 0.1f},     {"feedback_lfo_depth", 0.2f},
            {"feedback_lfo_shape", 0.0f}};
}

double regionRms(const std::vector<float>& x, std::size_t from, std::size_t count) {
    return rmsOf(std::vector<float>(x.begin() + from, x.begin() + from + count));
}

TEST(DelayModule, EchoesFadeByFeedbackUntilBelowOnePercent) {
    DelayModule delay;
    const std::vector<float> input = whiteNoise(1000.0f / kRate, kRate, 0.1f, 6);
    const std::size_t n = input.size();
    const ModuleRun run = runModule(delay, input, kRate, echoes(0.1f, 0.5f, 1.0f));
    ASSERT_EQ(run.samples.size(), n + 30870);  // 7 echoes of 4410 samples make room
    ASSERT_TRUE(std::equal(input.begin(), input.end(), run.samples.begin()));  // the dry part at full level
    for (int echo = 1; echo <= 6; ++echo) {
        EXPECT_GT(regionRms(run.samples, echo * 4410, n), 0.0001) << echo;
        if (echo > 1) {
            const double ratio = regionRms(run.samples, echo * 4410, n) / regionRms(run.samples, (echo - 1) * 4410, n);
            EXPECT_NEAR(ratio, 0.5, 0.05) << echo;
        }
    }
    // The seventh echo (0.0078) is never written: the last 4410 samples stay silent.
    const std::vector<float> tail(run.samples.end() - 4410, run.samples.end());
    EXPECT_EQ(peakOf(tail), 0.0f);
    EXPECT_EQ(run.reports.back(), (std::pair<float, std::string>{1.0f, "Delay: complete"}));
}

TEST(DelayModule, EchoCountFollowsFeedback) {
    DelayModule delay;
    const std::vector<float> input = whiteNoise(0.01f, kRate, 0.1f);
    const std::size_t n = input.size();
    struct Case {
        float feedback;
        std::size_t echoes;
    };
    for (const Case& c : {Case{0.01f, 1}, Case{0.0f, 1}, Case{0.5f, 7}, Case{0.85f, 20}}) {
        const ModuleRun run = runModule(delay, input, kRate, echoes(0.05f, c.feedback, 1.0f));
        EXPECT_EQ(run.samples.size(), n + c.echoes * 2205) << c.feedback;
    }
    // At 0.85 all twenty echoes are written (0.85^20 is still above 1 %).
    const ModuleRun loud = runModule(delay, input, kRate, echoes(0.05f, 0.85f, 1.0f));
    EXPECT_GT(regionRms(loud.samples, 20 * 2205, n), 0.0);
}

// Feedback at or past 0.999 has no echo count; it is held just below that (any
// lower feedback is its own), and any feedback or spacing keeps the output
// within twenty echoes of ten seconds.
TEST(DelayModule, RunawayFeedbackAndSpacingAreLimited) {
    DelayModule delay;
    const std::vector<float> input = whiteNoise(0.01f, 8000, 0.9f);
    const std::size_t n = input.size();
    const std::vector<float> limited =
        runModule(delay, input, 8000, echoes(0.05f, std::nextafter(0.999f, 0.0f), 0.9f)).samples;
    EXPECT_EQ(limited.size(), n + 20 * 400);
    EXPECT_NE(runModule(delay, input, 8000, echoes(0.05f, 0.99f, 0.9f)).samples, limited);
    for (float feedback : {0.999f, 1.0f, 1.5f, 1e30f}) {
        const ModuleRun run = runModule(delay, input, 8000, echoes(0.05f, feedback, 0.9f));
        EXPECT_EQ(run.samples, limited) << feedback;
        EXPECT_LE(peakOf(run.samples), 1.0f);
    }
    const ModuleRun far = runModule(delay, input, 8000, echoes(1e9f, 0.5f, 0.5f));
    EXPECT_EQ(far.samples.size(), n + 7 * 80000);
}

TEST(DelayModule, LfoSwaysEchoLevels) {
    DelayModule delay;
    const std::vector<float> input = whiteNoise(0.05f, kRate, 0.3f);
    ParamMap params = echoes(0.1f, 0.6f, 0.8f);
    const std::vector<float> steady = runModule(delay, input, kRate, params).samples;
    params["feedback_lfo_enabled"] = 1.0f;
    params["feedback_lfo_rate"] = 0.5f;
    params["feedback_lfo_depth"] = 0.5f;
    for (float shape : {0.0f, 1.0f, 2.0f, 3.0f}) {
        params["feedback_lfo_shape"] = shape;
        const std::vector<float> swayed = runModule(delay, input, kRate, params).samples;
        ASSERT_EQ(swayed.size(), steady.size());
        EXPECT_NE(swayed, steady);
        EXPECT_TRUE(allFinite(swayed));
        EXPECT_LE(peakOf(swayed), 1.0f);
    }
}

// Echo after echo, sample by sample, as the delay is defined: the reference for long inputs, which
// the module walks on every core.
std::vector<float> echoesOneByOne(const std::vector<float>& input, int t0, int echoes, float feedback, float wet,
                                  float lfoDepth, const std::vector<float>& movement) {
    const int n = static_cast<int>(input.size());
    std::vector<float> out(input);
    out.resize(static_cast<std::size_t>(n + echoes * t0), 0.0f);
    const float smoothing = feedback * 0.35f + 0.3f;
    float y = 0.0f;
    float gain = feedback;
    for (int echo = 1; echo <= echoes; ++echo) {
        const float* level = movement.data() + echo * t0;
        double sum = 0.0;
        for (int k = 0; k < n; ++k) sum += level[k];
        const float average = static_cast<float>(sum / n);
        for (int k = 0; k < n; ++k) {
            const float g = std::clamp(((level[k] - 0.5f) * lfoDepth + 1.0f) * gain, 0.0f, 1.0f);
            y = g * input[static_cast<std::size_t>(k)] * (1.0f - smoothing) + y * smoothing;
            out[static_cast<std::size_t>(echo * t0 + k)] += y;
        }
        gain *= std::clamp(((2.0f * average - 1.0f) * lfoDepth + 1.0f) * feedback, 0.0f, 0.88f);
        if (!(gain >= 0.01f)) break;
    }
    for (std::size_t j = 0; j < out.size(); ++j) out[j] = wet * out[j] + (1.0f - wet) * (j < input.size() ? input[j] : 0.0f);
    EXPECT_TRUE(guardPeak(out.data(), static_cast<int>(out.size()), 1.0f, 0.95f));
    return out;
}

// Long inputs walk all echoes together a window at a time, each echo starting from a guess that
// the echo before confirms; an input that ends in exact silence leaves a guess unconfirmed (the
// smoother settles on the smallest subnormal), and the echoes are walked again one by one.
TEST(DelayModule, LongInputsGiveTheSamplesOfEchoAfterEcho) {
    DelayModule delay;
    std::vector<float> input = whiteNoise(2.0f, kRate, 0.3f, 4);
    std::vector<float> endsSilent = input;
    std::fill(endsSilent.end() - 6000, endsSilent.end(), 0.0f);
    const float feedback = 0.7f;
    const int t0 = static_cast<int>(static_cast<float>(kRate) * 0.1f);
    ParamMap params = echoes(0.1f, feedback, 0.6f);
    params["feedback_lfo_enabled"] = 1.0f;
    params["feedback_lfo_rate"] = 0.3f;
    params["feedback_lfo_depth"] = 0.4f;
    for (const float shape : {0.0f, 1.0f, 2.0f, 3.0f}) {
        params["feedback_lfo_shape"] = shape;
        for (const std::vector<float>* in : {&input, &endsSilent}) {
            const std::vector<float> got = runModule(delay, *in, kRate, params).samples;
            const int echoCount = static_cast<int>((got.size() - in->size()) / static_cast<std::size_t>(t0));
            const std::vector<float> movement = generateModulationCurve(
                static_cast<int>(got.size()), kRate, 0.3f, static_cast<int>(shape), 0.0f, 0);
            EXPECT_EQ(got, echoesOneByOne(*in, t0, echoCount, feedback, 0.6f, 0.4f, movement))
                << "shape " << shape << (in == &endsSilent ? ", silent end" : "");
        }
    }
}

ParamMap voices(float count, float wet) {
    return {{"rate", 0.2f}, {"depth", 0.01f}, {"voices", count}, {"wet", wet}};
}

TEST(ChorusModule, VoiceCountRoundsHalvesUpAndZeroVoicesIsDryOnly) {
    ChorusModule chorus;
    const std::vector<float> input = sine(220.0f, 0.2f, kRate, 0.5f);
    EXPECT_EQ(runModule(chorus, input, kRate, voices(2.5f, 0.5f)).samples,
              runModule(chorus, input, kRate, voices(3.0f, 0.5f)).samples);
    EXPECT_NE(runModule(chorus, input, kRate, voices(2.0f, 0.5f)).samples,
              runModule(chorus, input, kRate, voices(3.0f, 0.5f)).samples);
    const std::vector<float> dry = runModule(chorus, input, kRate, voices(0.0f, 0.6f)).samples;
    ASSERT_EQ(dry.size(), input.size());
    for (std::size_t i = 0; i < input.size(); ++i) ASSERT_FLOAT_EQ(dry[i], 0.4f * input[i]);
}

TEST(ChorusModule, HugeDepthHoldsTheFirstSample) {
    ChorusModule chorus;
    const std::vector<float> input = whiteNoise(0.01f, kRate, 0.5f);
    ParamMap params = voices(1.0f, 1.0f);
    params["rate"] = 0.0f;  // the single voice sits at its middle delay, sr * depth
    params["depth"] = 1000.0f;
    const std::vector<float> out = runModule(chorus, input, kRate, params).samples;
    ASSERT_EQ(out.size(), input.size());
    for (float v : out) ASSERT_EQ(v, input[0]);
}

// Read positions past 2^23 samples (about three minutes at 44.1 kHz) keep
// their half-sample fraction: a linear ramp comes out delayed by exactly 10.5 samples.
TEST(ChorusModule, LongRendersKeepFractionalReadPositions) {
    ChorusModule chorus;
    const int n = (1 << 23) + 4096;
    std::vector<float> saw(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) saw[static_cast<std::size_t>(i)] = static_cast<float>(i % 1000) * 0.001f - 0.5f;
    const ParamMap params = {{"rate", 0.0f}, {"depth", 10.5f / kRate}, {"voices", 1.0f}, {"wet", 1.0f}};
    const std::vector<float> out = runModule(chorus, saw, kRate, params).samples;
    ASSERT_EQ(out.size(), saw.size());
    int checked = 0;
    for (int l = n - 4000; l < n; ++l) {
        if (l % 1000 < 15) continue;  // the read straddles a reset of the saw
        ASSERT_NEAR(out[static_cast<std::size_t>(l)], saw[static_cast<std::size_t>(l)] - 0.0105f, 2e-5f) << l;
        ++checked;
    }
    EXPECT_GT(checked, 3000);
}

}  // namespace
}  // namespace nimbral::test
