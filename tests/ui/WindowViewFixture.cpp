// The shared fixture of the window view tests: a message handler that records every warning, and the
// real QML module loaded through the same path as the program.
#include "WindowViewFixture.h"

#include <algorithm>

#include <QAccessible>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMutex>
#include <QWheelEvent>
#include <QtQml/QQmlExtensionPlugin>
#include <QtQuickTest/quicktest.h>

#include "ui/shell/WindowView.h"

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

QMutex warningsLock;
QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;

// Lines the offscreen platform prints about itself, which say nothing about the window's markup.
bool isPlatformNoise(const QString& message) {
  return message.contains(QStringLiteral("failed to acquire GL context to resolve capabilities"))
         // A window whose minimum size changes tells the platform, which offscreen has no use for.
         || message.contains(QStringLiteral("This plugin does not support propagateSizeHints()"));
}

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (type != QtDebugMsg && type != QtInfoMsg && !isPlatformNoise(message)) {
    QMutexLocker lock(&warningsLock);
    capturedWarnings << message;
  }
  if (previousHandler) previousHandler(type, context, message);
}

}  // namespace

QStringList takeCapturedWarnings() {
  QMutexLocker lock(&warningsLock);
  QStringList taken = capturedWarnings;
  capturedWarnings.clear();
  return taken;
}

void WindowViewTest::SetUp() {
  takeCapturedWarnings();
  previousHandler = qInstallMessageHandler(recordWarnings);
  engine = std::make_unique<QQmlApplicationEngine>();
  view = nimbral::ui::loadWindowView(*engine, app);
  ASSERT_NE(view, nullptr) << takeCapturedWarnings().join('\n').toStdString();
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  settle();
}

void WindowViewTest::TearDown() {
  settle();
  engine.reset();
  qInstallMessageHandler(previousHandler);
  const QStringList warnings = takeCapturedWarnings();
  EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
}

namespace {

// Repeated rows and loaded screens hang in the visual tree, not always below their QObject parent.
QQuickItem* findVisual(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findVisual(child, name)) return found;
  }
  return nullptr;
}

}  // namespace

QObject* WindowViewTest::find(const char* name) const {
  const QString wanted = QString::fromLatin1(name);
  if (QObject* found = view->contentItem()->findChild<QObject*>(wanted)) return found;
  return findVisual(view->contentItem(), wanted);
}

QQuickItem* WindowViewTest::item(const char* name) const {
  auto* found = qobject_cast<QQuickItem*>(find(name));
  if (!found) ADD_FAILURE() << "no item " << name;
  return found;
}

QQuickItem* WindowViewTest::within(QQuickItem* from, const char* name) {
  return from ? findVisual(from, QString::fromLatin1(name)) : nullptr;
}

QQuickItem* WindowViewTest::loaded(const char* loaderName) const {
  QObject* loader = find(loaderName);
  if (!loader) {
    ADD_FAILURE() << "no loader " << loaderName;
    return nullptr;
  }
  return loader->property("item").value<QQuickItem*>();
}

QPoint WindowViewTest::scenePoint(QQuickItem* target, QPointF at) const {
  if (at.x() < 0 && at.y() < 0) at = QPointF(target->width() / 2, target->height() / 2);
  return target->mapToScene(at).toPoint();
}

void WindowViewTest::click(QQuickItem* target, QPointF at) {
  ASSERT_NE(target, nullptr);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, scenePoint(target, at));
  settle();
}

void WindowViewTest::press(QQuickItem* target, QPointF at) {
  ASSERT_NE(target, nullptr);
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, scenePoint(target, at));
  settle(10);
}

void WindowViewTest::move(QQuickItem* target, QPointF at) {
  ASSERT_NE(target, nullptr);
  QTest::mouseMove(view, scenePoint(target, at));
  settle(10);
}

void WindowViewTest::release(QQuickItem* target, QPointF at) {
  ASSERT_NE(target, nullptr);
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, scenePoint(target, at));
  settle(10);
}

void WindowViewTest::drag(QQuickItem* target, QPointF from, QPointF to, int steps) {
  press(target, from);
  for (int step = 1; step <= steps; ++step) {
    const qreal share = static_cast<qreal>(step) / steps;
    move(target, from + (to - from) * share);
  }
  release(target, to);
}

void WindowViewTest::hover(QQuickItem* target, QPointF at) {
  ASSERT_NE(target, nullptr);
  // The pointer arrives as it does from a mouse: a step beside the point, then onto it. (A first move
  // into a window only enters it; items see their hover from the next move.)
  const QPoint point = scenePoint(target, at);
  QTest::mouseMove(view, point + QPoint(1, 0));
  QTest::mouseMove(view, point);
  settle();
}

