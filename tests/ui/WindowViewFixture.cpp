// The shared fixture of the window view tests: a message handler that records every warning, and the
// real QML module loaded through the same path as the program.
#include "WindowViewFixture.h"

#include <QMutex>
#include <QtQml/QQmlExtensionPlugin>

#include "ui/shell/WindowView.h"

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

QMutex warningsLock;
QStringList capturedWarnings;
QtMessageHandler previousHandler = nullptr;

// Lines the offscreen platform prints about itself, which say nothing about the window's markup.
bool isPlatformNoise(const QString& message) {
  return message.contains(QStringLiteral("failed to acquire GL context to resolve capabilities"));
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

QQuickItem* WindowViewTest::loaded(const char* loaderName) const {
  QObject* loader = find(loaderName);
  if (!loader) {
    ADD_FAILURE() << "no loader " << loaderName;
    return nullptr;
  }
  return loader->property("item").value<QQuickItem*>();
}

void WindowViewTest::click(QQuickItem* target, QPointF at) {
  ASSERT_NE(target, nullptr);
  if (at.x() < 0) at = QPointF(target->width() / 2, target->height() / 2);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, target->mapToScene(at).toPoint());
  settle();
}

void WindowViewTest::settle(int ms) { QTest::qWait(ms); }
