// Start-up fills the window in order; shutdown with work in flight is clean.
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <QElapsedTimer>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/controller/Background.h"
#include "app/controller/LoadWorkers.h"
#include "app/controller/ProgramEntry.h"
#include "app/controller/ResultFiles.h"
#include "app/controller/StartupCleanup.h"
#include "core/PendingFileName.h"
#include "engine/RenderEngine.h"
#include "tests/app/ControllerFixture.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/PrivateTempDir.h"

namespace nimbral::test {
namespace {

TEST_F(ControllerTest, StartupShowsVersionModelsAndTheDefaultPreset) {
  std::filesystem::create_directories(dataFolder() / "Output");
  for (const char* name : {"nimbral_1_0.wav", "nimbral_1_1.wav", "mine.wav", "keep.txt"}) {
    std::ofstream(dataFolder() / "Output" / name) << "x";
  }
  start();
  EXPECT_EQ(std::string(engineGetVersion()), "0.5.1");
  EXPECT_EQ(window->appVersion(), "1.15.2");
  EXPECT_TRUE(window->uiReady());
  EXPECT_FALSE(window->reduceMotion());
  EXPECT_EQ(window->styles()->size(), 22);
  EXPECT_EQ(window->presets()->size(), 20);
  EXPECT_EQ(window->placeholderWaveform()->size(), 60);
  EXPECT_EQ(window->backgroundImage().size(), QSize(1400, 900));
  EXPECT_EQ(window->exportFormat(), "wav");
  EXPECT_EQ(window->exportBitDepth(), 24);
  EXPECT_EQ(window->resultCount(), 0);
  EXPECT_EQ(window->customPresetCount(), 0);
  // Results of an earlier run are gone; the user's own files stay.
  EXPECT_FALSE(std::filesystem::exists(dataFolder() / "Output" / "nimbral_1_0.wav"));
  EXPECT_FALSE(std::filesystem::exists(dataFolder() / "Output" / "nimbral_1_1.wav"));
  EXPECT_TRUE(std::filesystem::exists(dataFolder() / "Output" / "mine.wav"));
  EXPECT_TRUE(std::filesystem::exists(dataFolder() / "Output" / "keep.txt"));

  int selected = -1;
  for (int i = 0; i < window->presets()->size(); ++i) {
    if (window->presets()->rowAt(i)->selected) {
      EXPECT_EQ(selected, -1) << "only one preset is marked";
      selected = i;
    }
  }
  ASSERT_GE(selected, 0);
  const ui::PresetData& preset = *window->presets()->rowAt(selected);
  EXPECT_EQ(preset.id, "dreamy_voice");
  int selectedStyle = -1;
  for (int i = 0; i < window->styles()->size(); ++i) {
    if (window->styles()->rowAt(i)->selected) selectedStyle = i;
  }
  ASSERT_GE(selectedStyle, 0);
  EXPECT_EQ(window->styles()->rowAt(selectedStyle)->id, preset.styleId);
  // The sliders glide to the preset's values.
  EXPECT_TRUE(waitFor([&] { return !controller->springsRunning(); }));
}

TEST_F(ControllerTest, IntroTimersAndTheMenuWiredAfter200ms) {
  start();
  window->invoke_add_module("paulstretch");
  ASSERT_EQ(controller->chain().size(), 1u);
  // The menu's undo does nothing until its callbacks are connected.
  window->invoke_undo();
  EXPECT_EQ(controller->chain().size(), 1u);
  EXPECT_TRUE(waitFor([&] {
    window->invoke_undo();
    return controller->chain().empty();
  }));
  EXPECT_EQ(window->introLogoSize(), 80.0f);
  EXPECT_TRUE(waitFor([&] { return window->introTitleOpacity() == 1.0f; }));
  EXPECT_TRUE(waitFor([&] { return window->fastPulse(); }));
  EXPECT_TRUE(waitFor([&] { return window->introOverlay() == 0.0f; }));
  // The fast pulse flipped once and then stays.
  pump(1400);
  EXPECT_TRUE(window->fastPulse());
}

TEST_F(ControllerTest, ReduceMotionFollowsItsVariable) {
  setenv("NIMBRAL_REDUCE_MOTION", "1", 1);
  start();
  EXPECT_TRUE(window->reduceMotion());
}

// A reader that blocks on files named "stalled.wav" as a stalled disk would, until released (and, so a
// fault cannot stall the suite, for at most 10 s).
struct StalledReader {
  std::mutex mutex;
  std::condition_variable wake;
  bool released = false;
  std::atomic<int> waiting{0};

