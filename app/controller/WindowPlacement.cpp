// Window placement through QScreen: fit test, default centring, restore and save, judged with the frame the
// window manager draws once the window shows. Under Wayland a window cannot place itself, so only its size
// is restored there.
#include "app/controller/WindowPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <optional>

#include "services/AppSettings.h"
#include "ui/shell/WindowFrame.h"

namespace nimbral {

namespace {

bool positionsAreSettable() { return !QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

QRect inDevicePixels(const QRect& area, double scale) {
  return QRect(static_cast<int>(area.x() * scale), static_cast<int>(area.y() * scale),
               static_cast<int>(area.width() * scale), static_cast<int>(area.height() * scale));
}

// The saved placement, taken from the settings once: the check on showing may run after they changed.
struct SavedPlacement {
  bool present = false;
  QRect rect;
};

SavedPlacement savedPlacementOf(const AppSettings& settings) {
  return {settings.hasWindowGeometry,
          QRect(settings.windowX, settings.windowY, settings.windowWidth, settings.windowHeight)};
}

// Where the window goes, with the scale its physical figures are divided by.
struct ChosenPlacement {
  WindowPlacement placement;
  double scale = 1.0;

  bool operator==(const ChosenPlacement& other) const {
    return placement.logicalSize.toSize() == other.placement.logicalSize.toSize() &&
           placement.physicalPosition == other.placement.physicalPosition && scale == other.scale;
  }
};

// The saved placement when it fits with savedFrame around it, else the default one with defaultFrame.
ChosenPlacement choosePlacement(const SavedPlacement& saved, const QSize& savedFrame, const QSize& defaultFrame) {
  if (saved.present) {
    QScreen* nearest = QGuiApplication::screenAt(saved.rect.topLeft());
    if (!nearest) nearest = QGuiApplication::primaryScreen();
    const double scale = nearest ? nearest->devicePixelRatio() : 1.0;
    std::vector<QRect> areas;
    for (QScreen* screen : QGuiApplication::screens()) {
      areas.push_back(inDevicePixels(screen->availableGeometry(), screen->devicePixelRatio()));
    }
    if (savedPlacementFits(saved.rect, savedFrame, areas)) {
      return {{QSizeF(static_cast<int>(saved.rect.width() / scale), static_cast<int>(saved.rect.height() / scale)),
               saved.rect.topLeft()},
              scale};
    }
  }
  QScreen* primary = QGuiApplication::primaryScreen();
  const double scale = primary ? primary->devicePixelRatio() : 1.0;
  const QRect area = primary ? inDevicePixels(primary->availableGeometry(), scale) : QRect(0, 0, 1280, 720);
  return {defaultPlacement(area, scale, defaultFrame), scale};
}

void applyPlacement(QWindow* window, const ChosenPlacement& chosen) {
  window->resize(chosen.placement.logicalSize.toSize());
  if (positionsAreSettable()) {
    const QPoint& position = chosen.placement.physicalPosition;
    window->setFramePosition(
        QPoint(static_cast<int>(position.x() / chosen.scale), static_cast<int>(position.y() / chosen.scale)));
  }
}

// The frame allowance for the window now: the frame its window manager drew, else the fixed one.
QSize frameAllowance(const QWindow* window) {
  if (const std::optional<QSize> frame = ui::shownWindowFrame(window)) return *frame;
  return windowFrameExtra(static_cast<int>(window->devicePixelRatio() * 96));
}

// Judges the restored placement again once the window is shown, with the frame its window manager drew
// (a window is framed before it is mapped): a saved placement that does not fit with that frame gives way
// to the default placement, and a default placement is recentred with it.
class PlacementCheckOnShow : public QObject {
 public:
  PlacementCheckOnShow(QWindow* window, SavedPlacement saved, ChosenPlacement restored)
      : QObject(window), window_(window), saved_(saved), restored_(restored) {
    // Named so that whoever waits for the judgement can see it pending.
    setObjectName(QStringLiteral("placementCheckOnShow"));
    window_->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
      window_->removeEventFilter(this);
      // Placed once the exposure has been handled, not from inside it.
      QMetaObject::invokeMethod(this, [this] { judgeWithFrame(); }, Qt::QueuedConnection);
    }
    return false;
  }

 private:
  void judgeWithFrame() {
    const QSize frame = frameAllowance(window_);
    const ChosenPlacement chosen = choosePlacement(saved_, frame, frame);
    if (!(chosen == restored_)) applyPlacement(window_, chosen);
    deleteLater();
  }

  QWindow* window_;
  SavedPlacement saved_;
  ChosenPlacement restored_;
};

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
  const SavedPlacement saved = savedPlacementOf(settings);
  const QSize frame = frameAllowance(window);
  if (ui::windowFrameSettled(window)) {
    applyPlacement(window, choosePlacement(saved, frame, frame));
    return;
  }
  // The window is not shown yet, so its frame is unknown: a saved placement that fits without a frame is
  // restored as it is (the fixed allowance would push a window left at the foot of a small screen back to
  // the default size), and judged again with the real frame once the window shows.
  const ChosenPlacement restored = choosePlacement(saved, QSize(0, 0), frame);
  applyPlacement(window, restored);
  new PlacementCheckOnShow(window, saved, restored);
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
