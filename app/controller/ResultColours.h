// Colours of result cards and saved-preset cards: OKLCH pairs from a key, style accents, a luminance floor.
#pragma once

#include <QColor>

#include <cstdint>
#include <string>
#include <utility>

namespace nimbral {

// Hue in degrees (0.0 .. 359.9 in steps of 0.1) from one xorshift64 step of the key (0 counts as 1).
double hueOfKey(std::uint64_t key);
// An opaque colour; chroma is reduced (never hue or lightness) until the colour fits sRGB.
QColor oklchToColor(double lightness, double chroma, double hueDegrees);
std::pair<QColor, QColor> seedColors(std::uint64_t key);
std::pair<QColor, QColor> lightColors(std::uint64_t key);
QColor styleAccentColor(const std::string& styleId);
// Lifts a colour toward white in linear light until its relative luminance is 0.4; alpha unchanged.
QColor luminanceFloor(const QColor& colour);

}  // namespace nimbral
