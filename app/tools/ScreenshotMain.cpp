// Renders named states of the main window to PNG files, one per scene (app/tools/screenshots/), for
// looking at every screen without clicking through it.
//
//   nimbral_screenshot [--only PATTERN] [--size WxH]... [--all-sizes] [--list] [OUT_DIR]
//
// PATTERN is a wildcard over scene names ("kit-*", "dreamscape-*generating*"); several --only add up.
// Scenes render at the window's own opening size unless --size names others (each adds a set of files
// named <scene>-<W>x<H>.png; "default" is the opening size, named <scene>.png). --all-sizes renders the
// opening size and the sizes people's windows have: 1100x700 (the smallest the window allows on a
// large screen), 1350x634 (a laptop's 768 px screen under a top bar and a title bar), 1366x768 and
// 1920x1080. The window keeps the size it is given, as it does on a desktop: what a page cannot show
// scrolls above its Generate area.
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QRegularExpression>
#include <QSize>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <optional>
#include <vector>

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

// A size to render at; none means the window's own opening size.
using WindowSize = std::optional<QSize>;

std::optional<WindowSize> parseSize(const QString& text) {
  if (text == QStringLiteral("default")) return WindowSize();
  const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("^(\\d+)x(\\d+)$")).match(text);
  if (!match.hasMatch()) return std::nullopt;
  const QSize size(match.captured(1).toInt(), match.captured(2).toInt());
  if (size.width() <= 0 || size.height() <= 0) return std::nullopt;
  return WindowSize(size);
}

struct Options {
  QString outDir = QStringLiteral("screenshots");
  QList<QRegularExpression> only;
  std::vector<WindowSize> sizes;
  bool list = false;
  bool valid = true;
};

Options parse(const QStringList& arguments) {
  Options options;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    const QString& argument = arguments[i];
    if (argument == QStringLiteral("--only") && i + 1 < arguments.size()) {
      options.only << QRegularExpression(QRegularExpression::wildcardToRegularExpression(arguments[++i]));
    } else if (argument == QStringLiteral("--size") && i + 1 < arguments.size()) {
      const std::optional<WindowSize> size = parseSize(arguments[++i]);
      if (size) options.sizes.push_back(*size);
      else options.valid = false;
    } else if (argument == QStringLiteral("--all-sizes")) {
      options.sizes.insert(options.sizes.end(),
                           {WindowSize(), QSize(1100, 700), QSize(1350, 634), QSize(1366, 768), QSize(1920, 1080)});
    } else if (argument == QStringLiteral("--list")) {
      options.list = true;
    } else if (argument.startsWith(QStringLiteral("--"))) {
      options.valid = false;
    } else {
      options.outDir = argument;
    }
  }
  if (options.sizes.empty()) options.sizes.push_back(WindowSize());
  return options;
}

QString fileNameOf(const QString& scene, const WindowSize& size) {
  if (!size) return scene + QStringLiteral(".png");
  return QStringLiteral("%1-%2x%3.png").arg(scene).arg(size->width()).arg(size->height());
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
    std::fprintf(stderr, "usage: nimbral_screenshot [--only PATTERN] [--size WxH]... [--all-sizes] [--list] [OUT_DIR]\n");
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
    for (const WindowSize& size : options.sizes) {
      nimbral::ui::MainWindow window;
      QQmlApplicationEngine engine;
      QQuickWindow* view = nimbral::ui::loadWindowView(engine, window);
      if (!view) return 1;
      if (size) view->resize(*size);
      view->show();
      settle(300);
      nimbral::screenshots::SceneStage stage{window, engine, *view, {}};
      scene.prepare(stage);
      settle(scene.settleMs);
      const QString path = QDir(options.outDir).filePath(fileNameOf(scene.name, size));
      for (const QString& failure : stage.failures) std::fprintf(stderr, "%s: %s\n", qPrintable(scene.name), qPrintable(failure));
      if (!stage.failures.isEmpty() || !view->grabWindow().save(path)) {
        std::fprintf(stderr, "could not render %s\n", qPrintable(path));
        ++failures;
      } else {
        std::printf("%s\n", qPrintable(path));
      }
      ++rendered;
    }
  }
  if (rendered == 0 && !options.list) std::fprintf(stderr, "no scene matches\n");
  return failures == 0 ? 0 : 1;
}
