// The room a window has on its screen, and the size a window takes to lie within it.
#include <gtest/gtest.h>

#include "ui/shell/ScreenRoom.h"

using nimbral::ui::roomIn;
using nimbral::ui::sizeWithin;

TEST(ScreenRoomRules, TheRoomIsTheAvailableAreaLessTheFrameAllowance) {
  struct Case {
    QRect area;
    double scale;
    QSize room;
  };
  const Case cases[] = {
      {QRect(0, 0, 1920, 1080), 1.0, QSize(1904, 1016)},
      {QRect(0, 0, 1366, 768), 1.0, QSize(1350, 704)},
      {QRect(0, 32, 1366, 698), 1.0, QSize(1350, 634)},  // below a top bar
      {QRect(0, 0, 1440, 900), 2.0, QSize(1432, 868)},   // the allowance is in device pixels
      {QRect(0, 0, 1280, 720), 0.0, QSize(1264, 656)},   // an unknown scale counts as 1
      {QRect(0, 0, 10, 40), 1.0, QSize(0, 0)},           // never below nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roomIn(c.area, c.scale), c.room) << c.area.width() << "x" << c.area.height() << " at " << c.scale;
  }
}

TEST(ScreenRoomRules, AWindowShrinksIntoTheRoomButNotBelowItsMinimum) {
  struct Case {
    QSize size, minimum, room, fitted;
  };
  const Case cases[] = {
      {QSize(1400, 900), QSize(1100, 700), QSize(1904, 1016), QSize(1400, 900)},  // fits: left alone
      {QSize(1400, 900), QSize(1100, 634), QSize(1350, 634), QSize(1350, 634)},   // both sides cut
      {QSize(1200, 900), QSize(1100, 634), QSize(1350, 634), QSize(1200, 634)},   // only the height
      {QSize(1400, 900), QSize(1100, 536), QSize(784, 536), QSize(1100, 536)},    // the width keeps its minimum
      {QSize(1400, 900), QSize(1100, 700), QSize(), QSize(1400, 900)},            // no screen: no change
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sizeWithin(c.size, c.minimum, c.room), c.fitted)
        << c.size.width() << "x" << c.size.height() << " in " << c.room.width() << "x" << c.room.height();
  }
}
