// New entries, stage order, rebuild from the used-parameter log, hashing, stereo spread and value texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "model/ChainModel.h"
#include "model/ModuleCatalog.h"
#include "model/ParamValueText.h"

using namespace nimbral;

namespace {

// Covers the chain model around the module catalogue: start values of new entries, sorting by
// stage, rebuilding a chain from logged parameter records, hashing those records, stereo spread
// and the texts shown for values. Most expectations are concrete numbers taken from the
// catalogue's ranges and defaults, so a change to a module's range, default or stage can break
// tests here without any change in logic. "stretch" serves throughout as the id that the catalogue
// does not know. The tests share no mutable state and can run in any order.
const ParamDef& paramOf(const std::string& module, const std::string& key) {
    // The module must be catalogued and the key must belong to it, because both lookup results are
    // dereferenced directly. A new row in the value text table has to respect this.
    const auto& params = findModuleDescriptor(module)->params;
    return *std::find_if(params.begin(), params.end(), [&](const ParamDef& p) { return p.key == key; });
}

ChainEntry entryOf(const std::string& module) {
    ChainEntry e;
    e.moduleId = module;
    return e;
}

}  // namespace

TEST(ChainEntryCreation, StartsAtSnappedPreferredMidpointsOrDefaults) {
    const ChainEntry reverb = createChainEntry("reverb", 7);
    EXPECT_EQ(reverb.instanceId, 7);
    EXPECT_EQ(reverb.params.size(), findModuleDescriptor("reverb")->params.size());
    EXPECT_FLOAT_EQ(reverb.params.at("wet"), 0.58f);  // 0.575 snapped to the 0.01 grid
    EXPECT_FLOAT_EQ(reverb.params.at("room_size"), 0.75f);
    EXPECT_FLOAT_EQ(reverb.params.at("damping"), 0.45f);
    EXPECT_EQ(reverb.params.at("wet_lfo_rate"), 0.1f);  // no preferred range: the default
    EXPECT_FALSE(reverb.bypassed);
    EXPECT_EQ(reverb.stereoSpread, 0.0f);

    // Midpoints at or below the catalogue minimum come out as the minimum.
    EXPECT_EQ(createChainEntry("harmonic_tremolo", 0).params.at("depth"), 0.3f);
    EXPECT_EQ(createChainEntry("formant", 0).params.at("wet"), 0.4f);
    EXPECT_EQ(createChainEntry("spectral_gate", 0).params.at("inverse"), 0.0f);

    const auto eq = createChainEntry("eq_parametric", 0);
    for (const auto& def : findModuleDescriptor("eq_parametric")->params)
        EXPECT_EQ(eq.params.at(def.key), def.defaultValue);

    // An unknown id still yields an entry that keeps its name but has no parameters, unlike the
    // rebuild from records, which creates no entry for it.
    const ChainEntry unknown = createChainEntry("stretch", 3);
    EXPECT_EQ(unknown.moduleId, "stretch");
    EXPECT_TRUE(unknown.params.empty());
}

TEST(ChainEntryCreation, EveryStartValueLiesInItsRange) {
    for (const auto& d : moduleCatalog()) {
        const ChainEntry e = createChainEntry(d.id, 0);
        // Walks each module's parameters and not the entry's map, so a parameter that never got a
        // start value makes at() throw and fails the test.
        for (const auto& p : d.params) {
            const float v = e.params.at(p.key);
            EXPECT_GE(v, p.min) << d.id << "." << p.key;
            EXPECT_LE(v, p.max) << d.id << "." << p.key;
        }
    }
}

TEST(ChainEntryCreation, PhaseSeedIsARandomWholeNumber) {
    std::set<float> seeds;
    for (int i = 0; i < 8; ++i) {
        // Whole numbers up to 999999 are well below 2^24, the point up to which a float holds
        // every integer exactly, so the seed loses nothing by being stored as a parameter.
        const float seed = createChainEntry("paulstretch", i).params.at("phase_seed");
        EXPECT_EQ(seed, std::floor(seed));
        EXPECT_GE(seed, 0.0f);
        EXPECT_LE(seed, 999999.0f);
        seeds.insert(seed);
    }
    // Eight equal draws from so wide a range are practically impossible, so a single distinct
    // value means the seed is not random.
    EXPECT_GT(seeds.size(), 1u);
}

