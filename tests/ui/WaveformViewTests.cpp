// The shared waveform box in the real window, hosted as the source panel hosts it: bars, reveal, colours
// and playhead; seeking by click and drag; the placeholder while there are no peaks; the trim handles'
// drags, fine drags, limits, edge snaps and clicks.
#include "WindowViewFixture.h"

#include <QVariantList>

#include <cmath>
#include <vector>

using nimbral::ui::FloatListModel;

namespace {

// 404 x 80: the drawing area inside is 400 x 72 at (2, 4).
const char* const coreHost = R"(
PlaybackStripCore {
    property MainWindow app
    property var seeks: []
    property int changes: 0
    x: 100; y: 200; width: 404; height: 80
    platform: app.platform
    waveform: app.inputWaveform
    progress: app.inputPosition
    revealProgress: app.inputWaveProgress
    selectionEnabled: app.selectionEnabled
    selectionStart: app.selectionStart
    selectionEnd: app.selectionEnd
    selectionMinSpan: app.selectionMinSpan
    selectionEditable: !app.generating
    onSeek: (p) => seeks = seeks.concat([p])
    onSelectionStartMoved: (v) => app.selectionStart = v
    onSelectionEndMoved: (v) => app.selectionEnd = v
    onSelectionChanged: changes++
}
)";

// Positions given as fractions of the waveform become pixels through this width, so 0.25 lies at
// 100 px. The literal pixel values in the tests rest on it too and must change with the host's
// size.
constexpr qreal kInnerWidth = 400;
constexpr qreal kInnerHeight = 72;

}  // namespace

// Places the host above in the window. Its handlers write moved trim handles back to the app, list
// every seek and count selection changes, so a test drives the pointer and then reads the outcome
// from the app and from core.
class WaveformTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    // A negative position hides the playhead, and ten peaks make sure that the bars, not the
    // placeholder, are there when a test starts.
    app.setInputPosition(-1);
    app.setInputWaveform(std::make_shared<FloatListModel>(std::vector<float>(10, 0.5f)));
    core = place(QString::fromLatin1(coreHost));
    ASSERT_NE(core, nullptr);
  }

  // Hands over a whole new model instead of editing the current one, so fetch bars again with
  // bar() afterwards rather than keeping older pointers.
  void setPeaks(std::vector<float> peaks) {
    app.setInputWaveform(std::make_shared<FloatListModel>(std::move(peaks)));
    settle(10);
  }
  // itemAt is called by name through the meta-object. The result stays null when the call yields
  // no bar, so check it before use where the bar may be missing.
  QQuickItem* bar(int index) const {
    QQuickItem* item = nullptr;
    QMetaObject::invokeMethod(find("waveformBars"), "itemAt", Q_RETURN_ARG(QQuickItem*, item), Q_ARG(int, index));
    return item;
  }
  QQuickItem* inner() const { return item("waveformInner"); }
  std::vector<double> seeks() const {
    std::vector<double> values;
    for (const QVariant& v : core->property("seeks").toList()) values.push_back(v.toDouble());
    return values;
  }
  int changes() const { return core->property("changes").toInt(); }
  // Call this after preparing the state and before the pointer acts, so that the lists and counts
  // hold only what the pointer caused.
  void forget() {
    core->setProperty("seeks", QVariantList());
    core->setProperty("changes", 0);
  }

  QQuickItem* core = nullptr;
};

