// Presets through the window: factory presets glide, chain presets lock the page, saved presets are
// stored, shown and deleted, and the Dreamscape values survive a trip to Custom mode.
#include <filesystem>
#include <fstream>
#include <set>

#include "generation/StyleCatalog.h"
#include "model/ChainJson.h"
#include "services/CustomPresetStore.h"
#include "tests/app/ControllerFixture.h"
#include "tests/services/StderrCapture.h"

namespace nimbral::test {
namespace {

// Checks presets from the store's file to the window's rows and back. Tests that need saved
// presets write them before start(), since the controller lists them as it starts; the others save
// through the window and read the file with a second store. Selecting a preset sets springs
// moving, so a test waits with settle() before it compares slider values exactly. Mode 0 is the
// Dreamscape page and mode 1 is Custom, and several tests check what passes between the two.
class Presets : public ControllerTest {
 protected:
  // Stores presets before the controller starts, as an earlier run would have left them.
  void storeBeforeStart(const std::vector<CustomPresetDef>& presets) {
    CustomPresetStore store(dataFolder(), temp.path() / "home");
    for (const auto& preset : presets) ASSERT_TRUE(store.save(preset).ok());
  }
  // Builds a two-module chain with instance ids 0 and 1, the second module bypassed. A seed of 0
  // stands for no seed.
  static CustomPresetDef chainPreset(const std::string& name, double minutes, std::uint32_t seed) {
    CustomPresetDef preset;
    preset.name = name;
    preset.styleId = "custom";
    preset.targetDuration = minutes;
    preset.qorSeed = seed;
    Chain chain;
    chain.push_back(ChainEntry{0, "paulstretch", {}, false, false, 0.0f});
    chain.push_back(ChainEntry{1, "reverb", {}, false, true, 0.0f});
    preset.chainJSON = serializeChainJson(chain);
    return preset;
  }
  // Gives the row of a style id, or -1 when no row has it.
  int styleRow(const std::string& id) {
    for (int i = 0; i < window->styles()->size(); ++i) {
      if (toStd(window->styles()->rowAt(i)->id) == id) return i;
    }
    return -1;
  }
  bool settle() { return waitFor([this] { return !controller->springsRunning(); }); }
};

TEST_F(Presets, FactoryPresetsGlideAndSelectTheirStyle) {
  start();
  // Springs still moving from the start would let the springsRunning() check below pass without
  // the click.
  ASSERT_TRUE(settle());
  // The last catalogue entry is compared with the last row, so the rows must keep the catalogue's
  // order.
  const MoodPreset& preset = moodPresetCatalog().back();
  window->invoke_select_preset(window->presets()->size() - 1);
  EXPECT_TRUE(controller->springsRunning());
  ASSERT_TRUE(settle());
  EXPECT_EQ(window->chaos(), static_cast<float>(preset.chaos));
  EXPECT_EQ(window->brightness(), static_cast<float>(preset.brightness));
  EXPECT_EQ(window->targetDuration(), preset.durationMinutes);
  EXPECT_TRUE(window->presets()->rowAt(window->presets()->size() - 1)->selected);
  EXPECT_TRUE(window->styles()->rowAt(styleRow(preset.styleId))->selected);
  window->invoke_select_preset(999);  // out of range: nothing
  EXPECT_TRUE(window->presets()->rowAt(window->presets()->size() - 1)->selected);

  // The generated style has no chips; any other style shows its modules.
  window->invoke_select_style(styleRow("random"));
  EXPECT_TRUE(window->randomChainStyle());
  EXPECT_EQ(window->chainPresetPreview()->size(), 0);
  // Picking a style by hand also drops the preset that was selected before.
  for (const auto& row : window->presets()->rows()) EXPECT_FALSE(row.selected);
  window->invoke_select_style(styleRow("lumineux"));
  EXPECT_FALSE(window->randomChainStyle());
  EXPECT_EQ(window->chainPresetPreview()->size(), static_cast<int>(findStyle("lumineux")->modules.size()));
}

TEST_F(Presets, SavedCardsShowDatesRecipesAndColours) {
  CustomPresetDef dreamscape;
  dreamscape.name = "calm";
  dreamscape.date = "2026-03-01T10:22:05Z";
  storeBeforeStart({dreamscape, chainPreset("chain", 3.0, 0), chainPreset("seeded", 3.0, 42)});
  start();
  ASSERT_EQ(window->customPresetCount(), 3);
  const auto& rows = window->customPresets()->rows();
  // Only the day of the stored timestamp is shown: "2026-03-01T10:22:05Z" becomes "2026-03-01".
  EXPECT_EQ(rows[0].date, "2026-03-01");
  EXPECT_FALSE(rows[0].hasRecipe);
  EXPECT_FALSE(rows[0].isChain);
  EXPECT_EQ(rows[0].colorA, QColor("#4FD1C5"));
  EXPECT_TRUE(rows[1].isChain);
  EXPECT_EQ(rows[1].moduleCount, 2);
  EXPECT_EQ(rows[1].colorB, QColor("#6B46C1")) << "a chain preset without a seed keeps the plain colours";
  // Seed 42 gives the card a first colour of its own instead of the plain one.
  EXPECT_NE(rows[2].colorA, QColor("#4FD1C5"));
}

// A presets file that carries one over-large value of another version (50 MB of it once kept the window
// away for minutes, read twice): the start reads the file once, sets the value aside unread and lists
// the presets around it.
TEST_F(Presets, TheStartReadsThePresetsFileOnce) {
  std::filesystem::create_directories(dataFolder());
  std::ofstream(dataFolder() / "custom-presets-native.json")
      << R"({"legacy_migrated": true, "notes": ")" << std::string(4 << 20, 'x')
      << R"(", "presets": [{"id": "a", "name": "Kept"}], "version": 2})";
  // The capture has to be in place before start(), because the message is written while the
  // controller starts.
  StderrCapture err;
  start();
  const std::string log = err.text();
  const std::string setAside = "[Nimbral] Failed to load custom presets: \"notes\" set aside: larger than";
  const auto first = log.find(setAside);
  ASSERT_NE(first, std::string::npos) << log;
  // The second search begins one character after the first hit, so npos here means the message
  // appears exactly once.
  EXPECT_EQ(log.find(setAside, first + 1), std::string::npos) << "read twice:\n" << log;
  ASSERT_EQ(window->customPresetCount(), 1);
  EXPECT_EQ(window->customPresets()->rowAt(0)->name, "Kept");
}

