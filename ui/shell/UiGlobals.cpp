// QML faces of the UI lookups.
#include "ui/shell/UiGlobals.h"

#include <QVariantMap>

#include "ui/shell/UiLookups.h"

namespace nimbral::ui {

// Forwards calls from QML to the free lookup functions and keeps no state. Icon lookups take two
// steps, from id to glyph name and from glyph name to URL, while the tint methods differ only in
// the StyleTint they pass.
QUrl ModuleIcons::moduleIconFor(const QString& moduleId) const { return glyphUrl(moduleGlyphFor(moduleId)); }
QUrl StyleIcons::styleIconFor(const QString& styleId) const { return glyphUrl(styleGlyphFor(styleId)); }
QUrl CustomIcons::customPresetIconFor(const QString& iconId) const {
  return glyphUrl(customPresetGlyphFor(iconId));
}

QColor StyleGradients::styleColorDeep(const QString& id) const { return styleColor(id, StyleTint::Deep); }
QColor StyleGradients::styleColorBase(const QString& id) const { return styleColor(id, StyleTint::Base); }
QColor StyleGradients::styleColorBright(const QString& id) const { return styleColor(id, StyleTint::Bright); }
QColor StyleGradients::styleColorPale(const QString& id) const { return styleColor(id, StyleTint::Pale); }

// The qualified name is needed: unqualified, the call would find this member and recurse without
// end.
QColor Recipes::hsvClampColor(const QColor& color) const { return nimbral::ui::hsvClampColor(color); }

QVariantList Recipes::accentGradientStops(bool bright) const {
  QVariantList stops;
  for (const auto& stop : nimbral::ui::accentGradientStops(bright)) {
    // Each stop becomes one map in the list, and QML reads its entries by these exact key names.
    stops << QVariantMap{{QStringLiteral("position"), stop.position}, {QStringLiteral("color"), stop.color}};
  }
  return stops;
}

}  // namespace nimbral::ui
