// The results list in the real window, driven with the mouse: every card control reaches its card's
// current row after results arrive on top and cards above are removed (and restored through the
// notice); the save states, the volume row, the header, the style tag and the card's size; the Layer
// Mode toggle and the layers bar; the empty state; a long list that scrolls and an idle list that
// costs no frames; a card out of view that lets go of what it draws and keeps its state and height.
#include "WindowViewFixture.h"

#include "ui/shell/UiLookups.h"

#include <QElapsedTimer>
#include <QPointer>

#include <cmath>

#include <functional>
#include <optional>

using nimbral::ui::FloatListModel;
using nimbral::ui::ResultData;

namespace {

// Depth-first search through the visual children, which returns the first match and does not test
// the starting item itself. A null start gives null, so a card that was not found can be passed
// straight in. Unlike part(), it records no failure, which makes it the choice where an item is
// expected to be absent.
QQuickItem* findIn(QQuickItem* from, const QString& name) {
  if (!from) return nullptr;
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findIn(child, name)) return found;
  }
  return nullptr;
}

// A finished five-minute result at full volume, looping and not playing. An id other than
// "custom", the empty one included, gets the name Lumineux; tests overwrite the fields they care
// about.
ResultData makeRow(const QString& name, const QString& styleId = QStringLiteral("lumineux")) {
  ResultData row;
  row.name = name;
  row.durationText = QStringLiteral("5:00");
  row.styleId = styleId;
  row.styleName = styleId == QStringLiteral("custom") ? QStringLiteral("Custom") : QStringLiteral("Lumineux");
  std::vector<float> peaks;
  // 37 shares no factor with 80, so (i * 37) % 80 takes each value from 0 to 79 once. The peaks
  // are uneven but the same on every run, from 0.2 up to about 0.79; i = 1 gives 0.2 + 0.6 * 37 /
  // 80 = 0.4775.
  for (int i = 0; i < 80; ++i) peaks.push_back(0.2f + 0.6f * static_cast<float>((i * 37) % 80) / 80.0f);
  row.waveform = std::make_shared<FloatListModel>(peaks);
  row.volume = 1.0f;
  row.looping = true;
  row.progress = -1.0f;
  return row;
}

}  // namespace

// Fixture that plays the controller's part. The layer, stop, remove and undo handlers change the
// window as well as log; the others just log, so a test that wants their effect writes the row
// with setRow().
class GenerationsPanelTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    passIntro();
    // A local of SetUp that the handlers copy with [=, this]. They run long after SetUp has
    // returned, so a reference to it would dangle.
    const auto record = [this](const QString& what) { log << what; };
    app.on_play_result([=, this](int i) { record(QStringLiteral("play %1").arg(i)); });
    app.on_pause_result([=, this](int i) { record(QStringLiteral("pause %1").arg(i)); });
    app.on_seek_result([=, this](int i, float p) { record(QStringLiteral("seek %1 %2").arg(i).arg(p, 0, 'f', 2)); });
    app.on_toggle_result_loop([=, this](int i) { record(QStringLiteral("loop %1").arg(i)); });
    app.on_set_result_volume([=, this](int i, float v) { record(QStringLiteral("volume %1 %2").arg(i).arg(v, 0, 'f', 2)); });
    app.on_export_result([=, this](int i) { record(QStringLiteral("export %1").arg(i)); });
    app.on_use_result_recipe([=, this](int i) { record(QStringLiteral("recipe %1").arg(i)); });
    app.on_toggle_layers_mode([=, this] {
      record(QStringLiteral("layers"));
      app.setLayersMode(!app.layersMode());
    });
    app.on_stop_all_playback([=, this] {
      record(QStringLiteral("stop all"));
      app.setPlayingLayerCount(0);
    });
    // Removal keeps the row for the notice's Undo, as the controller does.
    app.on_remove_result([=, this](int i) {
      record(QStringLiteral("remove %1").arg(i));
      // The row is copied out before remove() takes it from the model; its index goes with it, so
      // Undo can put it back in the same place.
      removed = std::make_pair(i, *app.results()->rowAt(i));
      app.results()->remove(i);
      app.setLibraryEntryCount(app.results()->size());
      app.setResultRemovedNotice(true);
    });
    app.on_undo_remove_result([=, this] {
      record(QStringLiteral("undo"));
      app.setResultRemovedNotice(false);
      // With nothing to restore, Undo just hides the notice. The stored row is dropped after use,
      // so a second Undo does not insert it twice.
      if (!removed) return;
      app.results()->insert(removed->first, removed->second);
      app.setLibraryEntryCount(app.results()->size());
      removed.reset();
    });
  }

  // A new result arrives on top, as the controller inserts it.
  void addResult(const ResultData& row) {
    // The library count is kept apart from the row model, so the fixture writes both whenever the
    // list changes.
    app.results()->insert(0, row);
    app.setLibraryEntryCount(app.results()->size());
    settle(30);
  }
  // A list of count results, "Result 0" on top, as a session that made them has it.
  void showResults(int count) {
    std::vector<ResultData> rows;
    for (int i = 0; i < count; ++i) rows.push_back(makeRow(QStringLiteral("Result %1").arg(i)));
    // Replaces the rows in one step, so the list starts out filled and does not see a run of
    // arrivals on top.
    app.results()->setRows(rows);
    app.setLibraryEntryCount(count);
    settle(100);
  }
  QQuickItem* panel() const { return loaded("generationsPanel"); }
  // Asks for the card that stands at this row now. The item belongs to its result, not to the row:
  // a pointer taken earlier still means the same card after others were added above it, although
  // its row has moved.
  QQuickItem* card(int row) const {
    QQuickItem* found = nullptr;
    QMetaObject::invokeMethod(find("resultCards"), "itemAt", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, row));
    return found;
  }
  // The card of that name, scrolled into view with the wheel as a person would.
  QQuickItem* cardNamed(const QString& name) {
    // Goes by the name the card shows, not by the model's row, so a card that failed to follow its
    // row is not mistaken for the right one. The first match is used, which is why tests give
    // their results different names.
    for (int row = 0; row < app.results()->size(); ++row) {
      QQuickItem* found = card(row);
      if (found && found->property("name").toString() == name) {
        bringIntoView(found);
        return found;
      }
    }
    ADD_FAILURE() << "no card " << name.toStdString();
    return nullptr;
  }
  // Turns the wheel one notch at a time until the whole card lies inside the list. In a list 600
  // high, a card from 500 to 760 asks for a turn down and one from -100 to 160 for a turn up. The
  // cap of 100 turns ends the loop even for a card that cannot fit.
  void bringIntoView(QQuickItem* target) {
    QQuickItem* list = item("resultsList");
    for (int turn = 0; turn < 100; ++turn) {
      const qreal top = target->mapToItem(list, QPointF(0, 0)).y();
      const qreal bottom = top + target->height();
      if (top >= 0 && bottom <= list->height()) break;
      const bool down = bottom > list->height() && top > 0;
      wheel(list, QPointF(50, 50), QPoint(0, down ? -120 : 120));
      // Scrolling may run on after the notch, so the position is left to settle before it is
      // measured again.
      waitUntilStill(list, "contentY", 60);
    }
  }
  // For parts that must be there: a missing one is recorded as a failure, but the test goes on and
  // the caller receives null.
  QQuickItem* part(QQuickItem* owner, const char* name) const {
    QQuickItem* found = findIn(owner, QString::fromLatin1(name));
    if (!found) ADD_FAILURE() << "no " << name;
    return found;
  }
  int rowOf(const QString& name) const {
    for (int row = 0; row < app.results()->size(); ++row)
      if (app.results()->rowAt(row)->name == name) return row;
    return -1;
  }
  // Changes a copy and writes the whole row back through the model, which is how the card hears of
  // it. The row must exist. The wait lets the card catch up before the caller reads it.
  void setRow(int row, const std::function<void(ResultData&)>& change) {
    ResultData changed = *app.results()->rowAt(row);
    change(changed);
    app.results()->setRowData(row, changed);
    settle(50);
  }
  QString text(QQuickItem* owner, const char* name) const {
    QQuickItem* found = part(owner, name);
    return found ? found->property("text").toString() : QString();
  }

  QStringList log;
  // The last removed row and its index, held for Undo; empty when there is nothing to bring back.
  std::optional<std::pair<int, ResultData>> removed;
};

