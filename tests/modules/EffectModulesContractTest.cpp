// What every reworked effect module shares: draw order and write-back, determinism, decorrelation,
// and surviving any value a chain code can carry.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

#include "modules/basic/FadeModule.h"
#include "modules/basic/NormalizeModule.h"
#include "modules/basic/ReverseModule.h"
#include "modules/filter/EqParametricModule.h"
#include "modules/filter/HighpassModule.h"
#include "modules/filter/LowpassModule.h"
#include "modules/modulation/PhaserModule.h"
#include "modules/space/ChorusModule.h"
#include "modules/space/DelayModule.h"
#include "modules/space/ReverbModule.h"
#include "modules/space/ShimmerReverbModule.h"
#include "modules/space/StereoWidthModule.h"
#include "tests/modules/EffectModuleRun.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// Runs one table of effect modules through the same set of checks, so a new module is covered by
// adding its row. Each row holds a factory and two lists of key ranges: the ranges from which
// unset keys are drawn, in order, and the wider or equal ranges a user can choose from. The tests
// create a module from the row, run it with a fixed seed and compare the parameter map and samples
// that come back. Two flags in the row select the expectations that differ between modules:
// whether channels get separate seeds, and whether the output is as long as the input.
struct KeyRange {
    const char* key;
    float min;
    float max;
};

// One row of the table. The order of drawOrder matters, since the draw test replays it against a
// generator with the same seed; catalog is only used to fill parameter maps, so its order has no
// effect.
struct ModuleCase {
    // Called anew by each test, so no module object carries state from one test to another.
    std::function<std::unique_ptr<ModuleBase>()> make;
    std::vector<KeyRange> drawOrder;  // default ranges, in resolution order
    std::vector<KeyRange> catalog;    // what the UI and chain codes offer
    // When set, the step seed includes the channel number, and two channels must then produce
    // different samples.
    bool decorrelated;
    // False for the delay alone, whose echoes extend the output past the input.
    bool keepsLength;
};

// Wraps a default constructor, so a module needs one to appear in the table. The returned pointer
// converts to the base type inside std::function.
template <typename M>
std::function<std::unique_ptr<ModuleBase>()> factory() {
    return [] { return std::make_unique<M>(); };
}

