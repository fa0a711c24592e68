// The chain module list in the real window: one card per module under its stage headings, the card
// buttons that reach the window with the card's row, and reordering by dragging a card's grip, also
// while the controller rewrites the chain under a running drag.
#include "ChainCardsFixture.h"

#include <QColor>

using nimbral::ui::ChainItemData;

namespace {

QString text(QQuickItem* item) { return item ? item->property("text").toString() : QString(); }
bool active(QQuickItem* loader) { return loader && loader->property("active").toBool(); }

}  // namespace

TEST_F(ChainCardsTest, CardsShowTheirStageHeadingGripExpandButtonAndBypassedLook) {
  ChainItemData expandedWithoutParams = moduleRow("normalize", 3, 0);
  expandedWithoutParams.expanded = true;
  ChainItemData bypassed = moduleRow("spectral_blur", 0, 3);
  bypassed.bypassed = true;
  ChainItemData expanded = moduleRow("tremolo", 0, 1);
  expanded.expanded = true;
  publish({{moduleRow("paulstretch", -1, 3), {}},
           {moduleRow("lowpass", 0, 7), {}},
           {bypassed, {}},
           {expandedWithoutParams, {}},
           {expanded, {numberParam("rate", 2, 0.1f, 10)}}});

  struct Expect {
    QString heading;  // empty: no heading
    bool grip, expandButton, description, params;
    qreal opacity;
  };
  // SHAPE counts three modules in the chain, in two runs; MASTER one.
  const Expect expected[] = {
      {"SOURCE", false, true, true, false, 1.0},  {"SHAPE", true, true, true, false, 1.0},
      {"", true, true, true, false, 0.6},         {"MASTER", false, false, false, false, 1.0},
      {"SHAPE", true, true, false, true, 1.0},
  };
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(testing::Message() << "card " << i);
    const Expect& e = expected[i];
    QQuickItem* c = card(i);
    ASSERT_NE(c, nullptr);
    QQuickItem* heading = within(c, "stageHeading");
    EXPECT_EQ(active(heading), !e.heading.isEmpty());
    if (!e.heading.isEmpty()) {
      EXPECT_EQ(text(within(c, "stageTitle")), e.heading);
    }
    EXPECT_EQ(active(within(c, "dragHandleSlot")), e.grip);
    EXPECT_EQ(active(within(c, "expandButtonSlot")), e.expandButton);
    EXPECT_EQ(active(within(c, "moduleDescription")), e.description);
    EXPECT_EQ(active(within(c, "paramListSlot")), e.params);
    EXPECT_EQ(active(within(c, "cardDivider")), e.params);
    EXPECT_DOUBLE_EQ(within(c, "cardBody")->opacity(), e.opacity);
  }
  EXPECT_EQ(within(card(2), "moduleName")->property("color").value<QColor>(), QColor("#90A39F"));
  EXPECT_EQ(within(card(1), "moduleName")->property("color").value<QColor>(), QColor("#F0F0F2"));
  EXPECT_EQ(text(within(card(1), "paramCount")), "7");
  EXPECT_EQ(within(card(4), "expandCaret")->property("glyph").toString(), "caret-up");
  EXPECT_EQ(within(card(1), "expandCaret")->property("glyph").toString(), "caret-down");
  // The count's capsule and the caret, centred as a row in the 46-px button: the caret ends at its edge.
  QQuickItem* button = within(card(1), "expandButton");
  QQuickItem* pill = within(button, "paramPill");
  QQuickItem* caret = within(button, "expandCaret");
  ASSERT_NE(pill, nullptr);
  ASSERT_NE(caret, nullptr);
  EXPECT_EQ(button->width(), 46);
  EXPECT_EQ(pill->mapRectToItem(button, QRectF(0, 0, pill->width(), pill->height())), QRectF(8, 8, 24, 20));
  EXPECT_EQ(caret->mapRectToItem(button, QRectF(0, 0, caret->width(), caret->height())), QRectF(36, 13, 10, 10));
  EXPECT_EQ(card(0)->y(), 0) << "the cards stack 8 px apart, a heading takes 28 px and 8 px more";
  EXPECT_EQ(card(1)->y(), 36 + 56 + 8);
  EXPECT_EQ(card(2)->y(), 36 + 56 + 8 + 36 + 56 + 8);
}

