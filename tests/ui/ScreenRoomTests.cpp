// The room a window has on its screen, the frame it is measured with, and the size a window takes to lie
// within it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QScreen>
#include <QWindow>

#include <optional>

#include "ui/shell/ScreenRoom.h"

using nimbral::ui::frameFromMargins;
using nimbral::ui::kWindowFrameAllowance;
using nimbral::ui::roomIn;
using nimbral::ui::ScreenRoom;
using nimbral::ui::sizeWithin;

namespace {

// What openbox draws around a window with Debian's theme: 1 px sides, a 20 px title bar, a 5 px foot.
const QSize kOpenboxFrame(2, 25);

TEST(ScreenRoomRules, TheRoomIsTheAvailableAreaLessTheFrame) {
  struct Case {
    QRect area;
    double scale;
    QSize frame;
    QSize room;
  };
  const Case cases[] = {
      {QRect(0, 0, 1920, 1080), 1.0, kWindowFrameAllowance, QSize(1904, 1016)},
      {QRect(0, 0, 1366, 768), 1.0, kWindowFrameAllowance, QSize(1350, 704)},
      {QRect(0, 32, 1366, 698), 1.0, kWindowFrameAllowance, QSize(1350, 634)},  // below a top bar
      {QRect(0, 36, 1366, 732), 1.0, kOpenboxFrame, QSize(1364, 707)},          // below a panel, framed
      {QRect(0, 0, 1440, 900), 2.0, kWindowFrameAllowance, QSize(1432, 868)},   // the frame is in device pixels
      {QRect(0, 0, 1440, 900), 2.0, QSize(3, 25), QSize(1438, 887)},            // a part pixel is a whole one
      {QRect(0, 0, 1280, 720), 0.0, kWindowFrameAllowance, QSize(1264, 656)},   // an unknown scale counts as 1
      {QRect(0, 0, 10, 40), 1.0, kWindowFrameAllowance, QSize(0, 0)},           // never below nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(roomIn(c.area, c.scale, c.frame), c.room)
        << c.area.width() << "x" << c.area.height() << " at " << c.scale << " less " << c.frame.width() << "x"
        << c.frame.height();
  }
}

TEST(ScreenRoomRules, TheFrameIsTheShownWindowsMarginsInDevicePixels) {
  struct Case {
    QMargins margins;
    double scale;
    std::optional<QSize> frame;
  };
  const Case cases[] = {
      {QMargins(1, 20, 1, 5), 1.0, kOpenboxFrame},
      {QMargins(1, 10, 1, 3), 2.0, QSize(4, 26)},
      {QMargins(1, 20, 1, 5), 1.5, QSize(3, 38)},  // rounded up: the frame is never cut short
      {QMargins(0, 30, 0, 0), 1.0, QSize(0, 30)},  // a title bar without borders
      {QMargins(), 1.0, std::nullopt},             // no window manager frames the window
      {QMargins(1, 20, 1, 5), 0.0, kOpenboxFrame}, // an unknown scale counts as 1
  };
  for (const Case& c : cases) {
    EXPECT_EQ(frameFromMargins(c.margins, c.scale), c.frame)
        << c.margins.left() << "," << c.margins.top() << "," << c.margins.right() << "," << c.margins.bottom()
        << " at " << c.scale;
  }
}

// Until the window is shown its frame is unknown, and the room keeps the fixed allowance; once it shows, the
// room is measured again with the frame the platform gives it (the offscreen platform's is 2 px a side).
TEST(ScreenRoomRules, TheRoomTakesTheFrameOfTheShownWindow) {
  QWindow window;
  window.resize(800, 600);
  ScreenRoom room;
  room.setWindow(&window);
  const QRect area = window.screen()->availableGeometry();
  EXPECT_EQ(room.height(), area.height() - kWindowFrameAllowance.height()) << "not shown yet";
  window.show();
  QElapsedTimer clock;
  clock.start();
  while (!(window.isExposed() && room.height() != area.height() - kWindowFrameAllowance.height()) &&
         clock.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  }
  const QMargins margins = window.frameMargins();
  ASSERT_FALSE(margins.isNull()) << "the offscreen platform frames its windows";
  EXPECT_EQ(room.width(), area.width() - margins.left() - margins.right());
  EXPECT_EQ(room.height(), area.height() - margins.top() - margins.bottom());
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
      {QSize(1100, 700), QSize(1100, 700), QSize(1364, 707), QSize(1100, 700)},   // a restored window, framed
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sizeWithin(c.size, c.minimum, c.room), c.fitted)
        << c.size.width() << "x" << c.size.height() << " in " << c.room.width() << "x" << c.room.height();
  }
}

}  // namespace
