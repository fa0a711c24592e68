// The Dreamscape card grids in the real window: cards sized and placed by the tab area's width, the
// wheel glide, the scroll bar, and what a saved preset's card shows for its kind.
#include <QQuickItem>
#include <QUrl>

#include <cmath>
#include <vector>

#include "DreamscapeViewFixture.h"

using namespace dreamscape_rows;
using nimbral::ui::CustomPresetData;

namespace {

QUrl glyph(const char* name) { return QUrl(QStringLiteral("qrc:/qt/qml/Nimbral/icons/%1.svg").arg(QLatin1String(name))); }

}  // namespace

class CardGridTest : public DreamscapeViewTest {
 protected:
  // The tab area on its own, at a width of our choosing, over the window's content.
  QQuickItem* placeTabs(qreal width, qreal height) {
    return place(QStringLiteral("DreamscapeTabs { x: 20; y: 20; width: %1; height: %2 }").arg(width).arg(height));
  }
  // A tab change replaces the grid, so it is looked up on each call; a pointer kept across the
  // change would point at the old one.
  QQuickItem* grid() const { return loaded("cardGrid"); }
  qreal scrollY() const { return grid()->property("scrollY").toReal(); }
  bool gliding() const { return find("glideTimer")->property("running").toBool(); }
  // This also holds when no glide ever started, so the tests pair it with a check of where the
  // cards came to rest.
  bool glideEnds() { return waitFor([&] { return !gliding(); }); }
};

TEST_F(CardGridTest, CardsTakeTheirSizeAndPlaceFromTheTabAreaWidth) {
  app.setPresets(presets(6));
  app.setCustomPresets(savedPresets(4));
  QQuickItem* tabs = placeTabs(300, 600);
  ASSERT_NE(tabs, nullptr);
  struct Case {
    qreal width;
    // The strip stops growing at 300 px. Its three tabs share what 3 px at either end leave: (120
    // - 6) / 3 = 38 and (300 - 6) / 3 = 98.
    qreal strip, tabWidth;
    int columns;
    qreal cardWidth, columnStep;
  };
  // The cards get the width less 8 px, with gaps of at least 10 px: floor((width - 8 + 10) / 160)
  // columns, but at least one, of cards kept between 150 and 190 px. At 318 that is 320 / 160 = 2
  // columns, and at 500 it is 3 columns of (492 - 20) / 3 px. At 400 the cards would be 191 px
  // wide, so they stop at 190 and the step grows to 392 - 190 = 202, which keeps the last card
  // flush right.
  const Case cases[] = {
      {120, 120, 38, 1, 150, 0},       {300, 300, 98, 1, 190, 0},         {318, 300, 98, 2, 150, 160},
      {338, 300, 98, 2, 160, 170},     {400, 300, 98, 2, 190, 202},       {500, 300, 98, 3, 472.0 / 3, 502.0 / 3},
      {700, 300, 98, 4, 165.5, 175.5}, {808, 300, 98, 5, 152, 162},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    // The previous round ended on the saved presets, so the preset cards have to be brought back
    // first.
    app.setDreamscapeTab(0);
    tabs->setProperty("width", c.width);
    settle(10);
    EXPECT_NEAR(tabs->property("cardWidth").toReal(), c.cardWidth, 1e-9);
    EXPECT_NEAR(tabs->property("cardColumnStep").toReal(), c.columnStep, 1e-9);
    EXPECT_DOUBLE_EQ(item("tabStrip")->width(), c.strip);
    EXPECT_DOUBLE_EQ(item("tabSaved")->x(), 3 + 2 * c.tabWidth);
    for (int index : {0, 1, 5}) {
      QQuickItem* card = item(qPrintable(QStringLiteral("presetCard%1").arg(index)));
      // With three columns, card 5 is in column 5 % 3 = 2 and, by integer division, row 5 / 3 = 1.
      // A row is 125 px: the 115 px card and a 10 px gap.
      EXPECT_NEAR(card->x(), (index % c.columns) * c.columnStep, 1e-9) << index;
      EXPECT_DOUBLE_EQ(card->y(), (index / c.columns) * 125) << index;
      EXPECT_NEAR(card->width(), c.cardWidth, 1e-9);
      EXPECT_DOUBLE_EQ(card->height(), 115);
    }
    // The saved presets follow the "Save Current" card, which takes the first cell.
    app.setDreamscapeTab(2);
    settle(10);
    EXPECT_DOUBLE_EQ(item("saveCurrentCard")->x(), 0);
    for (int index : {0, 3}) {
      QQuickItem* card = item(qPrintable(QStringLiteral("savedPresetCard%1").arg(index)));
      EXPECT_NEAR(card->x(), ((index + 1) % c.columns) * c.columnStep, 1e-9) << index;
      EXPECT_DOUBLE_EQ(card->y(), ((index + 1) / c.columns) * 125) << index;
    }
    // Four presets and the save card make five cells. Dividing 5.0 keeps the fraction, so two
    // columns round up to three rows, 375 px.
    EXPECT_DOUBLE_EQ(grid()->property("contentHeight").toReal(), std::ceil(5.0 / c.columns) * 125);
  }
}

