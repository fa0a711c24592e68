// The window at the smallest size it allows, at a laptop's 1366 x 768 and on a screen that leaves it less
// than 700 px, driven through the states that make its pages taller: a preset chosen, a chain preset
// applied (with its note), a generation running, the notice rows, reduced motion. The window keeps its
// size, the Generate pill stays whole inside it, and what does not fit scrolls above the pill, the card
// grid keeping its 120 px; in a tall window nothing scrolls. Tooltips stay whole inside the window at its
// edges.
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

  QQuickItem* scroll() const { return item("parametersScroll"); }
  QQuickItem* scrollContent() const { return scroll()->property("contentItem").value<QQuickItem*>(); }
  // An item's top and bottom inside the page's scrolling content, wherever the page is scrolled to.
  qreal contentTop(QQuickItem* part) const { return part->mapToItem(scrollContent(), QPointF(0, 0)).y(); }
  qreal contentBottom(QQuickItem* part) const {
    return part->mapToItem(scrollContent(), QPointF(0, part->height())).y();
  }

  // After a state change the eases (the busy Generate area's growth, the notice rows) come to rest.
  void settleState() {
    settle(100);
    waitUntilStill(item("dreamscapeGenerate"), "height");
    waitUntilStill(item("body"), "height");
  }

  // Wheel turns over the scrolling part's left margin, beside the tabs and the card, until it shows its
  // end, or its top.
  void wheelPageTo(bool end, QQuickItem* page = nullptr) {
    if (!page) page = scroll();
    const QPointF at(8, page->height() - 12);
    for (int turn = 0; turn < 30; ++turn) {
      if (page->property(end ? "atYEnd" : "atYBeginning").toBool()) break;
      wheel(page, at, QPoint(0, end ? -120 : 120));
      waitUntilStill(page, "contentY");
    }
  }

  // The window keeps the size it was given; the Generate pill lies whole inside it, below the scrolling
  // part; the tab area, the chain strip and the PARAMETERS card follow one another in the scrolling part
  // with the grid keeping its 120 px, and where they do not fit, the wheel brings the card's last row
  // into view above the pill.
  void expectWholePage(const std::string& state, QSize size) {
    SCOPED_TRACE(state);
    EXPECT_EQ(view->size(), size) << "the window keeps its size";
    QQuickItem* grid = loaded("cardGrid");
    ASSERT_NE(grid, nullptr);
    EXPECT_GE(grid->height(), 120);
    QQuickItem* strip = item("chainStripSlot");
    QQuickItem* card = item("parametersCard");
    EXPECT_LE(contentBottom(grid), contentTop(strip));
    EXPECT_LE(contentBottom(strip), contentTop(card));
    EXPECT_LE(contentBottom(card), scroll()->property("contentHeight").toReal());

    const QRectF page = sceneRect(scroll());
    const QRectF pill = sceneRect(item("generatePill"));
    EXPECT_GE(pill.top(), page.bottom()) << "the pill lies below the scrolling part";
    EXPECT_LE(pill.bottom(), view->height()) << "the pill is whole inside the window";
    EXPECT_GE(pill.left(), sceneRect(item("modeColumn")).left());

    if (scroll()->property("overflows").toBool()) {
      EXPECT_LT(grid->height(), 120.5) << "a page that scrolls asks for no more than the grid's least height";
      wheelPageTo(true);
      const QRectF duration = sceneRect(item("durationRow"));
      EXPECT_GE(duration.top(), page.top());
      EXPECT_LE(duration.bottom(), page.bottom()) << "the wheel brings the last row into view";
      wheelPageTo(false);
    }
    QQuickItem* thumb = within(grid, "scrollThumb");
    if (thumb && thumb->isVisible()) {
      EXPECT_LE(contentBottom(thumb), contentBottom(grid));
    }
  }

  // Every state the page's height depends on, reached with the mouse; Generate is clicked where it shows.
  void walkThroughStates(QSize size) {
    settleState();
    expectWholePage("nothing chosen", size);

    click(item("presetCard4"));
    settleState();
    expectWholePage("a preset chosen", size);

    click(item("tabSaved"));
    click(item("savedPresetCard1"));
    ASSERT_NE(loaded("chainLockedNote"), nullptr);
    settleState();
    expectWholePage("a chain preset applied", size);

    click(item("generatePillArea"));
    ASSERT_TRUE(app.generating());
    settleState();
    expectWholePage("a chain preset applied while generating", size);

    app.setResultRemovedNotice(true);
    app.setUpdateAvailable(true);
    settleState();
    expectWholePage("generating under both notice rows", size);
    app.setResultRemovedNotice(false);
    app.setUpdateAvailable(false);

    click(item("clearChainPresetButton"));
    settleState();
    expectWholePage("generating", size);

    app.setReduceMotion(true);
    settleState();
    expectWholePage("generating under reduced motion", size);

    click(item("generatePillArea"));
    ASSERT_FALSE(app.generating());
    click(item("tabPresets"));
    settleState();
    expectWholePage("back at rest", size);
  }

  static QRectF sceneRect(QQuickItem* part) { return QRectF(part->mapToScene(QPointF(0, 0)), part->size()); }

  // The screen of that name (the test desktop's, or the laptop's beside it).
  static QScreen* screenNamed(const QString& name) {
    for (QScreen* screen : QGuiApplication::screens()) {
      if (screen->name() == name) return screen;
    }
    return nullptr;
  }
  // Moves the window to the screen, as a person drags it there.
  void moveTo(QScreen* screen) {
    view->setScreen(screen);
    view->setPosition(screen->availableGeometry().topLeft());
    settle(100);
  }
};

