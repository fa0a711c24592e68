// The chain module list in the real window: one card per module under its stage headings, the card
// buttons that reach the window with the card's row, and reordering by dragging a card's grip.
#include "ChainCardsFixture.h"

TEST_F(ChainCardsTest, Smoke) {
  publish({{moduleRow("paulstretch", -1, 2), {numberParam("stretch", 4, 1, 50), numberParam("window_size_sec", 0.25f, 0.05f, 1)}},
           {moduleRow("lowpass", 0, 1), {numberParam("cutoff", 1000, 20, 20000)}},
           {moduleRow("reverb", 0), {}},
           {moduleRow("delay", 3), {}}});
  ASSERT_NE(card(0), nullptr);
  EXPECT_GT(list->height(), 100);
}

TEST_F(ChainCardsTest, TeardownMidDrag) {
  publish({{moduleRow("paulstretch", -1), {}}, {moduleRow("lowpass", 0), {}}, {moduleRow("reverb", 0), {}}, {moduleRow("delay", 0), {}}});
  QQuickItem* grip = within(card(1), "dragGrip");
  press(grip, QPointF(12, 18));
  move(grip, QPointF(12, 30));
  move(grip, QPointF(12, 120));
  settle(300);
}

TEST_F(ChainCardsTest, ZAfter) {
  publish({{moduleRow("paulstretch", -1), {}}});
  settle(300);
}
