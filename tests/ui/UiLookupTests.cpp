// The UI's id lookups: exact, case-sensitive keys with their fallbacks, the module icons' line weight and
// fallback ring, the style tints through the HSV clamp, and the accent gradient's stops.
#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>

#include <utility>
#include <vector>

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

// What every screen that shows a module icon draws: each of the 42 ids has a drawing of its own on the
// 256-unit canvas whose lines are 16 units wide, and any other id a ring between radii 88 and 104.
TEST(UiLookups, ModuleIconsDrawLinesSixteenUnitsWideAndFallBackToARing) {
  const char* const ids[] = {
      "paulstretch", "spectral_freeze", "lowpass", "highpass", "eq_parametric", "reverb", "shimmer_reverb",
      "delay", "stereo_width", "chorus", "phaser", "spectral_blur", "spectral_morph", "spectral_gate",
      "spectral_crosssynth", "tremolo", "harmonic_tremolo", "polyrhythm_tremolo", "breathing", "micro_drift",
      "temporal_evolution", "ring_mod", "pitch", "pitch_drift", "harmonic_shift", "frequency_shifter",
      "chord_layer", "resonator", "formant", "tape_saturation", "bitcrusher", "bitcrush", "wavefolder",
      "stutter", "glitch", "compressor", "gate", "normalize", "fade_in_out", "fade", "reverse", "gain"};
  const QRegularExpression strokeWidth(QStringLiteral("stroke-width=\"([^\"]*)\""));
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    const QString glyph = moduleGlyphFor(QString::fromLatin1(id));
    ASSERT_NE(glyph, QStringLiteral("circle"));
    QFile file(QStringLiteral(":") + glyphUrl(glyph).path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << glyph.toStdString() << " has no drawing";
    const QString document = QString::fromUtf8(file.readAll());
    EXPECT_TRUE(document.contains(QStringLiteral("viewBox=\"0 0 256 256\"")));
    if (!document.contains(QStringLiteral("stroke=\"#000000\""))) continue;  // a solid drawing
    int widths = 0;
    for (const QRegularExpressionMatch& match : strokeWidth.globalMatch(document)) {
      EXPECT_EQ(match.captured(1).toStdString(), "16") << glyph.toStdString();
      ++widths;
    }
    EXPECT_GT(widths, 0) << glyph.toStdString() << " leaves its line width to the default";
  }

  // The ring drawn at 256 px: ink from 88 to 104 px out from the centre along every axis, none elsewhere.
  QSvgRenderer ring(QStringLiteral(":") + glyphUrl(moduleGlyphFor(QStringLiteral("not_a_module"))).path());
  ASSERT_TRUE(ring.isValid());
  QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  ring.render(&painter);
  painter.end();
  const std::pair<int, int> axes[] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  for (const auto& [dx, dy] : axes) {
    SCOPED_TRACE(testing::Message() << "direction " << dx << "," << dy);
    std::vector<int> inked;
    for (int r = 0; r < 127; ++r) {
      if (qAlpha(image.pixel(128 + dx * r - (dx < 0), 128 + dy * r - (dy < 0))) > 127) inked.push_back(r);
    }
    ASSERT_FALSE(inked.empty());
    EXPECT_EQ(inked.front(), 88);
    EXPECT_EQ(inked.back(), 103);
    EXPECT_EQ(inked.size(), 16u) << "one unbroken band";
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