  void release() {
    {
      std::lock_guard lock(mutex);
      released = true;
    }
    wake.notify_all();
  }
  static std::function<int(NimbralEngine*, const std::string&)> readerOf(std::shared_ptr<StalledReader> stall) {
    return [stall](NimbralEngine* engine, const std::string& path) {
      if (path.ends_with("stalled.wav")) {
        ++stall->waiting;
        std::unique_lock lock(stall->mutex);
        stall->wake.wait_for(lock, std::chrono::milliseconds(kPatientWaitMs), [&] { return stall->released; });
      }
      return engineLoadSource(engine, path.c_str());
    };
  }
};

TEST_F(ControllerTest, AStalledImportLeavesTheWindowAnsweringAndTheNewestFileWins) {
  const auto stall = std::make_shared<StalledReader>();
  loadSource = StalledReader::readerOf(stall);
  start();
  const std::string stalled = writeTone("stalled.wav", 2.0f);
  const std::string second = writeTone("second.wav", 3.0f);
  const std::string newest = writeTone("newest.wav", 4.0f);
  controller->loadAudioFile(stalled);
  ASSERT_TRUE(waitFor([&] { return stall->waiting.load() == 1; }));
  pump(150);
  EXPECT_GT(window->loadingElapsed(), 0.0f) << "the loading clock runs: the event loop is free";

  QElapsedTimer clock;
  clock.start();
  controller->loadAudioFile(second);
  controller->loadAudioFile(newest);
  EXPECT_LT(clock.elapsed(), 1000) << "an import never waits for the load before it";
  EXPECT_TRUE(window->inputLoading());
  EXPECT_EQ(window->inputFileName(), "newest.wav");

  stall->release();
  ASSERT_TRUE(waitForLoad());
  pump(50);
  EXPECT_EQ(controller->loadedInputPath(), newest);
  EXPECT_EQ(window->inputFileName(), "newest.wav");
  EXPECT_EQ(window->inputDurationText(), "0:04");
  EXPECT_EQ(controller->engineSourceFile(), newest);
}

TEST_F(ControllerTest, ClosingDuringAStalledLoadReturnsAtOnceAndDropsItsResult) {
  const auto stall = std::make_shared<StalledReader>();
  loadSource = StalledReader::readerOf(stall);
  nextOpenDialogAnswer = writeTone("stalled.wav", 2.0f);
  start();
  window->invoke_import_audio();
  ASSERT_TRUE(waitFor([&] { return stall->waiting.load() == 1; }));
  QElapsedTimer clock;
  clock.start();
  controller.reset();
  EXPECT_LT(clock.elapsed(), 1000);
  // The worker holds its own share of the engine, ends once the disk answers, and reaches no one.
  stall->release();
  EXPECT_TRUE(waitForLoadWorkers(std::chrono::milliseconds(kPatientWaitMs)));
  pump(50);
  EXPECT_TRUE(window->inputLoading());
  EXPECT_FALSE(window->inputLoaded());
}

TEST_F(ControllerTest, WhileAnotherInstanceRunsItsFilesStay) {
  namespace fs = std::filesystem;
  const fs::path output = dataFolder() / "Output";
  fs::create_directories(output);
  std::ofstream(output / "nimbral_5_0.wav") << "x";
  // Left by saves that were killed: one by a process that is gone, one by a process id that runs.
  const std::string deadSave = ".app-settings.json.tmp-2147483646-0";
  const std::string liveSave = ".custom-presets-native.json.tmp-1-0";
  std::ofstream(dataFolder() / deadSave) << "{";
  std::ofstream(dataFolder() / liveSave) << "{";

  std::optional<DataFolderClaim> otherInstance = claimDataFolder();
  ASSERT_TRUE(otherInstance.has_value());
  ASSERT_TRUE(otherInstance->alone);
  start();
  EXPECT_TRUE(fs::exists(output / "nimbral_5_0.wav"));
  EXPECT_FALSE(fs::exists(dataFolder() / deadSave));
  EXPECT_TRUE(fs::exists(dataFolder() / liveSave));

  controller.reset();
  otherInstance.reset();
  start();
  EXPECT_FALSE(fs::exists(output / "nimbral_5_0.wav"));
  EXPECT_FALSE(fs::exists(dataFolder() / liveSave)) << "alone, a running process id is a reused one";
}

TEST_F(ControllerTest, ARestartedInstanceNeverDeletesWhatAnotherOneStillRuns) {
  namespace fs = std::filesystem;
  start();  // A
  // B starts while A runs, and cannot have the data folder to itself.
  auto windowB = std::make_shared<ui::MainWindow>();
  DesktopHooks hooks;
  hooks.updateFetch = [] { return HttpResponse{}; };
  auto instanceB = std::make_unique<AppController>(windowB, nullptr, hooks);
  instanceB->initialize();
  // B's results: a card's file and the temporary file of a save in progress.
  const fs::path resultB = resultOutputPath();
  std::ofstream(resultB) << "B's card";
  const fs::path savingB = resultB.parent_path() / pendingFileName(resultB.filename().string(), ::getpid(), 9);
  std::ofstream(savingB) << "B's save";

  // A quits and starts again while B still runs and shows them.
  controller.reset();
  start();
  EXPECT_TRUE(fs::exists(resultB));
  EXPECT_TRUE(fs::exists(savingB));

  // Once every copy has quit, the next start is alone: they are orphans now.
  instanceB.reset();
  controller.reset();
  start();
  EXPECT_FALSE(fs::exists(resultB));
  EXPECT_FALSE(fs::exists(savingB));
}

// A process that runs until it is ended (or the test is).
class RunningProcess {
 public:
  RunningProcess() : pid_(::fork()) {
    if (pid_ == 0)
      for (;;) ::pause();
  }
  ~RunningProcess() { end(); }
  RunningProcess(const RunningProcess&) = delete;
  RunningProcess& operator=(const RunningProcess&) = delete;
  pid_t pid() const { return pid_; }
  void end() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_;
};

// Two data folders keep their settings as links to one file, and the copy of the program on the other
// folder is saving through its own link when this one starts, alone on its own data folder: the
// temporary file of that save, beside the shared file, stays while that copy runs and goes at the
// first start after it has ended.
TEST_F(ControllerTest, AStartKeepsTheSaveInProgressOfACopyOnAnotherDataFolder) {
  namespace fs = std::filesystem;
  const PrivateTempDir& home = useFoldersInPrivateDir();
  NIMBRAL_NEEDS_PRIVATE_DIR(home);
  const fs::path dotfiles = home.path() / "dotfiles";
  fs::create_directories(dotfiles);
  writeText(dotfiles / "settings.json", "{}");
  fs::create_directories(dataFolder() / "Output");
  fs::create_symlink(dotfiles / "settings.json", dataFolder() / "app-settings.json");
  const fs::path orphan = dataFolder() / "Output" / "nimbral_5_0.wav";
  writeText(orphan, "x");
  RunningProcess otherCopy;
  ASSERT_GT(otherCopy.pid(), 0);
  const fs::path itsSave = dotfiles / (".settings.json.tmp-" + std::to_string(otherCopy.pid()) + "-0");
  writeText(itsSave, "{\"lastInputDir\": ");
  const fs::path killedSave = dotfiles / ".settings.json.tmp-2147483646-0";
  writeText(killedSave, "{");

  start();
  EXPECT_FALSE(fs::exists(orphan)) << "the start had its data folder to itself";
  EXPECT_TRUE(fs::exists(itsSave)) << "the other copy's save in progress";
  EXPECT_FALSE(fs::exists(killedSave)) << "a save whose process has ended";

  otherCopy.end();
  controller.reset();
  start();
  EXPECT_FALSE(fs::exists(itsSave));
  EXPECT_TRUE(fs::is_symlink(dataFolder() / "app-settings.json"));
}

}  // namespace
}  // namespace nimbral::test