TEST_F(WaveformTest, BarsFillTheirSlotsByPitchAndStandForTheirClampedPeaks) {
  struct Case {
    int count;
    float peak;
    qreal width, height, opacity;
  };
  // Widths are a share of the slot, 400 / count: ten peaks give 40 px slots and bars of 0.7 * 40 =
  // 28 px. Heights are peak * 72 with a floor of 2 px, and opacity is 0.25 + 0.4 * peak, so a peak
  // of 0.5 gives 36 px and 0.45.
  const Case cases[] = {
      {1, 0.5f, 280, 36, 0.45},        // one bar: 0.7 of the whole width, from the left edge
      {80, 1.0f, 3.5, 72, 0.65},       // 5 px slots: 0.7
      {200, 0.25f, 1.7, 18, 0.35},     // 2 px slots: 0.85
      {1000, 0.5f, 0.5, 36, 0.45},     // 0.4 px slots: touching, never under 0.5 px
      {10, 0.0f, 28, 2, 0.25},         // silence still draws a 2 px bar
      {10, 1.7f, 28, 72, 0.65},        // peaks beyond 0..1 are drawn clamped
      {10, -0.3f, 28, 2, 0.25},
      {10, std::nanf(""), 28, 2, 0.25},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.count << " peaks of " << c.peak);
    setPeaks(std::vector<float>(static_cast<std::size_t>(c.count), c.peak));
    // The last bar shows an error in the pitch that the first one, at 0 whatever the count, would
    // hide. With ten peaks it starts at 9 * 40 = 360 px.
    QQuickItem* last = bar(c.count - 1);
    ASSERT_NE(last, nullptr);
    EXPECT_NEAR(last->x(), (c.count - 1) * kInnerWidth / c.count, 1e-3) << "left-aligned in its slot";
    EXPECT_NEAR(last->width(), c.width, 1e-3);
    EXPECT_NEAR(last->height(), c.height, 1e-3);
    EXPECT_NEAR(last->y(), (kInnerHeight - c.height) / 2, 1e-3) << "centred vertically";
    // The radius is half the width but at least 0.5: the 0.5 px bars would otherwise get 0.25.
    EXPECT_NEAR(last->property("radius").toReal(), std::max(0.5, c.width / 2), 1e-3);
    EXPECT_NEAR(last->opacity(), c.opacity, 1e-3);
  }
}

TEST_F(WaveformTest, TheRevealGrowsBarsBehindItsFrontOverFourSlots) {
  setPeaks(std::vector<float>(10, 1.0f));
  struct Case {
    float reveal;
    int index;
    qreal height;
  };
  // At reveal 0.5 the front stands at slot 5 of 10. Bar 3 is 2 of the 4 slots behind it, so it has
  // 0.05 + 0.95 * 2 / 4 = 0.525 of its height, or 37.8 px. At 1 the last bar is only one slot
  // behind the front, yet it must be full height, so that a finished reveal leaves no short bars
  // at the end.
  const Case cases[] = {
      {0.0f, 0, 3.6},  {0.0f, 9, 3.6},                      // nothing revealed: 5 % of the height
      {0.5f, 0, 72},   {0.5f, 3, 72 * 0.525}, {0.5f, 5, 3.6},  // two slots behind the front: 52.5 %
      {1.0f, 9, 72},   {1.4f, 9, 72},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "reveal " << c.reveal << ", bar " << c.index);
    app.setInputWaveProgress(c.reveal);
    settle(10);
    EXPECT_NEAR(bar(c.index)->height(), c.height, 1e-3);
  }
}

TEST_F(WaveformTest, ColoursBlendAcrossTheBarsAndThePlayheadMarksThePlayedPart) {
  // With three bars the middle one sits exactly halfway through the gradient, so red and blue must
  // be equal there.
  setPeaks({0.5f, 0.5f, 0.5f});
  core->setProperty("useGradient", true);
  core->setProperty("gradientStartColor", QColor("#FF0000"));
  core->setProperty("gradientEndColor", QColor("#0000FF"));
  settle(300);
  EXPECT_EQ(bar(0)->property("color").value<QColor>(), QColor("#FF0000"));
  EXPECT_EQ(bar(2)->property("color").value<QColor>(), QColor("#0000FF"));
  const QColor middle = bar(1)->property("color").value<QColor>();
  EXPECT_NEAR(middle.redF(), 0.5, 0.01);
  EXPECT_NEAR(middle.blueF(), 0.5, 0.01);

  QQuickItem* playhead = item("playhead");
  EXPECT_FALSE(playhead->isVisible()) << "a negative position has no playhead";
  struct Case {
    float progress;
    bool trim;
    qreal x;
    std::vector<qreal> opacities;
  };
  // The playhead's x is its position less 1 px: 0.4 * 400 - 1 = 159. A bar counts as played once
  // its centre is left of the playhead; the centres lie near 47, 180 and 313 px. The last two
  // cases leave trim mode on, which the checks after the loop need.
  const Case cases[] = {
      {0.0f, false, -1, {0.45, 0.45, 0.45}},  // half outside the left edge
      {0.4f, false, 159, {1, 0.45, 0.45}},    // the middle bar's centre (180 px) lies right of the playhead
      {1.5f, false, 399, {1, 1, 1}},          // beyond the end: at the right end, all played
      {0.0f, true, 7, {0.45, 0.45, 0.45}},    // in trim mode kept 8 px from the ends
      {1.0f, true, 391, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "progress " << c.progress << (c.trim ? " in trim mode" : ""));
    app.setSelectionEnabled(c.trim);
    app.setInputPosition(c.progress);
    settle(10);
    EXPECT_TRUE(playhead->isVisible());
    EXPECT_NEAR(playhead->x(), c.x, 1e-3);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(bar(i)->opacity(), c.opacities[static_cast<std::size_t>(i)], 1e-3) << i;
  }
  // Colours get a longer wait than the positions and opacities above. The gradient is still
  // switched on here, so amber has to win over it.
  settle(300);
  EXPECT_EQ(bar(1)->property("color").value<QColor>(), QColor("#EBB34B")) << "trim mode paints the bars amber";

  // Bars outside the selection stay dimmed even left of the playhead.
  app.setSelectionStart(0.4f);
  app.setInputPosition(0.9f);
  settle(10);
  // The selection starts at 160 px, so bar 0 with its centre near 47 px is outside: it keeps the
  // unplayed 0.45 and is dimmed by another 0.45. Bar 1 at 180 px is inside and left of the
  // playhead at 360 px, so it is fully lit.
  EXPECT_NEAR(bar(0)->opacity(), 0.45 * 0.45, 1e-3);
  EXPECT_NEAR(bar(1)->opacity(), 1, 1e-3);
}