TEST(ChainOrder, SortsByStageAndKeepsEqualStagesInOrder) {
    Chain chain;
    // "chorus" comes before "reverse" here and both are stage 1, so a stable sort leaves them in
    // that order. The next test feeds them the other way round.
    for (const char* id : {"fade", "reverb", "chorus", "reverse", "paulstretch", "delay", "lowpass", "stretch"})
        chain.push_back(entryOf(id));
    sortChainByStage(chain);
    std::vector<std::string> ids;
    for (const auto& e : chain) ids.push_back(e.moduleId);
    // "stretch" is not catalogued: it compares equal to everything and keeps its place at the end.
    EXPECT_EQ(ids, (std::vector<std::string>{"paulstretch", "lowpass", "chorus", "reverse", "reverb", "delay", "fade",
                                             "stretch"}));
}

TEST(ChainOrder, CataloguedChainsEndUpInNonDecreasingStage) {
    Chain chain;
    const auto& catalog = moduleCatalog();
    // Walks the catalogue backwards so that the input does not already have the catalogue's order.
    // Testing before decrementing keeps the unsigned index from wrapping: with three modules it
    // visits 2, 1, 0.
    for (std::size_t i = catalog.size(); i-- > 0;) chain.push_back(entryOf(catalog[i].id));
    sortChainByStage(chain);
    for (std::size_t i = 1; i < chain.size(); ++i)
        EXPECT_LE(findModuleDescriptor(chain[i - 1].moduleId)->stage, findModuleDescriptor(chain[i].moduleId)->stage);
    // reverse (stage 1) was met before chorus (stage 1) in the input and stays before it.
    const auto pos = [&](const char* id) {
        return std::find_if(chain.begin(), chain.end(), [&](const ChainEntry& e) { return e.moduleId == id; }) -
               chain.begin();
    };
    EXPECT_LT(pos("reverse"), pos("chorus"));
}

TEST(ChainFromRecords, MergesDefaultsAndLoggedValuesInStageOrder) {
    // Ids follow the first appearance of each catalogued module, and sorting comes afterwards:
    // "reverb" is met first and gets 0, "paulstretch" gets 1 but ends up in front. The marker
    // record only says that the module was present, so its parameters stay at their defaults and
    // the marker itself never becomes one.
    const std::vector<UsedParam> records = {
        {"reverb", "decay", 0.9f},
        {"stretch", "stretch_factor", 10.0f},  // not catalogued: no entry, no instance id used
        {"reverb", "decay@1", 0.95f},
        {"paulstretch", kPresentMarker, 0.0f},
    };
    const Chain chain = chainFromParamRecords(records);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].moduleId, "paulstretch");
    EXPECT_EQ(chain[0].instanceId, 1);
    EXPECT_EQ(chain[0].params.at("stretch_factor"), 30.0f);
    EXPECT_FALSE(chain[0].params.contains(kPresentMarker));

    const ChainEntry& reverb = chain[1];
    EXPECT_EQ(reverb.moduleId, "reverb");
    EXPECT_EQ(reverb.instanceId, 0);
    EXPECT_EQ(reverb.params.at("decay"), 0.9f);
    EXPECT_EQ(reverb.params.at("decay@1"), 0.95f);
    EXPECT_EQ(reverb.params.at("room_size"), 0.6f);
    // decay is not a reverb parameter, so no pair counts toward the estimate.
    EXPECT_EQ(reverb.stereoSpread, 0.0f);

    const Chain withSpread =
        chainFromParamRecords({{"reverb", "wet", 0.5f}, {"reverb", "wet@1", 0.6f}, {"reverb", "wet", 0.4f}});
    ASSERT_EQ(withSpread.size(), 1u);
    EXPECT_EQ(withSpread[0].params.at("wet"), 0.4f);  // the later record wins
    // The last left value, 0.4, is compared with the right value, 0.6: a difference of 0.2 over
    // the 0.2 to 0.92 range is about 0.278, and dividing by the 40 % limit (times 2.5) gives about
    // 0.694. Using the earlier 0.5 would give half of that.
    EXPECT_NEAR(withSpread[0].stereoSpread, 0.2f / 0.72f * 2.5f, 1e-5f);
}