TEST_F(CardGridTest, AWheelTurnGlidesTheCardsAndComesToRest) {
  app.setPresets(presets(40));
  placeTabs(700, 400);  // four columns, ten rows: 1250 px of cards in a 356 px grid
  ASSERT_DOUBLE_EQ(grid()->height(), 356);
  EXPECT_FALSE(gliding()) << "a grid at rest runs no timer";

  const QPointF overCards(100, 100);
  wheel(grid(), overCards, QPoint(0, -120));
  EXPECT_TRUE(gliding());
  ASSERT_TRUE(glideEnds());
  // The steps form a geometric series: 42 * (1 - 0.9^43) / (1 - 0.9) = 415.47. The 43rd step still
  // moves 0.50 px; the next would move 0.45.
  EXPECT_NEAR(scrollY(), -415.47, 0.01) << "a velocity of 42 px a step, decaying by 0.9 over 43 steps";

  // Back up past the top: the glide stops there.
  wheel(grid(), overCards, QPoint(0, 240));
  ASSERT_TRUE(glideEnds());
  EXPECT_DOUBLE_EQ(scrollY(), 0);
  wheel(grid(), overCards, QPoint(0, 120));
  ASSERT_TRUE(glideEnds());
  EXPECT_DOUBLE_EQ(scrollY(), 0);

  // A fast turn is cut to 80 px a step; the next one stops at the bottom.
  wheel(grid(), overCards, QPoint(0, -480));
  // Four notches ask for 4 * 42 = 168 px a step. Starting from 80 instead, the series gives 800 *
  // (1 - 0.9^49) = 795.4.
  ASSERT_TRUE(glideEnds());
  EXPECT_NEAR(scrollY(), -795.4, 0.05);
  wheel(grid(), overCards, QPoint(0, -120));
  ASSERT_TRUE(glideEnds());
  EXPECT_DOUBLE_EQ(scrollY(), 356 - 1250);
}

TEST_F(CardGridTest, TheWindowAnswersDuringAGlideAndANewTabStartsAtRest) {
  app.setPresets(presets(40));
  QStringList log;
  app.on_select_preset([&](int index) { log << QString::number(index); });
  placeTabs(700, 400);
  wheel(item("presetCard5"), QPointF(40, 40), QPoint(0, -120));
  ASSERT_TRUE(gliding());
  // The click has to follow the wheel without a wait, or the glide could end first and the test
  // would no longer cover a moving card.
  click(item("presetCard9"));
  EXPECT_EQ(log, QStringList{"9"}) << "a card takes its click while the grid glides";
  click(item("tabStyles"));
  EXPECT_EQ(app.dreamscapeTab(), 1);
  click(item("tabPresets"));
  EXPECT_FALSE(gliding()) << "the glide went with its grid";
  EXPECT_DOUBLE_EQ(scrollY(), 0) << "the grid comes back at its top";
}