// Follows one card through the list's changes. It starts as C, B, A with A at row 2; D on top
// moves A to 3; removing C, then at row 1, moves A back to 2; Undo gives D, C, B, A again. After
// the first three of these steps every control must report A's row at that moment.
TEST_F(GenerationsPanelTest, EveryControlReachesItsCardAfterResultsArriveAndCardsAboveGo) {
  addResult(makeRow(QStringLiteral("A")));
  addResult(makeRow(QStringLiteral("B")));
  addResult(makeRow(QStringLiteral("C")));
  ASSERT_NE(panel(), nullptr);

  // Each control of card A, used as a person uses it; %1 is A's row at that moment.
  struct Use {
    const char* what;
    std::function<void(QQuickItem* card)> act;
    // The log lines this use should produce, with %1 standing for the row, so the same table
    // serves wherever A happens to be.
    QStringList expected;
  };
  const std::vector<Use> uses = {
      {"play", [&](QQuickItem* c) { click(part(c, "playPauseButton")); }, {"play %1"}},
      {"pause",
       [&](QQuickItem* c) {
         // The button pauses while the row says it is playing. The handlers do not change the row,
         // so the test sets the flag and resets it afterwards for the next round.
         setRow(rowOf("A"), [](ResultData& r) { r.playing = true; });
         click(part(c, "playPauseButton"));
         setRow(rowOf("A"), [](ResultData& r) { r.playing = false; });
       },
       {"pause %1"}},
      {"seek by click", [&](QQuickItem* c) { click(part(c, "waveformInner"), QPointF(part(c, "waveformInner")->width() / 4, 30)); },
       {"seek %1 0.25"}},
      {"seek by drag",
       [&](QQuickItem* c) {
         QQuickItem* wave = part(c, "waveformInner");
         // The press in the middle asks for nothing. The move to three quarters gives 0.75, and 50
         // px past the right end is clamped to 1.00.
         press(wave, QPointF(wave->width() / 2, 30));
         move(wave, QPointF(wave->width() * 3 / 4, 30));
         move(wave, QPointF(wave->width() + 50, 60));
         release(wave, QPointF(wave->width() + 50, 60));
       },
       {"seek %1 0.75", "seek %1 1.00"}},
      {"loop", [&](QQuickItem* c) { click(part(c, "loopButton")); }, {"loop %1"}},
      {"volume",
       [&](QQuickItem* c) {
         // The slider exists while the volume row is open, so the speaker is clicked first. The
         // second click closes the row again, which gives the next round the same starting point.
         click(part(c, "speakerButton"));
         QQuickItem* slider = part(c, "resultVolumeSlider");
         if (slider) click(slider, QPointF(slider->width() / 2, 14));
         click(part(c, "speakerButton"));
       },
       {"volume %1 0.50"}},
      {"export", [&](QQuickItem* c) { click(part(c, "saveArea")); }, {"export %1"}},
      {"Use Seed", [&](QQuickItem* c) { click(part(c, "useSeedArea")); }, {"recipe %1"}},
  };
  const auto useAll = [&] {
    for (const Use& use : uses) {
      SCOPED_TRACE(use.what);
      // Read before the action, and the log is cleared before the card is scrolled into view, so
      // that what follows comes from the control.
      const int row = rowOf("A");
      log.clear();
      use.act(cardNamed("A"));
      QStringList expected;
      for (const QString& line : use.expected) expected << line.arg(row);
      EXPECT_EQ(log, expected);
    }
  };
  {
    SCOPED_TRACE("A third from the top");
    useAll();
  }
  addResult(makeRow(QStringLiteral("D")));
  {
    SCOPED_TRACE("after a new result on top");
    useAll();
  }
  log.clear();
  click(part(cardNamed("C"), "removeButton"));
  EXPECT_EQ(log, QStringList{"remove 1"});
  EXPECT_EQ(rowOf("A"), 2);
  {
    SCOPED_TRACE("after the card above was removed");
    useAll();
  }
  // Undo through the notice brings C back where it was; its controls carry its row again.
  QQuickItem* notice = item("undoRemoveButton");
  // The notice grows to its height of 40. Clicking before that could miss the button or hit it at
  // a place it is about to leave.
  ASSERT_TRUE(waitFor([&] { return item("removedNotice")->height() == 40; }));
  log.clear();
  click(notice);
  EXPECT_EQ(log, QStringList{"undo"});
  ASSERT_EQ(rowOf("C"), 1);
  log.clear();
  settle(30);
  click(part(cardNamed("C"), "playPauseButton"));
  click(part(cardNamed("A"), "removeButton"));
  // With C restored the order is D, C, B, A, so C plays as row 1 and A is removed as row 3.
  EXPECT_EQ(log, (QStringList{"play 1", "remove 3"}));

  // Panel-wide controls still act after the list changed.
  log.clear();
  click(item("layerModeArea"));
  EXPECT_EQ(log, QStringList{"layers"});
  EXPECT_EQ(text(panel(), "layerModeLabel"), QStringLiteral("Layer Mode ON"));
  // The handlers do not count layers, so the test sets the number itself; two is the smallest
  // count that brings up the bar.
  app.setPlayingLayerCount(2);
  settle(10);
  ASSERT_NE(loaded("layersBar"), nullptr);
  click(item("stopAllButton"));
  EXPECT_EQ(log, (QStringList{"layers", "stop all"}));
  EXPECT_EQ(loaded("layersBar"), nullptr) << "no bar once fewer than two layers play";
}

