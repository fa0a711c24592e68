// Values a chain code carries past a parameter's usual range: used as the module's formula takes them,
// and held at a limit only where the formula would leave float range (or the memory or time a module
// may take), each limit then giving the same samples as its own bound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/ModuleRegistry.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

constexpr int kRate = 8000;

struct Rendered {
    std::vector<float> samples;
    bool finite = true;
};

Rendered render(const std::string& id, ParamMap params) {
    const auto module = createModule(id);
    EXPECT_NE(module, nullptr) << id;
    if (!module) return {};
    const std::vector<float> input = whiteNoise(0.6f, kRate, 0.4f, 5);
    const ModuleRun run = runModule(*module, input, kRate, std::move(params), 9);
    return {run.samples, allFinite(run.samples)};
}

struct Past {
    const char* module;
    const char* key;
    float edge;    // where a limit used to hold it
    float beyond;  // a value past it, which the formula takes as given
    ParamMap others = {};
};

// Each of these was once held at its edge; now the value past it gives its own, finite sound.
TEST(ValuesPastTheirRange, AreUsedAsTheFormulaTakesThem) {
    const ParamMap staticReverb = {{"wet_lfo_enabled", 0.0f}};
    const ParamMap shortFreeze = {{"freeze_duration", 0.5f}};
    const Past cases[] = {
        {"reverb", "wet", 1.0f, 1.5f, staticReverb},
        {"reverb", "room_size", 1.0f, 1.05f, staticReverb},
        {"shimmer_reverb", "wet", 1.0f, 1.5f},
        {"shimmer_reverb", "shimmer_amount", 1.0f, 1.5f},
        {"delay", "wet", 1.0f, 1.5f},
        {"delay", "feedback", 0.99f, 0.995f, {{"delay_time", 0.01f}, {"feedback_lfo_enabled", 0.0f}}},
        {"chorus", "wet", 1.0f, 1.5f},
        {"phaser", "wet", 1.0f, 1.5f},
        {"phaser", "feedback", 0.95f, 0.98f},
        {"stereo_width", "haas_amount", 2.0f, 3.0f},
        {"stereo_width", "movement", 1.0f, 2.0f},
        {"tremolo", "depth", 2.0f, 3.0f},
        {"breathing", "depth", 1.0f, 1.5f},
        {"ring_mod", "wet", 1.0f, 1.5f},
        {"harmonic_tremolo", "depth", 1.0f, 1.5f},
        {"polyrhythm_tremolo", "depth", 1.0f, 1.5f},
        {"temporal_evolution", "amplitude_depth", 1.0f, 1.5f},
        {"tape_saturation", "wet", 1.0f, 1.5f},
        {"bitcrush", "wet", 1.0f, 1.5f},
        {"bitcrush", "bits", 24.0f, 28.0f, {{"dither", 0.0f}}},
        {"compressor", "threshold_db", -200.0f, -300.0f},
        {"glitch", "wet", 1.0f, 1.5f},
        {"stutter", "decay", 1.0f, 1.5f, {{"probability", 1.0f}, {"repeats", 4.0f}, {"mode", 2.0f}}},
        {"resonator", "mix", 1.0f, 1.5f},
        {"resonator", "octave", 0.0f, -1.0f},
        {"formant", "wet", 1.0f, 1.5f},
        {"chord_layer", "voice_gain", 16.0f, 20.0f},
        {"pitch_drift", "drift_amount", 1200.0f, 2400.0f},
        {"stretch", "factor", 0.0625f, 0.03f},
        {"pitch", "semitones", 24.0f, 30.0f},
        {"harmonic_shift", "octave_shift", 4.0f, 5.0f, {{"interval_index", 0.0f}}},
        {"eq_parametric", "mid1_q", 40.0f, 60.0f, {{"mid1_gain_db", 12.0f}}},
        {"fade", "curve", 0.01f, 0.0f, {{"fade_in", 0.2f}}},
        {"micro_drift", "intensity", 10.0f, 20.0f},
        {"spectral_freeze", "spectral_tilt", 1.0f, 2.0f, shortFreeze},
        {"spectral_blur", "wet", 1.0f, 1.5f},
        {"spectral_gate", "wet", 1.0f, 1.5f},
        {"spectral_morph", "wet", 1.0f, 1.5f},
        {"spectral_crosssynth", "wet", 1.0f, 1.5f},
        {"frequency_shifter", "wet", 1.0f, 1.5f},
    };
    for (const Past& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.key + " " + std::to_string(c.beyond));
        ParamMap atEdge = c.others, past = c.others;
        atEdge[c.key] = c.edge;
        past[c.key] = c.beyond;
        const Rendered edge = render(c.module, atEdge);
        const Rendered beyond = render(c.module, past);
        ASSERT_FALSE(beyond.samples.empty());
        EXPECT_TRUE(beyond.finite);
        EXPECT_NE(beyond.samples, edge.samples);
    }
}

struct Held {
    const char* module;
    const char* key;
    float beyond;  // a value whose formula would leave float range, run without end or take the memory
    float limit;   // the value it is held at
    ParamMap others = {};
};

// The limits that stay: past each, the samples are those of the limit itself, and finite.
TEST(ValuesPastTheirRange, AreHeldWhereTheFormulaWouldFail) {
    const ParamMap staticReverb = {{"wet_lfo_enabled", 0.0f}};
    const Held cases[] = {
        {"reverb", "room_size", 1.5f, 1.1f, staticReverb},         // the tank's decay would reach 1
        {"reverb", "damping", 1.5f, 1.0f, staticReverb},           // its low-pass pole would leave the circle
        {"resonator", "resonance", 1.5f, 1.0f},                    // the Q would turn negative
        {"resonator", "brightness", -0.01f, -0.05f},               // the fifth partial's gain would overflow
        {"phaser", "feedback", 1.5f, std::nextafter(1.0f, 0.0f)},  // the chain would never settle
        {"delay", "feedback", 1.5f, std::nextafter(0.999f, 0.0f), {{"delay_time", 0.01f}}},  // no echo count
        {"fade", "curve", -1.0f, 0.0f, {{"fade_in", 0.2f}}},     // 0 to a negative power is infinite
        {"stutter", "decay", 3.0f, 2.0f, {{"probability", 1.0f}, {"repeats", 4.0f}, {"mode", 2.0f}}},
        {"tape_saturation", "drive", -10.0f, 0.0f},  // divides by zero
        {"compressor", "ratio", 0.5f, 1.0f},         // expands without bound
        {"chorus", "voices", 40.0f, 16.0f},          // time
        {"pitch", "semitones", -40.0f, -24.0f},      // memory
    };
    for (const Held& c : cases) {
        SCOPED_TRACE(std::string(c.module) + " " + c.key + " " + std::to_string(c.beyond));
        ParamMap atLimit = c.others, past = c.others;
        atLimit[c.key] = c.limit;
        past[c.key] = c.beyond;
        const Rendered beyond = render(c.module, past);
        ASSERT_FALSE(beyond.samples.empty());
        EXPECT_TRUE(beyond.finite);
        EXPECT_EQ(beyond.samples, render(c.module, atLimit).samples);
    }
}

}  // namespace
}  // namespace nimbral::test
