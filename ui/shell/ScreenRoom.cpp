// Follows the window's screen, that screen's available area and the window's frame; a change that leaves the
// window larger than its room shrinks it back inside.
#include "ui/shell/ScreenRoom.h"

#include <QEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace nimbral::ui {

QSize roomIn(const QRect& availableArea, double scale, const QSize& frame) {
  if (!(scale > 0)) scale = 1.0;
  const int width = availableArea.width() - static_cast<int>(std::ceil(frame.width() / scale));
  const int height = availableArea.height() - static_cast<int>(std::ceil(frame.height() / scale));
  return QSize(std::max(0, width), std::max(0, height));
}

QSize sizeWithin(const QSize& size, const QSize& minimum, const QSize& room) {
  if (room.isEmpty()) return size;
  const int width = size.width() > room.width() ? std::max(room.width(), minimum.width()) : size.width();
  const int height = size.height() > room.height() ? std::max(room.height(), minimum.height()) : size.height();
  return QSize(width, height);
}

void ScreenRoom::setWindow(QWindow* window) {
  if (window == m_window) return;
  if (m_window) {
    disconnect(m_window, nullptr, this, nullptr);
    m_window->removeEventFilter(this);
  }
  m_window = window;
  if (m_window) {
    connect(m_window, &QWindow::screenChanged, this, &ScreenRoom::followScreen);
    m_window->installEventFilter(this);
  }
  followScreen(m_window ? m_window->screen() : nullptr);
  emit windowChanged();
}

void ScreenRoom::followScreen(QScreen* screen) {
  disconnect(m_screenArea);
  m_screen = screen;
  if (m_screen) {
    m_screenArea = connect(m_screen, &QScreen::availableGeometryChanged, this, &ScreenRoom::measure);
  }
  measure();
}

bool ScreenRoom::eventFilter(QObject* watched, QEvent* event) {
  // The window manager frames the window before it shows it: an exposure brings the real frame, which
  // usually leaves more room than the allowance did. Measured once the exposure has been handled, since
  // measuring may resize the window.
  if (watched == m_window && event->type() == QEvent::Expose) {
    QMetaObject::invokeMethod(this, &ScreenRoom::measure, Qt::QueuedConnection);
  }
  return false;
}

void ScreenRoom::measure() {
  const QSize frame = shownWindowFrame(m_window).value_or(kWindowFrameAllowance);
  const QSize room = m_screen ? roomIn(m_screen->availableGeometry(), m_screen->devicePixelRatio(), frame) : QSize();
  if (room == m_room) return;
  m_room = room;
  emit roomChanged();
  fitWindow();
}

void ScreenRoom::fitWindow() {
  if (!m_window) return;
  const QWindow::Visibility visibility = m_window->visibility();
  if (visibility == QWindow::Maximized || visibility == QWindow::FullScreen || visibility == QWindow::Minimized) return;
  const QSize fitted = sizeWithin(m_window->size(), m_window->minimumSize(), m_room);
  if (fitted != m_window->size()) m_window->resize(fitted);
}

}  // namespace nimbral::ui
