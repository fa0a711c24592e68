// Style recipes: chains, range counts, fixed and negative entries, fallback and ranks.
#include <gtest/gtest.h>

#include <algorithm>

#include "generation/StyleCatalog.h"
#include "generation/StyleRecipes.h"
#include "modules/ModuleRegistry.h"

namespace nimbral {
namespace {

// Adds up the parameter ranges of a recipe across its modules, so that a dropped or doubled entry
// shows as a wrong total. The tests around it look recipes up by id and check their chains, their
// slider and their ranges, which are keyed by module and then parameter. An unknown id yields a
// fallback recipe rather than an error, so the catalog walk has to tell that fallback from a real
// recipe. The last test covers the ranks by which modules are sorted into playing order.
std::size_t entryCount(const StyleRecipe& r) {
    std::size_t n = 0;
    for (const auto& [module, keys] : r.ranges) n += keys.size();
    return n;
}

TEST(StyleRecipes, RandomIsGeneratedWithTheDefaultSlider) {
    const StyleRecipe r = lookupStyleRecipe("random");
    EXPECT_TRUE(r.generated);
    EXPECT_TRUE(r.modules.empty());
    EXPECT_TRUE(r.ranges.empty());
    EXPECT_EQ(r.sliderModule, "paulstretch");
    EXPECT_EQ(r.sliderParam, "stretch_factor");
    EXPECT_EQ(r.sliderMin, 3.0f);
    EXPECT_EQ(r.sliderMax, 100.0f);
}

TEST(StyleRecipes, UnknownIdsGetTheFallback) {
    // Near misses in case or spacing get the same fallback as an unknown word: three modules, of
    // which just the low-pass has ranges.
    for (const char* id : {"", "Lumineux", "lumineux ", "cathedral"}) {
        const StyleRecipe r = lookupStyleRecipe(id);
        EXPECT_EQ(r.modules, (std::vector<std::string>{"paulstretch", "lowpass", "reverb"})) << id;
        ASSERT_EQ(r.ranges.size(), 1u) << id;
        EXPECT_EQ(r.ranges.at("lowpass").size(), 3u) << id;
        EXPECT_FALSE(r.generated);
    }
}

TEST(StyleRecipes, CountsSlidersAndEntriesAsWritten) {
    // The entries field counts parameter keys over all modules, not modules with ranges; min and
    // max are the ends of the style's slider.
    struct Case { const char* id; std::size_t modules; std::size_t entries; const char* slider; float min, max; };
    const Case cases[] = {
        {"lumineux", 6, 19, "stretch_factor", 3, 100},   {"retro", 8, 44, "shimmer_amount", 0.05f, 0.7f},
        {"evolutif", 10, 20, "stretch_factor", 3, 100},  {"spectral", 5, 16, "blur_amount", 1, 10},
        {"sacred", 7, 34, "blur_amount", 1, 10},         {"chimera", 6, 30, "morph_depth", 0, 1},
    };
    for (const Case& k : cases) {
        const StyleRecipe r = lookupStyleRecipe(k.id);
        EXPECT_EQ(r.modules.size(), k.modules) << k.id;
        EXPECT_EQ(entryCount(r), k.entries) << k.id;
        EXPECT_EQ(r.sliderParam, k.slider) << k.id;
        EXPECT_EQ(r.sliderMin, k.min) << k.id;
        EXPECT_EQ(r.sliderMax, k.max) << k.id;
    }
    const StyleRecipe evolutif = lookupStyleRecipe("evolutif");
    EXPECT_EQ(evolutif.ranges.count("reverb"), 0u);
    EXPECT_EQ(evolutif.ranges.count("stereo_width"), 0u);
}

TEST(StyleRecipes, EveryStyleRecipeIsWellFormed) {
    const auto ids = listModuleIds();
    for (const auto& style : styleCatalog()) {
        const StyleRecipe r = lookupStyleRecipe(style.id);
        // The generated style has an empty chain, so there is nothing to check.
        if (style.generated) continue;
        // Getting the fallback chain here means that a catalogued style has no recipe under its
        // id, which the lookup itself would not report.
        EXPECT_NE(r.modules, (std::vector<std::string>{"paulstretch", "lowpass", "reverb"})) << style.id;
        for (const auto& m : r.modules) {
            EXPECT_NE(std::find(ids.begin(), ids.end(), m), ids.end()) << style.id << ": " << m;
            // Ranges are keyed by module id, so two copies of a module in one chain would have to
            // share one set.
            EXPECT_EQ(std::count(r.modules.begin(), r.modules.end(), m), 1) << style.id << ": " << m;
        }
        for (const auto& [module, keys] : r.ranges) {
            EXPECT_NE(std::find(r.modules.begin(), r.modules.end(), module), r.modules.end()) << style.id;
            for (const auto& [key, range] : keys) {
                EXPECT_LE(range.min, range.max) << style.id << " " << module << "." << key;
                // The suffix "@1" marks a right-channel value; recipes give ranges for the plain
                // key.
                EXPECT_FALSE(key.size() >= 2 && key.compare(key.size() - 2, 2, "@1") == 0);
            }
        }
    }
}

TEST(StyleRecipes, FixedAndNegativeEntriesSurvive) {
    const auto lumineux = lookupStyleRecipe("lumineux");
    // An entry with equal ends is a fixed value, not a range to draw from.
    EXPECT_EQ(lumineux.ranges.at("lowpass").at("order").min, 2.0f);
    EXPECT_EQ(lumineux.ranges.at("lowpass").at("order").max, 2.0f);
    EXPECT_EQ(lumineux.ranges.at("lowpass").at("lfo_enabled").max, 0.0f);
    EXPECT_EQ(lookupStyleRecipe("spatial").ranges.at("delay").at("feedback_lfo_enabled").min, 1.0f);
    EXPECT_EQ(lookupStyleRecipe("choral").ranges.at("formant").at("formant_shift").min, -20.0f);
    EXPECT_EQ(lookupStyleRecipe("minimal").ranges.at("compressor").at("threshold_db").max, -10.0f);
    EXPECT_EQ(lookupStyleRecipe("evolutif").ranges.at("harmonic_shift").at("octave_shift").min, -1.0f);

    // The lookup hands out a copy: emptying this one must leave the next lookup with its 8
    // modules.
    StyleRecipe a = lookupStyleRecipe("retro");
    a.modules.clear();
    a.ranges.clear();
    EXPECT_EQ(lookupStyleRecipe("retro").modules.size(), 8u) << "lookups are independent";
}

TEST(StyleRecipes, CanonicalRankOrdersAStableSort) {
    EXPECT_EQ(canonicalModuleRank("paulstretch"), 0);
    EXPECT_EQ(canonicalModuleRank("lowpass"), 1);
    EXPECT_EQ(canonicalModuleRank("reverb"), 2);
    EXPECT_EQ(canonicalModuleRank("micro_drift"), 3);
    // An id that is not recognised, including one in the wrong case, ranks 1, the same as the
    // filters.
    EXPECT_EQ(canonicalModuleRank(""), 1);
    EXPECT_EQ(canonicalModuleRank("Reverb"), 1);
    std::vector<std::string> chain = {"reverb", "lowpass", "paulstretch", "compressor", "delay", "chorus"};
    // The sort must be stable because ranks tie: "lowpass" and "chorus" both rank 1 and keep their
    // input order. "compressor" comes in before "delay" and leaves after it, so its rank has to be
    // the higher.
    std::stable_sort(chain.begin(), chain.end(), [](const std::string& a, const std::string& b) {
        return canonicalModuleRank(a) < canonicalModuleRank(b);
    });
    EXPECT_EQ(chain, (std::vector<std::string>{"paulstretch", "lowpass", "chorus", "reverb", "delay", "compressor"}));
}

}  // namespace
}  // namespace nimbral