TEST_F(WindowSizesTest, TheSmallestWindowKeepsItsSizeAndGenerateInEveryState) {
  EXPECT_EQ(view->minimumSize(), QSize(1100, 700));
  view->resize(1100, 700);
  walkThroughStates(QSize(1100, 700));
}

TEST_F(WindowSizesTest, ALaptopSizedWindowKeepsItsSizeAndGenerateInEveryState) {
  view->resize(1366, 768);
  walkThroughStates(QSize(1366, 768));
}

// A screen that leaves the window less than its usual 700 px: moved there, the window fits the room (the
// screen's available area less the frame the platform draws around the window), asks no more height of it,
// and keeps its size when it comes back to a larger screen.
TEST_F(WindowSizesTest, OnAShortScreenTheWindowFitsTheRoomAndKeepsGenerateInEveryState) {
  QScreen* laptop = screenNamed(QStringLiteral("laptop"));
  QScreen* desktop = screenNamed(QStringLiteral("desktop"));
  ASSERT_NE(laptop, nullptr);
  ASSERT_NE(desktop, nullptr);
  moveTo(laptop);
  ASSERT_EQ(view->screen(), laptop);
  const QMargins frame = view->frameMargins();
  ASSERT_FALSE(frame.isNull()) << "the offscreen platform frames its windows";
  const QSize room(1366 - frame.left() - frame.right(), 698 - frame.top() - frame.bottom());
  EXPECT_EQ(view->minimumSize(), QSize(1100, room.height())) << "never asks to be taller than the room";
  EXPECT_EQ(view->size(), room) << "fitted into the room";
  walkThroughStates(room);

  moveTo(desktop);
  EXPECT_EQ(view->minimumSize(), QSize(1100, 700));
  EXPECT_EQ(view->size(), room) << "a larger screen leaves the person's size alone";
}

// In a window with room for everything the page neither scrolls nor clips, and the grid takes all the
// height the card and the Generate area leave it, as ever.
TEST_F(WindowSizesTest, ATallWindowScrollsNothingInAnyState) {
  ASSERT_EQ(view->size(), QSize(1400, 900));
  const auto expectNoScroll = [&](const char* state) {
    SCOPED_TRACE(state);
    settleState();
    for (const char* part : {"parametersScroll", "sourceScroll"}) {
      QQuickItem* view = item(part);
      EXPECT_FALSE(view->property("overflows").toBool()) << part;
      EXPECT_FALSE(view->property("interactive").toBool()) << part;
      EXPECT_FALSE(view->clip()) << part;
      EXPECT_DOUBLE_EQ(view->property("contentHeight").toReal(), view->height()) << part;
    }
    QQuickItem* panel = loaded("parametersPanel");
    const qreal generate = item("dreamscapeGenerate")->height();
    EXPECT_DOUBLE_EQ(item("tabSection")->height(), panel->height() - item("parametersCard")->height() - 32 - generate);
  };
  expectNoScroll("nothing chosen");
  click(item("tabSaved"));
  click(item("savedPresetCard1"));
  expectNoScroll("a chain preset applied");
  click(item("generatePillArea"));
  expectNoScroll("a chain preset applied while generating");
}

