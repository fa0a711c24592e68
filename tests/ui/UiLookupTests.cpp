// The UI's id lookups: exact, case-sensitive keys with their fallbacks, the style tints through the HSV
// clamp, and the accent gradient's stops.
#include <gtest/gtest.h>

#include "ui/shell/UiLookups.h"

using namespace nimbral::ui;

TEST(UiLookups, IdsMapToGlyphsWithTheirFallbacks) {
  struct Case {
    QString (*lookup)(const QString&);
    const char* id;
    const char* glyph;
  };
  const Case cases[] = {
      {moduleGlyphFor, "paulstretch", "left-right-arrows"},
      {moduleGlyphFor, "bitcrush", "grid"},
      {moduleGlyphFor, "gain", "gauge"},
      {moduleGlyphFor, "normalize", "speaker-outline"},  // its own outlined speaker, not the volume icon
      {moduleGlyphFor, "stretch", "circle"},  // an engine module the catalogue does not list
      {moduleGlyphFor, "", "circle"},
      {moduleGlyphFor, "Reverb", "circle"},
      {styleGlyphFor, "random", "die"},
      {styleGlyphFor, "sacred", "star"},
      {styleGlyphFor, "spatial", "circle"},  // no key of its own
      {customPresetGlyphFor, "music", "single-note"},
      {customPresetGlyphFor, "Moon", "link"},  // keys are case-sensitive
      {customPresetGlyphFor, "", "link"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    EXPECT_EQ(c.lookup(QString::fromLatin1(c.id)), QString::fromLatin1(c.glyph));
  }
}

TEST(UiLookups, StyleTintsFallBackToLumineux) {
  EXPECT_EQ(styleColor(QStringLiteral("spatial"), StyleTint::Base).name(), QStringLiteral("#8872f9"));
  EXPECT_EQ(styleColor(QStringLiteral("random"), StyleTint::Base).name(), QStringLiteral("#00998f"));
  EXPECT_EQ(styleColor(QStringLiteral("nope"), StyleTint::Pale).name(), QStringLiteral("#00f1fb"));
  EXPECT_EQ(styleColor(QStringLiteral("brumeux"), StyleTint::Deep).name(), QStringLiteral("#4e4968"));
  EXPECT_EQ(styleColor(QStringLiteral("brumeux"), StyleTint::Deep).alpha(), 255);
}

TEST(UiLookups, HsvClampKeepsOpaqueColoursAndDropsAlpha) {
  EXPECT_EQ(hsvClampColor(QColor(0x12, 0x34, 0x56)).name(), QStringLiteral("#123456"));
  const QColor grey = hsvClampColor(QColor(0x80, 0x80, 0x80, 0x10));
  EXPECT_EQ(grey.name(), QStringLiteral("#808080")) << "achromatic colours keep their value";
  EXPECT_EQ(grey.alpha(), 255);
}

TEST(UiLookups, AccentGradientHasThreeStopsAndBrightensThem) {
  const auto plain = accentGradientStops(false);
  const auto bright = accentGradientStops(true);
  EXPECT_EQ(plain[0].position, 0.0);
  EXPECT_EQ(plain[1].position, 0.55);
  EXPECT_EQ(plain[2].position, 1.0);
  EXPECT_EQ(plain[0].color.name(), QStringLiteral("#763ae2"));
  EXPECT_EQ(plain[2].color.name(), QStringLiteral("#18b8ac"));
  for (size_t i = 0; i < plain.size(); ++i) {
    EXPECT_EQ(bright[i].position, plain[i].position);
    EXPECT_GT(bright[i].color.valueF(), plain[i].color.valueF());
  }
}

TEST(UiLookups, ChainStagesHaveTheirColoursAndOtherStagesNone) {
  const std::pair<int, QColor> cases[] = {
      {-1, QColor("#C084FC")}, {0, QColor("#8B5CF6")}, {1, QColor("#ECC94B")},  {2, QColor("#4299E1")},
      {3, QColor("#A0AEC0")},  {4, QColor(0, 0, 0, 0)}, {-2, QColor(0, 0, 0, 0)},
  };
  for (const auto& [stage, colour] : cases) EXPECT_EQ(chainStageColor(stage).rgba(), colour.rgba()) << stage;
}
