// Program entry: creates the main window with its defaults and runs the UI event loop.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include "ui/shell/MainWindow.h"

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  nimbral::ui::MainWindow window;
  QQmlApplicationEngine engine;
  engine.setInitialProperties({{"app", QVariant::fromValue(&window)}});
  engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Nimbral/qml/AppWindow.qml")));
  if (engine.rootObjects().isEmpty()) return 1;
  return app.exec();
}
