// Range-table operations, mood-preset overrides and brightness defaults.
#include <gtest/gtest.h>

#include "generation/BrightnessDefaults.h"
#include "generation/MoodPresetOverrides.h"
#include "generation/ParamRangeOps.h"
#include "generation/StyleCatalog.h"
#include "generation/StyleRecipes.h"

namespace nimbral {
namespace {

// Counts parameter ranges, not modules: a lowpass with a cutoff and an order counts as 2, and a
// module with no keys adds nothing.
std::size_t entryCount(const ParamRangeTable& t) {
    std::size_t n = 0;
    for (const auto& [module, keys] : t) n += keys.size();
    return n;
}

TEST(ParamRangeOps, MergeReplacesAndFillKeeps) {
    ParamRangeTable dest;
    dest["lowpass"]["cutoff"] = {2000, 5000};
    dest["lowpass"]["order"] = {2, 2};
    ParamRangeTable src;
    // A fixed value is stored as a range whose ends are equal, here 900 to 900, and the call
    // creates the module and key in the empty table.
    setFixedParam(src, "lowpass", "cutoff", 900);
    mergeParamRanges(dest, src);
    EXPECT_EQ(dest["lowpass"]["cutoff"].min, 900);
    EXPECT_EQ(dest["lowpass"]["cutoff"].max, 900);
    EXPECT_EQ(dest["lowpass"]["order"].min, 2) << "keys only in the destination stay";

    ParamRangeTable reverbDest;
    reverbDest["reverb"]["room_size"] = {0.5f, 0.7f};
    ParamRangeTable reverbSrc;
    reverbSrc["reverb"]["room_size"] = {0.7f, 0.95f};
    reverbSrc["reverb"]["damping"] = {0.6f, 0.9f};
    reverbSrc["delay"]["feedback"] = {0.1f, 0.2f};
    // Filling works key by key, and the destination wins: room_size keeps its upper end of 0.7
    // against 0.95, while damping is added to the reverb entry already there.
    fillMissingParamRanges(reverbDest, reverbSrc);
    EXPECT_EQ(reverbDest["reverb"]["room_size"].max, 0.7f);
    EXPECT_EQ(reverbDest["reverb"]["damping"].min, 0.6f);
    EXPECT_EQ(reverbDest["delay"]["feedback"].max, 0.2f) << "a missing module counts as missing keys";

    setFixedParam(dest, "fade", "fade_in", 1);
    setFixedParam(dest, "fade", "fade_in", 2);
    EXPECT_EQ(dest["fade"]["fade_in"].max, 2) << "the last fixed value wins";

    // The list only lets modules through. "paulstretch" is on it but not in the table, and no
    // empty entry is made for it, so one module is left.
    const auto filtered = onlyModulesIn(reverbDest, {"reverb", "paulstretch"});
    EXPECT_EQ(filtered.size(), 1u);
    EXPECT_EQ(filtered.count("delay"), 0u);
}

TEST(MoodPresetOverrides, StylesAndOverrideCounts) {
    EXPECT_EQ(moodPresetStyle("deep_space"), "spatial");
    EXPECT_TRUE(moodPresetRangeOverrides("deep_space").empty());
    EXPECT_EQ(moodPresetStyle("cathedral"), "lumineux");
    const auto cathedral = moodPresetRangeOverrides("cathedral");
    EXPECT_EQ(cathedral.at("lowpass").at("cutoff").min, 2150.0f);
    EXPECT_EQ(cathedral.at("lowpass").at("cutoff").max, 4300.0f);
    // Ids must match exactly: a capital letter or a trailing space is enough to get an empty style
    // and no overrides.
    for (const char* miss : {"Cathedral", "cathedral ", "", "dna_splice", "ancient_chant"}) {
        EXPECT_EQ(moodPresetStyle(miss), "") << miss;
        EXPECT_TRUE(moodPresetRangeOverrides(miss).empty()) << miss;
    }

    struct Case { const char* id; std::size_t ranges; };
    const Case cases[] = {{"pure_silence", 16}, {"warm_embrace", 21}, {"infinite_drone", 10}, {"frozen_time", 28},
                          {"deep_ocean", 31},   {"dense_fog", 20},    {"synthwave_dreams", 44}, {"sound_mutation", 13},
                          {"alien_contact", 19}, {"cosmic_pulse", 14}, {"dreamy_voice", 1},   {"abyss", 1}};
    for (const Case& k : cases) EXPECT_EQ(entryCount(moodPresetRangeOverrides(k.id)), k.ranges) << k.id;

    std::size_t total = 0;
    for (const auto& preset : moodPresetCatalog()) {
        const auto overrides = moodPresetRangeOverrides(preset.id);
        total += entryCount(overrides);
        // A preset without an override style falls back to the style in its catalog entry, so the
        // chain checked below is found either way.
        const std::string style = moodPresetStyle(preset.id).empty() ? preset.styleId : moodPresetStyle(preset.id);
        const auto chain = lookupStyleRecipe(style).modules;
        for (const auto& [module, keys] : overrides)
            EXPECT_NE(std::find(chain.begin(), chain.end(), module), chain.end()) << preset.id << ": " << module;
    }
    // The twelve counts listed above add up to 218, so this total also catches a range added to or
    // dropped from a catalog preset that has no row there.
    EXPECT_EQ(total, 220u);
    for (const char* id : {"pure_silence", "warm_embrace", "deep_ocean", "dense_fog"})
        EXPECT_EQ(moodPresetRangeOverrides(id).at("paulstretch").count("stretch_factor"), 1u) << id;
}

TEST(BrightnessDefaults, BandsByValue) {
    struct Case { int brightness; std::size_t ranges; };
    // The pairs -50/-49, -20/-19 and 49/50 pin both sides of each band edge. The bands are not
    // symmetric: the dark side has a mild step from -20, the bright side starts only at 50.
    const Case cases[] = {{-100, 14}, {-50, 14}, {-49, 2}, {-20, 2}, {-19, 0}, {0, 0}, {49, 0}, {50, 6}, {100, 6}};
    for (const Case& k : cases) EXPECT_EQ(entryCount(brightnessRangeDefaults(k.brightness)), k.ranges) << k.brightness;

    // A dark render keeps the recipe's room size but gains the dark damping.
    ParamRangeTable table = lookupStyleRecipe("minimal").ranges;
    // Removing damping makes a gap for the fill, while room_size stays and must keep the recipe's
    // value.
    table["reverb"].erase("damping");
    // The defaults are cut down to the recipe's modules before the fill, because the fill also
    // adds whole modules the table lacks; afterwards, modules outside the chain would already be
    // in it.
    fillMissingParamRanges(table, onlyModulesIn(brightnessRangeDefaults(-80), lookupStyleRecipe("minimal").modules));
    EXPECT_EQ(table["reverb"]["room_size"].min, 0.6f);
    EXPECT_EQ(table["reverb"]["damping"].min, 0.6f);
    EXPECT_EQ(table["reverb"]["damping"].max, 0.9f);
    // Checked with count, since indexing the table with "formant" would itself create the entry.
    EXPECT_EQ(table.count("formant"), 0u) << "a chain without formant gets no formant entry";
}

}  // namespace
}  // namespace nimbral
