// The random style's generated chain: sizes by chaos, weights by brightness,
// conflicts, ordering and the filter / space guarantees.
#include <gtest/gtest.h>

#include <algorithm>

#include "generation/RandomRecipeChain.h"
#include "generation/StyleRecipes.h"

namespace nimbral {
namespace {

bool has(const std::vector<std::string>& v, const char* id) { return std::find(v.begin(), v.end(), id) != v.end(); }

// The weight sum is compared exactly, so adding, removing or reweighting a pool entry means
// updating the size and the sum here, and the first or last id if the ends move.
TEST(RandomRecipeChain, PoolAndConflictTables) {
    const auto& pool = randomRecipePool();
    ASSERT_EQ(pool.size(), 35u);
    EXPECT_EQ(pool.front().moduleId, "lowpass");
    EXPECT_EQ(pool.back().moduleId, "fade");
    float sum = 0;
    for (const auto& e : pool) {
        sum += e.weight;
        // "paulstretch" is kept out of the pool because the builder puts it at the front of each
        // chain itself, as the seed sweep below checks; a drawn one could come second.
        EXPECT_NE(e.moduleId, "paulstretch");
        EXPECT_NE(e.moduleId, "stretch");
        EXPECT_NE(e.moduleId, "spectral_crosssynth");
    }
    EXPECT_EQ(sum, 52.0f);
    const auto& conflicts = randomRecipeConflicts();
    EXPECT_EQ(conflicts.size(), 16u);
    EXPECT_EQ(conflicts.at("pitch"), (std::vector<std::string>{"harmonic_shift"}));
    // The table reads one way: "chord_layer" lists "pitch", but the list of "pitch" holds only
    // "harmonic_shift". Looking up one module does not give every pair it belongs to.
    EXPECT_EQ(conflicts.at("chord_layer"), (std::vector<std::string>{"pitch"}));
    EXPECT_EQ(conflicts.count("reverb"), 0u);
}

TEST(RandomRecipeChain, BrightnessScalesWeightsButNeverBelowOne) {
    const auto dark = brightnessWeightFactors(-60);
    // The rounding and the floor of 1 are worked here on base weights 3 and 2. A result of 8 needs
    // a lowpass factor from 2.5 to just under 2.84; a result of 1 needs a highpass factor under
    // 0.75.
    EXPECT_EQ(std::max(1.0f, std::round(3 * dark.at("lowpass"))), 8.0f);
    EXPECT_EQ(std::max(1.0f, std::round(2 * dark.at("highpass"))), 1.0f);
    EXPECT_TRUE(brightnessWeightFactors(10).empty());
    EXPECT_TRUE(brightnessWeightFactors(-19).empty());
    EXPECT_EQ(brightnessWeightFactors(-20).at("lowpass"), 1.8f);
    EXPECT_EQ(brightnessWeightFactors(20).at("lowpass"), 0.6f);
    EXPECT_EQ(brightnessWeightFactors(50).at("lowpass"), 0.3f);
}

TEST(RandomRecipeChain, SizeOrderAndGuaranteesOverManySeeds) {
    for (int chaos : {0, 100}) {
        for (int brightness : {-60, 0, 60}) {
            for (std::uint32_t seed = 1; seed <= 200; ++seed) {
                std::mt19937 rng(seed);
                const auto chain = buildRandomRecipeChain(chaos, brightness, rng);
                ASSERT_FALSE(chain.empty());
                EXPECT_EQ(chain.front(), "paulstretch");
                const std::size_t drawnMax = chaos == 0 ? 3 : 10;
                // The 3 extra places leave room for paulstretch, a filter and a space module added
                // by the guarantees: at most 6 modules at chaos 0 and 13 at chaos 100.
                EXPECT_LE(chain.size(), drawnMax + 3);
                EXPECT_TRUE(has(chain, "lowpass") || has(chain, "highpass"));
                EXPECT_FALSE(has(chain, "lowpass") && has(chain, "highpass"));
                EXPECT_TRUE(has(chain, "reverb") || has(chain, "shimmer_reverb") || has(chain, "delay"));
                EXPECT_FALSE(has(chain, "pitch") && has(chain, "harmonic_shift"));
                EXPECT_FALSE(has(chain, "tremolo") && has(chain, "harmonic_tremolo"));
                // Starting at 2 leaves paulstretch out of the rank comparison. For a, reverb, b
                // both pairs are skipped, and a is not compared with b.
                for (std::size_t i = 2; i < chain.size(); ++i) {
                    if (chain[i] == "reverb" || chain[i] == "lowpass") continue;  // placed by the guarantees
                    if (chain[i - 1] == "reverb" || chain[i - 1] == "lowpass") continue;
                    EXPECT_LE(canonicalModuleRank(chain[i - 1]), canonicalModuleRank(chain[i])) << seed;
                }
                std::mt19937 again(seed);
                EXPECT_EQ(buildRandomRecipeChain(chaos, brightness, again), chain) << "same seed, same chain";
            }
        }
    }
}

TEST(RandomRecipeChain, ChaosSetsHowManyModulesAreDrawn) {
    std::size_t fewest = 100, most = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        const auto chain = buildRandomRecipeChain(100, 0, rng);
        fewest = std::min(fewest, chain.size());
        most = std::max(most, chain.size());
    }
    EXPECT_GE(most, 9u) << "chaos 100 draws 7 to 10 modules";
    std::size_t smallMost = 0;
    for (std::uint32_t seed = 1; seed <= 300; ++seed) {
        std::mt19937 rng(seed);
        smallMost = std::max(smallMost, buildRandomRecipeChain(0, 0, rng).size());
    }
    EXPECT_LE(smallMost, 6u) << "chaos 0 draws 2 or 3 modules";
    // Integer division: a largest small chain of 6 gives 3, so the shortest chain at chaos 100
    // must have at least 4 modules.
    EXPECT_GT(fewest, smallMost / 2);
}

}  // namespace
}  // namespace nimbral
