// The input preview, the menu's generation entries, a chain preset rendered from the Dreamscape page,
// links, update actions and the module self-test, all through the window.
#include <QElapsedTimer>

#include "model/ChainJson.h"
#include "services/UpdateChecker.h"
#include "tests/app/ControllerFixture.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/ScratchMount.h"
#include "tests/support/TestSignals.h"

namespace nimbral::test {
namespace {

// Drives playback, rendering, settings and links through the window's callbacks and checks the
// properties, result records and hooks that change. The rendering tests first load a short tone
// with startWithInput, trigger a render, then let waitForGeneration run the event loop until the
// controller is idle. Results are listed newest first, so index 0 is the latest render. Tests that
// need certain folders or settings prepare them before start(), and desktop hooks are replaced
// after it, once there is a controller.
class WindowRoad : public ControllerTest {
 protected:
  // Writes a 250 Hz tone, loads it and sets both duration properties to 0.1 minutes, or 6 s, so
  // that renders stay short whichever of the two a page uses.
  void startWithInput(float seconds = 2.0f, int sampleRate = 22050) {
    start();
    const std::string path = temp.file("wind.wav");
    ASSERT_TRUE(writeAudioFile(path, {sine(250.0f, seconds, sampleRate, 0.4f)}, sampleRate, 16));
    controller->loadAudioFile(path);
    ASSERT_TRUE(waitForLoad());
    window->setTargetDuration(0.1f);
    window->setCustomDuration(0.1f);
  }
  // Has no limit on the total time: it gives up only when progress, stage and the generating flag
  // have all stood still for the standstill bound.
  void waitForGeneration() {
    EXPECT_TRUE(waitWhileRenderMoves(*window, [&] { return !controller->isGenerating(); }))
        << "the render stood still at " << window->generationProgress();
  }
};

TEST_F(WindowRoad, InputPreviewStaysInsideTheSelection) {
  startWithInput(4.0f);
  window->invoke_toggle_selection();
  // On 4 s of input this selects 2 s to 3 s, so the preview runs for about a second.
  window->setSelectionStart(0.5f);
  window->setSelectionEnd(0.75f);
  window->invoke_selection_changed();
  // A seek before the selection lands on its start; the clock counts from there.
  window->invoke_seek_input_preview(0.1f);
  EXPECT_TRUE(window->inputPreviewPlaying());
  // The position is a fraction of the whole input, while the clock counts from the selection's
  // start: at 0.5 it shows 0:00, not 0:02.
  EXPECT_NEAR(window->inputPosition(), 0.5f, 0.01f);
  EXPECT_EQ(window->inputPositionText(), "0:00");
  float highest = 0.0f;
  pump(300);
  // The condition is evaluated again and again while waiting, so it also serves to record the
  // furthest position seen.
  EXPECT_TRUE(waitFor([&] {
    highest = std::max(highest, window->inputPosition());
    return !window->inputPreviewPlaying();
  })) << "the preview ends at the selection's end";
  // 0.76 leaves 0.01 * 4 s = 40 ms of slack past the selection's end.
  EXPECT_LT(highest, 0.76f);
  // -1 stands for no playback position.
  EXPECT_EQ(window->inputPosition(), -1.0f);
  pump(100);  // the stop's short fade-out
  window->invoke_toggle_input_preview();
  EXPECT_TRUE(window->inputPreviewPlaying());
  window->invoke_toggle_input_preview();
  EXPECT_FALSE(window->inputPreviewPlaying());
  window->invoke_stop_all_playback();
  EXPECT_EQ(window->inputPositionText(), "0:00");
}

TEST_F(WindowRoad, MenuEntriesGenerateInTheCurrentModeAndExportTheLatest) {
  startWithInput();
  pump(250);  // the menu is wired 200 ms after start
  window->setSeedText(QStringLiteral("1234"));
  window->invoke_generate();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 1);
  // The seed typed as text arrives in the record as a number, and generating leaves the field as
  // it was.
  EXPECT_EQ(controller->resultRecordList().at(0).seed, 1234u);
  EXPECT_EQ(window->seedText(), "1234");
  // A new variant draws a fresh seed first.
  window->invoke_generate_new_variant();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 2);
  EXPECT_NE(controller->resultRecordList().at(0).seed, 1234u);
  // The same menu entry now follows the other mode, which shows in the record's style.
  window->setActiveMode(1);
  window->invoke_generate_new_variant();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 3);
  EXPECT_EQ(controller->resultRecordList().at(0).styleId, "custom");

  std::string asked;
  // Returning no path cancels the export, so nothing is written; the hook only notes the suggested
  // name.
  controller->desktop().saveDialog = [&](const std::string& name, int, const std::string&) {
    asked = name;
    return std::optional<std::string>();
  };
  window->invoke_export_current();
  EXPECT_EQ(asked, window->results()->rowAt(0)->name.toStdString() + ".wav");
}

