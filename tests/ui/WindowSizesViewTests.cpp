// The window at the smallest size it allows and at a laptop's 1366 x 768, driven through the states that
// make its pages taller: a preset chosen, a chain preset applied (with its note), a generation running,
// reduced motion. The card grid keeps its 120 px, the page's parts never overlap and the window grows
// when a state needs more height than it has.
#include <string>

#include "DreamscapeViewFixture.h"

using namespace dreamscape_rows;

namespace {

qreal topOf(QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }
qreal bottomOf(QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); }

}  // namespace

class WindowSizesTest : public DreamscapeViewTest {
 protected:
  void SetUp() override {
    DreamscapeViewTest::SetUp();
    if (HasFatalFailure()) return;
    app.setPresets(presets(9));
    app.setStyles(styles(6));
    app.setCustomPresets(savedPresets(3));
    // What the controller answers, as far as the page's height goes: a chosen preset marks its card and
    // shows its chain's chips, a saved chain preset applies itself (the note), Generate starts a render
    // and a second click cancels it.
    app.on_select_preset([this](int i) {
      app.setPresets(presets(9, i));
      app.setChainPresetPreview(chips({"Paulstretch", "Lowpass", "Reverb"}));
    });
    app.on_select_custom_preset([this](int) {
      app.setChainPresetId(QStringLiteral("c1"));
      app.setChainPresetName(QStringLiteral("Night Rain"));
      app.setChainPresetSeed(QStringLiteral("2718281828"));
    });
    app.on_clear_chain_preset([this] { app.setChainPresetId(QString()); });
    app.on_generate_dreamscape([this] { app.setGenerating(true); });
    app.on_cancel_generation([this] { app.setGenerating(false); });
    app.setInputLoaded(true);
    settle(400);
  }

  // After a state change: the window put at its minimum, or left at its size; then the eases settle.
  void sizeFor(bool atMinimum) {
    if (atMinimum) view->resize(view->minimumSize());
    settle(100);
    waitUntilStill(item("dreamscapeGenerate"), "height");
    waitUntilStill(view, "height");
  }

  // The grid keeps its 120 px, the tab area, the chain strip, the PARAMETERS card and the Generate
  // area follow one another without overlapping, all inside the window, and the grid's scroll bar
  // stays on the grid.
  void expectWholePage(const std::string& state, bool atMinimum) {
    SCOPED_TRACE(state);
    EXPECT_GE(view->height(), view->minimumHeight()) << "the window grew with its minimum";
    QQuickItem* grid = loaded("cardGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->height(), 120);
    if (atMinimum) {
      EXPECT_LT(grid->height(), 121) << "the minimum asks for no more than the grid needs";
    }
    QQuickItem* strip = item("chainStripSlot");
    QQuickItem* card = item("parametersCard");
    QQuickItem* generate = item("dreamscapeGenerate");
    EXPECT_LE(bottomOf(grid), topOf(strip));
    EXPECT_LE(bottomOf(strip), topOf(card));
    EXPECT_LE(bottomOf(card), topOf(generate));
    EXPECT_LE(bottomOf(generate), view->height());
    QQuickItem* thumb = within(grid, "scrollThumb");
    if (thumb && thumb->isVisible()) {
      EXPECT_LE(bottomOf(thumb), bottomOf(grid));
    }
  }

  // Every state the page's height depends on, reached with the mouse.
  void walkThroughStates(bool atMinimum) {
    sizeFor(atMinimum);
    expectWholePage("nothing chosen", atMinimum);

    click(item("presetCard4"));
    sizeFor(atMinimum);
    expectWholePage("a preset chosen", atMinimum);

    click(item("tabSaved"));
    click(item("savedPresetCard1"));
    ASSERT_NE(loaded("chainLockedNote"), nullptr);
    sizeFor(atMinimum);
    expectWholePage("a chain preset applied", atMinimum);

    click(item("generatePillArea"));
    ASSERT_TRUE(app.generating());
    sizeFor(atMinimum);
    expectWholePage("a chain preset applied while generating", atMinimum);

    click(item("clearChainPresetButton"));
    sizeFor(atMinimum);
    expectWholePage("generating", atMinimum);

    app.setReduceMotion(true);
    sizeFor(atMinimum);
    expectWholePage("generating under reduced motion", atMinimum);

    click(item("generatePillArea"));
    ASSERT_FALSE(app.generating());
    click(item("tabPresets"));
    sizeFor(atMinimum);
    expectWholePage("back at rest", atMinimum);
  }
};

TEST_F(WindowSizesTest, TheCardGridKeepsItsMinimumInEveryStateAtTheSmallestWindow) {
  EXPECT_EQ(view->minimumWidth(), 1100);
  EXPECT_GE(view->minimumHeight(), 700);
  walkThroughStates(true);
}

TEST_F(WindowSizesTest, ALaptopSizedWindowGrowsWhereAStateNeedsMoreHeight) {
  view->resize(1366, 768);
  walkThroughStates(false);
  EXPECT_EQ(view->width(), 1366) << "only the height grew";
}
