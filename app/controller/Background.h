// The window's backdrop: a dark gradient with two glows in the style's colours, a vignette and dither.
#pragma once

#include <QColor>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace nimbral {

struct BackgroundRequest {
  int width = 0;
  int height = 0;
  float scale = 1.0f;
  QRgb colorA = 0;  // 0xRRGGBB
  QRgb colorB = 0;
  bool operator==(const BackgroundRequest&) const = default;
};

struct BackgroundImage {
  int width = 1;
  int height = 1;
  std::shared_ptr<std::vector<std::uint8_t>> rgba;  // width x height pixels, red, green, blue, alpha
};

// Pure: every pixel of the request (a size of 0 becomes 1).
BackgroundImage renderBackground(const BackgroundRequest& request);
// The two glow colours of the style at index in the style catalogue (defaults outside it).
std::pair<QRgb, QRgb> backdropColorsForStyle(int styleIndex);

}  // namespace nimbral
