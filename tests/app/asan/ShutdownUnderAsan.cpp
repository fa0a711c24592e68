// Closing the program while an input decodes, a result saves, a backdrop renders, a generation renders
// and the module test runs: the controller's destructor must
// cancel and join its workers (a load that has not ended is left to end on its own, holding the engine),
// and their late posted results must do nothing (checked under ASan).
#include <QElapsedTimer>
#include <QGuiApplication>

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/controller/AppController.h"
#include "app/controller/LoadWorkers.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestSignals.h"

// Far above a load's time under AddressSanitizer on a quiet machine, so that a busy one passes too.
constexpr int kLoadBoundMs = 120000;

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  nimbral::test::TempDir temp;
  const auto runtime = temp.path() / "runtime";
  std::filesystem::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  setenv("XDG_DATA_HOME", temp.path().c_str(), 1);
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("HOME", temp.path().c_str(), 1);
  // Qt's and fontconfig's caches in the folder removed at the end as well.
  setenv("XDG_CACHE_HOME", (temp.path() / "cache").c_str(), 1);

  QGuiApplication app(argc, argv);
  const std::string input = temp.file("long.wav");
  if (!nimbral::test::writeAudioFile(input, {nimbral::test::sine(220.0f, 60.0f, 44100)}, 44100, 16)) return 2;

  for (int round = 0; round < 5; ++round) {
    auto window = std::make_shared<nimbral::ui::MainWindow>();
    nimbral::DesktopHooks hooks;
    hooks.openAudioDialog = [&](const std::string&) { return std::optional<std::string>(input); };
    hooks.updateFetch = [] { return nimbral::HttpResponse{}; };
    auto controller = std::make_unique<nimbral::AppController>(window, nullptr, hooks);
    controller->initialize();
    window->invoke_import_audio();
    QElapsedTimer clock;
    clock.start();
    if (round == 1) {
      // A finished load, then a save of the source that is still writing at shutdown.
      while (window->inputLoading() && clock.elapsed() < kLoadBoundMs) QCoreApplication::processEvents();
      controller->startResultSave(temp.file("saved.wav"));
    }
    if (round >= 3) {
      while (window->inputLoading() && clock.elapsed() < kLoadBoundMs) QCoreApplication::processEvents();
      if (round == 3) {
        window->setTargetDuration(1.0f);
        window->invoke_generate_dreamscape();
        if (!controller->isGenerating()) return 3;
      } else {
        window->invoke_test_all_modules();
        if (!controller->selfTestBusy()) return 4;
      }
    }
    window->invoke_request_background_redraw();
    window->invoke_select_style(round + 2);
    // Let some work start (a posted backdrop or load result may already be queued), then close.
    clock.restart();
    while (clock.elapsed() < (round >= 3 ? 40 : 5 * round)) QCoreApplication::processEvents();
    controller.reset();
    QCoreApplication::processEvents();
    window.reset();
  }
  // A load the closed controller did not wait for ends on its own and releases the engine.
  if (!nimbral::waitForLoadWorkers(std::chrono::milliseconds(kLoadBoundMs))) return 5;
  std::puts("shutdown with work in flight: ok");
  return 0;
}