// Presses each control and lets go well outside it. The log covers the controls that report to the
// program.
TEST_F(GenerationsPanelTest, APressWithoutAReleaseOnTheControlDoesNothing) {
  addResult(makeRow(QStringLiteral("A")));
  QQuickItem* c = card(0);
  for (const char* name : {"playPauseButton", "saveArea", "useSeedArea", "loopButton", "removeButton", "speakerButton"}) {
    SCOPED_TRACE(name);
    QQuickItem* control = part(c, name);
    press(control, QPointF(5, 5));
    release(control, QPointF(5, -200));
  }
  press(item("layerModeArea"), QPointF(5, 5));
  release(item("layerModeArea"), QPointF(5, 300));
  EXPECT_TRUE(log.isEmpty());
  // The speaker has no callback of its own, so a click wrongly taken would show here, as an opened
  // volume row, and not in the log.
  EXPECT_EQ(loaded("resultVolumeRow"), nullptr);
}

TEST_F(GenerationsPanelTest, EachCardShowsItsOwnSaveState) {
  addResult(makeRow(QStringLiteral("A")));
  addResult(makeRow(QStringLiteral("B")));
  QQuickItem* a = cardNamed("A");
  QQuickItem* b = cardNamed("B");
  // The widths at rest are taken before any state changes, as the measure for what Save gains and
  // Use Seed loses.
  const qreal idleWidth = part(a, "saveButton")->width();
  const qreal idleSeedWidth = part(a, "useSeedButton")->width();
  setRow(rowOf("A"), [](ResultData& r) { r.saving = true; });
  const qreal busyWidth = part(a, "saveButton")->width();
  EXPECT_GT(busyWidth, idleWidth) << "the save button follows its longer label";
  EXPECT_NEAR(busyWidth - idleWidth, idleSeedWidth - part(a, "useSeedButton")->width(), 1e-3)
      << "the rest of the row is shared equally, so Use Seed gives up what Save gains";
  // The two buttons and the 10 px between them fill the card's width less 16 px of padding on
  // either side.
  EXPECT_NEAR(busyWidth + part(a, "useSeedButton")->width() + 10, a->width() - 32, 1);
  setRow(rowOf("B"), [](ResultData& r) { r.saved = true; });
  EXPECT_EQ(text(a, "saveLabel"), QStringLiteral("Saving\u2026"));
  EXPECT_TRUE(part(a, "saveSpinner")->isVisible());
  EXPECT_FALSE(part(a, "saveIcon")->isVisible());
  EXPECT_EQ(text(b, "saveLabel"), QStringLiteral("Saved"));
  EXPECT_EQ(part(b, "saveIcon")->property("glyph").toString(), QStringLiteral("check-mark"));
  EXPECT_EQ(part(b, "saveLabel")->property("color").value<QColor>(), QColor("#4FD1C5"))
      << "an unset accent colour is the teal accent";

  // The spinner turns while its card saves, and only then.
  QQuickItem* spinner = part(a, "saveSpinner");
  const qreal before = spinner->rotation();
  // Asks for a change of angle and not for a certain one, so the check does not depend on the
  // speed of the machine.
  EXPECT_TRUE(waitFor([&] { return spinner->rotation() != before; }));
  log.clear();
  click(part(a, "saveArea"));
  click(part(a, "useSeedArea"));
  EXPECT_EQ(log, QStringList{"recipe 1"}) << "a card that saves takes no second export; Use Seed still works";

  // Its own export ends: "Saved", while B reads "Saving…" for an export of its own.
  setRow(rowOf("A"), [](ResultData& r) {
    r.saving = false;
    r.saved = true;
    r.accentColor = QColor(0xEB, 0x6F, 0x92, 0);
  });
  setRow(rowOf("B"), [](ResultData& r) { r.saving = true; });
  EXPECT_EQ(text(a, "saveLabel"), QStringLiteral("Saved"));
  // rgb() leaves the alpha out, so this compares just the three channels that make the colour
  // count as set.
  EXPECT_EQ(part(a, "saveLabel")->property("color").value<QColor>().rgb(), QColor("#EB6F92").rgb())
      << "a colour whose alpha is 0 but whose red, green or blue is not counts as set";
  const qreal stopped = spinner->rotation();
  settle(100);
  EXPECT_EQ(spinner->rotation(), stopped) << "A's spinner stands still";
  EXPECT_EQ(text(b, "saveLabel"), QStringLiteral("Saving\u2026"));
  log.clear();
  click(part(a, "saveArea"));
  EXPECT_EQ(log, QStringList{"export 1"}) << "Saved exports again";
}

