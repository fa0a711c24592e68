// Window placement through QScreen: fit test, default centring, restore and save. Under Wayland a
// window cannot place itself, so only its size is restored there.
#include "app/controller/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>

#include "services/AppSettings.h"
#include "ui/shell/ScreenRoom.h"

namespace nimbral {

namespace {
bool positionsAreSettable() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }
}  // namespace

QSize windowFrameExtra(int /*dpi*/) { return ui::kWindowFrameAllowance; }

bool savedPlacementFits(const QRect& saved, const QSize& frame, const std::vector<QRect>& workAreas) {
  const long left = saved.x();
  const long top = saved.y();
  const long right = left + frame.width() + saved.width();
  const long bottom = top + frame.height() + saved.height();
  for (const QRect& area : workAreas) {
    const long areaRight = static_cast<long>(area.x()) + area.width();
    const long areaBottom = static_cast<long>(area.y()) + area.height();
    if (left >= area.x() && top >= area.y() && right <= areaRight && bottom <= areaBottom) return true;
  }
  return false;
}

WindowPlacement defaultPlacement(const QRect& workArea, double scale, const QSize& frame) {
  const int w = workArea.width();
  const int h = workArea.height();
  const int aw = w > frame.width() ? w - frame.width() : w;
  const int ah = h > frame.height() ? h - frame.height() : h;
  const double lw = std::min(aw / scale, 1400.0);
  const double lh = std::min(ah / scale, 900.0);
  const int x = workArea.x() + (w - static_cast<int>(lw * scale) - frame.width()) / 2;
  const int y = workArea.y() + (h - static_cast<int>(lh * scale) - frame.height()) / 2;
  return {QSizeF(lw, lh), QPoint(x, y)};
}

void restoreWindowPlacement(QWindow* window, const AppSettings& settings) {
  if (!window) return;
  const QList<QScreen*> screens = QGuiApplication::screens();
  if (settings.hasWindowGeometry) {
    const QPoint corner(settings.windowX, settings.windowY);
    QScreen* nearest = QGuiApplication::screenAt(corner);
    if (!nearest) nearest = QGuiApplication::primaryScreen();
    const double scale = nearest ? nearest->devicePixelRatio() : 1.0;
    std::vector<QRect> areas;
    for (QScreen* screen : screens) {
      const QRect a = screen->availableGeometry();
      const double s = screen->devicePixelRatio();
      areas.push_back(QRect(static_cast<int>(a.x() * s), static_cast<int>(a.y() * s), static_cast<int>(a.width() * s),
                            static_cast<int>(a.height() * s)));
    }
    const QRect saved(settings.windowX, settings.windowY, settings.windowWidth, settings.windowHeight);
    if (savedPlacementFits(saved, windowFrameExtra(static_cast<int>(scale * 96)), areas)) {
      window->resize(static_cast<int>(settings.windowWidth / scale), static_cast<int>(settings.windowHeight / scale));
      if (positionsAreSettable()) window->setFramePosition(QPoint(static_cast<int>(corner.x() / scale),
                                                                  static_cast<int>(corner.y() / scale)));
      return;
    }
  }
  QScreen* primary = QGuiApplication::primaryScreen();
  const double scale = primary ? primary->devicePixelRatio() : 1.0;
  QRect area(0, 0, 1280, 720);
  if (primary) {
    const QRect a = primary->availableGeometry();
    area = QRect(static_cast<int>(a.x() * scale), static_cast<int>(a.y() * scale), static_cast<int>(a.width() * scale),
                 static_cast<int>(a.height() * scale));
  }
  const WindowPlacement placement = defaultPlacement(area, scale, windowFrameExtra(static_cast<int>(scale * 96)));
  window->resize(placement.logicalSize.toSize());
  if (positionsAreSettable()) {
    window->setFramePosition(QPoint(static_cast<int>(placement.physicalPosition.x() / scale),
                                    static_cast<int>(placement.physicalPosition.y() / scale)));
  }
}

void saveWindowPlacement(QWindow* window, AppSettings& settings) {
  if (!window) return;
  const double scale = window->devicePixelRatio();
  const QPoint position = window->framePosition();
  const int width = static_cast<int>(window->width() * scale);
  const int height = static_cast<int>(window->height() * scale);
  if (width == 0 || height == 0) return;
  settings.setWindowGeometry(static_cast<int>(position.x() * scale), static_cast<int>(position.y() * scale), width,
                             height);
}

}  // namespace nimbral