TEST_F(WindowRoad, ChainPresetRendersWithTheShownDurationAsAnUndoableStep) {
  startWithInput();
  // Gives the user a chain of their own, so that there is something for the undo to bring back.
  window->invoke_roll_random_chain();
  const Chain own = controller->chain();
  CustomPresetDef preset;
  preset.name = "glass";
  preset.styleId = "custom";
  // Three durations are in play: 5 minutes here, and 0.1 and 20 set on the window later. The
  // record's 0.1 shows which one the render used.
  preset.targetDuration = 5.0;
  preset.qorSeed = 99;
  preset.chainJSON = serializeChainJson({ChainEntry{0, "paulstretch", {}, false, false, 0.0f}});
  controller->applyChainPreset(preset);
  // Waits for the springs to stop before the test sets values of its own.
  ASSERT_TRUE(waitFor([&] { return !controller->springsRunning(); }));
  window->setTargetDuration(0.1f);  // the page's Duration, changed after the preset was applied
  window->setCustomDuration(20.0f);
  window->invoke_generate_dreamscape();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 1) << window->statusMessage().toStdString();
  EXPECT_FLOAT_EQ(controller->resultRecordList().at(0).durationMinutes, 0.1f);
  ASSERT_EQ(controller->chain().size(), 1u);
  // A single undo has to be enough, so neither the duration change nor the render may add a step
  // in front of the preset's.
  window->invoke_undo();
  EXPECT_EQ(controller->chain().size(), own.size()) << "the user's own chain is one undo away";
}

TEST_F(WindowRoad, NewVariantOfAChainPresetRendersWithAFreshSeed) {
  startWithInput();
  pump(250);  // the menu is wired 200 ms after start
  CustomPresetDef preset;
  preset.name = "glass";
  preset.styleId = "custom";
  preset.qorSeed = 99;
  preset.chainJSON = serializeChainJson({ChainEntry{0, "paulstretch", {}, false, false, 0.0f}});
  controller->applyChainPreset(preset);
  ASSERT_TRUE(waitFor([&] { return !controller->springsRunning(); }));
  window->setTargetDuration(0.1f);
  // Two plain renders followed by a variant: with the newest first, records 1 and 2 are the plain
  // ones and record 0 is the variant.
  window->invoke_generate();
  waitForGeneration();
  window->invoke_generate();
  waitForGeneration();
  window->invoke_generate_new_variant();
  waitForGeneration();
  ASSERT_EQ(window->resultCount(), 3) << window->statusMessage().toStdString();
  const auto records = controller->resultRecordList();
  EXPECT_EQ(records.at(1).seed, records.at(2).seed) << "Generate repeats the preset's render";
  EXPECT_NE(records.at(0).seed, records.at(1).seed) << "a new variant draws a fresh seed";
  EXPECT_EQ(records.at(0).styleId, "custom");
}

TEST_F(WindowRoad, SelfTestHoldsTheEngineUntilItReports) {
  startWithInput(1.0f, 44100);
  window->invoke_test_all_modules();
  EXPECT_EQ(window->moduleTestStatus(), "Testing...");
  // Asked for while the self-test holds the engine, this render is turned down, not queued: the
  // count of 1 at the end covers only the later request.
  window->invoke_generate_dreamscape();
  EXPECT_FALSE(controller->isGenerating()) << "no render while the test uses the engine";
  // The test renders every module in turn and shows no progress on the way: a render's bound for it all.
  ASSERT_TRUE(waitFor([&] { return !controller->selfTestBusy(); }, kRenderStandstillMs));
  EXPECT_EQ(window->moduleTestStatus(), "All 38 modules PASSED");
  // The engine's source is loaded again for the next render.
  window->invoke_generate_dreamscape();
  waitForGeneration();
  EXPECT_EQ(window->resultCount(), 1) << window->statusMessage().toStdString();
}

