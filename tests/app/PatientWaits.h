// Waits that hold on a busy machine. Renders and the workers run below the window's priority, so
// beside other work every step of theirs may take many times as long as on a quiet machine: a wait
// is bounded by a render that has stopped moving, or by a bound far above any quiet figure, never
// by a few seconds of a quiet machine. Each returns as soon as its condition holds.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointF>
#include <QQuickItem>
#include <QString>

#include <functional>

#include "ui/shell/MainWindow.h"

namespace nimbral::test {

// The bound of a wait on something that takes a moment on a quiet machine (a load, a save, a timer,
// an animation, a short sound).
inline constexpr int kPatientWaitMs = 60000;

// How long a render's progress and stage may stand still before the render counts as stuck: longer
// than the slowest step of a test render with every core busy with other work.
inline constexpr int kRenderStandstillMs = 120000;

// Runs the event loop until done() holds, for as long as the window's generation still moves (its
// progress, stage or generating flag changed within standstillMs). Calls turn(), when given, after
// every turn of the loop.
inline bool waitWhileRenderMoves(const ui::MainWindow& window, const std::function<bool()>& done,
                                 const std::function<void()>& turn = {}, int standstillMs = kRenderStandstillMs) {
  QElapsedTimer still;
  still.start();
  float progress = window.generationProgress();
  QString stage = window.generationStage();
  bool generating = window.generating();
  while (!done()) {
    if (still.elapsed() > standstillMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    if (turn) turn();
    if (window.generationProgress() != progress || window.generationStage() != stage ||
        window.generating() != generating) {
      progress = window.generationProgress();
      stage = window.generationStage();
      generating = window.generating();
      still.restart();
    }
  }
  return true;
}

// Runs the event loop until the item's place in its scene holds still over a 100 ms turn: a card that
// slides in has come to rest where a click on it lands.
inline bool waitUntilAtRest(const QQuickItem& item, int timeoutMs = kPatientWaitMs) {
  QElapsedTimer waited;
  waited.start();
  QPointF last = item.mapToScene(QPointF(0, 0));
  while (waited.elapsed() <= timeoutMs) {
    QElapsedTimer turn;
    turn.start();
    while (turn.elapsed() < 100) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const QPointF now = item.mapToScene(QPointF(0, 0));
    if (now == last) return true;
    last = now;
  }
  return false;
}

}  // namespace nimbral::test