TEST_F(ChainCardsTest, TheButtonsOfACardReachTheWindowWithItsCurrentRow) {
  publish({{moduleRow("paulstretch", -1, 3), {}}, {moduleRow("lowpass", 0, 7), {}}, {moduleRow("reverb", 2, 8), {}}});
  click(within(card(2), "bypassButton"));
  click(within(card(2), "removeButton"));
  click(within(card(2), "expandButton"));
  click(within(card(0), "bypassButton"));
  EXPECT_EQ(calls, (QStringList{"bypass 2", "remove 2", "expand 2", "bypass 0"}));

  // The same module one row further down reports its new row.
  calls.clear();
  publish({{moduleRow("paulstretch", -1, 3), {}},
           {moduleRow("lowpass", 0, 7), {}},
           {moduleRow("tremolo", 1, 3), {}},
           {moduleRow("reverb", 2, 8), {}}});
  click(within(card(3), "removeButton"));
  EXPECT_EQ(calls, (QStringList{"remove 3"}));

  // A press that leaves the button before the release is no click.
  calls.clear();
  QQuickItem* remove = within(card(3), "removeButton");
  press(remove);
  release(remove, QPointF(-60, 18));
  EXPECT_TRUE(calls.isEmpty());
}

TEST_F(ChainCardsTest, TheBypassTooltipNamesWhatAClickWillDo) {
  ChainItemData bypassed = moduleRow("lowpass", 0, 7);
  bypassed.bypassed = true;
  publish({{moduleRow("paulstretch", -1, 3), {}}, {bypassed, {}}});
  const auto tooltip = [&](int i, const char* button) {
    QQuickItem* b = within(card(i), button);
    for (QQuickItem* child : b->childItems()) {
      if (child->metaObject()->indexOfProperty("text") >= 0 && child->property("text").toString().contains("module")) {
        return child->property("text").toString();
      }
    }
    return QString();
  };
  EXPECT_EQ(tooltip(0, "bypassButton"), "Bypass module");
  EXPECT_EQ(tooltip(1, "bypassButton"), "Enable module");
  EXPECT_EQ(tooltip(1, "removeButton"), "Remove module");
}

namespace {

// A source module, then three SHAPE modules (rows 1 to 3), then a COLOR one.
std::vector<ChainCard> groupOfThree() {
  return {{moduleRow("paulstretch", -1, 3), {}},
          {moduleRow("lowpass", 0, 7), {}},
          {moduleRow("spectral_blur", 0, 3), {}},
          {moduleRow("bitcrush", 0, 3), {}},
          {moduleRow("tremolo", 1, 3), {}}};
}

}  // namespace