// The slider only asks: the handler logs the volume without storing it, so what the card shows can
// change through the row alone. The second half writes rows to check that side.
TEST_F(GenerationsPanelTest, TheVolumeRowAsksForTheVolumeUnderThePointerAndShowsTheStoredOne) {
  addResult(makeRow(QStringLiteral("A")));
  QQuickItem* c = card(0);
  QQuickItem* speaker = part(c, "speakerIcon");
  const qreal closedHeight = c->height();
  click(part(c, "speakerButton"));
  QQuickItem* slider = part(c, "resultVolumeSlider");
  ASSERT_NE(slider, nullptr);
  EXPECT_DOUBLE_EQ(c->height(), closedHeight + 40) << "the row pushes the rows below down by 28 + 12";
  EXPECT_TRUE(waitFor([&] { return speaker->property("tint").value<QColor>() == QColor("#E4E0D4"); }))
      << "an open row tints the speaker even at full volume";

  const qreal width = slider->width();
  press(slider, QPointF(width * 0.3, 14));
  EXPECT_TRUE(log.isEmpty()) << "a press alone asks for nothing";
  move(slider, QPointF(width * 0.6, 14));
  move(slider, QPointF(width + 80, 40));
  move(slider, QPointF(width + 90, 40));
  release(slider, QPointF(width + 90, 40));
  // The press at 0.3 is missing from the log and so is the release. Both moves past the right end
  // are reported, each clamped to 1.00, although the value did not change between them.
  EXPECT_EQ(log, (QStringList{"volume 0 0.60", "volume 0 1.00", "volume 0 1.00"})) << "every step asks, clamped";
  EXPECT_EQ(text(c, "resultVolumePercent"), QStringLiteral("100%")) << "nothing moves until the row is written";
  log.clear();
  // A click without a move does ask, and the left edge means silence.
  click(slider, QPointF(0, 14));
  EXPECT_EQ(log, QStringList{"volume 0 0.00"});

  struct Case {
    float volume;
    const char* percent;
    const char* glyph;
  };
  // The percentage is rounded, so 0.125 reads 13%. At 0.004 it reads 0% and the icon is the muted
  // one, though the stored volume is not quite zero. A stored 1.4 shows as 100%.
  for (const Case& v : {Case{0.125f, "13%", "speaker-soft"}, Case{0.004f, "0%", "speaker-muted"},
                        Case{0.5f, "50%", "speaker-loud"}, Case{1.4f, "100%", "speaker-loud"}}) {
    SCOPED_TRACE(v.volume);
    setRow(0, [&](ResultData& r) { r.volume = v.volume; });
    EXPECT_EQ(text(c, "resultVolumePercent"), QString::fromLatin1(v.percent));
    EXPECT_EQ(speaker->property("glyph").toString(), QString::fromLatin1(v.glyph));
  }
  // The last case left 1.4 in the row, so this also shows that the knob stops at the end and does
  // not run beyond the track.
  EXPECT_NEAR(part(c, "resultVolumeKnob")->x(), width - 9, 1e-3) << "the 18 px knob centred on the slider's end";

  click(part(c, "speakerButton"));
  EXPECT_EQ(loaded("resultVolumeRow"), nullptr);
  EXPECT_DOUBLE_EQ(c->height(), closedHeight);
  // The stored 1.4 counts as full volume here. With the row closed, the tint must go back to the
  // bright one.
  EXPECT_TRUE(waitFor([&] { return speaker->property("tint").value<QColor>() == QColor("#F0F0F2"); }))
      << "closed at full volume the speaker is bright";
}

