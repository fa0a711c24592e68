// Every pitch and stretch module against any value a chain code can carry, and silent, one-sample and empty inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "modules/ModuleRegistry.h"
#include "tests/modules/PitchModuleTestSupport.h"
#include "tests/support/TestSignals.h"

namespace nimbral {
namespace {

constexpr int kRate = 8000;

// The range ends are only two of the values tried: valuesFor adds others far outside them, so min
// and max are not limits on what a module receives.
struct ParamRange {
    const char* key;
    float min;
    float max;
};

// The id serves as both the registry key and the test's name suffix, so it must be unique and hold
// only letters, digits and underscores.
struct ModuleCase {
    const char* id;
    std::vector<ParamRange> params;
};

// Catalog ranges (the stretch module has none there; its drawn range is used).
const std::vector<ModuleCase>& moduleCases() {
    // Built once on first use, so references into it stay valid for the whole run. The position of
    // an entry is the test parameter.
    static const std::vector<ModuleCase> cases = {
        {"pitch", {{"semitones", -12, 12}}},
        {"stretch", {{"factor", 1.5f, 8}}},
        {"chord_layer", {{"chord_index", 0, 15}, {"voice_gain", 0.15f, 0.85f}, {"detune_cents", 0, 30}}},
        {"resonator",
         {{"preset_index", 0, 11}, {"root_index", 0, 11}, {"octave", 1, 5}, {"resonance", 0.7f, 0.95f},
          {"brightness", 0.3f, 2}, {"mix", 0.1f, 0.8f}}},
        {"formant",
         {{"vowel_index", 0, 7}, {"intensity", 0.3f, 0.8f}, {"formant_shift", -200, 200}, {"wet", 0.4f, 0.9f},
          {"max_formant_freq", 3000, 3000}}},
        {"pitch_drift",
         {{"drift_amount", 5, 25}, {"drift_rate", 0.02f, 0.15f}, {"drift_shape", 0, 2}, {"complexity", 1, 3}}},
        {"harmonic_shift", {{"scale_index", 0, 13}, {"octave_shift", -2, 2}, {"interval_index", 0, 6}}},
    };
    return cases;
}

// Zero and -1 may fall inside a range, as with semitones. 3.0e38 is still a finite float, but
// doubling it overflows to infinity.
std::vector<float> valuesFor(const ParamRange& range) {
    const float inf = std::numeric_limits<float>::infinity();
    return {range.min, range.max, 0.0f, -1.0f, -1.0e9f, 1.0e9f, 3.0e38f, std::nanf(""), inf, -inf};
}

struct Input {
    const char* name;
    std::vector<float> samples;
};

std::vector<Input> inputs() {
    return {{"tone", pitch_test::tone(330.0f, 0.25f, kRate)},
            {"silent", test::silence(0.25f, kRate)},
            {"one sample", {0.5f}},
            {"empty", {}}};
}

// A failed ASSERT leaves only this function, so the caller still goes on to the next input.
void expectSound(const std::string& id, const Input& input, const ParamMap& params) {
    auto module = createModule(id);
    ASSERT_NE(module, nullptr) << id;
    ModuleContext context;
    context.params = params;
    std::mt19937 rng(1);
    std::vector<float> progress;
    SampleBuffer out = module->process(input.samples.data(), static_cast<int>(input.samples.size()), kRate, context,
                                       rng, [&](float p, const char*) { progress.push_back(p); });
    // The samples are copied and the buffer freed before the checks below, so an early return from
    // an ASSERT cannot leak it.
    const std::vector<float> samples(out.data, out.data + out.sampleCount);
    const bool stretches = id == "stretch";
    freeSampleBuffer(out);

    const std::string where = id + " / " + input.name;
    EXPECT_TRUE(pitch_test::allFinite(samples)) << where;
    if (stretches) {
        // At 8000 Hz the ceiling is 1800 * 8000 = 14,400,000 samples, or 30 minutes.
        EXPECT_LE(samples.size(), 1800u * kRate) << where;
        // The one-sample and empty inputs fall under this limit and must give no output at all.
        if (input.samples.size() < 1025) {
            EXPECT_TRUE(samples.empty()) << where;
        }
    } else {
        EXPECT_EQ(samples.size(), input.samples.size()) << where;
    }
    // Must stop here when nothing was reported, since back() on an empty vector is undefined.
    ASSERT_FALSE(progress.empty()) << where;
    EXPECT_EQ(progress.back(), 1.0f) << where;
    // Checks the map as process left it; a NaN there passes, only infinities fail.
    for (const auto& [key, value] : context.params) EXPECT_FALSE(std::isinf(value)) << where << " logs " << key;
}

class PitchModuleRobustness : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PitchModuleRobustness, AnyValueAnyInputGivesFiniteSound) {
    const ModuleCase& c = moduleCases()[GetParam()];
    const auto signals = inputs();
    for (const ParamRange& range : c.params) {
        // One key is set per run and the others are left out of the map. For pitch that is 1 key *
        // 10 values * 4 inputs = 40 runs, plus 3 * 4 = 12 below.
        for (const float value : valuesFor(range)) {
            SCOPED_TRACE(std::string(range.key) + " = " + std::to_string(value));
            for (const Input& input : signals) expectSound(c.id, input, {{range.key, value}});
        }
    }
    // Every key at an extreme together.
    for (const float value : {-1.0e9f, 1.0e9f, std::numeric_limits<float>::infinity()}) {
        ParamMap all;
        for (const ParamRange& range : c.params) all[range.key] = value;
        SCOPED_TRACE("all keys = " + std::to_string(value));
        for (const Input& input : signals) expectSound(c.id, input, all);
    }
}

// The upper bound must equal the number of entries in moduleCases: a larger one indexes past the
// end, a smaller one silently skips modules.
INSTANTIATE_TEST_SUITE_P(PitchAndStretch, PitchModuleRobustness, ::testing::Range<std::size_t>(0, 7),
                         [](const auto& info) { return std::string(moduleCases()[info.param].id); });

}  // namespace
}  // namespace nimbral
