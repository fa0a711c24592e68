// Program entry: creates the main window with its defaults, registers the bundled fonts and runs the UI
// event loop until the window is closed.
#include <QDir>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowView.h"

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

// The Inter faces (and the derived "Inter Tabular") live in fonts/ beside the executable.
void registerBundledFonts() {
  const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  for (const QString& file : folder.entryList({QStringLiteral("*.otf"), QStringLiteral("*.ttf")}, QDir::Files)) {
    if (QFontDatabase::addApplicationFont(folder.filePath(file)) < 0) {
      std::fprintf(stderr, "[Nimbral] Failed to register font: %s\n", qPrintable(folder.filePath(file)));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/Nimbral/icons/logo.svg")));
  nimbral::ui::MainWindow window;
  registerBundledFonts();
  QQmlApplicationEngine engine;
  QQuickWindow* view = nimbral::ui::loadWindowView(engine, window);
  if (!view) return 1;
  view->show();
  const int result = QGuiApplication::exec();
  view->hide();
  return result;
}