void WindowViewTest::wheel(QQuickItem* target, QPointF at, QPoint angleDelta, QPoint pixelDelta) {
  ASSERT_NE(target, nullptr);
  const QPointF point = scenePoint(target, at);
  QWheelEvent event(point, view->mapToGlobal(point), pixelDelta, angleDelta, Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  // Turns carry the time they happen at, as a device reports them: a scroll view ignores a turn that
  // comes no later than the one before.
  static QElapsedTimer clock;
  if (!clock.isValid()) clock.start();
  event.setTimestamp(static_cast<quint64>(clock.elapsed()) + 1);
  QCoreApplication::sendEvent(view, &event);
  settle(10);
}

void WindowViewTest::keyClick(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(view, key, modifiers);
  settle(10);
}

void WindowViewTest::type(const QString& text) {
  for (const QChar ch : text) {
    if (ch.unicode() < 128) {
      QTest::keyClick(view, static_cast<char>(ch.unicode()));
      continue;
    }
    // Beyond ASCII a key carries only its text, as an input method delivers it.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(ch));
    QCoreApplication::sendEvent(view, &press);
    QCoreApplication::sendEvent(view, &release);
  }
  settle(10);
}

QStringList WindowViewTest::openPopupTexts() const {
  QStringList texts;
  for (QObject* popup : view->findChildren<QObject*>()) {
    if (popup->inherits("QQuickPopup") && popup->property("opened").toBool()) {
      texts << popup->property("contentItem").value<QObject*>()->property("text").toString();
    }
  }
  return texts;
}

namespace {

void collectReadable(QAccessibleInterface* node, const QPoint& windowOrigin,
                     std::vector<ReadableNode>& found) {
  for (int i = 0; i < node->childCount(); ++i) {
    QAccessibleInterface* child = node->child(i);
    if (!child) continue;
    const QAccessible::State state = child->state();
    const QString name = child->text(QAccessible::Name);
    if (!state.invisible && !state.offscreen && !name.isEmpty()) {
      found.push_back({name, child->rect().translated(-windowOrigin)});
    }
    collectReadable(child, windowOrigin, found);
  }
}

}  // namespace

std::vector<ReadableNode> WindowViewTest::readableNodes() const {
  std::vector<ReadableNode> found;
  if (QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view)) {
    collectReadable(window, view->mapToGlobal(QPoint(0, 0)), found);
  }
  return found;
}

QStringList WindowViewTest::readableNames() const {
  QStringList names;
  for (const ReadableNode& node : readableNodes()) names << node.name;
  return names;
}

void WindowViewTest::settle(int ms) {
  QTest::qWait(ms);
  EXPECT_TRUE(waitForLayout()) << "the window never ended its layout";
}

bool WindowViewTest::waitForLayout(int timeoutMs) {
  if (!view) return true;
  QElapsedTimer waited;
  waited.start();
  // Work a pass of the event loop queues runs only in the next pass, and a measurement queued by one
  // polish can queue another step: two passes without a polish to wait for end the chain.
  int quietPasses = 0;
  while (quietPasses < 2) {
    if (QQuickTest::qIsPolishScheduled(view)) {
      const int left = timeoutMs - static_cast<int>(waited.elapsed());
      if (left <= 0 || !QQuickTest::qWaitForPolish(view, left)) return false;
      quietPasses = 0;
    }
    QCoreApplication::processEvents();
    if (!QQuickTest::qIsPolishScheduled(view)) ++quietPasses;
  }
  return true;
}

void WindowViewTest::passIntro() {
  app.setIntroOverlay(0);
  app.setIntroPhase(false);
  app.setUiReady(true);
}

bool WindowViewTest::waitFor(const std::function<bool()>& condition, int timeoutMs) {
  return QTest::qWaitFor(condition, timeoutMs);
}

bool WindowViewTest::waitUntilStill(QObject* object, const char* property, int stillMs, int timeoutMs) {
  if (!object) return false;
  QElapsedTimer total;
  total.start();
  QVariant last = object->property(property);
  QElapsedTimer still;
  still.start();
  // Stillness counts only across polls that each let the event loop run: on a loaded machine the process
  // can stall for longer than stillMs between two polls, with an animation still under way.
  const int stillPolls = std::max(3, stillMs / 10);
  int polls = 0;
  while (total.elapsed() < timeoutMs) {
    QTest::qWait(10);
    const QVariant now = object->property(property);
    if (now != last) {
      last = now;
      still.restart();
      polls = 0;
    } else if (++polls >= stillPolls && still.elapsed() >= stillMs) {
      return true;
    }
  }
  return false;
}

bool WindowViewTest::waitUntilRevealed(QQuickItem* dialog, int timeoutMs) {
  // The animation ends on its target exactly; on its way it passes 1 between two frames.
  return dialog && waitFor([dialog] { return dialog->property("reveal").toReal() == 1.0; }, timeoutMs);
}

QQuickItem* WindowViewTest::place(const QString& qml) {
  QString error;
  QQuickItem* placed = nimbral::ui::placeInWindow(*engine, *view, app, qml, &error);
  if (!placed) ADD_FAILURE() << error.toStdString();
  settle();
  return placed;
}
