// OKLab conversion with gamut fitting by chroma, the style accent table and the luminance floor.
#include "app/controller/ResultColours.h"

#include <cmath>
#include <map>
#include <numbers>

namespace nimbral {

namespace {

// Computes card colours from a 64-bit key, a style id or an existing colour. A key becomes a hue,
// which oklchToColor takes through OKLab and linear light to sRGB bytes. The other functions stay
// in sRGB or decode it to linear light; nothing here keeps changing state.
int toByte(double v) {
  const double clamped = v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
  return static_cast<int>(std::round(clamped * 255.0));
}

// Negative input takes the linear branch, so pow never gets a negative base and outOfGamut can
// still see the sign: -0.01 gives -0.1292.
double encodeSrgb(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055; }

double decodeSrgb(double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); }

struct Rgb {
  double r, g, b;
};

Rgb oklabToSrgb(double lightness, double a, double b) {
  double l = lightness + 0.3963377774 * a + 0.2158037573 * b;
  double m = lightness - 0.1055613458 * a - 0.0638541728 * b;
  double s = lightness - 0.0894841775 * a - 1.2914855480 * b;
  l = l * l * l;
  m = m * m * m;
  s = s * s * s;
  return {encodeSrgb(4.0767416621 * l - 3.3077115913 * m + 0.2309699292 * s),
          encodeSrgb(-1.2684380046 * l + 2.6097574011 * m - 0.3413193965 * s),
          encodeSrgb(-0.0041960863 * l - 0.7034186147 * m + 1.7076147010 * s)};
}

bool outOfGamut(double v) { return v < -0.0001 || v > 1.0001; }

}  // namespace

double hueOfKey(std::uint64_t key) {
  // Zero would stay zero through the shifts and xors. Key 1 goes to 8193, 8257 and 1082269761,
  // whose remainder by 3600 is 1761, a hue of 176.1.
  std::uint64_t x = key == 0 ? 1 : key;
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  return static_cast<double>(x % 3600) * 0.1;
}

QColor oklchToColor(double lightness, double chroma, double hueDegrees) {
  const double h = hueDegrees * std::numbers::pi / 180.0;
  Rgb c = oklabToSrgb(lightness, chroma * std::cos(h), chroma * std::sin(h));
  // Forty cuts leave about 3.6% of the chroma; whatever is still outside then is clamped by
  // toByte.
  for (int reductions = 0; reductions < 40 && (outOfGamut(c.r) || outOfGamut(c.g) || outOfGamut(c.b));
       ++reductions) {
    chroma *= 0.92;
    c = oklabToSrgb(lightness, chroma * std::cos(h), chroma * std::sin(h));
  }
  return QColor(toByte(c.r), toByte(c.g), toByte(c.b), 255);
}

std::pair<QColor, QColor> seedColors(std::uint64_t key) {
  const double hue = hueOfKey(key);
  return {oklchToColor(0.48, 0.115, hue), oklchToColor(0.65, 0.135, hue)};
}

std::pair<QColor, QColor> lightColors(std::uint64_t key) {
  const double hue = hueOfKey(key);
  // Hues below 0 or above 360 need no wrapping, as they only reach cos and sin.
  return {oklchToColor(0.74, 0.17, hue - 14.0), oklchToColor(0.87, 0.15, hue + 14.0)};
}

QColor styleAccentColor(const std::string& styleId) {
  static const std::map<std::string, QRgb> accents = {
      {"lumineux", 0x00C7A1},  {"nuage", 0x00C2C8},    {"aquatique", 0x61B0FF},     {"alien", 0x00BBF2},
      {"organique", 0x43CB20}, {"evolutif", 0x00CA81}, {"chimera", 0x9DBA00},       {"spatial", 0x8FA4FF},
      {"choral", 0x79AAFF},    {"drone_profond", 0xB296FF}, {"spectral", 0x9BA0FF}, {"retro", 0xFF67D7},
      {"resonant", 0xFF7A90},  {"chaud", 0xFF7D7D},    {"pulsant", 0xFF815A},       {"vintage", 0xF88943},
      {"sacred", 0xF19000},    {"cristallin", 0xDD9E00}, {"sombre", 0x6FB2E7},      {"minimal", 0x90AFC7},
      {"brumeux", 0xA2ABBC},
  };
  const auto found = accents.find(styleId);
  const QRgb rgb = found == accents.end() ? 0x00C7A1 : found->second;
  return QColor(qRed(rgb), qGreen(rgb), qBlue(rgb), 255);
}

QColor luminanceFloor(const QColor& colour) {
  const double r = decodeSrgb(colour.red() / 255.0);
  const double g = decodeSrgb(colour.green() / 255.0);
  const double b = decodeSrgb(colour.blue() / 255.0);
  const double y = 0.2126 * r + 0.7152 * g + 0.0722 * b;
  if (y >= 0.4) return colour;
  // Moving each channel the share t toward 1 moves the luminance alike, because the weights sum to
  // 1. For y = 0.1, t is 0.3 / 0.9, and 0.1 + 0.9 / 3 = 0.4. The early return keeps the divisor
  // above 0.6.
  const double t = (0.4 - y) / (1.0 - y);
  auto lift = [t](double c) { return toByte(encodeSrgb(c + (1.0 - c) * t)); };
  return QColor(lift(r), lift(g), lift(b), colour.alpha());
}

}  // namespace nimbral
