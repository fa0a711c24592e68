// The window's own behaviours without any screen: the deferred mode and size trackers, the generating
// pulse timer, and the key handler's shortcuts, guards and Escape order.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>

#include "ui/shell/MainWindow.h"

using nimbral::ui::MainWindow;

namespace {

// Runs several rounds because handling one event may post another, and a report made after the
// current event needs the loop to turn before a test can see it.
void processPending() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// Keeps the event loop turning while it waits, since a plain sleep would keep the window's timer
// from firing.
void waitMs(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Connects every callback that the key handler can reach to a log.
QStringList& logKeyCallbacks(MainWindow& window, QStringList& log) {
  // The callbacks log and change nothing, so the window's state after a key is the work of the key
  // handler alone. They hold a reference to log, which must therefore outlive the last key sent to
  // the window.
  window.on_import_audio([&log] { log << "import-audio"; });
  window.on_generate_dreamscape([&log] { log << "generate-dreamscape"; });
  window.on_generate_custom([&log] { log << "generate-custom"; });
  window.on_toggle_selection([&log] { log << "toggle-selection"; });
  window.on_toggle_filter([&log] { log << "toggle-filter"; });
  return log;
}

}  // namespace

// The tracker compares the mode with the one it reported last, once the current event is over.
// After a report of 1, setting 0 and 1 ends where it began and is silent; setting 0 and 5 reports
// 5 and leaves out the 0.
TEST(MainWindowTrackers, ModeChangedReportsTheFinalValueOnceAfterTheEvent) {
  MainWindow window;
  std::vector<int> modes;
  window.on_mode_changed([&](int mode) { modes.push_back(mode); });
  processPending();
  EXPECT_TRUE(modes.empty()) << "the initial 0 is not a change";

  window.setActiveMode(1);
  EXPECT_TRUE(modes.empty()) << "reported after the current event, not inside the setter";
  processPending();
  EXPECT_EQ(modes, std::vector<int>{1});

  window.setActiveMode(0);
  window.setActiveMode(1);
  processPending();
  EXPECT_EQ(modes, std::vector<int>{1}) << "two changes back to the value seen last report nothing";

  window.setActiveMode(0);
  window.setActiveMode(5);
  processPending();
  EXPECT_EQ(modes, (std::vector<int>{1, 5})) << "two changes that end elsewhere report once, with the final value";

  window.setActiveMode(5);
  processPending();
  EXPECT_EQ(modes.size(), 2u);
}

TEST(MainWindowTrackers, BackgroundRedrawOnlyOnALaterChangeOfThePhysicalSize) {
  MainWindow window;
  int redraws = 0;
  window.on_request_background_redraw([&] { ++redraws; });
  // The first report sets the size to compare with. After it the width, the height and then both
  // together change, and each change adds one redraw; repeating 1400 x 860 adds none.
  window.reportContentSize(1400, 860);
  processPending();
  EXPECT_EQ(redraws, 0) << "the starting size needs no new backdrop";
  window.reportContentSize(1400, 860);
  processPending();
  EXPECT_EQ(redraws, 0);
  window.reportContentSize(1401, 860);
  processPending();
  EXPECT_EQ(redraws, 1);
  window.reportContentSize(1401, 861);
  processPending();
  EXPECT_EQ(redraws, 2);
  // A new scale factor changes the physical size even when the logical size stays.
  window.reportContentSize(1401 * 2, 861 * 2);
  processPending();
  EXPECT_EQ(redraws, 3);
}

TEST(MainWindowTimer, GeneratingPulseTogglesEvery1200MsOnlyWhileGenerating) {
  MainWindow window;
  window.setGenerating(true);
  // Half an interval passes before the restart. A timer that merely went on would toggle about 600
  // ms after it, so the bound of 1100 ms below tells the two apart and still leaves 100 ms for a
  // timer that fires early.
  waitMs(600);
  window.setGenerating(false);
  window.setGenerating(true);
  QElapsedTimer sinceRestart;
  sinceRestart.start();
  while (!window.generatingPulse() && sinceRestart.elapsed() < 5000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  EXPECT_TRUE(window.generatingPulse());
  EXPECT_GE(sinceRestart.elapsed(), 1100) << "stopping and restarting begins a full interval anew";
  window.setGenerating(false);
  // Longer than one interval, so a timer still running would have turned the pulse back to false.
  waitMs(1300);
  EXPECT_TRUE(window.generatingPulse()) << "the pulse keeps its last value once generating stops";
}

TEST(MainWindowKeys, FirstStageShortcuts) {
  MainWindow window;
  QStringList log;
  logKeyCallbacks(window, log);
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_O, Qt::ControlModifier));
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Return, Qt::ControlModifier));
  window.setActiveMode(5);
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Return, Qt::ControlModifier));
  EXPECT_EQ(log, (QStringList{"import-audio", "generate-dreamscape", "generate-custom"}))
      << "any mode other than 0 generates in Custom mode";

  // The digit is one above the mode it selects, so Ctrl+2 leads from mode 5 to mode 1.
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_2, Qt::ControlModifier));
  EXPECT_EQ(window.activeMode(), 1);
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_1, Qt::ControlModifier));
  EXPECT_EQ(window.activeMode(), 0);
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Comma, Qt::ControlModifier));
  EXPECT_TRUE(window.settingsOpen());
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Comma, Qt::ControlModifier));
  EXPECT_FALSE(window.settingsOpen()) << "Ctrl+comma toggles the settings";

  EXPECT_FALSE(window.handleShortcutKey(Qt::Key_O, Qt::NoModifier)) << "plain keys are not shortcuts";
  EXPECT_FALSE(window.handleShortcutKey(Qt::Key_G, Qt::ControlModifier));
}

