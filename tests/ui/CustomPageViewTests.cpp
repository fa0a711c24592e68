// The Custom page in the real window, driven with the mouse: which sections show for a chain, a seed
// text and an input; the seed actions, the empty state's link, the Add Module row and the Duration
// slider; the generate bar's three states and its cancel face while the chain is emptied mid-render;
// the tooltips of the icon buttons.
#include "WindowViewFixture.h"

#include <QElapsedTimer>

#include <memory>
#include <vector>

using nimbral::ui::ChainItemData;
using nimbral::ui::ChainItemModel;

namespace {

// Builds a fresh model whose rows differ in instanceId alone: chainOf(3) gives the ids 1, 2 and 3.
// A count of 0 skips the loop and returns an empty model, not a null pointer, which is how the
// tests show an empty chain.
std::shared_ptr<ChainItemModel> chainOf(int modules) {
  std::vector<ChainItemData> rows;
  for (int i = 0; i < modules; ++i) {
    ChainItemData row;
    row.instanceId = i + 1;
    row.moduleId = QStringLiteral("reverb");
    row.name = QStringLiteral("Reverb");
    row.stage = 2;
    rows.push_back(row);
  }
  return std::make_shared<ChainItemModel>(rows);
}

}  // namespace

// Fixture that opens the Custom page and records the page's callbacks by name. The tests compare
// the whole log, so an extra callback fails them just as a missing one does.
class CustomPageTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    // A failed ASSERT in the base SetUp returns from that function alone, so this check keeps the
    // lines below from using a window that was not set up.
    if (HasFatalFailure()) return;
    // The connectors share one signature, so a table of member pointers lets a single loop wire
    // them. A callback that is not listed here leaves no trace in the log.
    const std::pair<const char*, void (nimbral::ui::MainWindow::*)(std::function<void()>)> callbacks[] = {
        {"copy-seed", &nimbral::ui::MainWindow::on_copy_seed},
        {"edit-seed", &nimbral::ui::MainWindow::on_edit_seed},
        {"roll-random-chain", &nimbral::ui::MainWindow::on_roll_random_chain},
        {"reroll-random-chain", &nimbral::ui::MainWindow::on_reroll_random_chain},
        {"open-save-preset", &nimbral::ui::MainWindow::on_open_save_preset},
        {"clear-chain", &nimbral::ui::MainWindow::on_clear_chain},
        {"generate-custom", &nimbral::ui::MainWindow::on_generate_custom},
        {"cancel-generation", &nimbral::ui::MainWindow::on_cancel_generation},
    };
    for (const auto& [name, connect] : callbacks) {
      (app.*connect)([this, name = QString::fromLatin1(name)] { log << name; });
    }
    app.setUiReady(true);
    app.setActiveMode(1);
    page = loaded("customPanel");
    ASSERT_NE(page, nullptr);
    // The tests start from a finished reveal, so that no click or measured position falls into the
    // page's entrance.
    ASSERT_TRUE(waitFor([&] { return page->property("reveal").toReal() == 1.0; }));
  }

  // Writes the model first and the source flag after it, then settles so that callers can look up
  // what was loaded. The flag is forced to false for an empty chain: showChain(0) has the default
  // hasSource of true and still writes false.
  void showChain(int modules, bool hasSource = true) {
    app.setChainItems(chainOf(modules));
    app.setChainHasSource(modules > 0 && hasSource);
    settle(20);
  }
  // A right-button click, and a left press whose release lands outside the control.
  void clickAmiss(QQuickItem* target) {
    // The right button comes first and must be ignored on its own; the press that follows uses the
    // left button and is released 60 px above the control's top edge.
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, scenePoint(target));
    press(target);
    release(target, QPointF(target->width() / 2, -60));
    settle(20);
  }
  // Looked up anew on each call, because the bar comes and goes with the chain and a stored
  // pointer could outlive it. Null means that there is no bar.
  QQuickItem* bar() const { return loaded("customGenerateBar"); }

  QQuickItem* page = nullptr;
  // Callback names in the order they fired. Tests that act more than once clear it before the
  // action they check.
  QStringList log;
};