// The settings kept in a set of dotfiles and linked into the data folder: read through the link, and a
// folder of dotfiles that turns read-only is the one the notice names.
TEST_F(WindowRoad, ASettingsFileLinkedFromAFolderThatCannotBeWrittenNamesThatFolder) {
  // The folders have to be chosen and filled before start(), which reads the settings.
  const PrivateTempDir& home = useFoldersInPrivateDir();
  NIMBRAL_NEEDS_PRIVATE_DIR(home);
  const std::filesystem::path dotfiles = home.path() / "dotfiles";
  ScratchMount disk(dotfiles, "64k", false, "0755");
  if (!disk.mounted()) GTEST_SKIP() << "no scratch file system can be mounted here";
  // Written after mounting, since the mount hides whatever the folder held before.
  writeText(dotfiles / "nimbral-settings.json", R"({"exportFormat": "ogg"})");
  std::filesystem::create_directories(dataFolder());
  std::filesystem::create_symlink(dotfiles / "nimbral-settings.json", dataFolder() / "app-settings.json");
  start();
  // The value comes from the linked file, which shows that the link was followed.
  EXPECT_EQ(window->exportFormat(), "ogg");
  // A read-only mount stops root as well, which permission bits would not.
  ASSERT_TRUE(disk.makeReadOnly());
  window->invoke_cycle_export_format();
  EXPECT_EQ(window->toastText().toStdString(), "Settings can't be saved: " + dotfiles.string() + " is read-only");
  // Saving by renaming a new file over the old one would replace the link with a plain file, so
  // the link itself is checked too.
  EXPECT_TRUE(std::filesystem::is_symlink(dataFolder() / "app-settings.json"));
  EXPECT_EQ(readText(dotfiles / "nimbral-settings.json"), R"({"exportFormat": "ogg"})");
}

TEST_F(WindowRoad, ASettingThatCannotBeSavedSaysSoOnce) {
  start();
  // The data folder turns read-only under the running program.
  const ScratchMount readOnly(dataFolder(), "64k", true);
  if (!readOnly.mounted()) GTEST_SKIP() << "no scratch file system can be mounted here";
  StderrCapture err;
  window->invoke_cycle_export_format();
  EXPECT_EQ(window->exportFormat(), "flac") << "the choice still holds for this run";
  EXPECT_EQ(window->toastText().toStdString(), "Settings can't be saved: " + dataFolder().string() + " is read-only");
  // Cleared so that a second notice would be seen; the two changes below have to be saved as well,
  // and fail the same way.
  window->setToastText(QString());
  window->invoke_toggle_export_bit_depth();
  window->invoke_cycle_export_format();
  EXPECT_EQ(window->toastText(), "") << "said once, not on every change";
  const std::string log = err.text();
  const std::string line = "[Nimbral] Failed to save app settings: ";
  // The second search starts one past the first match, so it finds only a repeat. A missing line
  // would wrap first + 1 to 0 and find nothing either, hence the separate check that the first
  // match exists.
  const std::size_t first = log.find(line);
  EXPECT_NE(first, std::string::npos);
  EXPECT_EQ(log.find(line, first + 1), std::string::npos) << log;
}

TEST_F(WindowRoad, LinksAndUpdateActions) {
  std::vector<QString> opened;
  start();
  // Takes the place of the desktop's handler, so links are recorded and no browser opens.
  controller->desktop().openUrl = [&](const QString& url) {
    opened.push_back(url);
    return true;
  };
  const QString site = QStringLiteral("https://") + QString::fromStdString(defaultUpdateHost());
  // Six keys but four links: the keys are case-sensitive, so "Website" opens nothing, and neither
  // does "log".
  for (const char* key : {"website", "privacy", "terms", "support", "Website", "log"})
    window->invoke_open_link(QString::fromLatin1(key));
  ASSERT_EQ(opened.size(), 4u);
  EXPECT_EQ(opened[0], site);
  EXPECT_EQ(opened[1], site + "/privacy");
  EXPECT_EQ(opened[2], site + "/terms");
  EXPECT_TRUE(opened[3].startsWith("mailto:"));

  // Only the product's own https pages are opened from an update answer.
  opened.clear();
  // The third link begins with the right address but continues into another host name, so
  // comparing the start of the text would not be enough; the host has to match as a whole.
  for (const QString& link : {QStringLiteral("https://evil.example/x"), QStringLiteral("http://") +
                                  QString::fromStdString(defaultUpdateHost()) + "/get",
                              site + ".evil.example/get", site + "/download/nimbral.tar.gz"}) {
    window->setUpdateDownloadUrl(link);
    window->invoke_download_update();
  }
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0], site + "/download/nimbral.tar.gz");

  // A check that cannot reach the server says so instead of "up to date".
  controller->desktop().updateFetch = [] { return HttpResponse{}; };
  // The empty response set above stands for a server that gave no answer.
  window->invoke_check_for_updates();
  EXPECT_TRUE(window->updateCheckState());
  ASSERT_TRUE(waitFor([&] { return !window->updateCheckState(); }));
  EXPECT_EQ(window->toastText(), "Couldn't check for updates");
  // A proper answer with a version no newer than the running one.
  controller->desktop().updateFetch = [] { return HttpResponse{200, R"({"version":"0.0.1"})"}; };
  window->invoke_check_for_updates();
  ASSERT_TRUE(waitFor([&] { return !window->updateCheckState(); }));
  EXPECT_EQ(window->toastText(), "You're up to date");
}

}  // namespace
}  // namespace nimbral::test