TEST_F(Presets, ChainPresetsLockTheDreamscapePageAndBecomeTheCustomChain) {
  storeBeforeStart({chainPreset("long", 45.0, 9), chainPreset("other", 0.2, 0)});
  start();
  ASSERT_TRUE(settle());
  const float chaos = window->chaos();
  window->invoke_select_custom_preset(0);
  EXPECT_EQ(window->dreamscapeTab(), 2);
  EXPECT_EQ(window->chainPresetName(), "long");
  EXPECT_EQ(window->chainPresetModuleCount(), 2);
  EXPECT_EQ(window->chainPresetSeed(), "9");
  EXPECT_EQ(window->chainPresetPreview()->size(), 2) << "bypassed modules are listed too";
  EXPECT_TRUE(window->customPresets()->rowAt(0)->selected);
  ASSERT_TRUE(settle());
  // The preset asks for 45 minutes, and the window holds it at 30.
  EXPECT_EQ(window->targetDuration(), 30.0f);
  // A chain preset brings its own duration but leaves the chaos value as it was.
  EXPECT_EQ(window->chaos(), chaos);

  window->invoke_edit_chain_preset();
  EXPECT_EQ(window->activeMode(), 1);
  EXPECT_EQ(window->customDuration(), 30.0f);
  EXPECT_EQ(window->chainSeedText(), "9");
  EXPECT_EQ(controller->chain().size(), 2u);
  window->invoke_add_module("chorus");
  // The set drops duplicates: the chain already uses ids 0 and 1, so a new module given either of
  // them would leave two ids instead of three.
  std::set<int> ids;
  for (const auto& entry : controller->chain()) ids.insert(entry.instanceId);
  EXPECT_EQ(ids.size(), 3u) << "a new module never reuses an instance id of the chain";

  // A user edit of a Dreamscape value drops the applied chain preset.
  window->invoke_ambient_params_edited();
  EXPECT_EQ(window->chainPresetId(), "");
  EXPECT_FALSE(window->customPresets()->rowAt(0)->selected);
}