TEST_F(WaveformTest, AClickOrADragSeeksWithinZeroToOne) {
  click(inner(), QPointF(100, 36));
  EXPECT_EQ(seeks(), std::vector<double>{0.25});
  forget();
  click(inner(), QPointF(0, 36));
  click(inner(), QPointF(399, 36));
  ASSERT_EQ(seeks().size(), 2u);
  EXPECT_NEAR(seeks()[0], 0, 1e-6);
  // The last whole pixel gives 399 / 400, so a click alone does not reach 1; a drag beyond the
  // edge does.
  EXPECT_NEAR(seeks()[1], 0.9975, 1e-6);

  forget();
  press(inner(), QPointF(200, 36));
  EXPECT_TRUE(seeks().empty()) << "a press alone does not seek";
  move(inner(), QPointF(300, 36));
  move(inner(), QPointF(520, 90));
  move(inner(), QPointF(-60, 40));
  release(inner(), QPointF(-60, 40));
  // Three moves give three seeks: 300 / 400 = 0.75, then 520 / 400 = 1.3 held at 1, then -60 held
  // at 0. The release adds no fourth.
  EXPECT_EQ(seeks(), (std::vector<double>{0.75, 1, 0})) << "a drag scrubs, clamped beyond the box";

  // In trim mode the handles' layer lies on top: a click seeks inside the selection only.
  app.setSelectionEnabled(true);
  app.setSelectionStart(0.5f);
  settle(10);
  forget();
  // 100 px is 0.25, left of the selection's start at 0.5, so the seek goes to the start.
  click(inner(), QPointF(100, 36));
  EXPECT_EQ(seeks(), std::vector<double>{0.5});
}

TEST_F(WaveformTest, ThePlaceholderStandsInWhileThereAreNoPeaksAndBarsSurviveRowChanges) {
  EXPECT_EQ(loaded("noAudioPlaceholder"), nullptr);
  QQuickItem* first = bar(0);
  auto peaks = app.inputWaveform();
  peaks->setRowData(3, 0.9f);
  settle(10);
  // The same pointer means the bar was updated in place, not made anew. Do not use it once the
  // peaks are removed below, as the view that holds the bars goes away.
  EXPECT_EQ(bar(0), first) << "changing a peak keeps the bars";
  EXPECT_NEAR(bar(3)->height(), 72 * 0.9, 1e-3);

  while (peaks->size() > 0) peaks->remove(0);
  settle(10);
  ASSERT_NE(loaded("noAudioPlaceholder"), nullptr);
  EXPECT_EQ(loaded("waveformView"), nullptr);
  click(core);
  EXPECT_TRUE(seeks().empty()) << "no seek area without peaks";
  // The model object is the same throughout, so the switch between placeholder and bars has to
  // follow its row count, not the assignment of a new model.
  peaks->push(0.7f);
  settle(10);
  EXPECT_EQ(loaded("noAudioPlaceholder"), nullptr);
  ASSERT_NE(bar(0), nullptr) << "one peak shows one bar";
  EXPECT_NEAR(bar(0)->width(), 280, 1e-3);
}

