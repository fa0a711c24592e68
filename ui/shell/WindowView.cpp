// The one place that knows where the window's root markup lives inside the program.
#include "ui/shell/WindowView.h"

#include <QUrl>

namespace nimbral::ui {

QQuickWindow* loadWindowView(QQmlApplicationEngine& engine, MainWindow& window) {
  // The module's qmldir lives in the program's resources; Qt 6.4 does not look there by default, and
  // without it "import Nimbral" would give the C++ types only, not the QML files of other folders.
  engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
  engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&window)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbral/shell/AppWindow.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

}  // namespace nimbral::ui
