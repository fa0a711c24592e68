// Lookup tables of the UI: first equal key wins, in the order listed.
#include "ui/shell/UiLookups.h"

#include <QFile>

#include <utility>

namespace nimbral::ui {
namespace {

// Turns ids into icon names, icon URLs and colours by searching small constant tables from front
// to back, with a fallback for ids that are not listed. Glyph names found here go on to glyphUrl,
// which checks that the icon exists before it builds the URL. Style tints pass through
// hsvClampColor, so they come out opaque and in RGB. The tables are compile-time constants and the
// functions change no shared state, so calls need no particular order.
template <size_t N>
QString lookup(const std::array<std::pair<const char*, const char*>, N>& table, const QString& key,
               const char* fallback) {
  for (const auto& [id, glyph] : table) {
    // The match is exact and case-sensitive: "Reverb" does not find "reverb".
    if (key == QLatin1String(id)) return QString::fromLatin1(glyph);
  }
  return QString::fromLatin1(fallback);
}

// The array size is written out by hand and must change with the rows: too small does not compile,
// too large leaves null entries at the end.
constexpr std::array<std::pair<const char*, const char*>, 41> kModuleGlyphs = {{
    {"paulstretch", "left-right-arrows"}, {"spectral_freeze", "snowflake"}, {"lowpass", "sliders"},
    {"highpass", "sliders"}, {"eq_parametric", "faders"}, {"reverb", "twin-bars"},
    {"shimmer_reverb", "sparkles-outline"}, {"delay", "repeat"}, {"stereo_width", "speaker-loud"},
    {"chorus", "waveform"}, {"phaser", "sine"}, {"spectral_blur", "fog-cloud"}, {"spectral_morph", "cycle"},
    {"spectral_gate", "grid"}, {"spectral_crosssynth", "merge"}, {"tremolo", "waveform"},
    {"harmonic_tremolo", "waveform"}, {"polyrhythm_tremolo", "metronome"}, {"breathing", "wind"},
    {"micro_drift", "heartbeat"}, {"temporal_evolution", "history"}, {"ring_mod", "open-ring"},
    {"pitch", "up-down-arrows"}, {"pitch_drift", "wave-line"}, {"harmonic_shift", "single-note"},
    {"frequency_shifter", "diagonal-arrow"}, {"chord_layer", "notes"}, {"resonator", "metronome"},
    {"formant", "waveform"}, {"tape_saturation", "cassette"}, {"bitcrusher", "grid"}, {"bitcrush", "grid"},
    {"wavefolder", "tornado"}, {"stutter", "grid"}, {"glitch", "bolt"}, {"compressor", "squeeze"},
    {"gate", "squeeze"}, {"normalize", "speaker-outline"}, {"fade_in_out", "falling-chart"},
    {"fade", "falling-chart"}, {"reverse", "u-turn"},
}};
// "gain" is the 42nd key, kept apart only so the table above stays readable.
constexpr std::array<std::pair<const char*, const char*>, 1> kModuleGlyphsTail = {{{"gain", "gauge"}}};

constexpr std::array<std::pair<const char*, const char*>, 21> kStyleGlyphs = {{
    {"random", "die"}, {"lumineux", "sun"}, {"sombre", "moon"}, {"chaud", "flame"}, {"vintage", "cassette"},
    {"choral", "group"}, {"minimal", "circle"}, {"aquatique", "drop"}, {"spectral", "heartbeat"},
    {"evolutif", "cycle"}, {"resonant", "metronome"}, {"retro", "television"}, {"brumeux", "fog-cloud-filled"},
    {"pulsant", "heart"}, {"alien", "broadcast"}, {"nuage", "cloud"}, {"organique", "leaf"},
    {"drone_profond", "waveform"}, {"cristallin", "diamond"}, {"chimera", "merge"}, {"sacred", "star"},
}};

constexpr std::array<std::pair<const char*, const char*>, 16> kCustomGlyphs = {{
    {"link", "link"}, {"waveform", "waveform"}, {"sparkle", "sparkles"}, {"cloud", "cloud"}, {"moon", "moon"},
    {"sun", "sun"}, {"flame", "flame"}, {"leaf", "leaf"}, {"drop", "drop"}, {"bolt", "bolt"}, {"star", "star"},
    {"heart", "heart"}, {"tornado", "tornado"}, {"snowflake", "snowflake"}, {"globe", "globe"},
    {"music", "single-note"},
}};

// Tints are written as 0xRRGGBB with the alpha byte left at zero; styleColor reads them through
// QColor::fromRgb, which ignores that byte.
struct StyleTints {
  const char* id;
  QRgb deep, base, bright, pale;
};

// The first row doubles as the fallback of styleColor, so putting another style in front changes
// the colours of every unknown id.
constexpr std::array<StyleTints, 21> kStyleTints = {{
    {"lumineux", 0x00615B, 0x00998F, 0x00C7A1, 0x00F1FB}, {"nuage", 0x005F6D, 0x0095AB, 0x00C2C8, 0x97E0FF},
    {"aquatique", 0x32529C, 0x5983E1, 0x61B0FF, 0xCAD1FF}, {"alien", 0x005B8B, 0x218ED0, 0x00BBF2, 0xB9D7FF},
    {"organique", 0x006336, 0x009D58, 0x43CB20, 0x00F8BF}, {"evolutif", 0x00614E, 0x00997C, 0x00CA81, 0x00F4E4},
    {"chimera", 0x326100, 0x5A962B, 0x9DBA00, 0x5EF882}, {"spatial", 0x5944B0, 0x8872F9, 0x8FA4FF, 0xDCC9FF},
    {"choral", 0x4149B7, 0x6A79FF, 0x79AAFF, 0xD2CEFF}, {"drone_profond", 0x773AA0, 0xB065E5, 0xB296FF, 0xF8BCFF},
    {"spectral", 0x663CB5, 0x996AFF, 0x9BA0FF, 0xE4C6FF}, {"retro", 0xAA0468, 0xF3399C, 0xFF67D7, 0xFFC1CC},
    {"resonant", 0xB0151E, 0xFA4342, 0xFF7A90, 0xFFC5B1}, {"chaud", 0x9F3112, 0xE45C38, 0xFF7D7D, 0xFFC6A7},
    {"pulsant", 0x8C4200, 0xD56800, 0xFF815A, 0xFFC892}, {"vintage", 0x7E4A0B, 0xBA7833, 0xF88943, 0xFFCB76},
    {"sacred", 0x734F00, 0xB27C00, 0xF19000, 0xFDCF00}, {"cristallin", 0x665400, 0x9F8400, 0xDD9E00, 0xE1DC00},
    {"sombre", 0x26456F, 0x4C74A8, 0x6FB2E7, 0xC5D3FF}, {"minimal", 0x3A5E6E, 0x6E97AB, 0x90AFC7, 0xC7D4F5},
    {"brumeux", 0x4E4968, 0x7F7AA0, 0xA2ABBC, 0xD4D2E5},
}};

}  // namespace

QString moduleGlyphFor(const QString& moduleId) {
  const QString glyph = lookup(kModuleGlyphs, moduleId, "");
  // An empty glyph sends the search on to the tail table, whose own fallback, "circle", serves ids
  // found in neither.
  if (!glyph.isEmpty()) return glyph;
  return lookup(kModuleGlyphsTail, moduleId, "circle");
}

QString styleGlyphFor(const QString& styleId) { return lookup(kStyleGlyphs, styleId, "circle"); }

QString customPresetGlyphFor(const QString& iconId) { return lookup(kCustomGlyphs, iconId, "link"); }

QUrl glyphUrl(const QString& glyph) {
  const QString path = QStringLiteral("/qt/qml/Nimbral/icons/%1.svg").arg(glyph);
  // The same resource has two spellings: QFile wants the ":" prefix, a QUrl the "qrc:" scheme. A
  // glyph without an icon file gets the circle, whose own presence is not checked.
  if (QFile::exists(QStringLiteral(":") + path)) return QUrl(QStringLiteral("qrc:") + path);
  return QUrl(QStringLiteral("qrc:/qt/qml/Nimbral/icons/circle.svg"));
}

QColor styleColor(const QString& styleId, StyleTint tint) {
  // For example, "random" has a glyph but no tints, so its Base tint is 0x00998F, taken from the
  // first row.
  const StyleTints* found = &kStyleTints[0];  // "lumineux" serves every unknown id
  for (const auto& entry : kStyleTints) {
    if (styleId == QLatin1String(entry.id)) {
      found = &entry;
      break;
    }
  }
  // Starting from the base tint keeps rgb defined even for a tint value outside the four cases.
  QRgb rgb = found->base;
  switch (tint) {
    case StyleTint::Deep: rgb = found->deep; break;
    case StyleTint::Base: rgb = found->base; break;
    case StyleTint::Bright: rgb = found->bright; break;
    case StyleTint::Pale: rgb = found->pale; break;
  }
  return hsvClampColor(QColor::fromRgb(rgb));
}

// Brings a colour's saturation and value into 0 to 1 and returns it as opaque RGB; the alpha is
// read but dropped, so a half-transparent colour comes back solid.
QColor hsvClampColor(const QColor& color) {
  float hue = 0, saturation = 0, value = 0, alpha = 0;
  color.toHsv().getHsvF(&hue, &saturation, &value, &alpha);
  // Qt reports a hue of -1 for greys. Zero is as good as any other hue there, since their
  // saturation is 0.
  if (hue < 0) hue = 0;  // achromatic colours have no hue
  return QColor::fromHsvF(hue, std::clamp(saturation, 0.0f, 1.0f), std::clamp(value, 0.0f, 1.0f), 1.0f).toRgb();
}

// Positions rise from 0 to 1, with the middle stop slightly past halfway.
std::array<GradientStop, 3> accentGradientStops(bool bright) {
  std::array<GradientStop, 3> stops = {{{0.0, QColor(0x76, 0x3A, 0xE2)},
                                        {0.55, QColor(0x55, 0x66, 0xCF)},
                                        {1.0, QColor(0x18, 0xB8, 0xAC)}}};
  if (bright) {
    // A factor of 110 multiplies the HSV value by 1.1: the first stop's strongest channel, 0xE2
    // (226), rises to about 249. The other two stops also stay below 255, so no channel reaches
    // its limit.
    for (auto& stop : stops) stop.color = stop.color.lighter(110);
  }
  return stops;
}

// Stages -1 to 3 have a colour of their own. Any other number gives full transparency, which
// equals the starting stageColor of a ChainItemData, so an unknown stage looks the same as one
// never set.
QColor chainStageColor(int stage) {
  switch (stage) {
    case -1: return QColor(0xC0, 0x84, 0xFC);
    case 0: return QColor(0x8B, 0x5C, 0xF6);
    case 1: return QColor(0xEC, 0xC9, 0x4B);
    case 2: return QColor(0x42, 0x99, 0xE1);
    case 3: return QColor(0xA0, 0xAE, 0xC0);
    default: return QColor(0, 0, 0, 0);
  }
}

}  // namespace nimbral::ui
