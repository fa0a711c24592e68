// The shared parts every screen builds on, each placed in the real window and driven with the mouse:
// the parameter slider's value mapping, drags and lock; the Generate area's click, faces, ring and
// clamped progress.
#include "WindowViewFixture.h"

#include <QVariantList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// A slider as a Dreamscape row uses it: its value follows a root property, which the row writes back.
const char* const sliderHost = R"(
ParameterSlider {
    property MainWindow app
    property var reports: []
    x: 100; y: 200; width: 300
    platform: app.platform
    value: app.chaos
    onMoved: (v) => { reports = reports.concat([v]); app.chaos = v }
}
)";

}  // namespace

// Places sliderHost in the window for each test. A pointer action reaches onMoved, which appends
// the value to reports and writes app.chaos, and the binding on value brings it back to the
// slider. So app.chaos shows the outcome and reports shows how often the slider spoke.
class ParameterSliderTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    // An ASSERT that fails in the base SetUp returns from that function alone, so without this
    // check the slider would be placed in a window that was not set up.
    if (HasFatalFailure()) return;
    slider = place(QString::fromLatin1(sliderHost));
    ASSERT_NE(slider, nullptr);
  }

  QPointF at(qreal x) const { return QPointF(x, 11); }
  std::vector<double> reports() const {
    std::vector<double> values;
    for (const QVariant& v : slider->property("reports").toList()) values.push_back(v.toDouble());
    return values;
  }
  void forgetReports() { slider->setProperty("reports", QVariantList()); }

  QQuickItem* slider = nullptr;
};

TEST_F(ParameterSliderTest, AClickSetsTheValueUnderThePointerWithinTheRange) {
  struct Case {
    float minimum, maximum;
    qreal x;
    float expected;
  };
  // Expected values follow minimum + x / 300 * (maximum - minimum): for -100 to 100 at 45 px that
  // is -100 + 0.15 * 200 = -70, and for 3 to 100 at 150 px it is 3 + 0.5 * 97 = 51.5.
  const Case cases[] = {
      {0, 100, 0, 0},         {0, 100, 150, 50},      {0, 100, 299, 99.666664f}, {-100, 100, 150, 0},
      {-100, 100, 45, -70},   {0.5f, 30, 0, 0.5f},    {3, 100, 150, 51.5f},      {1, 30, 150, 15.5f},
      {50, 10, 150, 50},  // a minimum above the maximum always gives the minimum
      {20, 20, 150, 20},  // so does an empty range
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.minimum << ".." << c.maximum << " at " << c.x);
    slider->setProperty("minimum", c.minimum);
    slider->setProperty("maximum", c.maximum);
    // A value outside every range in the table, so a click that writes nothing cannot pass on the
    // result of the case before. The list is emptied last, which leaves the click as the one
    // source of the report counted below.
    app.setChaos(-1000);
    forgetReports();
    click(slider, at(c.x));
    EXPECT_NEAR(app.chaos(), c.expected, 1e-4);
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_NEAR(reports()[0], c.expected, 1e-4);
  }
}

TEST_F(ParameterSliderTest, DragsReportEveryMoveClampedAtTheEndsAndOnceMoreAtARelease) {
  app.setChaos(20);
  press(slider, at(150));
  EXPECT_TRUE(reports().empty()) << "a press alone changes nothing";
  EXPECT_FLOAT_EQ(app.chaos(), 20);
  move(slider, at(225));
  EXPECT_FLOAT_EQ(app.chaos(), 75);
  move(slider, at(-60));
  move(slider, at(-90));
  EXPECT_FLOAT_EQ(app.chaos(), 0) << "beyond the left end the value stays at the minimum";
  move(slider, at(420));
  EXPECT_FLOAT_EQ(app.chaos(), 100);
  EXPECT_EQ(reports(), (std::vector<double>{75, 0, 0, 100})) << "every move reports, also an unchanged value";
  release(slider, at(420));
  EXPECT_EQ(reports().size(), 4u) << "a release outside the slider is no click";

  forgetReports();
  // Two steps from 30 to 60 px stop at 45 and 60 px, which give 15 and 20. The release lies on the
  // slider, so it counts as a click and reports 20 again; the press at 30 px, worth 10, does not
  // appear.
  drag(slider, at(30), at(60), 2);
  EXPECT_EQ(reports(), (std::vector<double>{15, 20, 20})) << "two moves, then the click at the release";
  EXPECT_FLOAT_EQ(app.chaos(), 20);
}

