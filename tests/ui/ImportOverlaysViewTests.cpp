// The two cards that stand in the left column before a sound is ready, in the real window: the drop
// zone's click and its look while a file hovers over the window; the preparing card's title, breathing
// bars and circling dot, which follow the window's loading clock.
#include "WindowViewFixture.h"

#include <cmath>
#include <numbers>
#include <vector>

using nimbral::ui::FloatListModel;

class DropZoneTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    app.on_open_audio_file([this] { ++opened; });
    zone = loaded("dropZoneOverlay");
    ASSERT_NE(zone, nullptr);
  }
  QString text(const char* name) const { return item(name)->property("text").toString(); }

  QQuickItem* zone = nullptr;
  int opened = 0;
};

TEST_F(DropZoneTest, AClickAnywhereOnTheCardOpensTheFileDialog) {
  for (const char* part : {"dropZoneCard", "dropZonePlusBadge", "dropZoneText", "formatBadges"}) {
    SCOPED_TRACE(part);
    const int before = opened;
    click(item(part), QPointF(4, 4));
    EXPECT_EQ(opened, before + 1);
  }
  press(zone);
  release(zone, QPointF(zone->width() / 2, -40));
  QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, scenePoint(zone));
  settle();
  EXPECT_EQ(opened, 4) << "a release off the card or another button is no click";

  // Six badges of 36 x 18 px with 6 px gaps, centred whatever the width.
  QQuickItem* badges = item("formatBadges");
  EXPECT_DOUBLE_EQ(badges->width(), 246);
  EXPECT_DOUBLE_EQ(badges->height(), 18);
  EXPECT_NEAR(badges->mapToItem(zone, QPointF(0, 0)).x(), (zone->width() - 246) / 2, 0.5);
}

TEST_F(DropZoneTest, AFileOverTheWindowLightsTheCardUp) {
  EXPECT_EQ(text("dropZoneText"), QStringLiteral("Drop an audio file here"));
  EXPECT_TRUE(item("dropZoneFrame")->isVisible());
  EXPECT_FALSE(item("dropZoneBorder")->isVisible());

  // The pointer rests over the card and presses it: the hover look wins over both.
  hover(zone);
  press(zone);
  app.setDragHovering(true);
  settle(10);
  EXPECT_EQ(text("dropZoneText"), QStringLiteral("Release to import"));
  EXPECT_EQ(item("dropZoneText")->property("color").value<QColor>(), QColor("#4FD1C5"));
  EXPECT_FALSE(item("dropZoneFrame")->isVisible()) << "the dashed frame goes in the same frame";
  EXPECT_TRUE(item("dropZoneBorder")->isVisible());
  EXPECT_GT(item("dropZoneHint")->opacity(), 0) << "the hint fades out";
  settle(250);
  EXPECT_DOUBLE_EQ(item("dropZoneHint")->opacity(), 0);
  EXPECT_EQ(item("dropZoneCard")->property("color").value<QColor>(), QColor::fromRgbF(0x4F / 255.0, 0xD1 / 255.0, 0xC5 / 255.0, 0.08));
  release(zone, QPointF(zone->width() / 2, -40));

  app.setDragHovering(false);
  settle(250);
  EXPECT_EQ(text("dropZoneText"), QStringLiteral("Drop an audio file here"));
  EXPECT_DOUBLE_EQ(item("dropZoneHint")->opacity(), 1);
  EXPECT_TRUE(item("dropZoneFrame")->isVisible());
}

class PreparingCardTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    // 1173 px wide: the card is 554 px and its rows 522 px.
    view->resize(1173, 900);
    app.setPlaceholderWaveform(std::make_shared<FloatListModel>(std::vector<float>{0.0f, 0.5f, 1.0f, 0.25f}));
    app.setInputLoading(true);
    settle();
    card = loaded("preparingAudioOverlay");
    ASSERT_NE(card, nullptr);
  }
  QQuickItem* bar(int index) const {
    QQuickItem* found = nullptr;
    QMetaObject::invokeMethod(find("preparingBarRepeater"), "itemAt", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, index));
    return found;
  }

  QQuickItem* card = nullptr;
};

TEST_F(PreparingCardTest, TitleSizeAndPlaceInTheColumn) {
  EXPECT_DOUBLE_EQ(card->height(), 172);
  EXPECT_DOUBLE_EQ(card->width(), 554);
  EXPECT_EQ(item("preparingTitle")->property("text").toString(), QStringLiteral("Loading..."));
  app.setInputFileName(QStringLiteral("A very long name of a field recording made at the harbour at dawn, with gulls, ropes and engines.flac"));
  settle(10);
  QQuickItem* title = item("preparingTitle");
  EXPECT_EQ(title->property("text").toString(), app.inputFileName());
  EXPECT_DOUBLE_EQ(title->width(), 522 - 28);
  EXPECT_TRUE(title->property("truncated").toBool()) << "a long name is cut with an ellipsis";
  EXPECT_EQ(title->property("lineCount").toInt(), 1);
}

TEST_F(PreparingCardTest, BarsBreatheAndTheDotCirclesWithTheLoadingClock) {
  constexpr double pi = std::numbers::pi;
  struct Case {
    double elapsed;
    int index;
    qreal height, opacity;
  };
  // Four levels 0, 0.5, 1 and 0.25 over 522 px: slots of 130.5 px, bars 78.3 px wide.
  const Case cases[] = {
      {0, 0, 3, 0.08},                                      // a silent bar is 3 px; the first is always faint
      {0, 1, 28, 0.098 * std::sin(pi / 4) + 0.08},
      {pi / 3, 2, 80, 0.14 + 0.08},                         // the top of a breath: full height
      {pi, 3, (0.7 - 0.3) * 0.25 * 80, 0.056 * std::sin(3 * pi / 4) + 0.08},  // its bottom
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "t " << c.elapsed << ", bar " << c.index);
    app.setLoadingElapsed(static_cast<float>(c.elapsed));
    settle(10);
    QQuickItem* b = bar(c.index);
    ASSERT_NE(b, nullptr);
    EXPECT_NEAR(b->x(), 130.5 * c.index, 1e-3);
    EXPECT_NEAR(b->width(), 78.3, 1e-3);
    EXPECT_NEAR(b->height(), c.height, 1e-3);
    EXPECT_NEAR(b->y(), (80 - c.height) / 2, 1e-3);
    EXPECT_NEAR(b->opacity(), c.opacity, 1e-4);
  }

  struct DotCase {
    double elapsed;
    qreal x, y;
  };
  // 0.8 of a turn per second, clockwise on screen.
  const DotCase dots[] = {{0, 6.5, 3.5}, {0.3125, 3.5, 6.5}, {0.625, 0.5, 3.5}, {1.25, 6.5, 3.5}};
  for (const auto& d : dots) {
    SCOPED_TRACE(d.elapsed);
    app.setLoadingElapsed(static_cast<float>(d.elapsed));
    settle(10);
    EXPECT_NEAR(item("preparingDot")->x(), d.x, 1e-4);
    EXPECT_NEAR(item("preparingDot")->y(), d.y, 1e-4);
  }

  app.setPlaceholderWaveform(std::make_shared<FloatListModel>());
  settle(10);
  EXPECT_EQ(bar(0), nullptr) << "no levels, no bars";
  EXPECT_DOUBLE_EQ(card->height(), 172);
}
