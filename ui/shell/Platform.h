// The per-window global that every screen reads: whether start-up has finished and whether motion is reduced.
#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace nimbral::ui {

// Both flags start false and belong to one instance. QML can read and write them but cannot create
// the object, so C++ has to supply it.
class Platform : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("Each main window holds its own Platform.")
  Q_PROPERTY(bool uiReady READ uiReady WRITE setUiReady NOTIFY uiReadyChanged)
  Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion NOTIFY reduceMotionChanged)

 public:
  using QObject::QObject;

  bool uiReady() const { return m_uiReady; }
  bool reduceMotion() const { return m_reduceMotion; }

  void setUiReady(bool value) {
    // An equal value returns before the signal, so bindings are told of real changes only and a
    // handler that writes the same value back cannot loop.
    if (value == m_uiReady) return;
    m_uiReady = value;
    emit uiReadyChanged();
  }

  void setReduceMotion(bool value) {
    if (value == m_reduceMotion) return;
    m_reduceMotion = value;
    emit reduceMotionChanged();
  }

 signals:
  void uiReadyChanged();
  void reduceMotionChanged();

 private:
  bool m_uiReady = false;
  bool m_reduceMotion = false;
};

}  // namespace nimbral::ui
