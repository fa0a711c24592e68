// Program entry: diagnostics log and crash handler, banner, window, fonts, controller, event loop,
// then teardown in reverse order.
#include "app/controller/ProgramEntry.h"

#include <QApplication>
#include <QFontDatabase>
#include <QIcon>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QSocketNotifier>
#include <QtQml/QQmlExtensionPlugin>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "app/controller/AppController.h"
#include "app/controller/LoadWorkers.h"
#include "app/controller/StartupReport.h"
#include "engine/RenderEngine.h"
#include "services/AllocatorArenas.h"
#include "services/CrashReport.h"
#include "services/DiagLog.h"
#include "services/QuitSignals.h"
#include "ui/shell/WindowView.h"

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace nimbral {

const std::vector<std::string>& fontFileNames() {
  static const std::vector<std::string> names = {
      "Inter-Light.ttf",           "Inter-Regular.ttf",        "Inter-Medium.ttf",          "Inter-SemiBold.ttf",
      "Inter-Bold.ttf",            "Inter-ExtraBold.ttf",      "InterTabular-Regular.ttf",  "InterTabular-Medium.ttf",
      "InterTabular-SemiBold.ttf", "InterTabular-Bold.ttf",
  };
  return names;
}

std::filesystem::path fontFolder() {
  const QString dir = QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString();
  if (dir.isEmpty()) return std::filesystem::path("fonts");
  return std::filesystem::path(dir.toStdString()) / "fonts";
}

int registerFonts(const std::filesystem::path& folder) {
  int registered = 0;
  std::string failures;
  for (const std::string& name : fontFileNames()) {
    std::filesystem::path path = folder / name;
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
      const std::filesystem::path openType = std::filesystem::path(path).replace_extension(".otf");
      if (std::filesystem::exists(openType, error)) path = openType;
    }
    const int id = QFontDatabase::addApplicationFont(QString::fromStdString(path.string()));
    if (id < 0) {
      failures += "Font registration failed for " + path.string() + ": " +
                  (std::filesystem::exists(path, error) ? "not a usable font file" : "file not found") + "\n";
      continue;
    }
    ++registered;
  }
  if (!failures.empty()) reportStartupProblem(failures);
  return registered;
}

int runNimbral(int argc, char** argv) {
  limitAllocatorArenas();
  startDiagLog();
  installCrashHandlers();
  // Before anything can start the audio devices, whose library would otherwise take SIGTERM and SIGINT.
  const int quitSignals = installQuitSignalHandlers();
  std::printf("Nimbral Engine v%s\n", engineGetVersion());
  std::fflush(stdout);

  // A quit signal that comes while the program starts ends it at the next step, before its window shows:
  // nothing has changed that closing would save, and a slow start must not keep a logout waiting.
  const auto quitDuringStart = [] { return takeQuitSignal() != 0; };

  // Without a display Qt would stop with its own fatal advice to reinstall: say the true reason instead,
  // before Qt starts.
  if (const std::string reason = missingDisplayReason(); !reason.empty()) {
    reportStartupFailure(reason);
    return 1;
  }

  // A widgets application: the file dialogs are Qt's own modal dialogs.
  beginStartupWatch();
  QApplication app(argc, argv);
  if (quitDuringStart()) return 0;
  QGuiApplication::setWindowIcon(QIcon(QStringLiteral(":/qt/qml/Nimbral/icons/logo.svg")));
  auto window = std::make_shared<ui::MainWindow>();
  QQmlApplicationEngine qml;
  QQuickWindow* nativeWindow = ui::loadWindowView(qml, *window);
  if (!nativeWindow) {
    reportStartupFailure("its window could not be loaded (see the QML messages above)");
    return 1;
  }
  if (quitDuringStart()) return 0;

  registerFonts(fontFolder());
  // A quit signal closes the program as the window's close button does: the window's close handler
  // saves its placement. Quitting then also ends the loop of a file dialog that may be open, which
  // would otherwise keep the program running. A signal that came before the loop runs waits in the pipe.
  std::unique_ptr<QSocketNotifier> quitWatch;
  if (quitSignals >= 0) {
    quitWatch = std::make_unique<QSocketNotifier>(quitSignals, QSocketNotifier::Read);
    QObject::connect(quitWatch.get(), &QSocketNotifier::activated, &app, [nativeWindow] {
      if (takeQuitSignal() == 0) return;
      nativeWindow->close();
      QCoreApplication::quit();
    });
  }
  {
    AppController controller(window, nativeWindow);
    controller.initialize();
    if (!quitDuringStart()) {
      // The first frame ends the start-up: the graphics context exists by then.
      QObject::connect(nativeWindow, &QQuickWindow::frameSwapped, &app, &endStartupWatch,
                       static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
      nativeWindow->show();
      app.exec();
      nativeWindow->hide();
    }
  }
  // Closing did not wait for an input load that may hang on a stalled disk. Give it a moment; if it
  // still runs, leave without the teardown of the libraries it may yet be using.
  if (!waitForLoadWorkers(std::chrono::seconds(2))) {
    std::fprintf(stderr, "[Nimbral] An input file is still being read; exiting without waiting for it\n");
    std::fflush(nullptr);
    std::_Exit(0);
  }
  return 0;
}

}  // namespace nimbral