namespace nimbral::test {
namespace {

TEST_F(ControllerTest, ResultFilesLiveInThePrivateDataFolder) {
  const std::filesystem::path first = resultOutputPath();
  const std::filesystem::path second = resultOutputPath();
  EXPECT_EQ(first.parent_path(), dataFolder() / "Output");
  EXPECT_TRUE(std::filesystem::is_directory(first.parent_path()));
  EXPECT_NE(first, second);
  EXPECT_TRUE(hasDiskSpaceFor(first.string(), 1.0f, 44100, 2));
  EXPECT_FALSE(hasDiskSpaceFor(first.string(), 1e12f, 192000, 8));
}

TEST_F(ControllerTest, FontsThatCannotBeRegisteredAreReportedOneByOne) {
  EXPECT_EQ(fontFileNames().size(), 10u);
  EXPECT_EQ(registerFonts(temp.path() / "no-fonts-here"), 0);
}

}  // namespace
}  // namespace nimbral::test

namespace nimbral::test {
namespace {

TEST_F(ControllerTest, TheBackdropFollowsTheLastSelectedStyle) {
  start();
  const int last = window->styles()->size() - 1;
  window->invoke_select_style(1);
  window->invoke_select_style(last);
  const auto [colorA, colorB] = backdropColorsForStyle(last);
  const BackgroundImage expected = renderBackground({1400, 900, 1.0f, colorA, colorB});
  const QImage wanted(expected.rgba->data(), 1400, 900, 1400 * 4, QImage::Format_RGBA8888);
  EXPECT_TRUE(waitFor([&] { return window->backgroundImage() == wanted; }));
}

TEST(ProgressReports, NeverGoBackAndStopWhenClosed) {
  AppController::ProgressState state;
  AppController::onEngineProgress(0.5f, "Stretching", &state);
  AppController::onEngineProgress(0.3f, "Reverb", &state);
  EXPECT_EQ(state.progress, 0.5f);
  EXPECT_EQ(state.stage, "Reverb");
  AppController::onEngineProgress(0.2f, nullptr, &state);
  EXPECT_EQ(state.stage, "Reverb");
  AppController::onEngineProgress(0.7f, nullptr, &state);
  EXPECT_EQ(state.progress, 0.7f);
  EXPECT_EQ(state.stage, "");
  state.closed = true;
  AppController::onEngineProgress(0.9f, "Late", &state);
  EXPECT_EQ(state.progress, 0.7f);
}

}  // namespace
}  // namespace nimbral::test

