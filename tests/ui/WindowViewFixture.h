// Loads the real main window markup offscreen against a fresh facade, and fails the test on any warning
// that Qt or the markup prints (a missing run-time QML module shows up exactly so).
#pragma once

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QStringList>
#include <QTest>

#include <functional>
#include <memory>
#include <vector>

#include "ui/shell/MainWindow.h"

// A node of the window's accessibility tree: its name and its box in window coordinates.
struct ReadableNode {
  QString name;
  QRect box;
};

class WindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The object with this objectName inside the window (an item, a loader, a loader's content).
  QObject* find(const char* name) const;
  QQuickItem* item(const char* name) const;
  // The item that a conditional child's loader holds now, or nullptr while its condition is false.
  QQuickItem* loaded(const char* loaderName) const;
  // The first item of that objectName below `from` in the visual tree (repeated names tell apart by
  // where they sit), or nullptr.
  static QQuickItem* within(QQuickItem* from, const char* name);

  // Pointer and key input as a person gives it, at positions inside an item (item coordinates; the
  // default is the item's centre). A move while the button is held is a drag step; a release outside
  // the pressed item is no click.
  QPoint scenePoint(QQuickItem* target, QPointF at = QPointF(-1, -1)) const;
  void click(QQuickItem* target, QPointF at = QPointF(-1, -1));
  void press(QQuickItem* target, QPointF at = QPointF(-1, -1));
  void move(QQuickItem* target, QPointF at);
  void release(QQuickItem* target, QPointF at = QPointF(-1, -1));
  // Press at `from`, `steps` moves ending at `to`, release there.
  void drag(QQuickItem* target, QPointF from, QPointF to, int steps = 4);
  // The pointer rests over the item without a button held.
  void hover(QQuickItem* target, QPointF at = QPointF(-1, -1));
  // One wheel turn over the item: angleDelta in eighths of a degree (120 is one notch down when
  // negative), pixelDelta as a touchpad reports it.
  void wheel(QQuickItem* target, QPointF at, QPoint angleDelta, QPoint pixelDelta = QPoint());
  // Keys go to the item with the active focus, as typed.
  void keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
  void type(const QString& text);

  // The texts of the popups open now (tooltip bubbles), in no particular order.
  QStringList openPopupTexts() const;

  // The named nodes of the window's accessibility tree that a screen reader finds on screen: neither
  // invisible nor off screen, as the platform's accessibility bridge reports them.
  std::vector<ReadableNode> readableNodes() const;
  QStringList readableNames() const;

  // Lets `ms` pass, then waits until the window has laid out what changed meanwhile (waitForLayout), so
  // that geometry read next is the laid-out one however late a busy machine polishes.
  void settle(int ms = 50);
  // Layouts and positioners place their items when the window next polishes, and a layout's new size may
  // set off queued work (Qt.callLater) that changes sizes and asks for one more polish: waits until a
  // polish is followed by none. False when the window still waits for a polish after the timeout.
  bool waitForLayout(int timeoutMs = 60000);
  // The window a moment after start-up: the intro is over and the window is ready.
  void passIntro();
  // Processes events until the condition holds; false when it still fails after the timeout. The
  // time-outs are far above any animation's length, so that a busy machine passes too.
  bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000);
  // Waits until the property has kept one value for `stillMs`: an animation of it has come to rest.
  bool waitUntilStill(QObject* object, const char* property, int stillMs = 120, int timeoutMs = 60000);
  // Waits until a dialog's entrance (its `reveal`, which the window animates to 1 with an overshoot) has
  // ended: a frame that stalls under load never passes for its end, as it can for waitUntilStill.
  bool waitUntilRevealed(QQuickItem* dialog, int timeoutMs = 60000);

  // Places an item made from QML text (written after "import QtQuick" and "import Nimbral") on top of
  // the window's content, where the screens live, for testing a shared part or a stand-in control in
  // the real window. Its `app` property, when it declares one, is set to the window's facade. The
  // window owns the item.
  QQuickItem* place(const QString& qml);

  nimbral::ui::MainWindow app;
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* view = nullptr;
};

// Warnings printed since the last call, cleared.
QStringList takeCapturedWarnings();