TEST(ChainHash, DescribesTheRebuiltChain) {
    // Zero stands for a chain without any catalogued module, so every catalogued module has to
    // hash to something else, even when only its marker was logged.
    EXPECT_EQ(chainParamHash({}), 0u);
    EXPECT_EQ(chainParamHash({{"stretch", "x", 1.0f}}), 0u);
    for (const auto& d : moduleCatalog()) EXPECT_NE(chainParamHash({{d.id, kPresentMarker, 0.0f}}), 0u) << d.id;

    const std::vector<UsedParam> base = {{"reverb", "wet", 0.5f}, {"reverb", "damping", 0.3f}};
    const std::vector<UsedParam> reordered = {{"reverb", "damping", 0.3f}, {"reverb", "wet", 0.5f}};
    EXPECT_EQ(chainParamHash(base), chainParamHash(reordered));
    // Values are coarsened before hashing: a difference of 0.00001 disappears, while 0.5 against
    // 0.6 in the next check does not.
    EXPECT_EQ(chainParamHash(base), chainParamHash({{"reverb", "wet", 0.50001f}, {"reverb", "damping", 0.3f}}));
    EXPECT_NE(chainParamHash(base), chainParamHash({{"reverb", "wet", 0.6f}, {"reverb", "damping", 0.3f}}));
    // Order counts only among records for the same parameter, since the later one wins: these two
    // lists rebuild to wet 0.6 and wet 0.5.
    EXPECT_NE(chainParamHash({{"reverb", "wet", 0.5f}, {"reverb", "wet", 0.6f}}),
              chainParamHash({{"reverb", "wet", 0.6f}, {"reverb", "wet", 0.5f}}));
    // Values far outside any range (or not finite) must hash without undefined conversions.
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_NE(
        chainParamHash({{"reverb", "wet", inf}, {"reverb", "damping", std::nanf("")}, {"reverb", "room_size", -3e38f}}),
        0u);
}

TEST(StereoSpread, RightValueStaysNearTheLeftAndIsRepeatable) {
    // With no spread the left value is returned untouched, even though 7.0 lies outside the range;
    // clamping here would alter channels that should match. A NaN spread counts as none, and a
    // range of zero width leaves no room to move.
    EXPECT_EQ(spreadParamValue(5, "reverb", "wet", 7.0f, 0.0f, 0.2f, 0.92f), 7.0f);
    EXPECT_EQ(spreadParamValue(5, "reverb", "wet", 0.5f, std::nanf(""), 0.2f, 0.92f), 0.5f);
    EXPECT_EQ(spreadParamValue(5, "lowpass", "order", 2.0f, 1.0f, 2.0f, 2.0f), 2.0f);

    bool anyDiffers = false;
    for (std::uint64_t seed = 0; seed < 50; ++seed) {
        const float right = spreadParamValue(seed, "reverb", "wet", 0.5f, 1.0f, 0.2f, 0.92f);
        EXPECT_EQ(right, spreadParamValue(seed, "reverb", "wet", 0.5f, 1.0f, 0.2f, 0.92f));
        EXPECT_GE(right, 0.2f);
        EXPECT_LE(right, 0.92f);
        // At full spread the right value may move by at most 40 % of the range, here 0.288, so it
        // stays between 0.212 and 0.788. The small extra term absorbs float rounding.
        EXPECT_LE(std::fabs(right - 0.5f), 0.4f * 0.72f + 1e-6f);
        // A single seed might happen to land on the left value, so it is enough that one of the
        // fifty moves it.
        anyDiffers = anyDiffers || right != 0.5f;
    }
    EXPECT_TRUE(anyDiffers);
    // A NaN on the left does not pass through: the result is the upper end of the range.
    EXPECT_EQ(spreadParamValue(1, "reverb", "wet", std::nanf(""), 1.0f, 0.2f, 0.92f), 0.92f);
}

