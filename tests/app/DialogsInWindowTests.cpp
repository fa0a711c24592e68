// The Settings panel and the preset and seed dialogs in the real window with the controller behind it,
// driven with the mouse and the keyboard: export settings that persist, the update check's outcomes
// through a replaceable fetch, presets saved and deleted, chain codes applied or refused.
#include <QColor>

#include <chrono>
#include <future>

#include "services/AppSettings.h"
#include "services/CustomPresetStore.h"
#include "tests/app/ControllerFixture.h"
#include "tests/ui/WindowViewFixture.h"

namespace nimbral::test {
namespace {

// Puts a controller behind the window that WindowViewTest loads and works its dialogs with clicks
// and keys. Results are checked in the items shown, in the window's properties and, for settings
// and presets, in what a freshly built object reads back from the private folders. Set-up goes
// folders, window, controller; the controller only borrows the window, so it is taken down first.
// The update check gets its answers from a fetch the test puts in, not from a host.
class DialogsInWindowTest : public WindowViewTest {
 protected:
  void SetUp() override {
    folders.emplace(temp.path());
    WindowViewTest::SetUp();
    // A failed ASSERT in the base set-up returns from that function alone, so the result is asked
    // for here before a controller is put on a window that may not have loaded.
    if (HasFatalFailure()) return;
    controller = startControllerOn(app);
    settle(300);
  }
  void TearDown() override {
    controller.reset();
    WindowViewTest::TearDown();
  }

  void openSettings() {
    keyClick(Qt::Key_Comma, Qt::ControlModifier);
    ASSERT_TRUE(app.settingsOpen());
    ASSERT_TRUE(waitUntilRevealed(loaded("settingsDialog")));
  }
  // A missing and a hidden value both read as empty text, so an empty result means that the row
  // shows nothing.
  static QString shownValue(QQuickItem* row) {
    QQuickItem* value = within(row, "rowValue");
    return value && value->isVisible() ? value->property("text").toString() : QString();
  }
  // Custom mode with a chain of these modules.
  void customChainOf(std::initializer_list<const char*> modules) {
    app.setActiveMode(1);
    for (const char* id : modules) app.invoke_add_module(QString::fromLatin1(id));
    settle(300);
  }