namespace {

// A drag on the trim layer: pointer positions in the drawing area's coordinates, pressed at the first.
struct TrimCase {
  const char* what;
  // Fractions of the drawing area's width; minSpan is the least distance kept between start and
  // end.
  float start, end, minSpan;
  // The last point is both the last move and the release. A path of one point is a plain click.
  std::vector<QPointF> path;
  float expectedStart, expectedEnd;
  // Counts the host's selectionChanged signals from press to release; a snap on release adds one.
  int expectedChanges;
  std::vector<double> expectedSeeks;
};

}  // namespace

// In the first case the move to 110 px only takes the handle, and the 40 px from there to 150 add
// 40 / 400 = 0.1. Fine drags scale that: at half speed 40 px add 0.05, at a tenth 0.01. Snapping
// reaches half the least span, 0.025: a start released at 0.02 goes to 0, one at 0.03 stays. A
// release within 8 px of the press is a click at the release point, 205 / 400 = 0.5125, whatever
// the path between; a longer motion away from the knobs does nothing.
TEST_F(WaveformTest, TrimHandlesDragFineSnapAndClickAsThePointerMoves) {
  // Knobs of 0.25 and 0.75 at 100 and 300 px. The first move past 2 px takes a handle; motion counts
  // from the next move on.
  const TrimCase cases[] = {
      {"start dragged right", 0.25f, 0.75f, 0.05f, {{100, 36}, {110, 36}, {130, 36}, {150, 36}}, 0.35f, 0.75f, 2, {}},
      {"end dragged left", 0.25f, 0.75f, 0.05f, {{303, 36}, {290, 36}, {250, 36}}, 0.25f, 0.65f, 1, {}},
      {"35 px above: half speed", 0.25f, 0.75f, 0.05f, {{100, 36}, {105, -35}, {145, -35}}, 0.30f, 0.75f, 1, {}},
      {"245 px below the band: a tenth", 0.25f, 0.75f, 0.05f, {{100, 36}, {105, 327}, {145, 327}}, 0.26f, 0.75f, 1, {}},
      {"start stops short of the end", 0.25f, 0.75f, 0.05f, {{100, 36}, {110, 36}, {390, 36}}, 0.70f, 0.75f, 1, {}},
      {"end stops past the start", 0.25f, 0.75f, 0.05f, {{300, 36}, {290, 36}, {10, 36}}, 0.25f, 0.30f, 1, {}},
      {"start released near 0 snaps", 0.25f, 0.75f, 0.05f, {{100, 36}, {110, 36}, {18, 36}}, 0.0f, 0.75f, 2, {}},
      {"start released past m/2 stays", 0.25f, 0.75f, 0.05f, {{100, 36}, {110, 36}, {22, 36}}, 0.03f, 0.75f, 1, {}},
      {"end released near 1 snaps", 0.25f, 0.75f, 0.05f, {{300, 36}, {310, 36}, {402, 36}}, 0.25f, 1.0f, 2, {}},
      {"knobs on top of each other, right", 0.5f, 0.5f, 0.0f, {{210, 36}, {214, 36}, {234, 36}}, 0.5f, 0.55f, 1, {}},
      {"knobs on top of each other, left", 0.5f, 0.5f, 0.0f, {{190, 36}, {186, 36}, {166, 36}}, 0.45f, 0.5f, 1, {}},
      {"far from both knobs: no drag", 0.25f, 0.75f, 0.05f, {{200, 36}, {230, 36}, {260, 36}}, 0.25f, 0.75f, 0, {}},
      {"a click between the handles seeks", 0.25f, 0.75f, 0.05f, {{200, 36}}, 0.25f, 0.75f, 0, {0.5}},
      {"a wobble under 8 px is a click", 0.25f, 0.75f, 0.05f, {{200, 36}, {230, 36}, {205, 40}}, 0.25f, 0.75f, 0, {0.5125}},
      {"a click left of the start seeks the start", 0.25f, 0.75f, 0.05f, {{40, 36}}, 0.25f, 0.75f, 0, {0.25}},
      {"a click right of the end seeks the end", 0.25f, 0.75f, 0.05f, {{380, 36}}, 0.25f, 0.75f, 0, {0.75}},
  };
  app.setSelectionEnabled(true);
  for (const TrimCase& c : cases) {
    SCOPED_TRACE(c.what);
    app.setSelectionStart(c.start);
    app.setSelectionEnd(c.end);
    app.setSelectionMinSpan(c.minSpan);
    settle(10);
    forget();
    QQuickItem* area = item("trimArea");
    ASSERT_NE(area, nullptr);
    press(area, c.path.front());
    for (std::size_t i = 1; i < c.path.size(); ++i) move(area, c.path[i]);
    release(area, c.path.back());
    // These values come from the app, so they also prove that the host's handlers passed the
    // handle's position on.
    EXPECT_NEAR(app.selectionStart(), c.expectedStart, 1e-4);
    EXPECT_NEAR(app.selectionEnd(), c.expectedEnd, 1e-4);
    EXPECT_EQ(changes(), c.expectedChanges);
    // A wrong count must stop here, as the loop below indexes seeks() by the expected size.
    ASSERT_EQ(seeks().size(), c.expectedSeeks.size());
    for (std::size_t i = 0; i < c.expectedSeeks.size(); ++i) EXPECT_NEAR(seeks()[i], c.expectedSeeks[i], 1e-4);
  }
}

