// Reads the frame margins Qt learns from the window manager (_NET_FRAME_EXTENTS or the frame window's
// geometry on X11).
#include "ui/shell/WindowFrame.h"

#include <QGuiApplication>
#include <QWindow>

#include <algorithm>
#include <cmath>

namespace nimbral::ui {

namespace {
// A Wayland client learns neither its place nor what the compositor draws around it.
bool platformTellsFrames() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

int devicePixels(int logical, double scale) {
  return std::max(0, static_cast<int>(std::ceil(logical * scale - 1e-9)));
}
}  // namespace

std::optional<QSize> frameFromMargins(const QMargins& margins, double scale) {
  if (margins.isNull()) return std::nullopt;
  if (!(scale > 0)) scale = 1.0;
  return QSize(devicePixels(margins.left() + margins.right(), scale),
               devicePixels(margins.top() + margins.bottom(), scale));
}

std::optional<QSize> shownWindowFrame(const QWindow* window) {
  if (!window || !window->isExposed() || !platformTellsFrames()) return std::nullopt;
  return frameFromMargins(window->frameMargins(), window->devicePixelRatio());
}

bool windowFrameSettled(const QWindow* window) { return !window || window->isExposed() || !platformTellsFrames(); }

}  // namespace nimbral::ui