// The two ranges of a row can differ: the low-pass cutoff is drawn from 200 to 4000 but may be set
// from 80 to 8000, and the shimmer reverb also offers more than it draws. A key with equal bounds,
// such as order, still needs its entry, because the draw test replays each entry and compares the
// number of keys.
const std::vector<ModuleCase>& moduleCases() {
    // Built on the first call and shared by the tests, which read it only through a const
    // reference.
    static const std::vector<ModuleCase> cases = {
        {factory<ReverseModule>(), {{"partial", 0, 1}}, {{"partial", 0, 1}}, false, true},
        {factory<FadeModule>(),
         {{"fade_in", 0, 3}, {"fade_out", 0, 5}, {"curve", 0.5f, 2}},
         {{"fade_in", 0, 3}, {"fade_out", 0, 5}, {"curve", 0.5f, 2}},
         false,
         true},
        {factory<NormalizeModule>(), {{"target_db", -6, -1}}, {{"target_db", -6, -1}}, false, true},
        {factory<LowpassModule>(),
         {{"cutoff", 200, 4000},
          {"resonance", 0.5f, 2},
          {"order", 2, 2},
          {"lfo_enabled", 0, 1},
          {"lfo_rate", 0.02f, 0.3f},
          {"lfo_depth", 0.1f, 0.6f},
          {"lfo_shape", 0, 2}},
         {{"cutoff", 80, 8000},
          {"resonance", 0.5f, 2},
          {"order", 2, 2},
          {"lfo_enabled", 0, 1},
          {"lfo_rate", 0.02f, 0.3f},
          {"lfo_depth", 0.1f, 0.6f},
          {"lfo_shape", 0, 2}},
         false,
         true},
        {factory<HighpassModule>(),
         {{"cutoff", 50, 4000},
          {"resonance", 0.3f, 2},
          {"lfo_enabled", 0, 1},
          {"lfo_rate", 0.02f, 1},
          {"lfo_depth", 0.1f, 0.8f},
          {"lfo_shape", 0, 2}},
         {{"cutoff", 50, 4000},
          {"resonance", 0.3f, 2},
          {"lfo_enabled", 0, 1},
          {"lfo_rate", 0.02f, 1},
          {"lfo_depth", 0.1f, 0.8f},
          {"lfo_shape", 0, 2}},
         false,
         true},
        {factory<EqParametricModule>(),
         {{"low_gain_db", -8, 6},
          {"low_freq", 60, 300},
          {"mid1_gain_db", -8, 6},
          {"mid1_freq", 300, 2000},
          {"mid1_q", 0.5f, 3},
          {"mid2_gain_db", -8, 6},
          {"mid2_freq", 1000, 6000},
          {"mid2_q", 0.5f, 3},
          {"high_gain_db", -8, 6},
          {"high_freq", 4000, 12000}},
         {{"low_gain_db", -8, 6},
          {"low_freq", 60, 300},
          {"mid1_gain_db", -8, 6},
          {"mid1_freq", 300, 2000},
          {"mid1_q", 0.5f, 3},
          {"mid2_gain_db", -8, 6},
          {"mid2_freq", 1000, 6000},
          {"mid2_q", 0.5f, 3},
          {"high_gain_db", -8, 6},
          {"high_freq", 4000, 12000}},
         false,
         true},
        {factory<ReverbModule>(),
         {{"room_size", 0.2f, 0.99f},
          {"damping", 0.05f, 0.95f},
          {"wet", 0.2f, 0.92f},
          {"wet_lfo_enabled", 0, 1},
          {"wet_lfo_rate", 0.01f, 0.3f},
          {"wet_lfo_depth", 0.1f, 0.6f},
          {"wet_lfo_shape", 0, 2}},
         {{"room_size", 0.2f, 0.99f},
          {"damping", 0.05f, 0.95f},
          {"wet", 0.2f, 0.92f},
          {"wet_lfo_enabled", 0, 1},
          {"wet_lfo_rate", 0.01f, 0.3f},
          {"wet_lfo_depth", 0.1f, 0.6f},
          {"wet_lfo_shape", 0, 2}},
         true,
         true},
        {factory<ShimmerReverbModule>(),
         {{"decay", 0.7f, 0.92f},
          {"shimmer_amount", 0.3f, 0.7f},
          {"damping", 0.3f, 0.7f},
          {"wet", 0.5f, 0.9f},
          {"pre_delay_ms", 20, 80},
          {"modulation_rate", 0.05f, 0.3f},
          {"modulation_depth", 0, 0.15f}},
         {{"decay", 0.7f, 0.96f},
          {"shimmer_amount", 0.15f, 0.7f},
          {"damping", 0.3f, 0.7f},
          {"wet", 0.5f, 0.9f},
          {"pre_delay_ms", 20, 100},
          {"modulation_rate", 0.05f, 0.3f},
          {"modulation_depth", 0, 0.18f}},
         true,
         true},
        {factory<DelayModule>(),
         {{"delay_time", 0.05f, 3},
          {"feedback", 0.1f, 0.85f},
          {"wet", 0.2f, 0.9f},
          {"feedback_lfo_enabled", 0, 1},
          {"feedback_lfo_rate", 0.02f, 0.5f},
          {"feedback_lfo_depth", 0.1f, 0.5f},
          {"feedback_lfo_shape", 0, 2}},
         {{"delay_time", 0.05f, 3},
          {"feedback", 0.1f, 0.85f},
          {"wet", 0.2f, 0.9f},
          {"feedback_lfo_enabled", 0, 1},
          {"feedback_lfo_rate", 0.02f, 0.5f},
          {"feedback_lfo_depth", 0.1f, 0.5f},
          {"feedback_lfo_shape", 0, 2}},
         true,
         false},
        {factory<ChorusModule>(),
         {{"rate", 0.02f, 0.3f}, {"depth", 0.001f, 0.03f}, {"voices", 2, 6}, {"wet", 0.2f, 0.85f}},
         {{"rate", 0.02f, 0.3f}, {"depth", 0.001f, 0.03f}, {"voices", 2, 6}, {"wet", 0.2f, 0.85f}},
         true,
         true},
        {factory<StereoWidthModule>(),
         {{"haas_delay_ms", 3, 40}, {"haas_amount", 0, 0.6f}, {"movement", 0, 0.5f}, {"movement_rate", 0.02f, 0.4f}},
         {{"haas_delay_ms", 3, 40}, {"haas_amount", 0, 0.6f}, {"movement", 0, 0.5f}, {"movement_rate", 0.02f, 0.4f}},
         true,
         true},
        {factory<PhaserModule>(),
         {{"rate", 0.01f, 0.3f},
          {"depth", 0.2f, 0.9f},
          {"stages", 2, 8},
          {"feedback", 0, 0.7f},
          {"wet", 0.15f, 0.7f},
          {"center_freq", 200, 2500}},
         {{"rate", 0.01f, 0.3f},
          {"depth", 0.2f, 0.9f},
          {"stages", 2, 8},
          {"feedback", 0, 0.7f},
          {"wet", 0.15f, 0.7f},
          {"center_freq", 200, 2500}},
         true,
         true},
    };
    return cases;
}

