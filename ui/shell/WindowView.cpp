// The one place that knows where the window's root markup lives inside the program.
#include "ui/shell/WindowView.h"

#include <QFont>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickItem>
#include <QUrl>

namespace nimbral::ui {

QQuickWindow* loadWindowView(QQmlApplicationEngine& engine, MainWindow& window) {
  // The module's qmldir lives in the program's resources; Qt 6.4 does not look there by default, and
  // without it "import Nimbral" would give the C++ types only, not the QML files of other folders.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  // The window names its family for the toolkit's controls only; plain texts take the application's
  // font, so that is the window's family too.
  QFont font = QGuiApplication::font();
  font.setFamily(QStringLiteral("Inter"));
  QGuiApplication::setFont(font);
  engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&window)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbral/shell/AppWindow.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

QQuickItem* placeInWindow(QQmlApplicationEngine& engine, QQuickWindow& view, MainWindow& window,
                          const QString& qml, QString* error) {
  QQmlComponent component(&engine);
  component.setData(QByteArrayLiteral("import QtQuick\nimport Nimbral\n") + qml.toUtf8(),
                    QUrl(QStringLiteral("qrc:/placed/Placed.qml")));
  QObject* object = component.isError() ? nullptr : component.beginCreate(engine.rootContext());
  if (!object) {
    if (error) *error = component.errorString();
    return nullptr;
  }
  if (object->metaObject()->indexOfProperty("app") >= 0) {
    component.setInitialProperties(object, {{QStringLiteral("app"), QVariant::fromValue(&window)}});
  }
  component.completeCreate();
  auto* placed = qobject_cast<QQuickItem*>(object);
  if (!placed) {
    if (error) *error = QStringLiteral("the QML text makes no item");
    delete object;
    return nullptr;
  }
  // Keys that the item passes on meet the window's key handler, as they do from any screen.
  QQuickItem* content = view.contentItem()->findChild<QQuickItem*>(QStringLiteral("content"));
  QQuickItem* parent = content ? content : view.contentItem();
  placed->setParent(parent);
  placed->setParentItem(parent);
  placed->setZ(1000);
  return placed;
}

}  // namespace nimbral::ui
