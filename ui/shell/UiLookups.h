// The UI's pure lookups: module, style and preset-icon ids to glyphs, the four tints of a style, the HSV
// clamp and the shared accent gradient. Ids compare exactly and case-sensitively; unknown ids fall back.
#pragma once

#include <QColor>
#include <QString>
#include <QUrl>

#include <array>

namespace nimbral::ui {

// Glyph names are the file names (without ".svg") of the icons in the UI resources.
QString moduleGlyphFor(const QString& moduleId);
QString styleGlyphFor(const QString& styleId);
QString customPresetGlyphFor(const QString& iconId);

// The resource URL of a glyph; a glyph without artwork yet shows as the plain circle.
QUrl glyphUrl(const QString& glyph);

// The colour of a chain stage's cards and headings: -1 (source) #C084FC, 0 #8B5CF6, 1 #ECC94B,
// 2 #4299E1, 3 #A0AEC0; any other stage is transparent.
QColor chainStageColor(int stage);

enum class StyleTint { Deep, Base, Bright, Pale };
QColor styleColor(const QString& styleId, StyleTint tint);

// Hue kept, saturation and value clamped to 0..1, alpha made opaque.
QColor hsvClampColor(const QColor& color);

struct GradientStop {
  qreal position;
  QColor color;
};
// The 90-degree accent gradient; bright lightens each stop by the factor 0.1.
std::array<GradientStop, 3> accentGradientStops(bool bright);

}  // namespace nimbral::ui