  // Members are destroyed from the last to the first: the environment is given back before the
  // folder it pointed at goes.
  TempDir temp;
  std::optional<PrivateFolders> folders;
  std::unique_ptr<AppController> controller;
};

TEST_F(DialogsInWindowTest, ExportFormatAndBitDepthCycleByMouseAndPersist) {
  openSettings();
  QQuickItem* formatRow = item("exportFormatRow");
  ASSERT_NE(formatRow, nullptr);
  EXPECT_EQ(shownValue(formatRow), QStringLiteral("WAV"));
  EXPECT_EQ(shownValue(item("bitDepthRow")), QStringLiteral("24-bit"));

  struct Step {
    const char* name;
    bool depthRow;
  };
  // One full round of the four formats and a step on, which leaves FLAC, so the stored value below
  // cannot be the WAV it began with. The depth row goes away for OGG Vorbis, so it is looked up
  // again at each step.
  for (const Step& step : {Step{"FLAC", true}, Step{"OGG Vorbis", false}, Step{"AIFF", true}, Step{"WAV", true},
                           Step{"FLAC", true}}) {
    click(formatRow);
    EXPECT_EQ(shownValue(formatRow), QString::fromLatin1(step.name));
    EXPECT_EQ(find("bitDepthRow") != nullptr, step.depthRow) << step.name;
  }
  click(item("bitDepthRow"));
  EXPECT_EQ(shownValue(item("bitDepthRow")), QStringLiteral("16-bit"));

  // A second settings object reads what the click wrote; the controller's own would show the value
  // even if it had not been stored.
  AppSettings stored;
  stored.load();
  EXPECT_EQ(stored.exportFormat, 1) << "FLAC, stored at once";
  EXPECT_EQ(stored.exportBitDepth, 16);
  click(item("bitDepthRow"));
  stored.load();
  EXPECT_EQ(stored.exportBitDepth, 24);
}

TEST_F(DialogsInWindowTest, CheckForUpdatesShowsCheckingThenEachOutcome) {
  openSettings();
  QQuickItem* row = item("updateCheckRow");
  ASSERT_NE(row, nullptr);
  const std::string newer = R"({"version": "99.0", "download": {"linux_x64": "https://)" + defaultUpdateHost() +
                            R"(/get/Nimbral-99.0.AppImage"}})";
  struct Case {
    HttpResponse answer;
    const char* toast;  // nullptr: the update banner instead
  };
  // The status counts before the body: 503 fails although its body offers a newer version. An
  // answer without a version fails too, while an older version is a good answer that means up to
  // date.
  const Case cases[] = {
      {{200, newer}, nullptr},
      {{200, R"({"version": "0.9", "download": {}})"}, "You're up to date"},
      {{404, "<html>Not found</html>"}, "Couldn't check for updates"},
      {{503, newer}, "Couldn't check for updates"},
      {{200, "<html>maintenance</html>"}, "Couldn't check for updates"},
      {{200, R"({"download": {"linux_x64": "https://example.com/x"}})"}, "Couldn't check for updates"},
      {{0, ""}, "Couldn't check for updates"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answer.status << " " << c.answer.body);
    // The outcome of the last round would still stand and could pass for this one's.
    app.setToastVisible(false);
    app.setToastText(QString());
    app.setUpdateAvailable(false);
    controller->desktop().updateFetch = [answer = c.answer] { return answer; };
    click(row);
    // The click sets the checking state before it returns, as the slow check below shows, so this
    // wait cannot end before the check has begun.
    ASSERT_TRUE(waitFor([&] { return !app.updateCheckState(); }));
    if (c.toast) {
      EXPECT_TRUE(app.toastVisible());
      EXPECT_EQ(app.toastText(), QString::fromLatin1(c.toast));
      EXPECT_FALSE(app.updateAvailable());
    } else {
      EXPECT_TRUE(app.updateAvailable());
      EXPECT_EQ(app.updateVersion(), QStringLiteral("99.0"));
      EXPECT_FALSE(app.toastVisible());
    }
    EXPECT_EQ(shownValue(row), QString());
  }

  // An answer that takes its time: the row says so, and clicks meanwhile start no second check.
  std::promise<void> release;
  // std::function needs a callable that can be copied, which a plain future would prevent; a
  // shared one can be held by the lambda.
  std::shared_future<void> released = release.get_future().share();
  // The fetch blocks while the test goes on clicking, so it runs on another thread and the count
  // has to be atomic.
  std::atomic<int> fetches{0};
  controller->desktop().updateFetch = [released, &fetches] {
    ++fetches;
    released.wait_for(std::chrono::milliseconds(kPatientWaitMs));
    return HttpResponse{500, ""};
  };
  app.setToastVisible(false);
  click(row);
  EXPECT_TRUE(app.updateCheckState());
  EXPECT_EQ(shownValue(row), QStringLiteral("Checking\u2026"));
  click(row);
  // Time for a wrongly started second check to show itself before the first is released.
  settle(200);
  EXPECT_TRUE(app.updateCheckState());
  EXPECT_FALSE(app.toastVisible());
  release.set_value();
  ASSERT_TRUE(waitFor([&] { return !app.updateCheckState(); }));
  EXPECT_EQ(app.toastText(), QStringLiteral("Couldn't check for updates"));
  EXPECT_EQ(fetches.load(), 1);
  EXPECT_EQ(shownValue(row), QString());
}

TEST_F(DialogsInWindowTest, SavePresetWritesThePresetAndItsRowAppears) {
  customChainOf({"reverb", "delay"});
  QQuickItem* saveButton = loaded("saveChainPresetButton");
  ASSERT_NE(saveButton, nullptr);
  click(saveButton);
  ASSERT_TRUE(app.savePresetDialogOpen());
  settle(200);
  QQuickItem* summary = loaded("chainSummary");
  ASSERT_NE(summary, nullptr);
  EXPECT_EQ(within(summary, "moduleCountPill")->property("text").toString(), QStringLiteral("2 modules"));

  click(item("presetNameField"));
  type(QStringLiteral("Harbour"));
  click(item("iconChoice-snowflake"));
  click(item("presetDescriptionField"));
  type(QStringLiteral("Cold and wide"));
  click(item("savePresetSave"));
  EXPECT_FALSE(app.savePresetDialogOpen());

  ASSERT_EQ(app.customPresets()->size(), 1);
  const ui::CustomPresetData row = *app.customPresets()->rowAt(0);
  EXPECT_EQ(row.name, QStringLiteral("Harbour"));
  EXPECT_EQ(row.icon, QStringLiteral("snowflake"));
  // A new store reads the folder again, so this shows what was written and not the controller's
  // list.
  const std::vector<CustomPresetDef> stored = CustomPresetStore().loadAll();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Harbour");
  EXPECT_EQ(stored[0].icon, "snowflake");
  EXPECT_EQ(stored[0].description, "Cold and wide");
  EXPECT_EQ(stored[0].styleId, "custom");
}

TEST_F(DialogsInWindowTest, DeletePresetRemovesItOnlyWhenConfirmed) {
  for (const char* name : {"Harbour", "Dusk"}) app.invoke_save_preset(QString::fromLatin1(name), "moon", "");
  ASSERT_EQ(app.customPresets()->size(), 2);
  // Read from the model, as the order of the list need not be the order of saving.
  const QString second = app.customPresets()->rowAt(1)->name;

  app.invoke_request_delete_preset(1);
  ASSERT_TRUE(app.deletePresetDialogOpen());
  settle(100);
  EXPECT_TRUE(item("deletePresetMessage")->property("text").toString().contains("\"" + second + "\""));
  click(item("deletePresetCancel"));
  EXPECT_FALSE(app.deletePresetDialogOpen());
  EXPECT_EQ(app.customPresets()->size(), 2);

  app.invoke_request_delete_preset(1);
  settle(100);
  click(item("deletePresetConfirm"));
  EXPECT_FALSE(app.deletePresetDialogOpen());
  ASSERT_EQ(app.customPresets()->size(), 1);
  EXPECT_NE(app.customPresets()->rowAt(0)->name, second);
  const std::vector<CustomPresetDef> stored = CustomPresetStore().loadAll();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_NE(QString::fromStdString(stored[0].name), second);
}

TEST_F(DialogsInWindowTest, SeedDialogAppliesAChainCodeAndShowsTheErrorForJunk) {
  customChainOf({"reverb", "delay", "chorus"});
  click(item("editSeedButton"));
  ASSERT_TRUE(app.seedDialogOpen());
  settle(400);
  const QString code = app.seedDialogCode();
  ASSERT_FALSE(code.isEmpty());
  EXPECT_EQ(item("seedInput")->property("text").toString(), code);
  // Kept for the end: with the chain cleared below, the same count can only come back through the
  // code.
  const std::size_t modules = controller->chain().size();
  click(item("seedCancel"));

  app.invoke_clear_chain();
  settle(100);
  ASSERT_TRUE(controller->chain().empty());
  click(item("editSeedButton"));
  settle(400);
  EXPECT_TRUE(item("seedPlaceholder")->isVisible()) << "an empty chain has no code";
  type(QStringLiteral("not a code"));
  click(item("seedApply"));
  EXPECT_TRUE(app.seedDialogOpen());
  EXPECT_EQ(item("seedErrorText")->property("text").toString(), QStringLiteral("Invalid chain code"));
  EXPECT_TRUE(controller->chain().empty());

  // Selects all, so that what is typed replaces the text left from the refused try. Two blanks
  // count as an empty seed.
  keyClick(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("  "));
  click(item("seedApply"));
  EXPECT_EQ(item("seedErrorText")->property("text").toString(), QStringLiteral("Seed is empty"));

  keyClick(Qt::Key_A, Qt::ControlModifier);
  type(code);
  click(item("seedApply"));
  EXPECT_FALSE(app.seedDialogOpen());
  EXPECT_EQ(app.seedError(), QString());
  EXPECT_EQ(controller->chain().size(), modules);
}

}  // namespace
}  // namespace nimbral::test