constexpr int kRate = 22050;

// Starts from an empty map, so each parameter has to come from the generator. The test then
// repeats the draws on a second generator with the same seed and expects identical values, at
// three chaos settings because chaos also enters the draw.
TEST(EffectModulesContract, UnsetKeysAreDrawnInOrderAndWrittenBack) {
    const std::vector<float> input = whiteNoise(0.1f, kRate, 0.3f);
    for (int chaos : {10, 50, 90}) {
        for (const ModuleCase& c : moduleCases()) {
            auto module = c.make();
            SCOPED_TRACE(std::string(module->id()) + " chaos " + std::to_string(chaos));
            const ModuleRun run = runModule(*module, input, kRate, {}, 777, chaos);
            std::mt19937 replay(777);
            // Equal size together with the lookup of each key below means the map holds exactly
            // the listed keys, with no extra one written back.
            ASSERT_EQ(run.params.size(), c.drawOrder.size());
            for (const KeyRange& k : c.drawOrder) {
                // The replay advances through the list in step with the module. One key resolved
                // too early, too late or twice would shift the values after it.
                const float expected = drawParamValue(k.min, k.max, chaos, replay);
                // Checked before at(), which would throw on a missing key.
                ASSERT_EQ(run.params.count(k.key), 1u) << k.key;
                // Compared exactly, so the map must hold the value as drawn; a module that rounds
                // or limits it for its own use must not write that result back.
                EXPECT_EQ(run.params.at(k.key), expected) << k.key;
            }
        }
    }
}

TEST(EffectModulesContract, PresentValuesAreKeptAndNotRedrawn) {
    const std::vector<float> input = whiteNoise(0.1f, kRate, 0.3f);
    for (const ModuleCase& c : moduleCases()) {
        auto module = c.make();
        SCOPED_TRACE(module->id());
        ParamMap params;
        // Uses the upper end of the catalog, which can lie outside the drawn range: a low-pass
        // cutoff of 8000 must survive although draws stop at 4000.
        for (const KeyRange& k : c.catalog) params[k.key] = k.max;
        const ModuleRun run = runModule(*module, input, kRate, params, 5);
        // Whole maps are compared, so this also catches an added key.
        EXPECT_EQ(run.params, params);
    }
}

TEST(EffectModulesContract, SameSeedSameSamplesAndChannelsDecorrelate) {
    const std::vector<float> input = whiteNoise(0.25f, kRate, 0.3f, 9);
    for (const ModuleCase& c : moduleCases()) {
        auto module = c.make();
        const std::string id = module->id();
        SCOPED_TRACE(id);
        // With -1 the seed text ends at the step, as in "12345:reverse:2"; with 0 it gains ":0"
        // for the first channel.
        const int channelSuffix = c.decorrelated ? 0 : -1;
        const ModuleRun left = runModule(*module, input, kRate, {}, stepSeed(12345, id, 2, channelSuffix));
        // Runs on the same object as the call before, so state left over from the first call would
        // show up as different samples.
        const ModuleRun again = runModule(*module, input, kRate, {}, stepSeed(12345, id, 2, channelSuffix));
        EXPECT_EQ(left.samples, again.samples);
        EXPECT_EQ(left.sampleRate, kRate);
        if (c.decorrelated) {
            // No parameters are given, so a different seed changes the drawn values as well as any
            // randomness inside the processing. Either is enough to tell the channels apart.
            const ModuleRun right = runModule(*module, input, kRate, {}, stepSeed(12345, id, 2, 1));
            EXPECT_NE(left.samples, right.samples);
        }
    }
}

