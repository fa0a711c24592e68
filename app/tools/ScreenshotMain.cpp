// Renders named states of the main window to PNG files, one per scene (app/tools/screenshots/), for
// looking at every screen without clicking through it.
//
//   nimbral_screenshot [--only PATTERN] [--list] [OUT_DIR]
//
// PATTERN is a wildcard over scene names ("kit-*", "dreamscape-*generating*"); several --only add up.
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>

#include "screenshots/Scenes.h"
#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowView.h"

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void registerBundledFonts() {
  const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  for (const QString& file : folder.entryList({QStringLiteral("*.otf")}, QDir::Files)) {
    QFontDatabase::addApplicationFont(folder.filePath(file));
  }
}

struct Options {
  QString outDir = QStringLiteral("screenshots");
  QList<QRegularExpression> only;
  bool list = false;
  bool valid = true;
};

Options parse(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--only") && i + 1 < arguments.size()) {
      options.only << QRegularExpression(QRegularExpression::wildcardToRegularExpression(arguments[++i]));
    } else if (argument == QStringLiteral("--list")) {
      options.list = true;
    } else if (argument.startsWith(QStringLiteral("--"))) {
      options.valid = false;
    } else {
      options.outDir = argument;
    }
  }
  return options;
}

bool wanted(const Options& options, const QString& name) {
  if (options.only.isEmpty()) return true;
  for (const QRegularExpression& pattern : options.only) {
    if (pattern.match(name).hasMatch()) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const Options options = parse(app.arguments());
  if (!options.valid) {
    std::fprintf(stderr, "usage: nimbral_screenshot [--only PATTERN] [--list] [OUT_DIR]\n");
    return 2;
  }
  QDir().mkpath(options.outDir);
  registerBundledFonts();

  int rendered = 0;
  int failures = 0;
  for (const auto& scene : nimbral::screenshots::allScenes()) {
    if (!wanted(options, scene.name)) continue;
    if (options.list) {
      std::printf("%s\n", qPrintable(scene.name));
      continue;
    }
    nimbral::ui::MainWindow window;
    QQmlApplicationEngine engine;
    QQuickWindow* view = nimbral::ui::loadWindowView(engine, window);
    if (!view) return 1;
    view->show();
    settle(300);
    nimbral::screenshots::SceneStage stage{window, engine, *view, {}};
    scene.prepare(stage);
    settle(scene.settleMs);
    const QString path = QDir(options.outDir).filePath(scene.name + QStringLiteral(".png"));
    for (const QString& failure : stage.failures) std::fprintf(stderr, "%s: %s\n", qPrintable(scene.name), qPrintable(failure));
    if (!stage.failures.isEmpty() || !view->grabWindow().save(path)) {
      std::fprintf(stderr, "could not render %s\n", qPrintable(path));
      ++failures;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
    ++rendered;
  }
  if (rendered == 0 && !options.list) std::fprintf(stderr, "no scene matches\n");
  return failures == 0 ? 0 : 1;
}