// Three inputs drive the sections separately. Copy and Save follow the module count, Clear follows
// the seed text even without a module, and the hint needs a chain. When both the audio and the
// source are missing, as in the fourth row, the hint asks for the audio first.
TEST_F(CustomPageTest, SectionsFollowTheChainTheSeedTextAndTheInput) {
  struct Case {
    int modules;
    bool hasSource, inputLoaded;
    const char* seedText;
    bool copyAndSave, clear;
    const char* hint;  // nullptr: no hint row
  };
  const Case cases[] = {
      {0, false, false, "", false, false, nullptr},
      {0, false, true, "12345", false, true, nullptr},
      {1, true, false, "", true, false, "Import an audio file to generate"},
      {2, false, false, "9", true, true, "Import an audio file to generate"},
      {2, false, true, "9", true, true, "Add a source module to generate"},
      {3, true, true, "", true, false, nullptr},
  };
  // The cases share one window without a reset, so each one also checks the change from the
  // sections of the case before it.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.modules << " modules, source " << c.hasSource << ", input "
                                    << c.inputLoaded << ", seed '" << c.seedText << "'");
    app.setInputLoaded(c.inputLoaded);
    app.setChainSeedText(QString::fromLatin1(c.seedText));
    showChain(c.modules, c.hasSource);
    const bool chain = c.modules > 0;
    EXPECT_EQ(loaded("copySeedButton") != nullptr, c.copyAndSave);
    EXPECT_EQ(loaded("saveChainPresetButton") != nullptr, c.copyAndSave);
    EXPECT_EQ(loaded("clearChainButton") != nullptr, c.clear);
    EXPECT_EQ(loaded("chainEmptyState") != nullptr, !chain);
    EXPECT_EQ(loaded("chainModuleList") != nullptr, chain);
    EXPECT_EQ(loaded("addModuleRow") != nullptr, chain);
    EXPECT_EQ(loaded("chainDurationRow") != nullptr, chain);
    // The divider is expected to exist in both states and is checked by visibility, whereas the
    // sections above are expected to be unloaded, which shows as null.
    EXPECT_EQ(item("chainFooterDivider")->isVisible(), chain);
    EXPECT_EQ(bar() != nullptr, chain);
    QQuickItem* hint = loaded("generateHintRow");
    // Both sides are compared as "is there one", and the check is fatal because the text lookup
    // below needs the row to exist.
    ASSERT_EQ(hint != nullptr, c.hint != nullptr);
    if (c.hint) {
      EXPECT_EQ(item("generateHintText")->property("text").toString(), QString::fromLatin1(c.hint));
    }

    // The first visible action sits 30 px in: the header's 20 px padding and one 10 px spacing.
    QQuickItem* first = c.copyAndSave ? loaded("copySeedButton") : item("editSeedButton");
    EXPECT_DOUBLE_EQ(first->mapToItem(item("chainSeedHeader"), QPointF(0, 0)).x(), 30);
  }

  // Rows removed from the model in place count as much as a new model.
  showChain(1);
  // The model object stays the same and the source flag is still true from showChain(1), so the
  // page can learn of the empty chain from the row count alone.
  app.chainItems()->remove(0);
  settle(20);
  EXPECT_NE(loaded("chainEmptyState"), nullptr);
  EXPECT_EQ(bar(), nullptr);
}

// For each control a missed click must leave the log empty, and a proper click must then add
// exactly one name.
TEST_F(CustomPageTest, SeedActionsActOnAClickAndNeverOnAReleaseElsewhere) {
  struct Case {
    const char* control;
    // Picks the lookup: loaded() for the buttons that come and go with the chain or the seed text,
    // item() for those expected in place already.
    bool loader;
    int modules;
    const char* callback;
  };
  // The small and the big roll button look alike in purpose but report different callbacks, so a
  // mix-up between the two fails here.
  const Case cases[] = {
      {"editSeedButton", false, 0, "edit-seed"},
      {"rollSeedButton", false, 0, "roll-random-chain"},
      {"rollSeedBigButton", false, 0, "reroll-random-chain"},
      {"copySeedButton", true, 2, "copy-seed"},
      {"saveChainPresetButton", true, 2, "open-save-preset"},
      {"clearChainButton", true, 2, "clear-chain"},
  };
  // A seed text is what keeps the Clear button loaded. The handlers just log, so it lasts through
  // the loop.
  app.setChainSeedText(QStringLiteral("4242"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.control);
    // The chain is shown before the lookup, since a control that depends on it may not exist until
    // then.
    showChain(c.modules);
    QQuickItem* control = c.loader ? loaded(c.control) : item(c.control);
    ASSERT_NE(control, nullptr);
    log.clear();
    clickAmiss(control);
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    click(control);
    EXPECT_EQ(log, QStringList{QString::fromLatin1(c.callback)});
  }
}