TEST_F(ChainCardsTest, ADragMovesTheModuleOneSlotPer68PxWithinItsStageGroup) {
  struct Case {
    int row;
    qreal travel;
    QString expected;  // empty: nothing is asked
  };
  const Case cases[] = {
      {1, 100, "move 1 2"}, {1, 120, "move 1 3"}, {1, 400, "move 1 3"},  // stops at the group's last place
      {1, 33, ""},          {1, 34, "move 1 2"},                        // 34 / 68 rounds up to one place
      {1, -100, ""},        {3, -70, "move 3 2"},  {3, -102, "move 3 1"}, {2, -34, "move 2 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " by " << c.travel);
    publish(groupOfThree());
    calls.clear();
    QQuickItem* grip = within(card(c.row), "dragGrip");
    drag(grip, QPointF(12, 18), QPointF(12, 18 + c.travel), 4);
    EXPECT_EQ(calls, c.expected.isEmpty() ? QStringList() : QStringList{c.expected});
    EXPECT_EQ(list->property("dragIndex").toInt(), -1);
  }
}

TEST_F(ChainCardsTest, WhileDraggingTheCardHidesTheGhostFollowsAndTheGroupOpensAGap) {
  publish(groupOfThree());
  QQuickItem* grip = within(card(1), "dragGrip");
  press(grip, QPointF(12, 18));
  move(grip, QPointF(40, 22));
  EXPECT_EQ(list->property("dragIndex").toInt(), -1) << "5 px of vertical travel start nothing";
  move(grip, QPointF(12, 24));
  ASSERT_EQ(list->property("dragIndex").toInt(), 1) << "6 px start the drag";
  move(grip, QPointF(12, 18 + 80));

  EXPECT_DOUBLE_EQ(within(card(1), "cardBody")->opacity(), 0) << "the dragged card turns invisible";
  QQuickItem* ghost = loaded("chainDragGhost");
  ASSERT_NE(ghost, nullptr);
  EXPECT_EQ(text(within(ghost, "ghostName")), "Lowpass");
  const qreal pointerY = grip->mapToItem(list, QPointF(12, 18 + 80)).y();
  EXPECT_DOUBLE_EQ(item("chainDragGhost")->y(), pointerY - 28) << "the ghost is centred on the pointer";

  // 80 px is one place: the next card slides up into the gap, the others stay.
  QQuickItem* second = within(card(2), "cardBody");
  ASSERT_TRUE(waitUntilStill(second, "y"));
  EXPECT_DOUBLE_EQ(second->y(), -68);
  EXPECT_DOUBLE_EQ(within(card(3), "cardBody")->y(), 0);
  EXPECT_DOUBLE_EQ(within(card(4), "cardBody")->y(), 0) << "another stage never moves";

  release(grip, QPointF(12, 18 + 80));
  EXPECT_EQ(calls, QStringList{"move 1 2"});
  EXPECT_EQ(loaded("chainDragGhost"), nullptr);
  ASSERT_TRUE(waitUntilStill(second, "y"));
  EXPECT_DOUBLE_EQ(second->y(), 0) << "without new rows the cards slide back";
  EXPECT_DOUBLE_EQ(within(card(1), "cardBody")->opacity(), 1);
}

TEST_F(ChainCardsTest, NewRowsDuringADragEndItCleanly) {
  // Ctrl+Z while dragging: the controller restores an earlier chain, with new rows.
  app.on_undo([this] {
    calls << QStringLiteral("undo");
    publish(groupOfThree());
  });
  // The dragged row removed in place.
  const std::vector<std::function<void()>> rewrites = {
      [this] { keyClick(Qt::Key_Z, Qt::ControlModifier); },
      [this] {
        app.chainItems()->remove(1);
        settle(20);
      },
  };
  for (std::size_t r = 0; r < rewrites.size(); ++r) {
    SCOPED_TRACE(testing::Message() << "rewrite " << r);
    publish(groupOfThree());
    calls.clear();
    QQuickItem* grip = within(card(1), "dragGrip");
    press(grip, QPointF(12, 18));
    move(grip, QPointF(12, 40));
    move(grip, QPointF(12, 120));
    ASSERT_EQ(list->property("dragIndex").toInt(), 1);

    rewrites[r]();
    EXPECT_EQ(list->property("dragIndex").toInt(), -1);
    EXPECT_EQ(loaded("chainDragGhost"), nullptr) << "no stray ghost";
    const int count = app.chainItems()->size();
    for (int i = 0; i < count; ++i) {
      QQuickItem* body = within(card(i), "cardBody");
      EXPECT_DOUBLE_EQ(body->opacity(), 1) << "no invisible card at row " << i;
      EXPECT_TRUE(waitUntilStill(body, "y"));
      EXPECT_DOUBLE_EQ(body->y(), 0) << "no card left aside at row " << i;
    }
    // The pointer goes on and is released: the old drag asks for nothing.
    QTest::mouseMove(view, scenePoint(list, QPointF(20, 300)));
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, scenePoint(list, QPointF(20, 300)));
    settle(20);
    EXPECT_FALSE(calls.join(' ').contains("move"));
  }
  // And the next drag works as ever.
  publish(groupOfThree());
  calls.clear();
  drag(within(card(2), "dragGrip"), QPointF(12, 18), QPointF(12, 88));
  EXPECT_EQ(calls, QStringList{"move 2 3"});
}

TEST_F(ChainCardsTest, AChainOfTwentyCardsBuildsScrollsAndDrags) {
  std::vector<ChainCard> chain;
  chain.push_back({moduleRow("paulstretch", -1, 3), {}});
  for (int i = 0; i < 8; ++i) chain.push_back({moduleRow(QStringLiteral("shape_%1").arg(i), 0, 2), {}});
  for (int i = 0; i < 5; ++i) chain.push_back({moduleRow(QStringLiteral("color_%1").arg(i), 1, 2), {}});
  for (int i = 0; i < 4; ++i) chain.push_back({moduleRow(QStringLiteral("spatial_%1").arg(i), 2, 2), {}});
  for (int i = 0; i < 2; ++i) chain.push_back({moduleRow(QStringLiteral("master_%1").arg(i), 3, 2), {}});
  ChainItemData& open = chain[10].row;
  open.expanded = true;
  open.supportsSpread = true;
  chain[10].params = {numberParam("rate", 2, 0.1f, 10), optionParam("shape", 1, 0, {"Sine", "Triangle", "Square"})};
  publish(chain);
  ASSERT_EQ(app.chainItems()->size(), 20);
  EXPECT_GT(list->height(), host->height() * 2);

  // The wheel scrolls the column down to the SPATIAL run.
  for (int i = 0; i < 6; ++i) wheel(host, QPointF(150, 300), QPoint(0, -120), QPoint(0, -200));
  ASSERT_TRUE(waitUntilStill(host, "contentY"));
  EXPECT_GT(host->property("contentY").toReal(), 300);

  // A drag in the scrolled column moves the module within its group.
  QQuickItem* target = card(15);
  ASSERT_NE(target, nullptr);
  const QPointF at = target->mapToItem(host, QPointF(30, 0));
  ASSERT_GT(at.y(), 0);
  ASSERT_LT(at.y(), host->height() - 150) << "the card is in view";
  drag(within(target, "dragGrip"), QPointF(12, 18), QPointF(12, 18 + 140), 6);
  EXPECT_EQ(calls, QStringList{"move 15 17"});
}
