// Random Custom chains and styles opened as Custom chains: worked seeds, invariants
// over many seeds, slider mapping and exponent bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "generation/CustomChainGenerators.h"
#include "generation/StyleCatalog.h"
#include "model/ModuleCatalog.h"
#include "model/ModuleConflicts.h"

namespace nimbral {
namespace {

// Checks the random chain generator and the style-to-chain conversion by comparing their results
// with recorded values and with the limits in the module catalog. Chains for fixed seeds pin the
// exact output, while sweeps over hundreds of seeds test rules that must hold whatever is drawn.
// The helper here reduces a chain to its module ids in order, so most tests compare module choice
// and order apart from parameter values. Tests share no state, because each builds its chains from
// explicit seeds.
std::vector<std::string> ids(const Chain& chain) {
    std::vector<std::string> out;
    for (const auto& e : chain) out.push_back(e.moduleId);
    return out;
}

TEST(RandomCustomChain, WorkedSeeds) {
    const Chain one = randomCustomChain(1);
    ASSERT_EQ(ids(one), (std::vector<std::string>{"paulstretch", "highpass", "spectral_blur", "shimmer_reverb"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(one[static_cast<std::size_t>(i)].instanceId, i);
    struct Value { std::size_t entry; const char* key; float want; };
    const Value values[] = {
        {0, "stretch_factor", 64},  {0, "window_size_sec", 0.8f}, {0, "phase_seed", 590113},
        {1, "cutoff", 280},         {1, "resonance", 1},          {1, "lfo_enabled", 1},
        {1, "lfo_rate", 0.56f},     {1, "lfo_depth", 0.47f},      {1, "lfo_shape", 1},
        {2, "blur_amount", 3.7f},   {2, "time_blur", 2.6f},       {2, "wet", 0.61f},
        {3, "decay", 0.83f},        {3, "shimmer_amount", 0.31f}, {3, "damping", 0.46f},
        {3, "wet", 0.6f},           {3, "pre_delay_ms", 59},      {3, "modulation_rate", 0.22f},
        {3, "modulation_depth", 0.11f},
    };
    // The tolerance is relative above 1 and absolute below it: phase_seed 590113 may be off by
    // about 59, but window_size_sec 0.8 by only 0.0001.
    for (const Value& v : values)
        EXPECT_NEAR(one[v.entry].params.at(v.key), v.want, 1e-4f * std::max(1.0f, v.want)) << v.key;

    // Seeds 0 and 1 must choose the same modules; only ids are compared here, not parameters.
    EXPECT_EQ(ids(randomCustomChain(0)), ids(one));
    EXPECT_EQ(ids(randomCustomChain(42)),
              (std::vector<std::string>{"paulstretch", "lowpass", "tape_saturation", "pitch_drift", "reverb"}));
    EXPECT_EQ(ids(randomCustomChain(4294967295u)),
              (std::vector<std::string>{"paulstretch", "lowpass", "chord_layer", "shimmer_reverb"}));
}

TEST(RandomCustomChain, EveryChainIsWellFormed) {
    const auto& conflicts = moduleConflictTable();
    for (std::uint32_t seed = 1; seed <= 500; ++seed) {
        // The unsigned product wraps modulo 2^32. Since the multiplier is odd, the 500 seeds stay
        // distinct while spreading over the whole 32-bit range.
        const Chain chain = randomCustomChain(seed * 2654435761u);
        const auto chainIds = ids(chain);
        ASSERT_GE(chain.size(), 3u);
        ASSERT_LE(chain.size(), 6u);
        EXPECT_TRUE(chainIds[0] == "paulstretch" || chainIds[0] == "spectral_freeze");
        // The two counts are summed, so a chain passes with either filter but fails with both,
        // neither or a repeat.
        EXPECT_EQ(std::count(chainIds.begin(), chainIds.end(), "lowpass") +
                      std::count(chainIds.begin(), chainIds.end(), "highpass"),
                  1);
        for (const char* excluded : {"normalize", "fade", "reverse", "stutter", "glitch", "frequency_shifter",
                                     "ring_mod"})
            EXPECT_EQ(std::count(chainIds.begin(), chainIds.end(), excluded), 0);
        // Every ordered pair is tried, so a conflict listed in only one module's row is still
        // caught. Modules without a row have nothing to check.
        for (const auto& a : chainIds) {
            const auto row = conflicts.find(a);
            if (row == conflicts.end()) continue;
            for (const auto& b : chainIds) EXPECT_EQ(row->second.count(b), 0u) << a << " with " << b;
        }
        for (const auto& entry : chain) {
            const ModuleDescriptor* m = findModuleDescriptor(entry.moduleId);
            ASSERT_NE(m, nullptr);
            // Equal sizes, together with the at() lookup of each key below, rule out both missing
            // and extra parameters.
            EXPECT_EQ(entry.params.size(), m->params.size());
            for (const ParamDef& def : m->params) {
                const float v = entry.params.at(def.key);
                EXPECT_GE(v, def.min) << entry.moduleId << "." << def.key;
                EXPECT_LE(v, def.max) << entry.moduleId << "." << def.key;
                // Values must sit on the grid counted from min: with min 0 and step 0.01, 0.61
                // gives 61 steps. The tolerance, a thousandth of a step, absorbs float rounding.
                const double steps = (v - def.min) / def.step;
                EXPECT_NEAR(steps, std::round(steps), 1e-3) << entry.moduleId << "." << def.key;
            }
            if (entry.moduleId == "harmonic_tremolo") {
                EXPECT_GE(entry.params.at("depth"), 0.3f - 1e-6f);
            }
        }
    }
}

TEST(ChainFromStyle, WorkedStyleAndSliderMapping) {
    const Chain lumineux = chainFromStyle(50, 1, "lumineux", 50);
    EXPECT_EQ(ids(lumineux), findStyle("lumineux")->modules);
    // Exact equality works for 51.5, which a float holds exactly; 1.1 has no exact binary form and
    // needs a tolerance.
    EXPECT_EQ(lumineux[0].params.at("stretch_factor"), 51.5f);
    EXPECT_NEAR(lumineux[0].params.at("window_size_sec"), 1.1f, 1e-5f);
    EXPECT_EQ(lumineux[0].params.at("phase_seed"), 442394.0f);
    EXPECT_EQ(lumineux[1].params.at("cutoff"), 6180.0f);

    // This value must not follow the slider, so both ends and a point between give 0.7.
    for (int slider : {0, 30, 100}) EXPECT_NEAR(chainFromStyle(50, 3, "retro", slider)[6].params.at("shimmer_amount"), 0.7f, 1e-6f);
    // Returns -1 when the module is absent, which fails all the expectations below.
    const auto chimera = [](int slider) {
        for (const auto& e : chainFromStyle(50, 3, "chimera", slider))
            if (e.moduleId == "spectral_crosssynth") return e.params.at("morph_depth");
        return -1.0f;
    };
    EXPECT_NEAR(chimera(0), 0.4f, 1e-6f);
    // The depth jumps as soon as the slider leaves 0; a linear ramp from 0.4 to 0.9 would give
    // 0.405 here.
    EXPECT_NEAR(chimera(1), 0.9f, 1e-6f);
    EXPECT_NEAR(chimera(100), 0.9f, 1e-6f);
    EXPECT_EQ(chainFromStyle(50, 3, "sombre", 9)[0].params.at("stretch_factor"), 12.0f);
    EXPECT_EQ(chainFromStyle(50, 3, "sombre", 100)[0].params.at("stretch_factor"), 100.0f);

    // Styles keep modules that random chains exclude, so that exclusion must not be applied to
    // them.
    const auto alien = ids(chainFromStyle(80, 5, "alien", 50));
    EXPECT_NE(std::find(alien.begin(), alien.end(), "frequency_shifter"), alien.end());
    EXPECT_NE(std::find(alien.begin(), alien.end(), "ring_mod"), alien.end());
}

TEST(ChainFromStyle, RandomAndUnknownStylesFallBackToTheRandomChain) {
    for (const char* id : {"random", "Random", "", "cathedral"})
        EXPECT_EQ(ids(chainFromStyle(10, 77, id, 20)), ids(randomCustomChain(77))) << id;
    // Chaos and slider differ between the two calls, yet the first module's parameters must match:
    // the fallback depends on the seed here.
    EXPECT_EQ(randomCustomChain(77)[0].params, chainFromStyle(90, 77, "random", 0)[0].params);
}

TEST(ChainFromStyle, ChaosBandsChangeTheSpread) {
    // Exponent 0.2 keeps draws near the middle; 2.0 pushes them out.
    const auto spreadOf = [](int chaos) {
        double sum = 0.0;
        int n = 0;
        // Each chaos value is measured over the same seeds, so the averages differ through chaos
        // alone.
        for (std::uint32_t seed = 1; seed <= 200; ++seed) {
            for (const auto& e : chainFromStyle(chaos, seed, "sombre", 50)) {
                const ModuleDescriptor* m = findModuleDescriptor(e.moduleId);
                for (const ParamDef& def : m->params) {
                    // A parameter with no range would divide by zero, and stretch_factor follows
                    // the slider rather than chaos.
                    if (def.max - def.min <= 0.0f || def.key == "stretch_factor") continue;
                    const double t = (e.params.at(def.key) - def.min) / (def.max - def.min);
                    // Distance from mid-range runs from 0 at the centre to 0.5 at either limit;
                    // evenly spread values would average about 0.25.
                    sum += std::fabs(t - 0.5);
                    ++n;
                }
            }
        }
        return sum / n;
    };
    // Chaos acts in bands: 0 and 29 must give identical parameters, as must 30 and 69, so moving
    // an edge breaks one of these checks.
    EXPECT_EQ(chainFromStyle(29, 9, "sombre", 50)[1].params, chainFromStyle(0, 9, "sombre", 50)[1].params);
    EXPECT_EQ(chainFromStyle(30, 9, "sombre", 50)[1].params, chainFromStyle(69, 9, "sombre", 50)[1].params);
    EXPECT_LT(spreadOf(10), spreadOf(50));
    EXPECT_LT(spreadOf(50), spreadOf(90));
}

}  // namespace
}  // namespace nimbral
