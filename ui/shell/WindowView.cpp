// The one place that knows where the window's root markup lives inside the program.
#include "ui/shell/WindowView.h"

#include <QUrl>

namespace nimbral::ui {

QQuickWindow* loadWindowView(QQmlApplicationEngine& engine, MainWindow& window) {
  engine.setInitialProperties({{QStringLiteral("app"), QVariant::fromValue(&window)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbral/AppWindow.qml")));
  if (engine.rootObjects().isEmpty()) return nullptr;
  return qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
}

}  // namespace nimbral::ui
