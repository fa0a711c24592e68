// Catalogue invariants, lookups, picker reasons, conflicts and preferred ranges.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>

#include "model/ModuleCatalog.h"
#include "model/ModuleConflicts.h"
#include "modules/ModuleRegistry.h"

using namespace nimbral;

// Pins the catalogue by exact counts, positions and chosen entries, then checks it against the
// engine's id list, the conflict table and the preferred ranges. The tests read shared tables and
// change nothing, so they can run in any order. Many expectations are totals over the whole
// catalogue: adding, moving or removing a module or parameter means updating the totals, the fixed
// indexes and the cross-table sets together. Lookups return pointers into the one catalogue
// object, which is why its address is compared as well as its contents.
TEST(ModuleCatalog, OrderCategoriesAndCounts) {
    const auto& catalog = moduleCatalog();
    EXPECT_EQ(&catalog, &moduleCatalog());
    ASSERT_EQ(catalog.size(), 37u);
    EXPECT_EQ(catalog.front().id, "paulstretch");
    EXPECT_EQ(catalog[5].id, "reverb");
    EXPECT_EQ(catalog[7].id, "delay");
    EXPECT_EQ(catalog.back().id, "reverse");

    std::size_t paramCount = 0;
    std::set<std::string> keys;
    std::set<std::string> ids;
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        const auto& d = catalog[i];
        ids.insert(d.id);
        paramCount += d.params.size();
        for (const auto& p : d.params) keys.insert(p.key);
        if (i > 0) {
            // Categories may repeat but not go back, so modules of one category stay next to each
            // other in the list.
            EXPECT_LE(static_cast<int>(catalog[i - 1].category), static_cast<int>(d.category)) << d.id;
        }
        EXPECT_GE(d.stage, -1);
        EXPECT_LE(d.stage, 3);
        EXPECT_GE(d.randomWeight, 1);
        EXPECT_LE(d.randomWeight, 3);
        // The equality works both ways: these two modules must have stage -1, and no other module
        // may have it.
        EXPECT_EQ(d.stage == -1, d.id == "paulstretch" || d.id == "spectral_freeze") << d.id;
    }
    EXPECT_EQ(ids.size(), 37u);
    // The total counts a key once for each module that has it, while the set counts each name
    // once. With 194 and 145, 49 entries reuse a name, so a new parameter with a familiar key
    // raises only the first number.
    EXPECT_EQ(paramCount, 194u);
    EXPECT_EQ(keys.size(), 145u);

    const auto* temporal = findModuleDescriptor("temporal_evolution");
    ASSERT_NE(temporal, nullptr);
    EXPECT_EQ(temporal->category, ModuleCategory::Modulation);
    EXPECT_EQ(temporal->stage, 0);
}

TEST(ModuleCatalog, EveryParameterIsWellFormed) {
    for (const auto& d : moduleCatalog()) {
        std::set<std::string> keysOfModule;
        for (const auto& p : d.params) {
            SCOPED_TRACE(d.id + "." + p.key);
            EXPECT_TRUE(keysOfModule.insert(p.key).second) << "duplicate key";
            EXPECT_LE(p.min, p.defaultValue);
            EXPECT_LE(p.defaultValue, p.max);
            EXPECT_GT(p.step, 0.0f);
            EXPECT_FALSE(p.label.empty());
            // A percentage is a scaled display of a raw value, so the unit and a scale other than
            // 1 must come together. A raw range of 0 to 1 with scale 100 reads as 0 to 100 %.
            EXPECT_EQ(p.unit == "%", p.displayScale != 1.0f);
            if (!p.options.empty()) {
                EXPECT_EQ(p.min, 0.0f);
                EXPECT_EQ(p.step, 1.0f);
                // An option parameter's value is an index into its list, so three options give the
                // range 0 to 2 in steps of 1.
                EXPECT_EQ(p.max, static_cast<float>(p.options.size() - 1));
                EXPECT_TRUE(p.unit.empty());
            }
        }
    }
}

TEST(ModuleCatalog, EveryIdIsKnownToTheEngineButStretchIsNotOffered) {
    const auto engineIds = listModuleIds();
    for (const auto& d : moduleCatalog())
        EXPECT_NE(std::find(engineIds.begin(), engineIds.end(), d.id), engineIds.end()) << d.id;
    // The catalogue's ids are distinct and each was found above, so this size leaves the engine
    // exactly one id that the catalogue does not hold.
    EXPECT_EQ(engineIds.size(), moduleCatalog().size() + 1);
    EXPECT_EQ(findModuleDescriptor("stretch"), nullptr);
}