TEST_F(CustomPageTest, ClearingFromItsOwnButtonTakesAllThreeActionsAway) {
  // As the controller does: the chain and its seed text go, so the page shows its empty state.
  app.on_clear_chain([this] {
    app.setChainItems(chainOf(0));
    app.setChainSeedText(QString());
  });
  // Clear needs the seed text, Copy and Save need the modules; with both set, the three buttons
  // are there before the click.
  app.setChainSeedText(QStringLiteral("4242"));
  showChain(2);
  click(loaded("clearChainButton"));
  settle(50);
  EXPECT_EQ(loaded("clearChainButton"), nullptr);
  EXPECT_EQ(loaded("copySeedButton"), nullptr);
  EXPECT_EQ(loaded("saveChainPresetButton"), nullptr);
  EXPECT_NE(loaded("chainEmptyState"), nullptr);
}

TEST_F(CustomPageTest, TheEmptyStateLinkAndTheAddModuleRowOpenThePicker) {
  QQuickItem* link = item("addModulesLink");
  clickAmiss(link);
  EXPECT_FALSE(app.modulePickerOpen());
  click(link);
  EXPECT_TRUE(app.modulePickerOpen());

  // The first half leaves the picker open. Without closing it here, the checks on the row would
  // read the state the link left behind.
  app.setModulePickerOpen(false);
  showChain(1);
  QQuickItem* row = loaded("addModuleRow");
  clickAmiss(row);
  EXPECT_FALSE(app.modulePickerOpen());
  click(row);
  EXPECT_TRUE(app.modulePickerOpen());
  EXPECT_TRUE(log.isEmpty()) << "opening the picker changes nothing of the chain";
}

// The slider spans 1 to 30 minutes in a straight line, so a point x on a track of width w means 1
// + x / w * 29. The middle gives 1 + 14.5 = 15.5.
TEST_F(CustomPageTest, TheDurationSliderWritesTheCustomDurationAndNothingElse) {
  showChain(1);
  QQuickItem* slider = item("durationSlider");
  QQuickItem* value = item("durationValue");
  ASSERT_NE(slider, nullptr);
  const qreal w = slider->width();
  const qreal y = slider->height() / 2;
  EXPECT_GT(w, 200);

  // The pointer lands on whole pixels of the window: the value is the one under that pixel.
  const qreal middle = slider->mapFromScene(QPointF(scenePoint(slider, QPointF(w / 2, y)))).x();
  click(slider, QPointF(w / 2, y));
  EXPECT_NEAR(app.customDuration(), 1 + middle / w * 29, 1e-4);
  EXPECT_NEAR(middle / w, 0.5, 0.01);
  EXPECT_EQ(value->property("text").toString(), QStringLiteral("15.5 min"));
  drag(slider, QPointF(w / 2, y), QPointF(-40, y));
  EXPECT_FLOAT_EQ(app.customDuration(), 1.0f) << "past the left end the duration stays at a minute";
  // The end point lies 40 px past the right end and 30 px lower than the start, so the slider has
  // to keep following the pointer after it has left the track.
  drag(slider, QPointF(10, y), QPointF(w + 40, y + 30));
  EXPECT_FLOAT_EQ(app.customDuration(), 30.0f) << "past the right end it stays at 30, also drifting down";
  EXPECT_TRUE(log.isEmpty()) << "the slider reports through the property alone";

  struct Case {
    float minutes;
    const char* text;
  };
  // The text is rounded to one decimal, not cut: 7.25 reads 7.3 and 12.96 reads 13.0. The 45 lies
  // beyond the slider's own range and is still shown as written.
  const Case cases[] = {{5, "5.0 min"},        {1, "1.0 min"},        {7.25f, "7.3 min"}, {12.34f, "12.3 min"},
                        {12.96f, "13.0 min"}, {29.96f, "30.0 min"}, {45, "45.0 min"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.minutes);
    app.setCustomDuration(c.minutes);
    settle(10);
    EXPECT_EQ(value->property("text").toString(), QString::fromLatin1(c.text));
  }
}