TEST_F(Presets, SaveAndDeleteThroughTheStore) {
  start();
  ASSERT_TRUE(settle());
  window->setChaos(37.9f);
  window->setBrightness(-12.5f);
  window->setTargetDuration(1.049f);
  // An empty name is refused and nothing is stored.
  window->invoke_save_preset("", "icon", "nothing");
  EXPECT_EQ(window->customPresetCount(), 0);
  window->invoke_save_preset("mine", "star", "a calm one");
  ASSERT_EQ(window->customPresetCount(), 1);
  // A separate store on the same folder reads what reached the disk, not what the controller holds
  // in memory.
  CustomPresetStore store(dataFolder(), temp.path() / "home");
  auto stored = store.loadAll();
  ASSERT_EQ(stored.size(), 1u);
  // What the rows showed ("38", "-13", "1.0 min"), not the values cut towards zero or the slider's own.
  EXPECT_EQ(stored[0].chaos, 38);
  EXPECT_EQ(stored[0].brightness, -13);
  EXPECT_EQ(stored[0].targetDuration, 1.0);
  EXPECT_TRUE(stored[0].chainJSON.empty());

  window->setActiveMode(1);
  window->invoke_add_module("paulstretch");
  window->invoke_add_module("reverb");
  window->invoke_toggle_module_bypass(1);
  // As a float, 1.05 lies slightly below 1.05, so this value sits on the rounding edge; the dialog
  // and the file must both come to 1.1.
  window->setCustomDuration(1.05f);  // reads "1.1 min"
  window->invoke_open_save_preset();
  EXPECT_FLOAT_EQ(window->savePresetDuration(), 1.1f) << "the dialog's summary shows the minutes that are kept";
  EXPECT_TRUE(window->savePresetDialogOpen());
  EXPECT_EQ(window->savePresetChain()->size(), 1) << "bypassed modules are left out of the chips";
  EXPECT_EQ(window->savePresetModuleCount(), 2);
  EXPECT_TRUE(window->savePresetIsCustom());
  window->invoke_save_preset("chain", "link", "");
  stored = store.loadAll();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[1].styleId, "custom");
  // Compared exactly as a double: 1.1f widened to double would differ from 1.1, so the rounded
  // minutes must not pass through a float on their way to the file.
  EXPECT_EQ(stored[1].targetDuration, 1.1);
  EXPECT_EQ(QString::number(stored[1].qorSeed), window->chainSeedText());
  // The bypassed reverb is missing from the chips but is still saved with the chain.
  EXPECT_EQ(parseChainJson(stored[1].chainJSON).size(), 2u);

  // The request only opens the dialog and remembers the preset; the row goes on confirmation.
  window->invoke_request_delete_preset(0);
  EXPECT_TRUE(window->deletePresetDialogOpen());
  EXPECT_EQ(window->deletePresetName(), "mine");
  window->invoke_confirm_delete_preset();
  EXPECT_FALSE(window->deletePresetDialogOpen());
  EXPECT_EQ(window->customPresetCount(), 1);
  EXPECT_EQ(store.loadAll()[0].name, "chain");
  window->invoke_confirm_delete_preset();  // nothing pending
  EXPECT_EQ(window->customPresetCount(), 1);
}

TEST_F(Presets, DeletingTheAppliedChainPresetRemovesItFromThePage) {
  storeBeforeStart({chainPreset("applied", 3.0, 5), chainPreset("other", 3.0, 6)});
  start();
  window->invoke_select_custom_preset(0);
  // Deleting another preset first shows that the page is cleared only when the applied one goes.
  window->invoke_request_delete_preset(1);
  window->invoke_confirm_delete_preset();
  EXPECT_EQ(window->chainPresetName(), "applied");
  window->invoke_request_delete_preset(0);
  window->invoke_confirm_delete_preset();
  EXPECT_EQ(window->chainPresetName(), "");
  EXPECT_EQ(window->customPresetCount(), 0);
}

TEST_F(Presets, AFailedSaveIsShownToTheUser) {
  start();
  // A plain file where the data folder should be: the store cannot write the presets file.
  std::filesystem::remove_all(dataFolder());
  // The folder is removed first, since a file cannot be created at a path where a folder stands.
  std::ofstream(dataFolder()) << "not a folder";
  window->invoke_save_preset("lost", "", "");
  EXPECT_TRUE(window->toastVisible());
  EXPECT_EQ(window->toastKind(), 1);
  // A preset that could not be written must not appear in the list either.
  EXPECT_EQ(window->customPresetCount(), 0);
}

TEST_F(Presets, SeedOnlyPresetsBecomeRandomCustomChains) {
  CustomPresetDef seedOnly;
  seedOnly.name = "seed";
  // With a seed but no chain, selecting the preset switches to Custom mode and fills the chain
  // there; its 45 minutes are again held at 30.
  seedOnly.qorSeed = 1234;
  seedOnly.targetDuration = 45.0;
  storeBeforeStart({seedOnly});
  start();
  window->invoke_select_custom_preset(0);
  EXPECT_EQ(window->activeMode(), 1);
  EXPECT_FALSE(controller->chain().empty());
  EXPECT_EQ(window->customDuration(), 30.0f);
  EXPECT_EQ(window->chainItems()->size(), static_cast<int>(controller->chain().size()));
}

TEST_F(Presets, DreamscapeValuesSurviveATripToCustomMode) {
  storeBeforeStart({chainPreset("applied", 3.0, 5)});
  start();
  ASSERT_TRUE(settle());
  window->invoke_select_custom_preset(0);
  ASSERT_TRUE(settle());
  // Setting the values directly does not count as a user edit, so the chain preset stays applied;
  // invoke_ambient_params_edited() would drop it.
  window->setChaos(11.0f);
  window->setBrightness(-3.0f);
  window->invoke_mode_changed(1);
  // These changes are made in Custom mode, after the Dreamscape values were put aside, so none of
  // them may show after the return.
  window->setChaos(90.0f);
  window->setTargetDuration(12.0f);
  window->invoke_clear_chain_preset();
  EXPECT_EQ(window->chainPresetName(), "");
  window->invoke_mode_changed(0);
  EXPECT_EQ(window->chaos(), 11.0f);
  EXPECT_EQ(window->brightness(), -3.0f);
  // The 3 minutes come from the applied preset; the 12 set in Custom mode are gone.
  EXPECT_EQ(window->targetDuration(), 3.0f);
  EXPECT_EQ(window->chainPresetName(), "applied");
}

}  // namespace
}  // namespace nimbral::test
