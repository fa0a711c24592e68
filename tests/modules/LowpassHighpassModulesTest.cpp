// Lowpass and highpass: measured slopes, the cutoff sweep following its curve, and stable cutoffs past Nyquist.
#include <gtest/gtest.h>

#include "modules/filter/HighpassModule.h"
#include "modules/filter/LowpassModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

constexpr int kRate = 44100;

std::vector<float> twoTones(float a, float b) {
    std::vector<float> x = sine(a, 0.5f, kRate, 0.3f);
    const std::vector<float> y = sine(b, 0.5f, kRate, 0.3f);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] += y[i];
    return x;
}

// Gain in dB of tone hz through the run, measured after the filter settled.
double gainDb(const std::vector<float>& out, const std::vector<float>& in, double hz) {
    const std::size_t from = out.size() / 4;
    return decibels(toneAmplitude(out, kRate, hz, from) / toneAmplitude(in, kRate, hz, from));
}

ParamMap fixedFilter(float cutoff, float resonance) {
    return {{"cutoff", cutoff}, {"resonance", resonance}, {"lfo_enabled", 0.0f}};
}

TEST(LowpassModule, AttenuatesByItsOrder) {
    LowpassModule lowpass;
    const std::vector<float> input = twoTones(200.0f, 5000.0f);
    // Five times the cutoff: about -28 dB per second-order section.
    struct Case {
        float order;
        double maxStopDb;
    };
    for (const Case& c : {Case{2, -24}, Case{3, -24}, Case{4, -50}}) {
        ParamMap params = fixedFilter(1000.0f, 0.707f);
        params["order"] = c.order;
        const ModuleRun run = runModule(lowpass, input, kRate, params);
        ASSERT_EQ(run.samples.size(), input.size());
        EXPECT_NEAR(gainDb(run.samples, input, 200.0), 0.0, 0.5) << c.order;
        EXPECT_LT(gainDb(run.samples, input, 5000.0), c.maxStopDb) << c.order;
        if (c.order < 4) {
            EXPECT_GT(gainDb(run.samples, input, 5000.0), -32.0) << "one section only";
        }
    }
}

TEST(HighpassModule, AttenuatesBelowCutoff) {
    HighpassModule highpass;
    const std::vector<float> input = twoTones(200.0f, 5000.0f);
    const ModuleRun run = runModule(highpass, input, kRate, fixedFilter(1000.0f, 0.707f));
    EXPECT_NEAR(gainDb(run.samples, input, 5000.0), 0.0, 0.5);
    EXPECT_LT(gainDb(run.samples, input, 200.0), -24.0);
    EXPECT_EQ(run.reports.front(), (std::pair<float, std::string>{0.0f, "Highpass: filtering"}));
    EXPECT_EQ(run.reports.back(), (std::pair<float, std::string>{1.0f, "Highpass: complete"}));
}

// A triangle sweep at 0.25 Hz over 2 s falls from the top of the sweep to the
// bottom: the lowpass output darkens from start to end.
TEST(LowpassModule, SweptCutoffFollowsTheCurve) {
    LowpassModule lowpass;
    const std::vector<float> noise = whiteNoise(2.0f, kRate, 0.5f, 4);
    ParamMap swept = {{"cutoff", 2000.0f}, {"resonance", 0.707f}, {"lfo_enabled", 1.0f}, {"lfo_rate", 0.25f},
                      {"lfo_depth", 0.5f}, {"lfo_shape", 1.0f}};
    const std::vector<float> out = runModule(lowpass, noise, kRate, swept).samples;
    const auto bandEnergy = [&](std::size_t from, std::size_t to) {
        double e = 0.0;
        for (double hz = 2400.0; hz <= 3200.0; hz += 100.0) e += toneAmplitude(out, kRate, hz, from, to);
        return e;
    };
    const std::size_t window = kRate / 4;
    EXPECT_GT(bandEnergy(0, window), 3.0 * bandEnergy(out.size() - window, out.size()));

    // lfo_depth below 0.01 runs the fixed filter even when switched on.
    swept["lfo_depth"] = 0.005f;
    EXPECT_EQ(runModule(lowpass, noise, kRate, swept).samples,
              runModule(lowpass, noise, kRate, fixedFilter(2000.0f, 0.707f)).samples);
}

// A cutoff at or past half the sample rate is limited to 0.49 of it on both
// paths, so a catalog maximum of 8000 Hz on an 8 kHz source stays stable; one
// below it is used as given, and so is a low one down to a millihertz.
TEST(LowpassModule, CutoffAboveNyquistIsLimited) {
    LowpassModule lowpass;
    HighpassModule highpass;
    const std::vector<float> noise = whiteNoise(0.5f, 8000, 0.5f, 2);
    const std::vector<float> limited = runModule(lowpass, noise, 8000, fixedFilter(3920.0f, 2.0f)).samples;
    for (float cutoff : {4000.0f, 8000.0f, 1e9f}) {
        EXPECT_EQ(runModule(lowpass, noise, 8000, fixedFilter(cutoff, 2.0f)).samples, limited) << cutoff;
    }
    EXPECT_NE(runModule(lowpass, noise, 8000, fixedFilter(3800.0f, 2.0f)).samples, limited);
    EXPECT_NE(runModule(highpass, noise, 8000, fixedFilter(10.0f, 2.0f)).samples,
              runModule(highpass, noise, 8000, fixedFilter(20.0f, 2.0f)).samples)
        << "a fixed cutoff under the sweep's lowest is its own";
    for (float cutoff : {1e-3f, 0.0f, -100.0f, -1e9f}) {
        EXPECT_EQ(runModule(highpass, noise, 8000, fixedFilter(cutoff, 2.0f)).samples,
                  runModule(highpass, noise, 8000, fixedFilter(1e-3f, 2.0f)).samples)
            << cutoff;
    }
    ParamMap swept = {{"cutoff", 8000.0f}, {"resonance", 5.0f}, {"lfo_enabled", 1.0f}, {"lfo_rate", 0.3f},
                      {"lfo_depth", 0.6f}, {"lfo_shape", 0.0f}};
    for (ModuleBase* module : {static_cast<ModuleBase*>(&lowpass), static_cast<ModuleBase*>(&highpass)}) {
        const std::vector<float> out = runModule(*module, noise, 8000, swept).samples;
        EXPECT_TRUE(allFinite(out));
        EXPECT_LE(peakOf(out), 0.95f);
        EXPECT_GT(rmsOf(out), 0.01);
    }
}

TEST(LowpassModule, ResonanceIsClampedAndPeakGuarded) {
    LowpassModule lowpass;
    const std::vector<float> loud = sine(1000.0f, 0.3f, kRate, 0.9f);
    EXPECT_EQ(runModule(lowpass, loud, kRate, fixedFilter(1000.0f, 8.0f)).samples,
              runModule(lowpass, loud, kRate, fixedFilter(1000.0f, 5.0f)).samples);
    EXPECT_EQ(runModule(lowpass, loud, kRate, fixedFilter(1000.0f, 0.05f)).samples,
              runModule(lowpass, loud, kRate, fixedFilter(1000.0f, 0.1f)).samples);
    // Q 5 at the tone's own frequency rings far above 0.95; the guard brings it back to 0.95.
    EXPECT_FLOAT_EQ(peakOf(runModule(lowpass, loud, kRate, fixedFilter(1000.0f, 5.0f)).samples), 0.95f);
}

}  // namespace
}  // namespace nimbral::test