// Generating outranks the other two inputs: with neither audio nor source the bar is still fully
// opaque and cancels. While idle it needs both of them, and lacking either it is dimmed and
// ignores clicks.
TEST_F(CustomPageTest, TheGenerateBarIsUnavailableReadyOrACancelButton) {
  struct Case {
    bool inputLoaded, hasSource, generating;
    qreal opacity;
    const char* callback;  // nullptr: a click does nothing
  };
  const Case cases[] = {
      {false, true, false, 0.5, nullptr},           {true, false, false, 0.5, nullptr},
      {true, true, false, 1.0, "generate-custom"},  {false, false, true, 1.0, "cancel-generation"},
      {true, true, true, 1.0, "cancel-generation"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "input " << c.inputLoaded << ", source " << c.hasSource << ", generating "
                                    << c.generating);
    app.setInputLoaded(c.inputLoaded);
    showChain(2, c.hasSource);
    app.setGenerating(c.generating);
    // Height and opacity are both awaited, because the opacity is compared exactly and a value
    // read halfway through a change would fail.
    ASSERT_TRUE(waitUntilStill(item("generatePill"), "height"));
    ASSERT_TRUE(waitUntilStill(item("generatePill"), "opacity"));
    EXPECT_DOUBLE_EQ(item("generatePill")->opacity(), c.opacity);
    EXPECT_EQ(loaded("progressFace") != nullptr, c.generating);
    log.clear();
    click(item("generatePillArea"));
    EXPECT_EQ(log, c.callback ? QStringList{QString::fromLatin1(c.callback)} : QStringList{});
    log.clear();
    clickAmiss(item("generatePillArea"));
    EXPECT_TRUE(log.isEmpty());
  }
}

TEST_F(CustomPageTest, TheCancelFaceStaysWhileGeneratingEvenWhenTheChainEmpties) {
  app.setInputLoaded(true);
  showChain(2);
  app.setGenerating(true);
  app.setGenerationStage(QStringLiteral("Starting..."));
  // Emptying the chain also clears the source flag, so nothing but the running generation is left
  // to keep the bar.
  showChain(0);
  ASSERT_NE(bar(), nullptr) << "the running render stays cancellable";
  EXPECT_NE(loaded("progressFace"), nullptr);
  EXPECT_TRUE(item("chainFooterDivider")->isVisible());
  EXPECT_EQ(loaded("generateHintRow"), nullptr) << "an empty chain needs no hint";
  EXPECT_NE(loaded("chainEmptyState"), nullptr);
  click(item("generatePillArea"));
  EXPECT_EQ(log, QStringList{"cancel-generation"});

  app.setGenerating(false);
  settle(20);
  EXPECT_EQ(bar(), nullptr) << "once the render has ended the empty chain has no bar";
}

TEST_F(CustomPageTest, IconButtonTooltipsAppearAfterHalfASecondOfRest) {
  app.setChainSeedText(QStringLiteral("4242"));
  showChain(1);
  struct Case {
    QQuickItem* button;
    const char* tooltip;
  };
  // The buttons are looked up once, so the chain and the seed text set above must stay as they are
  // until the loop ends; Save and Clear exist because of them.
  const Case cases[] = {{item("rollSeedButton"), "Roll a random seed"},
                        {loaded("saveChainPresetButton"), "Save chain as preset"},
                        {loaded("clearChainButton"), "Clear seed and chain"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tooltip);
    ASSERT_NE(c.button, nullptr);
    QElapsedTimer rest;
    // Started before the pointer moves, so the measured time cannot come out shorter than the
    // pointer's actual rest.
    rest.start();
    QTest::mouseMove(view, scenePoint(c.button, QPointF(12, 12)));
    ASSERT_TRUE(waitFor([&] { return openPopupTexts() == QStringList{QString::fromLatin1(c.tooltip)}; }))
        << "moving on closes the previous button's tooltip";
    // The tooltip's timer is a coarse one, which Qt may fire up to 5 % early.
    EXPECT_GE(rest.elapsed(), 475);
  }
  QTest::mouseMove(view, scenePoint(item("editSeedButton")));
  EXPECT_TRUE(waitFor([&] { return openPopupTexts().isEmpty(); }));
}