TEST(ModuleCatalog, SelectedEntriesMatchTheirTables) {
    struct Case {
        const char* module;
        const char* key;
        float defaultValue, min, max, step, scale;
        const char* unit;
    };
    // The floats are compared exactly, so an entry here must round to the same float as the
    // catalogue's. The odd scales bring the maximum to about 100 %: 0.03 x 3333.3335 for the
    // chorus depth, 0.007 x 14285.714 for the wow depth. A parameter may also have a single value,
    // as the lowpass order does with 2 as both minimum and maximum.
    const Case cases[] = {
        {"lowpass", "order", 2, 2, 2, 1, 1, ""},
        {"lowpass", "cutoff", 2000, 80, 8000, 10, 1, "Hz"},
        {"highpass", "cutoff", 200, 50, 4000, 10, 1, "Hz"},
        {"chorus", "depth", 0.01f, 0.001f, 0.03f, 0.001f, 3333.3335f, "%"},
        {"micro_drift", "tremolo_depth", 0.01f, 0.005f, 0.02f, 0.001f, 5000, "%"},
        {"tape_saturation", "wow_depth", 0.001f, 0, 0.007f, 0.0001f, 14285.714f, "%"},
        {"tape_saturation", "flutter_depth", 0.0003f, 0, 0.0015f, 0.0001f, 66666.664f, "%"},
        {"harmonic_tremolo", "phase_offset", 120, 90, 180, 1, 1, "\xC2\xB0"},
        {"compressor", "ratio", 4, 2, 6, 0.5f, 1, ":1"},
        {"harmonic_shift", "interval_index", 3, 0, 6, 1, 1, ""},
        {"reverse", "partial", 0, 0, 1, 0.01f, 100, "%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.module) + "." + c.key);
        const auto* d = findModuleDescriptor(c.module);
        ASSERT_NE(d, nullptr);
        const auto p =
            std::find_if(d->params.begin(), d->params.end(), [&](const ParamDef& def) { return def.key == c.key; });
        ASSERT_NE(p, d->params.end());
        EXPECT_EQ(p->defaultValue, c.defaultValue);
        EXPECT_EQ(p->min, c.min);
        EXPECT_EQ(p->max, c.max);
        EXPECT_EQ(p->step, c.step);
        EXPECT_EQ(p->displayScale, c.scale);
        EXPECT_EQ(p->unit, c.unit);
    }
    // These options are reached by position, so a parameter inserted earlier in either module
    // shifts the index and breaks the check.
    EXPECT_EQ(findModuleDescriptor("tremolo")->params[2].options.back(), "Soft Sq.");
    EXPECT_EQ(findModuleDescriptor("lowpass")->params[6].options,
              (std::vector<std::string>{"Sine", "Triangle", "Square"}));
}

TEST(ModuleCatalog, SwitchesAreExactlyTheZeroToOneStepOneParameters) {
    std::set<std::string> switches;
    for (const auto& d : moduleCatalog())
        for (const auto& p : d.params)
            if (isSwitchParam(p)) switches.insert(d.id + "." + p.key);
    // The whole set is compared, so a new parameter that counts as a switch fails here until it is
    // listed, just as a lost one does.
    const std::set<std::string> expected = {"lowpass.lfo_enabled", "highpass.lfo_enabled", "reverb.wet_lfo_enabled",
                                            "delay.feedback_lfo_enabled", "ring_mod.lfo_enabled"};
    EXPECT_EQ(switches, expected);
}

TEST(ModuleCatalog, LookupsAndCategoryTexts) {
    EXPECT_EQ(findModuleDescriptor("reverb"), &moduleCatalog()[5]);
    // An id must match exactly: case matters and a trailing space is not trimmed.
    for (const char* id : {"Reverb", "stretch", "", "reverb "}) EXPECT_EQ(findModuleDescriptor(id), nullptr) << id;
    // The explicit length of 7 keeps the zero byte in the string. A lookup that compared only up
    // to the first zero would wrongly find "reverb".
    EXPECT_EQ(findModuleDescriptor(std::string("reverb\0", 7)), nullptr);

    EXPECT_STREQ(categoryName(0), "Time Stretch");
    EXPECT_STREQ(categoryName(8), "Utility");
    // Category numbers run from 0 to 8, and a number on either side gets a fallback text.
    EXPECT_STREQ(categoryName(9), "Unknown");
    EXPECT_STREQ(categoryName(-1), "Unknown");
    EXPECT_STREQ(categoryDescription(3), "FFT transformations");
    EXPECT_STREQ(categoryDescription(9), "");
}

TEST(ModuleCatalog, UnavailableReasons) {
    for (const auto& d : moduleCatalog()) EXPECT_EQ(moduleUnavailableReason(d.id, {}), "") << d.id;

    struct Case {
        const char* module;
        std::unordered_set<std::string> chain;
        const char* reason;
    };
    // Being in the chain already outranks a conflict, as the second case shows. With two conflicts
    // present the reason names pitch drift before chord layer; the chain is an unordered set, so
    // that choice cannot rest on its iteration order. Conflicts do not carry over either: pitch
    // conflicts with both chord_layer and pitch_drift, yet those two go together.
    const Case cases[] = {
        {"reverb", {"reverb", "delay"}, "Already in chain"},
        {"paulstretch", {"paulstretch", "spectral_freeze"}, "Already in chain"},
        {"paulstretch", {"spectral_freeze"}, "Conflicts with spectral freeze"},
        {"pitch", {"chord_layer", "pitch_drift"}, "Conflicts with pitch drift"},
        {"pitch", {"chord_layer"}, "Conflicts with chord layer"},
        {"paulstretch", {"spectral_gate"}, ""},
        {"chord_layer", {"harmonic_shift", "pitch_drift"}, ""},
        {"reverb", {"lowpass", "highpass"}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(moduleUnavailableReason(c.module, c.chain), c.reason) << c.module;
}

TEST(ModuleConflicts, TableIsSymmetricOverCataloguedIds) {
    const auto& table = moduleConflictTable();
    EXPECT_EQ(table.size(), 20u);
    EXPECT_FALSE(table.contains("reverb"));
    EXPECT_TRUE(findModuleDescriptor("reverb")->conflicts.empty());
    for (const auto& [id, members] : table) {
        EXPECT_NE(findModuleDescriptor(id), nullptr) << id;
        EXPECT_EQ(findModuleDescriptor(id)->conflicts, members) << id;
        EXPECT_EQ(orderedModuleConflicts(id).size(), members.size()) << id;
        for (const auto& other : members) {
            // The check must stop the test here, because at() below throws for a missing id.
            ASSERT_TRUE(table.contains(other)) << other;
            EXPECT_TRUE(table.at(other).contains(id)) << id << " / " << other;
        }
    }
}

TEST(ModuleConflicts, PreferredRangesNameRealParametersWithinTheirRanges) {
    const auto& table = moduleParamPreferredRanges();
    // Together with the five modules named at the end, these 32 account for all 37 in the
    // catalogue, so a new module needs either a range or a place in that list.
    EXPECT_EQ(table.size(), 32u);
    std::size_t rangeCount = 0;
    std::set<std::string> belowMinimum;
    for (const auto& [id, ranges] : table) {
        const auto* d = findModuleDescriptor(id);
        ASSERT_NE(d, nullptr) << id;
        for (const auto& [key, range] : ranges) {
            ++rangeCount;
            const auto p =
                std::find_if(d->params.begin(), d->params.end(), [&](const ParamDef& def) { return def.key == key; });
            ASSERT_NE(p, d->params.end()) << id << "." << key;
            EXPECT_LE(range.low, range.high) << id << "." << key;
            EXPECT_LE(range.high, p->max) << id << "." << key;
            // A low end under the parameter's minimum is collected rather than refused. The
            // comparison after the loop then allows exactly two such cases, so a third fails, and
            // so does correcting one without updating the set.
            if (range.low < p->min) belowMinimum.insert(id + "." + key);
        }
    }
    EXPECT_EQ(rangeCount, 97u);
    EXPECT_EQ(belowMinimum, (std::set<std::string>{"harmonic_tremolo.depth", "formant.wet"}));
    for (const char* id : {"eq_parametric", "harmonic_shift", "normalize", "fade", "reverse"})
        EXPECT_FALSE(table.contains(id)) << id;
}
