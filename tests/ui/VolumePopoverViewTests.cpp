// The master-volume popover: clicks and drags on the slider write master-volume, clamp at the ends and
// report every step; the icon and the percentage follow the value.
#include "WindowViewFixture.h"

#include <vector>

// Records what the popover reports through the volume callback apart from what the app holds.
// setMasterVolume alone adds nothing to reported, so the tests can set a start value and then
// count only what the mouse caused.
class VolumePopoverTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // steps below would run on a half-built window.
    if (HasFatalFailure()) return;
    app.on_master_volume_changed([this](float volume) { reported.push_back(volume); });
    app.setVolumePopoverOpen(true);
    settle();
    slider = item("volumeSliderArea");
    ASSERT_NE(slider, nullptr);
  }

  // x is in the slider's own coordinates and may lie outside it, which the drag test uses. The
  // result is rounded to whole window pixels, as QTest's mouse calls need.
  QPoint at(qreal x) const { return slider->mapToScene(QPointF(x, 12)).toPoint(); }
  QString valueText() const { return item("volumeValueText")->property("text").toString(); }
  QString glyph() const { return item("volumePopoverIcon")->property("glyph").toString(); }

  QQuickItem* slider = nullptr;
  std::vector<float> reported;
};

TEST_F(VolumePopoverTest, ClicksAtTheEndsGiveSilenceAndFullVolume) {
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(0));
  settle();
  EXPECT_EQ(app.masterVolume(), 0.0f);
  EXPECT_EQ(valueText(), QStringLiteral("0%"));
  EXPECT_EQ(glyph(), QStringLiteral("speaker-muted"));
  // The last pixel inside the slider; the value is the pointer's share of the slider width.
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(slider->width() - 1));
  settle();
  // With a slider 100 px wide this is 99 / 100 = 0.99, so a click inside the slider comes close to
  // full volume but does not reach exactly 1.
  EXPECT_FLOAT_EQ(app.masterVolume(), static_cast<float>((slider->width() - 1) / slider->width()));
  EXPECT_EQ(valueText(), QStringLiteral("%1%").arg(qRound(app.masterVolume() * 100)));
  EXPECT_EQ(glyph(), QStringLiteral("speaker-loud"));
  EXPECT_EQ(reported.size(), 2u);
}

TEST_F(VolumePopoverTest, IconAndPercentFollowTheValue) {
  struct Case {
    float volume;
    const char* glyph;
    const char* text;
  };
  // The icon goes by the exact value and the text by the rounded one: 0.009 is still muted
  // although 0.9 rounds to "1%". The icon changes at 0.01 and at 0.4, each value belonging to the
  // louder side.
  const Case cases[] = {{0.009f, "speaker-muted", "1%"}, {0.01f, "speaker-soft", "1%"},
                        {0.39f, "speaker-soft", "39%"},  {0.4f, "speaker-loud", "40%"},
                        {0.75f, "speaker-loud", "75%"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    app.setMasterVolume(c.volume);
    settle(10);
    EXPECT_EQ(glyph(), QString::fromLatin1(c.glyph));
    EXPECT_EQ(valueText(), QString::fromLatin1(c.text));
  }
}

TEST_F(VolumePopoverTest, DragPastTheEndsClampsAndReportsEveryMove) {
  QTest::mousePress(view, Qt::LeftButton, Qt::NoModifier, at(slider->width() / 2));
  QTest::mouseMove(view, at(-40));
  QTest::mouseMove(view, at(-80));
  settle(10);
  EXPECT_EQ(app.masterVolume(), 0.0f);
  const size_t afterLeft = reported.size();
  // Two moves make two reports, so the press before them adds none.
  EXPECT_EQ(afterLeft, 2u) << "each move reports, also when the clamped value stays";
  // The 16 px knob is centred on the fill's end: half of it lies past the slider at either end.
  QQuickItem* knob = item("volumeSliderKnob");
  ASSERT_NE(knob, nullptr);
  EXPECT_DOUBLE_EQ(knob->x(), -8);
  QTest::mouseMove(view, at(slider->width() + 60));
  settle(10);
  EXPECT_EQ(app.masterVolume(), 1.0f);
  EXPECT_DOUBLE_EQ(knob->x(), slider->width() - 8);
  // The button comes up outside the slider, yet this neither changes the value nor counts as a
  // click beside the slider, which would close the popover.
  QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, at(slider->width() + 60));
  settle(10);
  EXPECT_EQ(app.masterVolume(), 1.0f);
  EXPECT_TRUE(app.volumePopoverOpen()) << "a drag does not close the popover";
}

TEST_F(VolumePopoverTest, ClickAtTheHeldValueStillReportsOnce) {
  app.setMasterVolume(0.5f);
  QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, at(slider->width() / 2));
  settle();
  // The click lands on a whole pixel, which may be slightly off the exact middle, hence the
  // tolerance.
  EXPECT_NEAR(app.masterVolume(), 0.5f, 0.01f);
  EXPECT_EQ(reported.size(), 1u);
}

TEST_F(VolumePopoverTest, PanelClicksOutsideTheSliderCloseWithoutChangingTheVolume) {
  app.setMasterVolume(0.3f);
  click(item("volumePanel"), QPointF(4, 4));
  EXPECT_FALSE(app.volumePopoverOpen());
  EXPECT_EQ(app.masterVolume(), 0.3f);
  EXPECT_TRUE(reported.empty());
}