// The appear progress is one value for the window, yet it may touch the newest card alone. The
// name contains markup and an entity on purpose, to show that neither is interpreted.
TEST_F(GenerationsPanelTest, TheHeaderShowsNameCheckAndBadgeAsTheNewestCardAppears) {
  addResult(makeRow(QStringLiteral("Older")));
  addResult(makeRow(QStringLiteral("Night <b>rain</b> &amp; tin")));
  QQuickItem* newest = card(0);
  QQuickItem* older = card(1);
  EXPECT_EQ(text(newest, "resultName"), QStringLiteral("Night <b>rain</b> &amp; tin"));
  EXPECT_EQ(part(newest, "resultName")->property("textFormat").toInt(), Qt::PlainText) << "names show literally";
  EXPECT_TRUE(part(newest, "newBadge")->isVisible());
  EXPECT_FALSE(part(older, "newBadge")->isVisible());

  struct Case {
    float appear;
    qreal checkSize, opacity;
  };
  // The opacity equals the progress, while the check mark runs ahead of it: at 0.5 it is already
  // 9.1 of its 14 px, and at 0.9 it has its full size.
  for (const Case& c : {Case{0, 0, 0}, Case{0.5f, 9.1, 0.5}, Case{0.9f, 14, 0.9}, Case{1, 14, 1}}) {
    SCOPED_TRACE(c.appear);
    app.setResultAppearProgress(c.appear);
    settle(10);
    EXPECT_NEAR(part(newest, "resultCheck")->width(), c.checkSize, 1e-3);
    EXPECT_NEAR(part(newest, "resultFace")->opacity(), c.opacity, 1e-3);
    EXPECT_NEAR(part(older, "resultCheck")->width(), 14, 1e-3) << "older cards never fade";
    EXPECT_NEAR(part(older, "resultFace")->opacity(), 1, 1e-3);
  }
  // Sets the window as it is when a result has just come in: progress at 0 with a new card on top.
  // The card below gives up its place as the newest and must stand at full opacity although the
  // progress is 0.
  app.setResultAppearProgress(0);
  app.setResultWaveProgress(0);
  addResult(makeRow(QStringLiteral("Newest")));
  EXPECT_NEAR(part(card(1), "resultFace")->opacity(), 1, 1e-3) << "the card that was newest shows at once";
  EXPECT_FALSE(part(card(1), "newBadge")->isVisible());
  EXPECT_DOUBLE_EQ(card(0)->height(), card(1)->height()) << "a fading card keeps its full place";

  // A long name is cut, the buttons keep their place at the right end.
  setRow(0, [](ResultData& r) { r.name = QString(200, QLatin1Char('w')); });
  QQuickItem* name = part(card(0), "resultName");
  QQuickItem* loop = part(card(0), "loopToggle");
  EXPECT_TRUE(name->property("truncated").toBool());
  // The right end of the shortened name may touch the loop button but must not run under it.
  EXPECT_LE(name->mapToItem(card(0), QPointF(name->width(), 0)).x(), loop->mapToItem(card(0), QPointF(0, 0)).x());
  // Counted from the right edge: 16 px of padding, a 40 px button, an 8 px gap and the loop
  // button's own 40. On a card 500 wide it starts at 396.
  EXPECT_NEAR(loop->mapToItem(card(0), QPointF(0, 0)).x(), card(0)->width() - 16 - 40 - 8 - 40, 1)
      << "layouts keep to whole pixels";
}

TEST_F(GenerationsPanelTest, CardsTakeTheirColoursTagAndSizeFromTheirRows) {
  ResultData custom = makeRow(QStringLiteral("Mine"), QStringLiteral("custom"));
  custom.lightColorA = QColor(10, 200, 30, 0);  // alpha 0 but not black: used as it is
  addResult(custom);
  ResultData plain = makeRow(QStringLiteral("Styled"));
  // The row keeps its style id but loses the display name, which forces the tag to fall back to
  // the id.
  plain.styleName.clear();
  addResult(plain);
  QQuickItem* styled = card(0);
  QQuickItem* mine = card(1);
  EXPECT_EQ(text(styled, "styleTagLabel"), QStringLiteral("lumineux")) << "no style name: the id";
  EXPECT_EQ(text(mine, "styleTagLabel"), QStringLiteral("Custom"));
  EXPECT_EQ(part(styled, "resultCheck")->property("tint").value<QColor>(),
            nimbral::ui::styleColor(QStringLiteral("lumineux"), nimbral::ui::StyleTint::Bright))
      << "the style's bright colour";
  EXPECT_EQ(part(mine, "resultCheck")->property("tint").value<QColor>().rgb(), QColor(10, 200, 30).rgb());

  // 16 + header 40 + 12 + strip 80 + 12 + tag + 12 + actions 40 + 16.
  const qreal tag = part(styled, "styleTag")->height();
  EXPECT_GT(tag, 10);
  // The fixed parts add up to 228: 16 + 40 + 12 + 80 + 12 + 12 + 40 + 16. The tag's height depends
  // on its text, so it is measured and added.
  EXPECT_DOUBLE_EQ(styled->height(), 228 + tag);
  setRow(0, [](ResultData& r) { r.styleId.clear(); });
  EXPECT_FALSE(part(styled, "styleTag")->isVisible());
  // The tag's height goes, but the gaps of 12 px above and below its place remain, which is why
  // 228 is left and not 216.
  EXPECT_DOUBLE_EQ(styled->height(), 228) << "without a style the row stays, 0 high";

  // A row without a name counts as no result at all: the card shrinks to a 32 px placeholder and
  // the accent bar goes.
  setRow(0, [](ResultData& r) { r.name.clear(); });
  EXPECT_DOUBLE_EQ(styled->height(), 32);
  ASSERT_NE(part(styled, "noResultPlaceholder"), nullptr);
  // The placeholder's wrapper is there in any case; a non-null "item" is what shows that its
  // content was created.
  EXPECT_NE(part(styled, "noResultPlaceholder")->property("item").value<QQuickItem*>(), nullptr);
  EXPECT_FALSE(part(styled, "resultAccentBar")->isVisible());

  // No peaks: the placeholder in the box, play still works and the box does not seek.
  setRow(1, [](ResultData& r) { r.waveform = std::make_shared<FloatListModel>(); });
  settle(30);
  EXPECT_NE(part(mine, "noAudioPlaceholder")->property("item").value<QQuickItem*>(), nullptr);
  log.clear();
  click(part(mine, "resultWaveform"));
  click(part(mine, "playPauseButton"));
  // Both clicks are in this one check: the waveform box adds no seek, and the play button reports
  // the card's row, 1.
  EXPECT_EQ(log, QStringList{"play 1"});
  EXPECT_EQ(text(mine, "elapsedTime"), QStringLiteral("0:00")) << "an empty position reads 0:00";
  EXPECT_EQ(text(mine, "totalTime"), QStringLiteral("5:00"));
}

