// Custom chain editing through the window: cards, picker, parameter rows, spread and the undo history.
#include "model/ChainCode.h"
#include "tests/app/ControllerFixture.h"

namespace nimbral::test {
namespace {

// Edits a custom chain through the callbacks the window offers and checks the result from two
// sides: the row models the window shows (cards, parameter rows, catalogue) and the controller's
// own chain and undo history. SetUp starts a fresh controller, so a test begins with an empty
// chain in its own folders. Cards are named by position, which an add, a move or a removal can
// change, so the helpers look the rows up again at each call.
class ChainEditing : public ControllerTest {
 protected:
  void SetUp() override {
    // The base class comes first: it points the environment at the private folders, which must be
    // in place before start() builds the controller.
    ControllerTest::SetUp();
    start();
  }
  const ui::ChainItemData& card(int i) { return *window->chainItems()->rowAt(i); }
  // The outer model has one row per card, and that row is itself a model of the card's parameters.
  // Neither lookup is checked, so both indices must name a row that exists.
  const ui::ModuleParamData& paramRow(int module, int param) {
    return *(*window->chainItemParams()->rowAt(module))->rowAt(param);
  }
  std::vector<QString> cardIds() {
    std::vector<QString> ids;
    for (const auto& row : window->chainItems()->rows()) ids.push_back(row.moduleId);
    return ids;
  }
};

TEST_F(ChainEditing, EmptyChainOffersOnlySourceModules) {
  EXPECT_EQ(window->chainItems()->size(), 0);
  EXPECT_EQ(window->chainItemParams()->size(), 0);
  EXPECT_FALSE(window->chainHasSource());
  EXPECT_EQ(window->chainSourceModule(), "");
  EXPECT_TRUE(window->chainNeedsSource());
  ASSERT_EQ(window->moduleCatalogEntries()->size(), 2);
  ASSERT_EQ(window->moduleCatalogRows()->size(), 2);
  const auto& header = *window->moduleCatalogRows()->rowAt(0);
  EXPECT_TRUE(header.isHeader);
  EXPECT_EQ(header.title, "TIME STRETCH");
  const auto& tiles = *window->moduleCatalogRows()->rowAt(1);
  EXPECT_EQ(tiles.count, 2);
  EXPECT_EQ(tiles.tile1ModuleId, "paulstretch");
  EXPECT_EQ(tiles.tile1Name, "Dreamtime");
  EXPECT_EQ(tiles.tile3ModuleId, "");
}

TEST_F(ChainEditing, AddingSortsByStageAndMovingSplitsStageRuns) {
  window->invoke_add_module("reverb");
  window->invoke_add_module("delay");
  window->invoke_add_module("paulstretch");
  window->invoke_add_module("no_such_module");
  // Added as reverb, delay, paulstretch, but the source goes to the front by its stage; reverb and
  // delay share a stage and keep the order of adding. The unknown id leaves no card.
  EXPECT_EQ(cardIds(), (std::vector<QString>{"paulstretch", "reverb", "delay"}));
  EXPECT_EQ(card(0).stageIndex, 0);
  EXPECT_EQ(card(1).stageIndex, 0);
  EXPECT_EQ(card(2).stageIndex, 1);
  EXPECT_EQ(card(0).stageSize, 1);
  EXPECT_EQ(card(2).stageSize, 2);
  EXPECT_EQ(window->chainSourceModule(), "paulstretch");
  EXPECT_TRUE(window->chainHasSource());
  EXPECT_FALSE(window->chainNeedsSource());

  // Delay now stands before paulstretch and cuts its stage in two. stageIndex starts again at 0 in
  // each run, while stageSize still counts the whole stage: delay reports 2 although reverb is no
  // longer beside it.
  window->invoke_move_module(2, 0);
  EXPECT_EQ(cardIds(), (std::vector<QString>{"delay", "paulstretch", "reverb"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(card(i).stageIndex, 0) << i;
  EXPECT_EQ(card(0).stageSize, 2);
  EXPECT_EQ(card(1).stageSize, 1);

  // With a source in the chain the whole catalogue is offered; modules in the chain are not available.
  EXPECT_EQ(window->moduleCatalogEntries()->size(), 37);
  for (const auto& entry : window->moduleCatalogEntries()->rows()) {
    if (entry.moduleId == "paulstretch") {
      EXPECT_FALSE(entry.available);
      EXPECT_EQ(entry.reason, "Already in chain");
    }
  }
  window->invoke_remove_module(1);
  EXPECT_EQ(cardIds(), (std::vector<QString>{"delay", "reverb"}));
  EXPECT_TRUE(window->chainNeedsSource());
}

TEST_F(ChainEditing, PickerSearchAndRowsOfThree) {
  window->invoke_add_module("paulstretch");
  // The checks sit inside a condition, so this flag is what fails the test if no such header turns
  // up.
  bool sawPitch = false;
  const auto& rows = window->moduleCatalogRows()->rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].isHeader && rows[i].title == "PITCH") {
      sawPitch = true;
      ASSERT_LT(i + 3, rows.size());
      // Seven tiles fill rows of three as 3, 3 and 1.
      EXPECT_EQ(rows[i + 1].count, 3);
      EXPECT_EQ(rows[i + 2].count, 3);
      EXPECT_EQ(rows[i + 3].count, 1);
      EXPECT_TRUE(rows[i + 4].isHeader);
    }
  }
  EXPECT_TRUE(sawPitch);
  for (const char* query : {"freeze", "spectral freeze", "FREEZE"}) {
    window->setModuleSearchText(query);
    window->invoke_module_search_edited();
    ASSERT_EQ(window->moduleCatalogEntries()->size(), 1) << query;
    EXPECT_EQ(window->moduleCatalogEntries()->rowAt(0)->moduleId, "spectral_freeze");
  }
  window->setModuleSearchText("zzz");
  window->invoke_module_search_edited();
  EXPECT_EQ(window->moduleCatalogEntries()->size(), 0);
  EXPECT_EQ(window->moduleCatalogRows()->size(), 0);
}

TEST_F(ChainEditing, ParameterEditsSnapToTheStepAndPatchRowsInPlace) {
  window->invoke_add_module("spectral_freeze");
  window->invoke_add_module("reverb");
  // Kept to compare the model itself later: the same pointer after an edit means the rows were
  // patched and not built anew.
  const auto params = window->chainItemParams();
  window->invoke_set_module_param(0, 0, 0.123f);
  EXPECT_FLOAT_EQ(controller->chain()[0].params.at("freeze_position"), 0.12f);
  EXPECT_FLOAT_EQ(paramRow(0, 0).value, 0.12f);
  EXPECT_EQ(window->chainItemParams(), params) << "a parameter edit does not rebuild the cards";
  window->invoke_set_module_param(0, 0, 2.0f);
  EXPECT_FLOAT_EQ(paramRow(0, 0).value, 0.95f);
  // NaN compares false with both ends of a range, so a clamp alone would let it through. The edit
  // must be dropped and 0.95 stay.
  window->invoke_set_module_param(0, 0, std::numeric_limits<float>::quiet_NaN());
  EXPECT_FLOAT_EQ(paramRow(0, 0).value, 0.95f);
  window->invoke_set_module_param(0, 99, 1.0f);

  EXPECT_TRUE(paramRow(1, 3).isToggle);
  EXPECT_FALSE(paramRow(1, 0).isToggle);
  // Options are numbered from 0, so the value 2 is the third and last of the three, held in
  // option2; option3 stays empty.
  window->invoke_set_module_param(1, 6, 2.0f);
  EXPECT_EQ(paramRow(1, 6).optionLabel, "Square");
  EXPECT_EQ(paramRow(1, 6).optionCount, 3);
  EXPECT_EQ(paramRow(1, 6).option2, "Square");
  EXPECT_EQ(paramRow(1, 6).option3, "");

  const QString seed = window->chainSeedText();
  window->invoke_reroll_module_seed(1, 0);
  EXPECT_EQ(window->chainSeedText(), seed) << "only phase_seed re-rolls";
  window->invoke_reroll_module_seed(0, 11);
  // at() throws if the re-roll stored nothing. The seed must be a whole number up to 999999, which
  // a float still holds exactly.
  const float phase = controller->chain()[0].params.at("phase_seed");
  EXPECT_EQ(phase, std::floor(phase));
  EXPECT_LE(phase, 999999.0f);
}

// A chain code can carry a choice below the definition's range (the reverb clamps an LFO shape of -1 to its
// first). The row's range reaches down to the value, and its header names the option the segment row
// highlights, the first; once an option is chosen the row's range is the definition's again.
TEST_F(ChainEditing, AChoiceBelowItsRangeNamesTheOptionItsRowHighlights) {
  Chain chain;
  chain.push_back(ChainEntry{0, "paulstretch", {}, false, false, 0.0f});
  chain.push_back(ChainEntry{1, "reverb", {{"wet_lfo_shape", -1.0f}}, false, false, 0.0f});
  // The value has to come in by a code, since an edit through the row would raise -1 to 0 before
  // storing it.
  window->invoke_apply_seed(QString::fromStdString(encodeChainCode(chain, 5)));
  ASSERT_EQ(controller->chain().size(), 2u);
  ASSERT_EQ(paramRow(1, 6).key, "wet_lfo_shape");
  EXPECT_EQ(paramRow(1, 6).min, -1.0f);
  EXPECT_EQ(paramRow(1, 6).max, 2.0f);
  EXPECT_EQ(paramRow(1, 6).optionLabel, "Sine");

  // The segment row sends min + k for its k-th cell: the first sends -1, which the edit raises to 0.
  window->invoke_set_module_param(1, 6, paramRow(1, 6).min);
  EXPECT_EQ(controller->chain()[1].params.at("wet_lfo_shape"), 0.0f);
  EXPECT_EQ(paramRow(1, 6).min, 0.0f);
  EXPECT_EQ(paramRow(1, 6).optionLabel, "Sine");
  // The minimum is 0 again, so the third cell sends 2, Square; from the old minimum of -1 it would
  // have sent 1.
  window->invoke_set_module_param(1, 6, paramRow(1, 6).min + 2.0f);
  EXPECT_EQ(paramRow(1, 6).optionLabel, "Square");
}

TEST_F(ChainEditing, StereoSpreadFillsAndRemovesRightChannelValues) {
  window->invoke_add_module("paulstretch");
  window->invoke_add_module("reverb");
  const QString before = window->chainSeedText();
  window->invoke_set_module_amount(0, 0.5f);  // paulstretch takes no spread
  EXPECT_EQ(controller->chain()[0].stereoSpread, 0.0f);
  window->invoke_set_module_amount(1, 0.5f);
  for (int p = 0; p < 7; ++p) EXPECT_TRUE(paramRow(1, p).hasRightValue) << p;
  EXPECT_EQ(card(1).spread, 0.5f);
  EXPECT_NE(window->chainSeedText(), before);
  // So small an amount counts as no spread: the right-channel values, kept under keys with "@1",
  // are taken out of the chain and not just hidden.
  window->invoke_set_module_amount(1, 0.001f);
  for (int p = 0; p < 7; ++p) EXPECT_FALSE(paramRow(1, p).hasRightValue) << p;
  for (const auto& [key, value] : controller->chain()[1].params) EXPECT_EQ(key.find("@1"), std::string::npos);
}

TEST_F(ChainEditing, UndoRedoAndTheirLimits) {
  EXPECT_EQ(window->chainSeedText(), "");
  window->invoke_clear_chain();
  EXPECT_EQ(controller->undoHistory().undoCount(), 0u) << "clearing nothing records nothing";
  pump(250);  // the menu's undo and redo are connected 200 ms after start
  window->invoke_add_module("paulstretch");
  const QString afterAdd = window->chainSeedText();
  EXPECT_FALSE(afterAdd.isEmpty());
  window->invoke_toggle_module_bypass(0);
  EXPECT_NE(window->chainSeedText(), afterAdd);
  window->invoke_undo();
  EXPECT_FALSE(controller->chain()[0].bypassed);
  EXPECT_EQ(window->chainSeedText(), afterAdd);
  window->invoke_redo();
  EXPECT_TRUE(controller->chain()[0].bypassed);
  window->invoke_undo();
  window->invoke_toggle_module_expanded(0);  // a view state: no step
  // The undone bypass waits in the redo list until this edit drops it; the redo that follows then
  // has nothing to do.
  window->invoke_add_module("reverb");
  window->invoke_redo();
  EXPECT_FALSE(controller->chain()[0].bypassed) << "a new edit empties the redo list";

  // A slider drag within 500 ms is one step (and joins the previous edit when that came under 500 ms ago).
  pump(600);
  const std::size_t steps = controller->undoHistory().undoCount();
  for (int i = 0; i < 5; ++i) window->invoke_set_module_param(0, 0, 20.0f + i);
  EXPECT_EQ(controller->undoHistory().undoCount(), steps + 1);

  // Sixty toggles are more than the history keeps, and they are not merged as the slider drag was.
  for (int i = 0; i < 60; ++i) window->invoke_toggle_module_bypass(1);
  int undone = 0;
  while (controller->undoHistory().undoCount() > 0) {
    window->invoke_undo();
    ++undone;
  }
  EXPECT_EQ(undone, 50);
  // The oldest steps, the two adds among them, have fallen off the end, so the chain cannot be
  // undone to empty. One more undo must change nothing.
  const Chain oldest = controller->chain();
  window->invoke_undo();
  EXPECT_EQ(controller->chain().size(), oldest.size());
}

TEST_F(ChainEditing, RandomChainsNeverReuseACardsInstanceId) {
  window->invoke_roll_random_chain();
  ASSERT_FALSE(controller->chain().empty());
  int highest = -1;
  for (const auto& entry : controller->chain()) highest = std::max(highest, entry.instanceId);
  // The counter has to pass the ids the roll handed out, or the next card added could share an id
  // with one of these.
  EXPECT_GT(controller->nextModuleInstanceId(), highest);
  window->invoke_clear_chain();
  EXPECT_EQ(window->chainSeedText(), "");
  EXPECT_TRUE(controller->chain().empty());
}

}  // namespace
}  // namespace nimbral::test