namespace nimbral::test {
namespace {

TEST_F(ControllerTest, ThePlacementIsSavedOnCloseAndRestoredAtTheNextStart) {
  const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
  DesktopHooks hooks;
  hooks.updateFetch = [] { return HttpResponse{}; };
  {
    QWindow first;
    window = std::make_shared<ui::MainWindow>();
    controller = std::make_unique<AppController>(window, &first, hooks);
    controller->initialize();
    pump(20);  // the posted placement: nothing saved yet, so the default size
    EXPECT_EQ(first.width(), std::min(screen.width() - 16, 1400));
    first.resize(400, 300);
    QCloseEvent close;
    QCoreApplication::sendEvent(&first, &close);
    EXPECT_TRUE(controller->appSettings().hasWindowGeometry);
    EXPECT_EQ(controller->appSettings().windowWidth, 400);
    controller.reset();
  }
  QWindow second;
  window = std::make_shared<ui::MainWindow>();
  controller = std::make_unique<AppController>(window, &second, hooks);
  controller->initialize();
  pump(20);
  EXPECT_EQ(second.size(), QSize(400, 300));
  controller.reset();
}

// The placement is restored before the window shows, when its frame is not known yet, and judged again once
// it shows with the frame the platform gives it (the offscreen platform's, 2 px a side): a saved window whose
// frame fills the work area to its last row comes back as it was, and one a row taller gives way to the
// default placement, centred with that frame. The fixed allowance would have refused both.
TEST_F(ControllerTest, TheSavedPlacementIsJudgedWithTheFrameOfTheShownWindow) {
  const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
  DesktopHooks hooks;
  hooks.updateFetch = [] { return HttpResponse{}; };
  for (const int extraRow : {0, 1}) {
    QWindow shown;
    shown.create();
    const QMargins frame = shown.frameMargins();
    ASSERT_FALSE(frame.isNull()) << "the offscreen platform frames its windows";
    const QSize fitting(area.width() - frame.left() - frame.right(), area.height() - frame.top() - frame.bottom());
    {
      AppSettings saved;
      saved.setWindowGeometry(area.x(), area.y(), fitting.width(), fitting.height() + extraRow);
    }
    window = std::make_shared<ui::MainWindow>();
    controller = std::make_unique<AppController>(window, &shown, hooks);
    controller->initialize();
    pump(20);  // the posted placement, before the window shows
    EXPECT_EQ(shown.size(), QSize(fitting.width(), fitting.height() + extraRow)) << "restored as saved until shown";
    shown.show();
    // The judgement with the frame is done once nothing of it is left on the window.
    EXPECT_TRUE(waitFor([&] { return !shown.findChild<QObject*>(QStringLiteral("placementCheckOnShow")); }));
    if (extraRow == 0) {
      EXPECT_EQ(shown.size(), fitting) << "kept once shown with its frame";
      EXPECT_EQ(shown.framePosition(), area.topLeft());
    } else {
      const QSize byDefault(std::min(fitting.width(), 1400), std::min(fitting.height(), 900));
      EXPECT_EQ(shown.size(), byDefault) << "a row too tall once its frame is known";
      EXPECT_EQ(shown.framePosition(),
                area.topLeft() + QPoint((area.width() - byDefault.width() - frame.left() - frame.right()) / 2,
                                        (area.height() - byDefault.height() - frame.top() - frame.bottom()) / 2));
    }
    controller.reset();
  }
}

}  // namespace
}  // namespace nimbral::test

namespace nimbral::test {
namespace {

TEST_F(ControllerTest, ExportSettingsCycleAndAreKept) {
  start();
  std::vector<QString> seen;
  for (int i = 0; i < 4; ++i) {
    window->invoke_cycle_export_format();
    seen.push_back(window->exportFormat());
  }
  EXPECT_EQ(seen, (std::vector<QString>{"flac", "ogg", "aiff", "wav"}));
  window->invoke_toggle_export_bit_depth();
  EXPECT_EQ(window->exportBitDepth(), 16);
  window->invoke_cycle_export_format();
  AppSettings reread;
  reread.load();
  EXPECT_EQ(reread.exportFormat, 1);
  EXPECT_EQ(reread.exportBitDepth, 16);
}

}  // namespace
}  // namespace nimbral::test
