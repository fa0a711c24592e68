// Modules that end with the peak guard never hand on a NaN or infinite sample: a result that
// holds one is a failed step and comes back as no output, with the input's sample rate.
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <string>
#include <vector>

#include "modules/ModuleRegistry.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

constexpr int kRate = 22050;

TEST(PeakGuardedModules, AnInfiniteInputSampleGivesNoOutputInsteadOfANonFiniteOne) {
    const std::vector<std::string> guarded = {
        "paulstretch",   "lowpass",          "highpass",        "eq_parametric",       "reverb",
        "delay",         "chorus",           "stereo_width",    "phaser",              "frequency_shifter",
        "ring_mod",      "harmonic_tremolo", "breathing",       "temporal_evolution",  "spectral_blur",
        "spectral_gate", "spectral_morph",   "tape_saturation", "spectral_crosssynth", "bitcrush",
        "compressor",    "stutter",          "glitch",          "chord_layer",         "resonator",
        "formant",       "stretch",          "pitch",           "harmonic_shift"};
    // These two never carry the infinity to their output: their results stay whole and finite.
    const std::set<std::string> absorbing = {"breathing", "stretch"};
    std::vector<float> input = whiteNoise(0.5f, kRate, 0.5f, 5);
    input[input.size() / 2] = std::numeric_limits<float>::infinity();
    for (const std::string& id : guarded) {
        SCOPED_TRACE(id);
        auto module = createModule(id);
        ASSERT_NE(module, nullptr);
        const ModuleRun run = runModule(*module, input, kRate, {}, 3);
        EXPECT_EQ(run.sampleRate, kRate);
        EXPECT_TRUE(allFinite(run.samples));
        EXPECT_EQ(run.samples.empty(), absorbing.count(id) == 0);
    }
}

}  // namespace
}  // namespace nimbral::test
