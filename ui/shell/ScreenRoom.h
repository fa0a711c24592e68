// The room a window has on its screen: the screen's available area (without its panels and docks) less the
// frame the window manager draws around the window (the fixed allowance until the shown window has one). The
// main window never asks for more height than this, and shrinks into it when its screen gives it less room
// than it has.
#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include "ui/shell/WindowFrame.h"

namespace nimbral::ui {

// The content size that fits an available area (logical pixels) at a scale (device pixels per logical pixel):
// the area less the frame (device pixels), never below zero.
QSize roomIn(const QRect& availableArea, double scale, const QSize& frame);

// The size a window takes to lie within the room: a side larger than the room's is cut to it, but never
// below the window's minimum; a side that fits keeps its length. An empty room changes nothing.
QSize sizeWithin(const QSize& size, const QSize& minimum, const QSize& room);

class ScreenRoom : public QObject {
  Q_OBJECT
  QML_ELEMENT
  Q_PROPERTY(QWindow* window READ window WRITE setWindow NOTIFY windowChanged)
  // The room on the window's screen, in logical pixels; 0 while the window has no screen.
  Q_PROPERTY(int width READ width NOTIFY roomChanged)
  Q_PROPERTY(int height READ height NOTIFY roomChanged)

 public:
  using QObject::QObject;

  QWindow* window() const { return m_window; }
  void setWindow(QWindow* window);
  int width() const { return m_room.width(); }
  int height() const { return m_room.height(); }

  // Shrinks a window that is neither maximised nor full screen until it lies within the room; it does
  // nothing to a window that fits.
  Q_INVOKABLE void fitWindow();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  void windowChanged();
  void roomChanged();

 private:
  void followScreen(QScreen* screen);
  void measure();

  QPointer<QWindow> m_window;
  QPointer<QScreen> m_screen;
  QMetaObject::Connection m_screenArea;
  QSize m_room;
};

}  // namespace nimbral::ui