TEST_F(ParameterSliderTest, FollowsOutsideWritesWithoutReportingAndIgnoresThePointerWhileLocked) {
  // The 20 px thumb is centred on the fill's end, so it overhangs the 300 px track by 10 px at either end;
  // a value beyond the range draws at the nearer end.
  struct Case {
    float value;
    qreal fill, thumbX;
  };
  // The host sets no range, and the figures rest on 0 to 100: the fill grows 3 px per unit and the
  // thumb starts 10 px left of its end. A value of 2 gives 6 and -4; 250 is drawn like 100, at 300
  // and 290.
  const Case cases[] = {
      {72.6f, 300 * 0.726, 300 * 0.726 - 10},
      {2, 6, -4},
      {0, 0, -10},
      {-40, 0, -10},               // below the range, at the left end
      {99, 297, 287},
      {100, 300, 290},
      {250, 300, 290},             // above it, at the right end
      {std::numeric_limits<float>::infinity(), 300, 290},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    app.setChaos(c.value);
    settle(10);
    EXPECT_NEAR(slider->property("fillWidth").toReal(), c.fill, 1e-3);
    EXPECT_NEAR(item("sliderThumb")->x(), c.thumbX, 1e-3);
  }
  // The window never holds NaN, but a host's own arithmetic may hand one over: it draws as the minimum.
  slider->setProperty("value", std::numeric_limits<double>::quiet_NaN());
  settle(10);
  EXPECT_DOUBLE_EQ(slider->property("fillWidth").toReal(), 0);
  EXPECT_DOUBLE_EQ(item("sliderThumb")->x(), -10);
  EXPECT_TRUE(reports().empty()) << "a value written from outside reports nothing";

  app.setChaos(40);
  slider->setProperty("locked", true);
  click(slider, at(250));
  drag(slider, at(100), at(280));
  EXPECT_FLOAT_EQ(app.chaos(), 40);
  EXPECT_TRUE(reports().empty());
  slider->setProperty("locked", false);
  click(slider, at(250));
  EXPECT_FLOAT_EQ(app.chaos(), 250.0f / 3);
}

TEST_F(ParameterSliderTest, TheCursorShowsTheGrabHandUntilTheWindowIsReady) {
  const auto cursor = [&] { return view->cursor().shape(); };
  app.setUiReady(false);
  hover(slider, at(100));
  EXPECT_EQ(cursor(), Qt::OpenHandCursor);
  press(slider, at(100));
  EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
  release(slider, at(100));
  app.setUiReady(true);
  hover(slider, at(110));
  EXPECT_EQ(cursor(), Qt::PointingHandCursor);
}

// A Flickable takes the mouse over from an item inside it once a drag goes far enough along its
// flick direction, unless that item holds on to it. This drag drops 79 px while it crosses 210 px,
// so a slider that let go would stop short of the release value.
TEST_F(WindowViewTest, ASliderDragInsideAScrollingColumnStaysTheSliders) {
  QQuickItem* column = place(QStringLiteral(R"(
Flickable {
    property MainWindow app
    x: 100; y: 150; width: 400; height: 300
    contentHeight: 2000
    flickableDirection: Flickable.VerticalFlick
    ParameterSlider {
        objectName: "scrolledSlider"
        y: 100; width: 300
        value: app.chaos
        onMoved: (v) => app.chaos = v
    }
}
)"));
  ASSERT_NE(column, nullptr);
  QQuickItem* slider = item("scrolledSlider");
  // Ends at 240 of 300 px, hence 80. The column is at its top, where Flickable's default bounds
  // let a downward pull overshoot to a negative contentY, so 0 shows that it took no part in the
  // drag.
  drag(slider, QPointF(30, 11), QPointF(240, 90), 8);
  EXPECT_FLOAT_EQ(app.chaos(), 80) << "the slider follows the pointer to the release, though it drifted down";
  EXPECT_DOUBLE_EQ(column->property("contentY").toReal(), 0) << "the column did not scroll";
}

namespace {

// The Generate area as a page hosts it: the window's generation state in, the two callbacks out.
const char* const generateHost = R"(
GenerateArea {
    property MainWindow app
    x: 40; y: 300; width: 600
    generating: app.generating
    progress: app.generationProgress
    stage: app.generationStage
    pulse: app.generatingPulse
    platform: app.platform
    onGenerateClicked: app.invoke_generate_dreamscape()
    onCancelClicked: app.invoke_cancel_generation()
}
)";

}  // namespace