TEST(MainWindowKeys, SelectionAndFilterShortcutsNeedALoadedIdleInput) {
  struct Case {
    const char* what;
    bool loaded, loading, generating;
    bool accepted;
  };
  // Each refused row differs from the accepted one in a single flag, which shows that each flag
  // blocks on its own. In the second row the input counts as loaded and loading at once, and
  // loading wins.
  const Case cases[] = {
      {"nothing loaded", false, false, false, false},
      {"still loading", true, true, false, false},
      {"generating", true, false, true, false},
      {"loaded and idle", true, false, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MainWindow window;
    QStringList log;
    logKeyCallbacks(window, log);
    window.setInputLoaded(c.loaded);
    window.setInputLoading(c.loading);
    window.setGenerating(c.generating);
    EXPECT_EQ(window.handleShortcutKey(Qt::Key_T, Qt::ControlModifier), c.accepted);
    EXPECT_EQ(window.handleShortcutKey(Qt::Key_F, Qt::ControlModifier), c.accepted);
    EXPECT_EQ(log, c.accepted ? (QStringList{"toggle-selection", "toggle-filter"}) : QStringList());
    EXPECT_FALSE(window.filterEnabled()) << "the window never flips the filter itself";
  }
}

// Each Escape handles one layer: settings, seed dialog, selection, filter. The window closes the
// first two itself and clears the seed error with the dialog; for the other two it calls back and
// leaves the state to the handler. No input is loaded here, so Escape, unlike Ctrl+T and Ctrl+F,
// does not depend on that.
TEST(MainWindowKeys, EscapeClosesTheTopmostInOrder) {
  MainWindow window;
  QStringList log;
  logKeyCallbacks(window, log);
  window.setSettingsOpen(true);
  window.setSeedDialogOpen(true);
  window.setSeedError(QStringLiteral("Invalid chain code"));
  window.setSelectionEnabled(true);
  window.setFilterEnabled(true);

  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_FALSE(window.settingsOpen());
  EXPECT_TRUE(window.seedDialogOpen()) << "only the settings close first";

  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::ShiftModifier)) << "modifiers do not matter";
  EXPECT_FALSE(window.seedDialogOpen());
  EXPECT_EQ(window.seedError(), QString());
  EXPECT_TRUE(log.isEmpty());

  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(log, QStringList{"toggle-selection"});
  window.setSelectionEnabled(false);  // what the controller's handler does
  // Without the line above, the selection would still be on and this key would ask for it to be
  // toggled again.
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_EQ(log, (QStringList{"toggle-selection", "toggle-filter"}));
  window.setFilterEnabled(false);
  EXPECT_FALSE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier)) << "nothing left to close";
}

TEST(MainWindowKeys, EscapeStopsAtThePresetDialogsWithoutClosingThem) {
  for (const bool saving : {true, false}) {
    SCOPED_TRACE(saving ? "Save Preset" : "Delete Preset");
    MainWindow window;
    QStringList log;
    logKeyCallbacks(window, log);
    // Both are on, so a key that got past the dialog would show up as an entry in log.
    window.setSelectionEnabled(true);
    window.setFilterEnabled(true);
    if (saving) window.setSavePresetDialogOpen(true);
    else window.setDeletePresetDialogOpen(true);
    EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier)) << "taken, so nothing behind sees it";
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(window.savePresetDialogOpen() || window.deletePresetDialogOpen());
    window.setSettingsOpen(true);
    EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(window.settingsOpen()) << "Settings opened over it still closes first";
  }
}

// Generating switches off the last two steps of the Escape order, and the key is returned as not
// taken, unlike at the preset dialogs. In an idle window the same state would log
// toggle-selection.
TEST(MainWindowKeys, EscapeWhileGeneratingLeavesSelectionAndFilterAlone) {
  MainWindow window;
  QStringList log;
  logKeyCallbacks(window, log);
  window.setGenerating(true);
  window.setSelectionEnabled(true);
  window.setFilterEnabled(true);
  EXPECT_FALSE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_TRUE(log.isEmpty());
}

TEST(MainWindowKeys, TheOpenModulePickerKeepsTrimAndFilterKeysFromThePageBehind) {
  MainWindow window;
  QStringList log;
  logKeyCallbacks(window, log);
  // A loaded and idle input, so Ctrl+T and Ctrl+F would reach their callbacks if the picker were
  // closed. Here the handler returns true for them yet log stays empty: the keys are taken and
  // dropped.
  window.setInputLoaded(true);
  window.setSelectionEnabled(true);
  window.setFilterEnabled(true);
  window.setModulePickerOpen(true);
  window.setSettingsOpen(true);

  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier));
  EXPECT_FALSE(window.settingsOpen()) << "the settings above the picker still close first";
  // The second round checks that an Escape has not lifted the block.
  for (int round = 0; round < 2; ++round) {
    EXPECT_TRUE(window.handleShortcutKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_TRUE(window.handleShortcutKey(Qt::Key_T, Qt::ControlModifier));
    EXPECT_TRUE(window.handleShortcutKey(Qt::Key_F, Qt::ControlModifier));
  }
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
  EXPECT_TRUE(window.modulePickerOpen()) << "Escape does not close the picker";

  window.setModulePickerOpen(false);
  EXPECT_TRUE(window.handleShortcutKey(Qt::Key_T, Qt::ControlModifier));
  EXPECT_EQ(log, QStringList{"toggle-selection"});
}