TEST_F(GenerationsPanelTest, LoadingShowsTheTurningRingAndTakesNoClicks) {
  addResult(makeRow(QStringLiteral("A")));
  addResult(makeRow(QStringLiteral("B")));
  QQuickItem* a = cardNamed("A");
  // Index 1 is A, since B was added after it and lies on top.
  app.setLoadingResultIndex(1);
  settle(10);
  QQuickItem* ring = part(a, "playbackLoadingSpinner");
  EXPECT_TRUE(ring->isVisible());
  EXPECT_FALSE(part(a, "playPauseIcon")->isVisible());
  const qreal before = ring->rotation();
  EXPECT_TRUE(waitFor([&] { return ring->rotation() != before; }));
  // The ring takes the icon's place but leaves the button there, so a click has to be refused and
  // not merely miss.
  click(part(a, "playPauseButton"));
  EXPECT_TRUE(log.isEmpty());
  app.setLoadingResultIndex(-1);
  // The loading index goes back to -1 first. Playing, progress and position then arrive in one
  // write, as the card needs the three of them for its icon, its playhead and its elapsed time.
  setRow(rowOf("A"), [](ResultData& r) { r.playing = true; r.progress = 0.4f; r.positionText = QStringLiteral("2:00"); });
  EXPECT_EQ(part(a, "playPauseIcon")->property("glyph").toString(), QStringLiteral("pause"));
  EXPECT_EQ(text(a, "elapsedTime"), QStringLiteral("2:00"));
  EXPECT_TRUE(part(a, "playhead")->isVisible());
}

TEST_F(GenerationsPanelTest, TooltipsNameTheControlsAndFollowTheirState) {
  addResult(makeRow(QStringLiteral("A")));
  // The cards' tooltips belong to items the list creates: look for popups along the visual tree.
  const auto openBubble = [&]() -> QObject* {
    // Popups are not visual items: they hang among an item's plain children, while the way down
    // the tree goes through childItems(). Both lists are therefore walked at each level, and the
    // content of the first popup found open is returned, or null.
    std::function<QObject*(QQuickItem*)> search = [&](QQuickItem* from) -> QObject* {
      for (QObject* child : from->children())
        if (child->inherits("QQuickPopup") && child->property("opened").toBool())
          return child->property("contentItem").value<QObject*>();
      for (QQuickItem* child : from->childItems())
        if (QObject* found = search(child)) return found;
      return nullptr;
    };
    return search(view->contentItem());
  };
  const auto bubbleText = [&] { return openBubble() ? openBubble()->property("text").toString() : QString(); };
  hover(part(card(0), "loopButton"));
  EXPECT_TRUE(waitFor([&] { return bubbleText() == QStringLiteral("Loop: on"); }));
  // The pointer does not move between the two checks, so the new text has to come from the open
  // tooltip itself.
  setRow(0, [](ResultData& r) { r.looping = false; });
  EXPECT_EQ(bubbleText(), QStringLiteral("Loop: off")) << "an open tooltip follows the state";
  hover(part(card(0), "removeButton"));
  EXPECT_TRUE(waitFor([&] { return bubbleText() == QStringLiteral("Remove result"); }));
  hover(part(card(0), "speakerButton"));
  EXPECT_TRUE(waitFor([&] { return bubbleText() == QStringLiteral("Volume"); }));
  // Taken while the Volume tooltip is open, because the bubble measured here is whichever one is
  // showing.
  auto* body = qobject_cast<QQuickItem*>(openBubble());
  auto* label = qobject_cast<QQuickItem*>(findIn(body, QStringLiteral("tooltipText")));
  ASSERT_NE(label, nullptr);
  // The 18 and 12 px are twice the label's offsets of 9 and 6 checked below, so the text sits with
  // equal margins on opposite sides.
  EXPECT_DOUBLE_EQ(body->width(), label->property("implicitWidth").toReal() + 18);
  EXPECT_DOUBLE_EQ(body->height(), label->property("implicitHeight").toReal() + 12);
  EXPECT_DOUBLE_EQ(label->x(), 9);
  EXPECT_DOUBLE_EQ(label->y(), 6);
  hover(item("layerModeArea"));
  EXPECT_TRUE(waitFor([&] { return bubbleText() == QStringLiteral("Layer Mode off \u2014 play replaces what's playing"); }));
  app.setLayersMode(true);
  // No new hover here either: the text changes from off to on under a resting pointer.
  settle(10);
  EXPECT_EQ(bubbleText(), QStringLiteral("Layer Mode on \u2014 play adds to what's playing"));
}