TEST_F(CardGridTest, CardsThatFitLeaveTheWheelAloneAndShowNoScrollBar) {
  app.setPresets(presets(7));
  placeTabs(500, 400);  // three columns, three rows: 375 px in 356 px, then 250 px
  EXPECT_TRUE(item("scrollTrack")->isVisible());
  app.setPresets(presets(6));
  settle(10);
  EXPECT_DOUBLE_EQ(grid()->property("contentHeight").toReal(), 250);
  EXPECT_FALSE(item("scrollTrack")->isVisible());
  wheel(item("presetCard0"), QPointF(40, 40), QPoint(0, -120));
  EXPECT_FALSE(gliding());
  EXPECT_DOUBLE_EQ(scrollY(), 0);
}

TEST_F(CardGridTest, TheScrollBarThumbFollowsTheContentAndThePointer) {
  app.setPresets(presets(40));
  placeTabs(700, 400);
  QQuickItem* track = item("scrollTrack");
  QQuickItem* thumb = item("scrollThumb");
  // The thumb's share of the track is the grid's share of the content: 356 * 356 / 1250 = 101.4
  // px. That leaves 254.6 px of travel for 894 px of scrolling, about 3.5 px of content per pixel.
  const qreal range = 1250 - 356, length = 356.0 * 356 / 1250, travel = 356 - length;
  EXPECT_DOUBLE_EQ(track->x(), 700 - 4);
  EXPECT_DOUBLE_EQ(thumb->height(), length);

  click(track, QPointF(2, length / 2 + travel / 2));
  const qreal perPixel = range / travel;
  EXPECT_NEAR(scrollY(), -range / 2, perPixel) << "the thumb's centre jumps to the pointer";
  EXPECT_NEAR(thumb->y(), travel / 2, 1);

  // With its centre at 10 the thumb would start 40.7 px above the track, and with its centre at
  // 350 it would start at 299.3, past the 254.6 px of travel. Both drags therefore end held at a
  // limit.
  drag(track, QPointF(2, 200), QPointF(2, 10), 3);
  EXPECT_DOUBLE_EQ(scrollY(), 0);
  drag(track, QPointF(2, 10), QPointF(2, 350), 2);
  EXPECT_DOUBLE_EQ(scrollY(), -range);
  EXPECT_DOUBLE_EQ(thumb->y(), travel);
}

TEST_F(CardGridTest, ASavedPresetCardShowsItsKind) {
  struct Case {
    const char* what;
    bool isChain, hasRecipe;
    const char* icon;
    int modules;
    const char* description;
    const char* shownIcon;
    bool badge, chip;
    const char* secondLine;
  };
  // The values up to the description are input, the rest is what the card must show. A chain shows
  // its own icon, or the cloud if it has none; settings show the cloud even when an icon is
  // stored. The badge takes a chain with modules, the chip takes settings with a recipe, and an
  // empty description gives way to the date.
  const Case cases[] = {
      {"chain with modules", true, true, "moon", 3, "Slow rain", "moon", true, false, "Slow rain"},
      {"chain without modules", true, true, "moon", 0, "", "moon", false, false, "2025-01-07"},
      {"chain saved without an icon", true, true, "", 2, "", "cloud", true, false, "2025-01-07"},
      {"settings with a recipe", false, true, "moon", 0, "Warm", "cloud", false, true, "Warm"},
      {"settings without a recipe", false, false, "", 0, "", "cloud", false, false, "2025-01-07"},
  };
  std::vector<CustomPresetData> rows;
  for (const auto& c : cases) {
    CustomPresetData row = saved(QString::fromLatin1(c.what));
    row.isChain = c.isChain;
    row.hasRecipe = c.hasRecipe;
    row.icon = QString::fromLatin1(c.icon);
    row.moduleCount = c.modules;
    row.description = QString::fromLatin1(c.description);
    rows.push_back(row);
  }
  app.setCustomPresets(savedPresets(rows));
  app.setDreamscapeTab(2);
  placeTabs(700, 600);
  for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.what);
    QQuickItem* card = item(qPrintable(QStringLiteral("savedPresetCard%1").arg(i)));
    const auto child = [&](const char* name) { return card->findChild<QQuickItem*>(QString::fromLatin1(name)); };
    EXPECT_EQ(child("cardIcon")->property("source").toUrl(), glyph(c.shownIcon));
    // The slot's item is null while the badge is not loaded, so the test is for existence, not
    // visibility; the chip works the same way.
    EXPECT_EQ(child("moduleCountBadge")->property("item").value<QQuickItem*>() != nullptr, c.badge);
    EXPECT_EQ(child("customChip")->property("item").value<QQuickItem*>() != nullptr, c.chip);
    EXPECT_EQ(child("cardSecondLine")->property("text").toString(), QString::fromLatin1(c.secondLine));
  }
  EXPECT_EQ(item("moduleCount")->property("text").toString(), QStringLiteral("3"));
}