TEST(StereoSpread, EstimateFromRightChannelValues) {
    ChainEntry e = entryOf("reverb");
    e.params = {{"wet", 0.5f}, {"damping", 0.5f}};
    // Without any "@1" value there is no pair to compare, and the estimate is 0 instead of a
    // division by zero pairs.
    EXPECT_EQ(estimateStereoSpread(e), 0.0f);
    e.params["wet@1"] = 0.9f;  // 0.4 of a 0.72 range: beyond 40 % counts as 1
    EXPECT_EQ(estimateStereoSpread(e), 1.0f);
    e.params["damping@1"] = 0.5f;
    // The estimate is the mean over all pairs: "wet" counts as 1 and "damping", equal on both
    // sides, as 0, giving 0.5. A matching pair therefore lowers the result and is not ignored.
    EXPECT_FLOAT_EQ(estimateStereoSpread(e), 0.5f);
    EXPECT_EQ(estimateStereoSpread(entryOf("stretch")), 0.0f);

    EXPECT_TRUE(supportsStereoSpread("micro_drift"));
    EXPECT_FALSE(supportsStereoSpread("lowpass"));
    EXPECT_TRUE(isSourceModule("spectral_freeze"));
    EXPECT_FALSE(isSourceModule("stretch"));
}

TEST(ParamValueText, CardTexts) {
    struct Case {
        const char* module;
        const char* key;
        float value;
        const char* text;
    };
    // Several rows sit on an edge. The sign is chosen after rounding, so -0.2 semitones reads "0
    // st" and not "-0 st". Shape values round to the nearest name, 1.6 giving the one for 2, and
    // anything without a name gives an empty text. Some small depths are shown relative to a full
    // scale below 1: a chorus depth of 0.01 out of 0.03 reads 33%.
    const Case cases[] = {
        {"paulstretch", "stretch_factor", 30.0f, "30x"},
        {"spectral_freeze", "freeze_position", 0.5f, "50%"},
        {"paulstretch", "window_size_sec", 0.35f, "0.35 s"},
        {"pitch", "semitones", 7.0f, "+7 st"},
        {"pitch", "semitones", -3.0f, "-3 st"},
        {"pitch", "semitones", -0.2f, "0 st"},
        {"harmonic_shift", "octave_shift", 1.0f, "+1 oct"},
        {"harmonic_shift", "octave_shift", 0.0f, "0 oct"},
        {"compressor", "ratio", 4.0f, "4.0:1"},
        {"harmonic_tremolo", "phase_offset", 120.0f, "120\xC2\xB0"},
        {"lowpass", "lfo_shape", 2.0f, "Square"},
        {"lowpass", "lfo_shape", 1.6f, "Square"},
        {"lowpass", "lfo_shape", 3.0f, ""},
        {"lowpass", "lfo_shape", -1.0f, ""},
        {"lowpass", "lfo_shape", std::nanf(""), ""},
        {"lowpass", "lfo_shape", 3e38f, ""},
        {"lowpass", "lfo_enabled", 1.0f, ""},
        {"reverse", "partial", 0.25f, "25%"},
        {"chorus", "depth", 0.03f, "100%"},
        {"chorus", "depth", 0.01f, "33%"},
        {"tape_saturation", "wow_depth", 0.001f, "14%"},
        {"tape_saturation", "flutter_depth", 0.0003f, "20%"},
        {"tape_saturation", "hiss_amount", 0.005f, "17%"},
        {"lowpass", "cutoff", 2004.0f, "2000 Hz"},
        {"lowpass", "resonance", 1.26f, "1.3"},
        {"eq_parametric", "low_gain_db", -2.5f, "-2.5 dB"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatParamValue(c.value, paramOf(c.module, c.key)), c.text)
            << c.module << "." << c.key << " " << c.value;

    // Absurd values still give a bounded text.
    EXPECT_LE(formatParamValue(3e38f, paramOf("lowpass", "cutoff")).size(), 40u);
    EXPECT_FALSE(formatParamValue(std::numeric_limits<float>::infinity(), paramOf("lowpass", "cutoff")).empty());
}