TEST_F(GenerationsPanelTest, TheLayerModeToggleAndTheLayersBarFollowTheWindow) {
  addResult(makeRow(QStringLiteral("A")));
  QQuickItem* toggle = item("layerModeToggle");
  QQuickItem* label = item("layerModeLabel");
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("Layer Mode OFF"));
  EXPECT_EQ(label->property("color").value<QColor>(), QColor("#AEC3BE"));
  hover(toggle);
  EXPECT_EQ(label->property("color").value<QColor>(), QColor("#F0F0F2")) << "hover brightens the label at once";
  // The background is awaited while the label above is read at once: the label's colour must
  // switch without a transition, the background may fade.
  EXPECT_TRUE(waitFor([&] { return toggle->property("color").value<QColor>().rgba() == qRgba(255, 255, 255, 15); }));
  EXPECT_EQ(toggle->property("border").value<QObject*>()->property("color").value<QColor>().rgba(), qRgba(255, 255, 255, 36))
      << "the border keeps its colour on hover";
  click(toggle);
  EXPECT_EQ(label->property("text").toString(), QStringLiteral("Layer Mode ON"));
  // The pointer still rests on the toggle after the click, so the hover colour has to give way to
  // the one for "on".
  EXPECT_EQ(label->property("color").value<QColor>(), QColor("#E4E0D4")) << "on keeps its colours under the pointer";

  QQuickItem* area = item("resultsArea");
  const qreal full = area->height();
  for (int count : {0, 1}) {
    app.setPlayingLayerCount(count);
    settle(10);
    EXPECT_EQ(loaded("layersBar"), nullptr) << count;
  }
  app.setPlayingLayerCount(3);
  // Waits for a width as well as for the bar itself, because the position of the Stop All face is
  // measured against it below.
  ASSERT_TRUE(waitFor([&] { return loaded("layersBar") && loaded("layersBar")->width() > 0; }));
  EXPECT_EQ(item("layersCount")->property("text").toString(), QStringLiteral("3 layers"));
  EXPECT_TRUE(waitFor([&] { return area->height() == full - 56; })) << "the list gives up 44 + 12 px";
  QQuickItem* stopAll = item("stopAllButton");
  QQuickItem* face = item("stopAllFace");
  EXPECT_NEAR(face->mapToItem(loaded("layersBar"), QPointF(face->width(), 0)).x(), loaded("layersBar")->width() - 8, 1e-3);
  hover(stopAll);
  EXPECT_EQ(face->property("color").value<QColor>().rgba(), qRgba(255, 255, 255, 15));
  press(stopAll);
  // The pressed colour has to be read before the release. The release stops everything, the layer
  // count drops to 0 and the bar goes.
  EXPECT_EQ(face->property("color").value<QColor>().rgba(), qRgba(255, 255, 255, 36));
  release(stopAll);
  EXPECT_EQ(log.count(QStringLiteral("stop all")), 1);
}

TEST_F(GenerationsPanelTest, TheEmptyStateStandsInForAnEmptyLibrary) {
  ASSERT_NE(loaded("resultsEmptyState"), nullptr);
  EXPECT_EQ(loaded("generationsPanel"), nullptr);
  QQuickItem* hint = item("emptyHint");
  EXPECT_EQ(hint->property("lineCount").toInt(), 2);
  QQuickItem* empty = loaded("resultsEmptyState");
  const QPointF headline = item("emptyHeadline")->mapToItem(empty, QPointF(0, 0));
  const qreal bottom = hint->mapToItem(empty, QPointF(0, hint->height())).y();
  // The space above the headline must equal the space below the hint, so the two are centred as
  // one block and not each for itself.
  EXPECT_NEAR(headline.y(), empty->height() - bottom, 1) << "the pair sits in the vertical middle";
  EXPECT_DOUBLE_EQ(hint->mapToItem(empty, QPointF(0, 0)).y() - headline.y(), item("emptyHeadline")->height() + 12);

  addResult(makeRow(QStringLiteral("A")));
  EXPECT_EQ(loaded("resultsEmptyState"), nullptr);
  ASSERT_NE(panel(), nullptr);
  // There is one row in the list but the library reports twelve, which shows that the heading
  // takes its number from the count and not from the rows.
  app.setLibraryEntryCount(12);
  settle(10);
  EXPECT_EQ(item("generationsCount")->property("text").toString(), QStringLiteral("(12)"));
  // Half of the window after 1 px is taken off, less 32 px of margins: a window 1281 wide gives
  // 640 - 32 = 608.
  EXPECT_NEAR(panel()->width(), (view->width() - 1) / 2.0 - 32, 0.5) << "layouts keep to whole pixels";
}