// Hosts the Generate area with its state bound to the window and both callbacks written to log. A
// click does not change the generating state here: the handlers just log, and the test itself
// calls setGenerating to switch between the idle and the busy pill.
class GenerateAreaTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    app.on_generate_dreamscape([this] { log << "generate"; });
    app.on_cancel_generation([this] { log << "cancel"; });
    area = place(QString::fromLatin1(generateHost));
    ASSERT_NE(area, nullptr);
  }

  QQuickItem* pill() const { return item("generatePillArea"); }
  QString text(const char* name) const { return item(name)->property("text").toString(); }
  // Returns once the growth has ended: 96 is the 80 px pill plus the same 16 px that separate 68
  // from 52 when idle. Waiting for stillness keeps later clicks and measurements off a moving
  // pill.
  void startGenerating() {
    app.setGenerating(true);
    ASSERT_TRUE(waitFor([&] { return area->implicitHeight() == 96; })) << "the pill grows from 52 to 80 px";
    ASSERT_TRUE(waitUntilStill(area, "implicitHeight"));
  }

  QQuickItem* area = nullptr;
  QStringList log;
};

TEST_F(GenerateAreaTest, TheIdlePillGeneratesAndTheBusyPillCancels) {
  EXPECT_DOUBLE_EQ(area->implicitHeight(), 68);
  EXPECT_EQ(text("generateLabel"), QStringLiteral("Generate"));
  click(pill());
  EXPECT_EQ(log, QStringList{"generate"});

  startGenerating();
  EXPECT_DOUBLE_EQ(area->implicitHeight(), 96) << "the pill grows from 52 to 80 px";
  EXPECT_EQ(loaded("generateFace"), nullptr);
  log.clear();
  click(pill());
  click(item("progressPercent"));
  EXPECT_EQ(log, (QStringList{"cancel", "cancel"})) << "the progress face is the cancel button, also on its texts";

  log.clear();
  press(pill(), QPointF(40, 20));
  release(pill(), QPointF(40, -60));
  EXPECT_TRUE(log.isEmpty()) << "releasing outside after a press does nothing";

  app.setGenerating(false);
  ASSERT_TRUE(waitFor([&] { return area->implicitHeight() == 68; }));
  ASSERT_TRUE(waitUntilStill(area, "implicitHeight"));
  EXPECT_EQ(loaded("progressFace"), nullptr);
  click(pill());
  EXPECT_EQ(log, QStringList{"generate"});
}

TEST_F(GenerateAreaTest, WithoutAUsableChainOnlyTheCancelActs) {
  area->setProperty("canGenerate", false);
  settle(300);
  EXPECT_DOUBLE_EQ(item("generatePill")->opacity(), 0.5);
  click(pill());
  EXPECT_TRUE(log.isEmpty());
  // canGenerate stays false here. It dims the pill and stops it from starting a run, while a run
  // in progress is shown at full opacity and can still be cancelled.
  startGenerating();
  EXPECT_DOUBLE_EQ(item("generatePill")->opacity(), 1.0);
  click(pill());
  EXPECT_EQ(log, QStringList{"cancel"});
}

TEST_F(GenerateAreaTest, ThePercentageAndTheFillKeepToTheTrack) {
  startGenerating();
  QQuickItem* fill = item("progressFill");
  const qreal track = item("progressTrack")->width();
  EXPECT_DOUBLE_EQ(track, 600 - 32 - 32);
  struct Case {
    float progress;
    const char* percent;
    qreal fillWidth;
  };
  // The track is 536 px wide, so 0.125 fills 67 px and its 12.5 percent rounds up to 13. A
  // progress of 0.004 would fill about 2 px, but the fill does not get narrower than 6; values
  // below 0 and above 1 show as the nearer end.
  const Case cases[] = {
      {-0.5f, "0%", 6},         {0, "0%", 6},       {0.004f, "0%", 6},     {0.125f, "13%", 0.125 * track},
      {0.5f, "50%", track / 2}, {1, "100%", track}, {1.2f, "100%", track},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.progress);
    app.setGenerationProgress(c.progress);
    settle(10);
    EXPECT_EQ(text("progressPercent"), QString::fromLatin1(c.percent));
    EXPECT_TRUE(waitFor([&] { return std::abs(fill->width() - c.fillWidth) <= 0.5; })) << fill->width();
  }
  // The window never passes a progress that is not a number, but the face shows one as nothing done.
  area->setProperty("progress", std::numeric_limits<double>::quiet_NaN());
  settle(10);
  EXPECT_EQ(text("progressPercent"), QStringLiteral("0%"));
  ASSERT_TRUE(waitUntilStill(fill, "width"));
  EXPECT_DOUBLE_EQ(fill->width(), 6);
}