// The wheel over a card grid that can still scroll moves the grid; once the grid shows its last row the
// page takes the wheel, and back up the grid first returns to its top, then the page.
TEST_F(WindowSizesTest, TheWheelScrollsTheGridWhileItCanThenThePage) {
  app.setPresets(presets(40));
  view->resize(1100, 700);
  settleState();
  QQuickItem* page = scroll();
  ASSERT_TRUE(page->property("overflows").toBool());
  QQuickItem* grid = loaded("cardGrid");
  const auto gridY = [&] { return grid->property("scrollY").toReal(); };
  const auto pageY = [&] { return page->property("contentY").toReal(); };
  const auto turn = [&](int notches) {
    wheel(grid, QPointF(60, 60), QPoint(0, -120 * notches));
    waitFor([&] { return grid->property("scrollVelocity").toReal() == 0; });
    waitUntilStill(page, "contentY");
  };

  turn(1);
  EXPECT_LT(gridY(), 0) << "the grid moved";
  EXPECT_DOUBLE_EQ(pageY(), 0) << "the page did not";
  for (int i = 0; i < 40 && gridY() > grid->property("minScrollY").toReal(); ++i) turn(1);
  ASSERT_DOUBLE_EQ(gridY(), grid->property("minScrollY").toReal()) << "the grid shows its last row";
  EXPECT_DOUBLE_EQ(pageY(), 0);
  turn(1);
  EXPECT_GT(pageY(), 0) << "at the grid's end the wheel scrolls the page";

  // Back up: the grid first, then the page.
  const qreal scrolled = pageY();
  turn(-1);
  EXPECT_GT(gridY(), grid->property("minScrollY").toReal());
  EXPECT_DOUBLE_EQ(pageY(), scrolled);
}

// The page's scroll bar, dragged with the mouse, scrolls the tabs and the card above the Generate pill.
TEST_F(WindowSizesTest, ThePagesScrollBarDragsThePage) {
  view->resize(1100, 700);
  settleState();
  QQuickItem* page = scroll();
  QQuickItem* bar = within(page, "overflowScrollBar");
  ASSERT_NE(bar, nullptr);
  ASSERT_TRUE(bar->isVisible());
  drag(bar, QPointF(bar->width() / 2, 4), QPointF(bar->width() / 2, bar->height() - 2), 8);
  waitUntilStill(page, "contentY");
  EXPECT_TRUE(page->property("atYEnd").toBool()) << page->property("contentY").toReal();
  EXPECT_LE(sceneRect(item("durationRow")).bottom(), sceneRect(page).bottom());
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
// results with the layers bar. In a small window the results list keeps a strip to scroll in, below the
// rest; the wheel over the list scrolls the list to its last card, then the column, until the list's end
// is inside the window.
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

  for (const QSize size : {QSize(1100, 700), QSize(1366, 768)}) {
    SCOPED_TRACE(size.height());
    view->resize(size);
    settleState();
    QQuickItem* column = item("sourceScroll");
    QQuickItem* list = item("resultsList");
    EXPECT_GE(list->height(), 120);
    EXPECT_LE(bottomOf(loaded("sourcePanel")), topOf(loaded("statusMessageBar")));
    EXPECT_LE(bottomOf(loaded("statusMessageBar")), topOf(loaded("generationsPanel")));
    if (column->property("overflows").toBool()) {
      EXPECT_LT(list->height(), 120.5) << "a column that scrolls asks for no more than the list's strip";
      const QPointF overList(list->width() / 2, 60);
      wheel(list, overList, QPoint(0, -120));
      EXPECT_GT(list->property("contentY").toReal(), 0) << "the list moved";
      EXPECT_DOUBLE_EQ(column->property("contentY").toReal(), 0) << "the column did not";
      for (int turn = 0; turn < 40 && !column->property("atYEnd").toBool(); ++turn) {
        wheel(list, overList, QPoint(0, -120));
        waitUntilStill(column, "contentY");
      }
      EXPECT_TRUE(column->property("atYEnd").toBool()) << "past the list's end the wheel scrolls the column";
      EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), list->property("lastY").toReal());
    }
    EXPECT_LE(bottomOf(list), view->height() - 16) << "the list's end is inside the window";
    wheelPageTo(false, column);
    expectWholePage("the Dreamscape page beside it", size);
  }
}