TEST_F(GenerationsPanelTest, ALongListScrollsAndAnIdleListCostsNoFrames) {
  showResults(30);
  ASSERT_NE(card(29), nullptr);
  QQuickItem* list = item("resultsList");
  EXPECT_DOUBLE_EQ(list->property("contentY").toReal(), 0);
  const qreal bottom = list->property("contentHeight").toReal() - list->height();
  EXPECT_GT(bottom, 5000) << "thirty cards run far below the area";
  // Stops within a pixel of the end; the cap of 400 notches turns a list that does not scroll into
  // a failed check below instead of an endless loop.
  for (int turn = 0; turn < 400 && list->property("contentY").toReal() < bottom - 1; ++turn)
    wheel(list, QPointF(100, 100), QPoint(0, -120));
  EXPECT_TRUE(waitUntilStill(list, "contentY"));
  EXPECT_NEAR(list->property("contentY").toReal(), bottom, 1) << "the wheel scrolls to the last card";
  log.clear();
  // The last card could not be reached before the scroll, so this also shows that clicks land
  // correctly in a scrolled list.
  click(part(card(29), "playPauseButton"));
  EXPECT_EQ(log, QStringList{"play 29"});

  // Removing cards at the end keeps the list filled to the bottom.
  for (int i = 0; i < 3; ++i) app.results()->remove(app.results()->size() - 1);
  settle(50);
  EXPECT_NEAR(list->property("contentY").toReal(),
              list->property("contentHeight").toReal() - list->height(), 1);

  // Nothing plays, saves, loads or appears: the window comes to rest and draws no frame. What is still drawn
  // after the removal may take a while on a loaded machine, so the list has some seconds to come to rest,
  // but a spinner or any other animation would never let it.
  int frames = 0;
  QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] { ++frames; });
  // Succeeds on one stretch of the given length without a frame and starts over when one was
  // drawn, giving up after about 20 seconds. This tolerates late frames, but something that keeps
  // moving never gives a quiet stretch.
  const auto restsFor = [&](int ms) {
    QElapsedTimer waited;
    waited.start();
    do {
      frames = 0;
      settle(ms);
      if (frames == 0) return true;
    } while (waited.elapsed() < 20000);
    return false;
  };
  EXPECT_TRUE(restsFor(500)) << "the idle list keeps drawing";
  // A card scrolled out of view draws nothing, so its save costs no frame; a card in view that saves turns
  // its spinner, and that costs frames until it ends.
  const int shown = app.results()->size() - 1;
  setRow(3, [](ResultData& r) { r.saving = true; });
  EXPECT_TRUE(restsFor(500)) << "a card out of view turned its spinner on screen";
  setRow(shown, [](ResultData& r) { r.saving = true; });
  frames = 0;
  // Three frames and not one, because the new label alone causes a redraw without any spinner
  // turning.
  EXPECT_TRUE(waitFor([&] { return frames >= 3; }, 20000)) << "the spinner of the card in view stands still";
  setRow(3, [](ResultData& r) { r.saving = false; });
  setRow(shown, [](ResultData& r) { r.saving = false; });
  // Both saves have ended by now, so the window must come back to the same rest as before them.
  EXPECT_TRUE(restsFor(500)) << "the spinner turns on after the save ended";
}

// A card far from view drops its drawn content, but its height and its open volume row must
// outlast that, or the list would jump while scrolling. The test leaves the first card, lets
// results arrive unseen, and comes back.
TEST_F(GenerationsPanelTest, ACardOutOfViewLetsGoOfItsFaceAndKeepsItsStateAndHeight) {
  showResults(12);
  QQuickItem* list = item("resultsList");
  QQuickItem* first = card(0);
  ASSERT_NE(first, nullptr);
  const qreal plain = first->height();
  // Opening the volume row gives the card a state and a height that differ from the defaults, so a
  // card rebuilt from scratch would be noticed.
  click(part(first, "speakerButton"));
  settle(100);
  ASSERT_NE(findIn(first, "resultVolumeRow"), nullptr);
  const qreal open = first->height();
  EXPECT_GT(open, plain);
  const qreal content = list->property("contentHeight").toReal();

  const auto scrollToEnd = [&](bool down) {
    for (int turn = 0; turn < 400; ++turn) {
      const qreal y = list->property("contentY").toReal();
      // The end is computed anew on each turn, so the loop still finds it if the content height
      // changes while cards let go of their faces.
      const qreal end = down ? list->property("contentHeight").toReal() - list->height() : 0;
      if (std::abs(y - end) < 1) break;
      wheel(list, QPointF(100, 100), QPoint(0, down ? -120 : 120));
    }
    EXPECT_TRUE(waitUntilStill(list, "contentY"));
  };
  scrollToEnd(true);
  EXPECT_EQ(findIn(first, "resultFace"), nullptr) << "a card far out of view still holds its face";
  EXPECT_NE(findIn(card(11), "resultFace"), nullptr) << "the card in view draws nothing";
  // Read from the card itself, which stays, and not from the face, which is gone at this point.
  EXPECT_TRUE(first->property("volumeOpen").toBool());
  EXPECT_DOUBLE_EQ(first->height(), open);
  // If cards took another height while out of view, the total would change and the scroll position
  // would no longer mean the same place.
  EXPECT_DOUBLE_EQ(list->property("contentHeight").toReal(), content);

  // Results that arrive on top while the list shows its end take the height of their rows, though no one
  // sees them: a card with a style tag and one without.
  addResult(makeRow(QStringLiteral("Tagged")));
  // Has no style id and therefore no tag, so its card must be lower than the plain one even though
  // its face has not been drawn yet.
  addResult(makeRow(QStringLiteral("Untagged"), QString()));
  settle(100);
  QQuickItem* untagged = card(0);
  QQuickItem* tagged = card(1);
  EXPECT_DOUBLE_EQ(tagged->height(), plain);
  EXPECT_LT(untagged->height(), plain);
  const qreal untaggedHeight = untagged->height();
  // Shows that the heights just checked came from the rows alone, before either card had a face to
  // measure.
  EXPECT_EQ(findIn(untagged, "resultFace"), nullptr);
  EXPECT_EQ(findIn(tagged, "resultFace"), nullptr);

  // Back at the top every card is drawn again as it was, the volume row still open, and no height moves.
  scrollToEnd(false);
  settle(100);
  ASSERT_NE(findIn(untagged, "resultFace"), nullptr);
  // Creating the face must reproduce the height the card had assumed without it, or the cards
  // below would shift as the user scrolls up.
  EXPECT_DOUBLE_EQ(untagged->height(), untaggedHeight);
  EXPECT_DOUBLE_EQ(tagged->height(), plain);
  bringIntoView(first);
  EXPECT_NE(findIn(first, "resultVolumeRow"), nullptr);
  EXPECT_DOUBLE_EQ(first->height(), open);
  log.clear();
  click(part(first, "playPauseButton"));
  // The two arrivals moved the first card from row 0 to row 2, and its rebuilt button must report
  // the new row.
  EXPECT_EQ(log, QStringList{"play 2"});
}
