// Renders the main window in a few states to PNG files, for looking at the shell without clicking
// through it: the default state after start-up, a toast, the update banner, the intro, the volume popover.
#include <QDir>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QImage>
#include <QQmlApplicationEngine>
#include <QtQml/QQmlExtensionPlugin>

#include <cstdio>
#include <functional>

#include "ui/shell/MainWindow.h"
#include "ui/shell/WindowView.h"

// Saves one PNG per scene, named after the scene. For each one, main builds a fresh window and
// engine, shows the view, lets events run, applies the scene's prepare function, lets events run
// again and grabs the picture. No controller takes part, so the prepare functions set by hand the
// properties it would set. A new window each time keeps one scene's values out of the next.
Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace {

// Keeps processing events while it waits; a plain sleep would stop the window from drawing and
// animating.
void settle(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// Needs the application object, and runs before any window loads. Without a fonts folder the list
// is empty and nothing is registered.
void registerBundledFonts() {
  const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/fonts"));
  for (const QString& file : folder.entryList({QStringLiteral("*.otf")}, QDir::Files)) {
    QFontDatabase::addApplicationFont(folder.filePath(file));
  }
}

// The values the controller's start-up timers leave behind once the intro is over.
void finishIntro(nimbral::ui::MainWindow& window) {
  window.setIntroLogoOpacity(1);
  window.setIntroLogoSize(80);
  window.setIntroTitleOpacity(1);
  window.setIntroSubtitleOpacity(1);
  window.setIntroOverlay(0);
  window.setIntroPhase(false);
  window.setUiReady(true);
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots");
  QDir().mkpath(outDir);
  registerBundledFonts();

  struct Scene {
    const char* name;
    std::function<void(nimbral::ui::MainWindow&)> prepare;
  };
  const Scene scenes[] = {
      {"default", [](auto& w) { finishIntro(w); }},
      {"toast",
       [](auto& w) {
         finishIntro(w);
         w.setToastText(QStringLiteral("3 layers max - pause one to add another"));
         w.setToastKind(3);
         w.setToastVisible(true);
       }},
      {"update-banner",
       [](auto& w) {
         finishIntro(w);
         w.setUpdateVersion(QStringLiteral("1.16.0"));
         w.setUpdateAvailable(true);
         w.setResultRemovedNotice(true);
         w.setStatusMessage(QStringLiteral("Please wait for the current generation to finish."));
         w.setGenerating(true);
       }},
      {"intro",
       [](auto& w) {
         // Unlike finishIntro, leaves overlay, phase and uiReady at their initial values, so the
         // intro is still up.
         w.setIntroLogoOpacity(1);
         w.setIntroLogoSize(80);
         w.setIntroTitleOpacity(1);
         w.setIntroSubtitleOpacity(1);
       }},
      {"volume",
       [](auto& w) {
         finishIntro(w);
         w.setMasterVolume(0.75f);
         w.setVolumePopoverOpen(true);
       }},
  };

  int failures = 0;
  for (const auto& scene : scenes) {
    // Declared before the engine so that it is destroyed after it, as the engine's view is loaded
    // with this window.
    nimbral::ui::MainWindow window;
    QQmlApplicationEngine engine;
    QQuickWindow* view = nimbral::ui::loadWindowView(engine, window);
    // A view that cannot load ends the whole run, while a failed save is counted and the next
    // scene still renders.
    if (!view) return 1;
    view->show();
    settle(300);
    // Applied to a window already on show; the longer wait after it gives animated changes time to
    // finish before the grab.
    scene.prepare(window);
    settle(1500);
    const QString path = QDir(outDir).filePath(QString::fromLatin1(scene.name) + QStringLiteral(".png"));
    if (!view->grabWindow().save(path)) {
      std::fprintf(stderr, "could not write %s\n", qPrintable(path));
      ++failures;
    } else {
      std::printf("%s\n", qPrintable(path));
    }
  }
  return failures == 0 ? 0 : 1;
}
