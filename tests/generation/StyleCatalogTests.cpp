// The style and mood-preset catalogs: order, lookups, sliders and preset links.
#include <gtest/gtest.h>

#include "generation/StyleCatalog.h"

namespace nimbral {
namespace {

// Pins the catalogs that other code looks up by id or by position. Order and size are checked
// first, then findStyle, then the way a preset leads through its styleId to a style and that
// style's slider. Both catalogs are read through references, and the style catalog has to be the
// same object on each call, because findStyle returns pointers into it.
TEST(StyleCatalog, HoldsTheStylesAndPresetsInDisplayOrder) {
    const auto& styles = styleCatalog();
    ASSERT_EQ(styles.size(), 22u);
    EXPECT_EQ(styles.front().id, "random");
    EXPECT_TRUE(styles.front().generated);
    EXPECT_TRUE(styles.front().modules.empty());
    EXPECT_EQ(styles[1].id, "lumineux");
    EXPECT_EQ(styles.back().id, "sacred");
    // Starts at 1 because entry 0, "random", is the generated style and has no modules of its own.
    for (std::size_t i = 1; i < styles.size(); ++i) {
        EXPECT_FALSE(styles[i].generated) << styles[i].id;
        EXPECT_FALSE(styles[i].modules.empty()) << styles[i].id;
    }
    const auto& presets = moodPresetCatalog();
    ASSERT_EQ(presets.size(), 20u);
    EXPECT_EQ(presets.front().id, "dreamy_voice");
    EXPECT_EQ(presets.back().id, "ancient_chant");
    for (const auto& p : presets) EXPECT_NE(findStyle(p.styleId), nullptr) << p.id << " names a style";
    EXPECT_EQ(&styleCatalog(), &styles) << "built once";
}

TEST(StyleCatalog, FindStyleMatchesExactly) {
    ASSERT_NE(findStyle("random"), nullptr);
    EXPECT_EQ(findStyle("random"), &styleCatalog()[0]);
    // Matching is by exact text: a capital letter, a trailing space or an empty id finds nothing.
    for (const char* miss : {"Random", "", "lumineux ", "cathedral"}) EXPECT_EQ(findStyle(miss), nullptr) << miss;
}

TEST(StyleCatalog, PresetsSelectStylesWithTheirSliders) {
    const auto& presets = moodPresetCatalog();
    // Read by position, so the id check that follows fails first if a preset is inserted ahead of
    // it.
    const MoodPreset& frozen = presets[8];
    EXPECT_EQ(frozen.id, "frozen_time");
    EXPECT_EQ(frozen.stretch, 1);
    EXPECT_EQ(frozen.durationMinutes, 8.0f);
    const StyleDescriptor* spectral = findStyle(frozen.styleId);
    ASSERT_NE(spectral, nullptr);
    EXPECT_EQ(spectral->sliderLabel, "Blur Amount");
    EXPECT_EQ(spectral->sliderUnit, "");

    const MoodPreset& dna = presets[18];
    EXPECT_EQ(dna.id, "dna_splice");
    EXPECT_EQ(dna.brightness, 0);
    const StyleDescriptor* chimera = findStyle(dna.styleId);
    ASSERT_NE(chimera, nullptr);
    EXPECT_EQ(chimera->sliderLabel, "Fusion");
    EXPECT_EQ(chimera->sliderUnit, "%");
    EXPECT_EQ(chimera->sliderModule, "spectral_crosssynth");

    const StyleDescriptor* sombre = findStyle("sombre");
    EXPECT_EQ(sombre->sliderLabel, "Stretch");
    EXPECT_EQ(sombre->sliderUnit, "x");
    // These ends set the stretch scale: halfway between 3 and 100 is 51.5.
    EXPECT_EQ(sombre->sliderMin, 3);
    EXPECT_EQ(sombre->sliderMax, 100);
}

}  // namespace
}  // namespace nimbral