TEST_F(GenerateAreaTest, TheBusyLabelFollowsTheStage) {
  startGenerating();
  struct Case {
    const char* stage;
    const char* label;
    bool stageLine;
  };
  // The stage arrives with three dots, while the label ends in a single ellipsis character.
  // "Saving..." changes the label and needs no stage line; the other non-empty texts keep the
  // label and appear on that line. The last row follows one that shows the line, so it also checks
  // that the line goes away.
  const Case cases[] = {{"", "Generating\u2026", false},
                        {"Starting...", "Generating\u2026", true},
                        {"Rendering <b>left</b>", "Generating\u2026", true},
                        {"Saving...", "Saving\u2026", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stage);
    app.setGenerationStage(QString::fromUtf8(c.stage));
    settle(10);
    EXPECT_EQ(text("busyLabel"), QString::fromUtf8(c.label));
    QQuickItem* line = loaded("stageLine");
    ASSERT_EQ(line != nullptr, c.stageLine);
    if (line) {
      EXPECT_EQ(line->property("text").toString(), QString::fromUtf8(c.stage));
      // With QML's default AutoText format the tags in "Rendering <b>left</b>" would be taken as
      // markup; plain text shows them as typed.
      EXPECT_EQ(line->property("textFormat").toInt(), Qt::PlainText);
    }
  }
}

TEST_F(GenerateAreaTest, ReducedMotionSwapsTheBreathingRingForTheStillOutline) {
  startGenerating();
  EXPECT_NE(loaded("pulseRing"), nullptr);
  EXPECT_EQ(loaded("stillOutline"), nullptr);
  EXPECT_NE(loaded("shadeBand"), nullptr);
  app.setReduceMotion(true);
  settle();
  EXPECT_EQ(loaded("pulseRing"), nullptr);
  EXPECT_NE(loaded("stillOutline"), nullptr);
  EXPECT_EQ(loaded("shadeBand"), nullptr) << "no shade sweeps the fill";
  app.setGenerating(false);
  settle();
  EXPECT_EQ(loaded("stillOutline"), nullptr);
}

TEST_F(WindowViewTest, ThePulseRingStandsOffByOnePercentAtTheFarEndOfItsSwing) {
  QQuickItem* ring = place(QStringLiteral("GeneratePulseRing { x: 100; y: 100; width: 300; height: 80; pulse: true }"));
  ASSERT_NE(ring, nullptr);
  QQuickItem* outline = item("pulseRingOutline");
  EXPECT_DOUBLE_EQ(outline->x(), -3) << "a new ring starts at the end its pulse names, without easing there";
  EXPECT_NEAR(outline->y(), -0.8, 1e-9);
  EXPECT_NEAR(outline->width(), 306, 1e-9);
  EXPECT_NEAR(outline->height(), 81.6, 1e-9);
  EXPECT_NEAR(outline->opacity(), 0.2, 1e-6);
  // Every position the outline passes through: a busy machine may skip frames, but an eased swing still
  // shows points between its ends.
  std::vector<double> path;
  // The context object of the connection below. It is declared after path and so destroyed first,
  // which cuts the connection before the vector it writes to goes away.
  const QObject listening;
  QObject::connect(outline, &QQuickItem::xChanged, &listening, [&] { path.push_back(outline->x()); });
  ring->setProperty("pulse", false);
  ASSERT_TRUE(waitFor([&] { return outline->x() == 0; }));
  EXPECT_TRUE(std::any_of(path.begin(), path.end(), [](double x) { return x > -3 && x < 0; })) << "later flips ease";
  ASSERT_TRUE(waitUntilStill(outline, "x"));
  EXPECT_DOUBLE_EQ(outline->x(), 0);
  EXPECT_NEAR(outline->opacity(), 0.8, 1e-6);
}
