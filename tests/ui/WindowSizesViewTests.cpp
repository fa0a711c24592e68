// The window at the smallest size it allows and at a laptop's 1366 x 768, driven through the states that
// make its pages taller: a preset chosen, a chain preset applied (with its note), a generation running,
// reduced motion. The card grid keeps its 120 px, the page's parts never overlap and the window grows
// when a state needs more height than it has; tooltips stay whole inside the window at its edges.
#include <string>

#include "ChainCardsFixture.h"
#include "DreamscapeViewFixture.h"

using namespace dreamscape_rows;

namespace {

qreal topOf(QQuickItem* item) { return item->mapToScene(QPointF(0, 0)).y(); }
qreal bottomOf(QQuickItem* item) { return item->mapToScene(QPointF(0, item->height())).y(); }

// The one tooltip bubble open now: its rectangle in window coordinates (empty when none is open) and
// whether its text fits it whole. An open popup hangs in the window's overlay, wherever the control
// that owns it was made.
struct Bubble {
  QRectF rect;
  bool whole = false;
};

QQuickItem* named(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = named(child, name)) return found;
  }
  return nullptr;
}

Bubble openBubble(QQuickItem* from) {
  for (QQuickItem* child : from->childItems()) {
    if (child->inherits("QQuickPopupItem") && child->isVisible()) {
      QQuickItem* text = named(child, QStringLiteral("tooltipText"));
      return {QRectF(child->mapToScene(QPointF(0, 0)), QSizeF(child->width(), child->height())),
              text && text->implicitWidth() <= text->width() + 0.5};
    }
    const Bubble inside = openBubble(child);
    if (!inside.rect.isEmpty()) return inside;
  }
  return {};
}
Bubble openBubble(QQuickWindow* view) { return openBubble(view->contentItem()); }

// The bubble lies whole inside the window, its text not cut.
void expectWholeInside(const Bubble& bubble, QQuickWindow* view) {
  EXPECT_TRUE(bubble.whole) << "the text is cut off";
  EXPECT_GE(bubble.rect.left(), 0);
  EXPECT_GE(bubble.rect.top(), 0);
  EXPECT_LE(bubble.rect.right(), view->width());
  EXPECT_LE(bubble.rect.bottom(), view->height());
}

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

TEST_F(WindowSizesTest, ASavedPresetsDeleteTooltipAtTheRightEdgeStaysInsideTheWindow) {
  for (const QSize size : {QSize(1100, 700), QSize(1366, 768)}) {
    SCOPED_TRACE(size.width());
    view->resize(size);
    app.setDreamscapeTab(2);
    settle(100);
    // The last card of the first row ends at the grid's right edge, beside the window's.
    QQuickItem* grid = loaded("cardGrid");
    ASSERT_NE(grid, nullptr);
    const int columns = grid->property("columns").toInt();
    QQuickItem* card = item(("savedPresetCard" + std::to_string(columns - 2)).c_str());
    QQuickItem* trash = within(card, "deletePresetButton");
    ASSERT_NE(trash, nullptr);
    hover(trash, QPointF(trash->width() - 2, trash->height() / 2));
    ASSERT_TRUE(waitFor([&] { return !openBubble(view).rect.isEmpty(); }));
    expectWholeInside(openBubble(view), view);
    hover(item("tabStrip"));
    ASSERT_TRUE(waitFor([&] { return openBubble(view).rect.isEmpty(); }));
  }
}

class EdgeTooltipsTest : public ChainCardsTest {};

