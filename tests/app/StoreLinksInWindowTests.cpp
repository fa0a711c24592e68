// Settings and presets kept behind links, in the real window with the controller behind it: a link that
// someone else could have changed is named as the window opens and left as it is, and every preset
// save or delete that fails says why, as a person sees it after using the dialogs with the mouse.
#include <sys/stat.h>

#include "tests/app/ControllerFixture.h"
#include "tests/services/LinkedStores.h"
#include "tests/support/PrivateTempDir.h"
#include "tests/support/TestSignals.h"
#include "tests/support/UnwritableFolder.h"
#include "tests/ui/WindowViewFixture.h"

namespace nimbral::test {
namespace {

namespace fs = std::filesystem;

class StoreLinksInWindowTest : public WindowViewTest {
 protected:
  void SetUp() override {
    if (home.path().empty()) GTEST_SKIP() << "no folder that only this user can change: " << home.whyNone();
    folders.emplace(home.path());
    fs::create_directories(data);
    WindowViewTest::SetUp();
  }
  void TearDown() override {
    if (home.path().empty()) return;  // skipped before the window was made
    controller.reset();
    WindowViewTest::TearDown();
    folders.reset();
  }

  void start() {
    controller = startControllerOn(app);
    settle(300);
  }
  // The Save Preset dialog, opened from the Custom page's save button, filled in and saved.
  void savePresetNamed(const QString& name) {
    app.setActiveMode(1);
    app.invoke_add_module(QStringLiteral("reverb"));
    settle(300);
    click(loaded("saveChainPresetButton"));
    ASSERT_TRUE(app.savePresetDialogOpen());
    settle(200);
    click(item("presetNameField"));
    type(name);
    click(item("savePresetSave"));
  }
  // The saved presets on the Dreamscape page, which shows them once a sound is loaded.
  void showSavedPresets() {
    const fs::path tone = home.path() / "tone.wav";
    ASSERT_TRUE(writeAudioFile(tone.string(), {sine(440.0f, 1.5f, 8000, 0.5f)}, 8000, 16));
    controller->loadAudioFile(tone.string());
    ASSERT_TRUE(waitFor([&] { return app.inputLoaded() && !app.inputLoading(); }));
    app.setActiveMode(0);
    settle(300);
    click(item("tabSaved"));
    settle(300);
    ASSERT_NE(find("savedPresetsGrid"), nullptr);
  }
  void deleteFirstSavedPreset() {
    QQuickItem* card = item("savedPresetCard0");
    ASSERT_NE(card, nullptr);
    click(card->findChild<QQuickItem*>(QStringLiteral("deletePresetButton")));
    ASSERT_TRUE(app.deletePresetDialogOpen());
    settle(200);
    click(item("deletePresetConfirm"));
  }
  std::string toast() const { return app.toastVisible() ? app.toastText().toStdString() : std::string(); }

  PrivateTempDir home;
  std::optional<PrivateFolders> folders;
  fs::path data = home.path() / "data" / "Nimbral";
  std::unique_ptr<AppController> controller;
};

// Someone else's folder on the way: the settings and the presets are neither read nor saved, the window
// says which folder at once, and each save says it again; the links and what lies behind them stay.
TEST_F(StoreLinksInWindowTest, ALinkThroughAFolderOthersCanWriteIsNamedAtStartAndAtEachSave) {
  const fs::path shared = folderWithMode(home.path() / "shared", fs::perms::all);
  writeText(shared / "settings.json", R"({"exportFormat": "ogg"})");
  writeText(shared / "presets.json", R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "Theirs"}]})");
  fs::create_symlink(shared / "settings.json", data / "app-settings.json");
  fs::create_symlink(shared / "presets.json", data / "custom-presets-native.json");
  const auto before = everythingUnder(shared);
  start();

  const std::string why = "the link passes through " + shared.string() + ", which other users can write";
  EXPECT_EQ(toast(), "Settings and presets can't be saved: " + why);
  EXPECT_EQ(app.toastKind(), 1);
  ASSERT_NE(item("toastText"), nullptr);
  EXPECT_EQ(item("toastText")->property("text").toString().toStdString(), toast());
  EXPECT_EQ(app.exportFormat(), QStringLiteral("wav")) << "nothing is read through the link";
  EXPECT_EQ(app.customPresets()->size(), 0);
  click(item("toastCloseButton"));

  savePresetNamed(QStringLiteral("Harbour"));
  if (HasFatalFailure()) return;
  EXPECT_EQ(toast(), "Could not save the preset: " + why);
  EXPECT_EQ(app.customPresets()->size(), 0);
  click(item("toastCloseButton"));

  keyClick(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(waitUntilRevealed(loaded("settingsDialog")));
  click(item("exportFormatRow"));
  EXPECT_EQ(toast(), "Settings can't be saved: " + why);

  EXPECT_EQ(everythingUnder(shared), before);
  EXPECT_EQ(fs::read_symlink(data / "app-settings.json"), shared / "settings.json");
  EXPECT_EQ(fs::read_symlink(data / "custom-presets-native.json"), shared / "presets.json");
  for (const auto& entry : fs::directory_iterator(data)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "app-settings.json" || name == "custom-presets-native.json" ||
                (name.find("app-settings") == std::string::npos && name.find("custom-presets") == std::string::npos))
        << name << ": nothing is written, set aside or locked beside the links";
  }
}

// A preset that cannot be deleted or saved says why after the same words: the folder of dotfiles it is
// kept in was opened to others while the program ran, then made read-only.
TEST_F(StoreLinksInWindowTest, APresetThatCannotBeDeletedOrSavedSaysWhy) {
  const fs::path dotfiles = home.path() / "dotfiles";
  fs::create_directories(dotfiles);
  const std::string kept =
      R"({"legacy_migrated": true, "presets": [{"id": "a", "name": "Harbour"}, {"id": "b", "name": "Dusk"}]})";
  writeText(dotfiles / "presets.json", kept);
  fs::create_symlink(dotfiles / "presets.json", data / "custom-presets-native.json");
  start();
  EXPECT_FALSE(app.toastVisible()) << toast();
  ASSERT_EQ(app.customPresets()->size(), 2);
  showSavedPresets();
  if (HasFatalFailure()) return;

  fs::permissions(dotfiles, fs::perms::all);
  const std::string why = "the link passes through " + dotfiles.string() + ", which other users can write";
  deleteFirstSavedPreset();
  if (HasFatalFailure()) return;
  EXPECT_EQ(toast(), "Could not delete the preset: " + why);
  EXPECT_EQ(app.customPresets()->size(), 2);
  click(item("toastCloseButton"));
  click(item("saveCurrentCard"));
  ASSERT_TRUE(app.savePresetDialogOpen());
  settle(200);
  click(item("presetNameField"));
  type(QStringLiteral("Night"));
  click(item("savePresetSave"));
  EXPECT_EQ(toast(), "Could not save the preset: " + why);
  click(item("toastCloseButton"));
  EXPECT_EQ(readText(dotfiles / "presets.json"), kept);

  fs::permissions(dotfiles, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  const UnwritableFolder readOnly(dotfiles);
  if (!readOnly.holds()) GTEST_SKIP() << "this process writes in a folder without write permission";
  settle(300);
  deleteFirstSavedPreset();
  EXPECT_EQ(toast(), "Could not delete the preset: there is no permission to write in " + dotfiles.string());
  EXPECT_EQ(app.customPresets()->size(), 2);
  EXPECT_EQ(readText(dotfiles / "presets.json"), kept);
}

}  // namespace
}  // namespace nimbral::test