TEST_F(CardGridTest, ASelectedCardWearsItsColoursAndItsGlow) {
  CustomPresetData chain = saved(QStringLiteral("chain"));
  chain.isChain = true;
  chain.colorA = QColor(0xE4, 0x5C, 0x38);
  chain.colorB = QColor(0x26, 0x45, 0x6F);
  chain.selected = true;
  CustomPresetData plainChain = saved(QStringLiteral("other"));
  plainChain.isChain = true;
  app.setCustomPresets(savedPresets({chain, plainChain}));
  app.setDreamscapeTab(2);
  placeTabs(700, 600);
  QQuickItem* selected = item("savedPresetCard0");
  QQuickItem* other = item("savedPresetCard1");
  const auto child = [](QQuickItem* card, const char* name) {
    return card->findChild<QQuickItem*>(QString::fromLatin1(name));
  };
  EXPECT_TRUE(waitFor([&] { return child(selected, "selectedBackground")->opacity() == 1; }));
  EXPECT_DOUBLE_EQ(child(other, "selectedBackground")->opacity(), 0);
  EXPECT_TRUE(child(selected, "cardGlow")->isVisible());
  EXPECT_FALSE(child(other, "cardGlow")->isVisible());
  // QColor compares its stored 16-bit components, so the expected glow is built from floats as
  // well: an alpha of 0.3 falls between 76 and 77 of 255 and equals neither.
  EXPECT_EQ(child(selected, "cardGlow")->property("color").value<QColor>(), QColor::fromRgbF(0xE4 / 255.0f, 0x5C / 255.0f, 0x38 / 255.0f, 0.3f));
  EXPECT_EQ(child(selected, "cardIcon")->property("tint").value<QColor>(), QColor(Qt::white));
  EXPECT_EQ(child(other, "cardIcon")->property("tint").value<QColor>(), QColor(0x4F, 0xD1, 0xC5))
      << "a chain preset's icon takes its first colour";
}

namespace {

// Searches depth first, testing an item before its children, and returns null when nothing
// matches. Checking the class by name avoids a private Qt Quick header. The starting item must not
// be null.
QQuickItem* findText(QQuickItem* from, const QString& text) {
  for (QQuickItem* child : from->childItems()) {
    if (child->inherits("QQuickText") && child->property("text").toString() == text) return child;
    if (QQuickItem* found = findText(child, text)) return found;
  }
  return nullptr;
}

}  // namespace

TEST_F(CardGridTest, TheTrashButtonExplainsItselfInsideTheWindow) {
  app.setCustomPresets(savedPresets(3));
  app.setDreamscapeTab(2);
  app.setInputLoaded(true);
  settle(400);
  QQuickItem* trash = item("savedPresetCard2")->findChild<QQuickItem*>(QStringLiteral("deletePresetButton"));
  // Guards the set-up: away from the right edge the tip would fit anyway, and the check on its
  // right side would prove nothing.
  ASSERT_GT(trash->mapToScene(QPointF(22, 0)).x(), 1400 - 40) << "the card sits in the rightmost column";
  hover(trash, QPointF(16, 11));
  QQuickItem* tip = nullptr;
  // The tip may not exist until the hover, so the search runs again on each poll and tip is tested
  // for null before isVisible().
  ASSERT_TRUE(waitFor([&] { return (tip = findText(view->contentItem(), QStringLiteral("Delete preset"))) && tip->isVisible(); }));
  const QRectF shown = tip->mapRectToScene(QRectF(0, 0, tip->width(), tip->height()));
  EXPECT_LE(shown.right(), 1400);
  EXPECT_GT(shown.top(), trash->mapToScene(QPointF(0, 11)).y()) << "below the pointer";
  hover(item("saveCurrentCard"));
  EXPECT_TRUE(waitFor([&] { return !tip->isVisible(); }));
}