TEST_F(WaveformTest, TrimKnobsSitByTheirLinesGrowWhileDraggedAndWhitenInAFineDrag) {
  app.setSelectionEnabled(true);
  app.setSelectionStart(0.25f);
  app.setSelectionEnd(1.0f);
  settle(10);
  QQuickItem* area = item("trimArea");
  QQuickItem* startLine = item("trimStartLine");
  QQuickItem* startKnob = item("trimStartLineKnob");
  QQuickItem* endKnob = item("trimEndLineKnob");
  // The line starts 1.5 px left of its 100 px position. At the right end the same offset would
  // give 398.5, but the end line is held at 397 to stay inside.
  EXPECT_NEAR(startLine->x(), 98.5, 1e-3);
  // Measured in the trim area's coordinates, from the knob's middle, so the result can be compared
  // with pointer positions whatever the knob's parent or size.
  const auto centreX = [&](QQuickItem* knob) { return knob->mapToItem(area, QPointF(knob->width() / 2, 0)).x(); };
  EXPECT_NEAR(startKnob->width(), 12, 1e-3);
  EXPECT_NEAR(centreX(startKnob), 100, 1e-3);
  EXPECT_NEAR(centreX(endKnob), 392, 1e-3) << "kept 8 px from the end, beside its line";
  EXPECT_NEAR(item("trimEndLine")->x(), 397, 1e-3);

  press(area, QPointF(100, 36));
  move(area, QPointF(104, 36));
  EXPECT_NEAR(startKnob->width(), 16, 1e-3);
  EXPECT_EQ(startKnob->property("color").value<QColor>(), QColor("#EBB34B"));
  // The pointer goes straight up, so the fine drag leaves the start at 0.25, which the check after
  // the generation relies on. Leaving the band by 2 px at -12 means that it reaches 10 px above
  // the drawing area.
  move(area, QPointF(104, -12));
  EXPECT_EQ(startKnob->property("color").value<QColor>(), QColor("#F0F0F2")) << "2 px beyond the band is a fine drag";
  EXPECT_EQ(endKnob->property("color").value<QColor>(), QColor("#EBB34B"));
  release(area, QPointF(104, -12));
  EXPECT_NEAR(startKnob->width(), 12, 1e-3);
  EXPECT_EQ(startKnob->property("color").value<QColor>(), QColor("#EBB34B"));

  // During a generation the handles are drawn but take nothing.
  app.setGenerating(true);
  settle(10);
  forget();
  // The drag begins on the start knob and the click lands inside the selection, so both would have
  // an effect if the handles were editable.
  drag(area, QPointF(100, 36), QPointF(200, 36));
  click(area, QPointF(300, 36));
  EXPECT_NEAR(app.selectionStart(), 0.25, 1e-4);
  EXPECT_EQ(changes(), 0);
  EXPECT_TRUE(seeks().empty());
  app.setGenerating(false);
}

TEST_F(WaveformTest, TheCursorShowsTheGrabHandUntilTheWindowIsReady) {
  // Read from the window, where Qt Quick puts the cursor of the item under the pointer.
  const auto cursor = [&] { return view->cursor().shape(); };
  app.setUiReady(false);
  hover(inner(), QPointF(50, 36));
  EXPECT_EQ(cursor(), Qt::OpenHandCursor);
  press(inner(), QPointF(50, 36));
  EXPECT_EQ(cursor(), Qt::ClosedHandCursor);
  release(inner(), QPointF(50, 36));
  app.setUiReady(true);
  // The pointer moves on by 10 px, so that a real movement follows the change to ready before the
  // cursor is read.
  hover(inner(), QPointF(60, 36));
  EXPECT_EQ(cursor(), Qt::PointingHandCursor);
}