TEST(EffectModulesContract, EmptyInputGivesEmptyResult) {
    for (const ModuleCase& c : moduleCases()) {
        auto module = c.make();
        SCOPED_TRACE(module->id());
        // An empty vector may hand over a null data pointer, so a module must not read the input
        // before checking the count. The sample rate is still expected in the result.
        const ModuleRun run = runModule(*module, {}, kRate);
        EXPECT_TRUE(run.samples.empty());
        EXPECT_EQ(run.sampleRate, kRate);
    }
}

// Every value a chain code, preset or override can carry, for one key at a time
// and for all keys at once: the output stays finite and within its length bound.
TEST(EffectModulesContract, SurvivesAnyParameterValue) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // The second input is a single sample, the shortest that is not empty. It exercises fades,
    // filters and delays whose length exceeds the whole signal.
    const std::vector<std::vector<float>> inputs = {whiteNoise(0.1f, kRate, 0.9f, 3), {0.7f}};
    // Delay's output grows by at most 20 echoes of its longest accepted spacing.
    const long long delayBound = 20LL * 10 * kRate;
    for (const ModuleCase& c : moduleCases()) {
        auto module = c.make();
        SCOPED_TRACE(module->id());
        std::vector<ParamMap> maps;
        // Beyond the two bounds this covers zero, negative and oversized values and the non-finite
        // ones. 3e38 is close to the largest float, so merely doubling it overflows to infinity.
        const auto extremes = [&](const KeyRange& k) {
            return std::vector<float>{k.min, k.max, 0.0f, -1.0f, -1e6f, 1e6f, 3e38f, -3e38f, nan, inf, -inf};
        };
        // Maps with a single key leave the others to be drawn, so an extreme value meets ordinary
        // ones. For the low-pass with its seven keys this makes 7 * 11 = 77 maps.
        for (const KeyRange& k : c.catalog)
            for (float v : extremes(k)) maps.push_back({{k.key, v}});
        // Only the bounds of the range passed here are used, and both are 0, so zero appears three
        // times in the list. The same value goes to all keys at once, which reaches combinations
        // the single-key maps cannot.
        for (float v : extremes({"", 0, 0})) {
            ParamMap all;
            for (const KeyRange& k : c.catalog) all[k.key] = v;
            maps.push_back(all);
        }
        // Puts each key at its own bound, which the shared value above cannot do.
        ParamMap catalogMin, catalogMax;
        for (const KeyRange& k : c.catalog) {
            catalogMin[k.key] = k.min;
            catalogMax[k.key] = k.max;
        }
        maps.push_back(catalogMin);
        maps.push_back(catalogMax);

        for (const std::vector<float>& input : inputs) {
            for (const ParamMap& params : maps) {
                // The fixed seed gives the unset keys the same values on each run, so a failure
                // can be repeated from its label.
                const ModuleRun run = runModule(*module, input, kRate, params, 11);
                std::string label;
                for (const auto& [k, v] : params) label += k + "=" + std::to_string(v) + " ";
                ASSERT_TRUE(allFinite(run.samples)) << label;
                // Infinity must not remain in the map, so a module has to replace it there,
                // whereas the finite catalog values above are expected back unchanged. NaN is not
                // rejected by this check.
                for (const auto& [k, v] : run.params) ASSERT_FALSE(std::isinf(v)) << label << " left " << k;
                if (c.keepsLength) {
                    ASSERT_EQ(run.samples.size(), input.size()) << label;
                } else {
                    // Strictly longer, even for a zero, negative or NaN delay_time: at least one
                    // sample must be added.
                    ASSERT_GT(run.samples.size(), input.size()) << label;
                    // The extra 10 * 22050 = 220,500 samples leave ample room for the input
                    // itself, which is about 2205 samples long.
                    ASSERT_LE(static_cast<long long>(run.samples.size()), delayBound + 10LL * kRate) << label;
                }
            }
        }
    }
}

}  // namespace
}  // namespace nimbral::test