TEST_F(EdgeTooltipsTest, AModuleCardsButtonTooltipsAtTheRightEdgeStayWholeInsideTheWindow) {
  passIntro();
  publish({{moduleRow("paulstretch", -1, 3), {}}, {moduleRow("lowpass", 0, 7), {}}});
  for (const QSize size : {QSize(1100, 700), QSize(1366, 768), QSize(1400, 900)}) {
    view->resize(size);
    settle(100);
    for (const char* button : {"bypassButton", "removeButton"}) {
      SCOPED_TRACE(std::to_string(size.width()) + " " + button);
      QQuickItem* target = within(card(1), button);
      ASSERT_NE(target, nullptr);
      // Rest the pointer on the button's right half, nearest the window's edge.
      hover(target, QPointF(target->width() - 4, target->height() / 2));
      ASSERT_TRUE(waitFor([&] { return !openBubble(view).rect.isEmpty(); }));
      const Bubble bubble = openBubble(view);
      expectWholeInside(bubble, view);
      const QPointF pointer = target->mapToScene(QPointF(target->width() - 4, target->height() / 2));
      EXPECT_GE(bubble.rect.top(), pointer.y() + 8) << "still below the pointer, where there is room";
      hover(host, QPointF(10, 10));
      ASSERT_TRUE(waitFor([&] { return openBubble(view).rect.isEmpty(); }));
    }
  }
}

class CornerTooltipTest : public WindowViewTest {};

// A control in the window's bottom right corner: its bubble would pass both edges, so it moves left and
// goes above the pointer instead of below it.
TEST_F(CornerTooltipTest, ABubbleThatWouldPassTheBottomRightCornerGoesLeftAndAbove) {
  QQuickItem* corner = place(QStringLiteral(
      "Rectangle { x: parent ? parent.width - 60 : 0; y: parent ? parent.height - 24 : 0; width: 60; height: 24; color: 'grey'\n"
      "  ShellTooltip { text: 'A tooltip near the corner of the window' } }"));
  ASSERT_NE(corner, nullptr);
  settle(100);
  const QPointF at(50, 16);
  hover(corner, at);
  ASSERT_TRUE(waitFor([&] { return !openBubble(view).rect.isEmpty(); }));
  const Bubble bubble = openBubble(view);
  expectWholeInside(bubble, view);
  const QPointF pointer = corner->mapToScene(at);
  EXPECT_LE(bubble.rect.bottom(), pointer.y() - 8) << "above the pointer, clear of it";
  EXPECT_EQ(openPopupTexts(), QStringList{"A tooltip near the corner of the window"});
}

// The source column at its fullest: the card with its trim, filter and volume rows, a status message,
// results with the layers bar. At the window's minimum the results list keeps a strip to scroll in,
// below the rest and inside the window.
TEST_F(WindowSizesTest, TheResultsListKeepsAStripBelowAFullSourceCard) {
  app.setSelectionEnabled(true);
  app.setFilterEnabled(true);
  app.setStatusMessage(QStringLiteral("Please wait for the current generation to finish."));
  std::vector<nimbral::ui::ResultData> rows(3);
  for (int i = 0; i < 3; ++i) {
    rows[static_cast<std::size_t>(i)].name = QStringLiteral("Result %1").arg(i);
    rows[static_cast<std::size_t>(i)].styleId = QStringLiteral("lumineux");
    rows[static_cast<std::size_t>(i)].progress = -1.0f;
  }
  app.results()->setRows(rows);
  app.setLibraryEntryCount(3);
  app.setPlayingLayerCount(2);
  settle(200);
  click(item("sourceSpeakerButton"));
  ASSERT_NE(loaded("sourceVolumeControl"), nullptr);
  ASSERT_NE(loaded("layersBar"), nullptr);

  for (const bool atMinimum : {true, false}) {
    SCOPED_TRACE(atMinimum ? "at the minimum" : "at 1366 x 768");
    if (atMinimum) {
      sizeFor(true);
    } else {
      view->resize(1366, 768);
      sizeFor(false);
    }
    QQuickItem* list = item("resultsList");
    EXPECT_GE(list->height(), 120);
    EXPECT_LE(bottomOf(list), view->height() - 16);
    EXPECT_LE(bottomOf(loaded("sourcePanel")), topOf(loaded("statusMessageBar")));
    EXPECT_LE(bottomOf(loaded("statusMessageBar")), topOf(loaded("generationsPanel")));
    expectWholePage("the Dreamscape page beside it", false);
  }
}
