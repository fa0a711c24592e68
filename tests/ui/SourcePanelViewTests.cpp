// The loaded sound's panel in the real window, driven with the mouse: the header's toggles, replace and
// remove with their tooltips and their busy state; the player row's play/pause, seek and speaker; the
// filter handles' drags with their gap, limits and snaps; the trim handles through the panel; the volume
// row; the optional rows' order and the card's height; the highlight while a file hovers.
#include "WindowViewFixture.h"

#include <utility>
#include <vector>

using nimbral::ui::FloatListModel;

// Drives the loaded sound's panel from both ends: mouse gestures go in through the view, and
// window properties are set directly on the app object. SetUp connects recorders to the window's
// callbacks first, then marks a sound as loaded and lets the view settle before it looks up the
// panel. The named callbacks only write to the log and change no flag, so a test sets a flag
// itself when it wants the panel to react. Edits made by dragging are read twice, as the values
// the window holds and as the steps recorded when they were reported. Tests that count steps clear
// the recorders after preparing their values.
class SourcePanelTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so it has to be asked for
    // here before the view and the app are used.
    if (HasFatalFailure()) return;
    // 1173 px wide: the panel's rows are 522 px, the filter track 500 px and the waveform 356 px.
    view->resize(1173, 900);
    // Member pointers let one loop connect the callbacks that take no arguments. A new button
    // callback of that kind needs only a row here, and its name is what the tests then find in the
    // log.
    const std::pair<const char*, void (nimbral::ui::MainWindow::*)(std::function<void()>)> callbacks[] = {
        {"toggle-filter", &nimbral::ui::MainWindow::on_toggle_filter},
        {"toggle-selection", &nimbral::ui::MainWindow::on_toggle_selection},
        {"open-audio-file", &nimbral::ui::MainWindow::on_open_audio_file},
        {"clear-input", &nimbral::ui::MainWindow::on_clear_input},
        {"toggle-input-preview", &nimbral::ui::MainWindow::on_toggle_input_preview},
        {"reset-filter", &nimbral::ui::MainWindow::on_reset_filter},
        {"reset-selection", &nimbral::ui::MainWindow::on_reset_selection},
    };
    // The name is copied into each lambda as a QString, because the lambda runs long after the
    // loop variable is gone.
    for (const auto& [name, connect] : callbacks) {
      (app.*connect)([this, name = QString::fromLatin1(name)] { log << name; });
    }
    // What the root holds when each edit is reported.
    app.on_filter_changed([this] { filterSteps.emplace_back(app.filterLow(), app.filterHigh()); });
    // The pair is read back from the window instead of taken from arguments, so a report sent
    // before the window was updated would record the old values.
    app.on_selection_changed([this] { selectionSteps.emplace_back(app.selectionStart(), app.selectionEnd()); });
    app.on_seek_input_preview([this](float p) { seeks.push_back(p); });
    // Volume carries its value as an argument, so the order is checked inside the callback: at
    // that moment the window must already hold the same number.
    app.on_input_volume_changed([this](float v) {
      EXPECT_EQ(v, app.inputVolume()) << "the window holds the volume before it is reported";
      volumes.push_back(v);
    });
    app.setUiReady(true);
    app.setInputWaveform(std::make_shared<FloatListModel>(std::vector<float>(50, 0.6f)));
    // The tags and the ampersand are there on purpose: a label that read markup would show a bold
    // word and lose the tags.
    app.setInputFileName(QStringLiteral("<b>Harbour</b> & gulls.wav"));
    app.setInputDurationText(QStringLiteral("2:00"));
    app.setInputLoaded(true);
    settle();
    panel = loaded("sourcePanel");
    // Stopping with a fatal failure here keeps the test bodies from running with a null panel.
    ASSERT_NE(panel, nullptr);
  }

  // Presses inside the target but releases 80 px above its top edge, which must not count as a
  // click.
  void clickAmiss(QQuickItem* target) {
    press(target);
    release(target, QPointF(target->width() / 2, -80));
    settle(20);
  }
  QQuickItem* track() const { return item("filterArea"); }
  QQuickItem* inner() const { return item("waveformInner"); }

  // Taken once in SetUp from the card that is showing then. A test that makes the panel load again
  // must look its items up anew.
  QQuickItem* panel = nullptr;
  // Callback names in the order they arrived. Tests compare the whole list, so an extra call fails
  // as surely as a missing one.
  QStringList log;
  // The low and high positions at each report, as fractions of the track from 0 to 1.
  std::vector<std::pair<float, float>> filterSteps;
  std::vector<std::pair<float, float>> selectionSteps;
  std::vector<float> seeks;
  std::vector<float> volumes;
};

// Each button gets a missed click first, which must leave the log empty, and then a true click,
// which must log exactly one name. The second half sets the flags by hand and reads the colours
// and rows that follow.
TEST_F(SourcePanelTest, HeaderButtonsActOnAClickAndShowTheirState) {
  struct Case {
    const char* button;
    const char* callback;
  };
  const Case cases[] = {{"filterToggle", "toggle-filter"},
                        {"trimToggle", "toggle-selection"},
                        {"replaceAudioButton", "open-audio-file"},
                        {"removeAudioButton", "clear-input"},
                        {"sourcePlayButton", "toggle-input-preview"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    log.clear();
    clickAmiss(item(c.button));
    EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
    click(item(c.button));
    EXPECT_EQ(log, QStringList{QString::fromLatin1(c.callback)});
  }

  // The toggles only ask: the window's flags set their faces, icons and rows.
  EXPECT_FALSE(app.filterEnabled());
  // The filter toggle has been clicked by now, yet the row is still absent, because the recorder
  // did not set the flag.
  EXPECT_EQ(loaded("sampleFilterEditor"), nullptr);
  app.setFilterEnabled(true);
  app.setSelectionEnabled(true);
  settle(300);
  // QColor compares channels more finely than 8 bits. An opacity of 0.18 is 45.9 of 255, which no
  // whole alpha value matches, so the expected colour is built from fractions.
  EXPECT_EQ(item("filterToggleFace")->property("color").value<QColor>(), QColor::fromRgbF(0xEB / 255.0, 0xB3 / 255.0, 0x4B / 255.0, 0.18));
  EXPECT_EQ(item("trimToggleIcon")->property("tint").value<QColor>(), QColor("#EBB34B"));
  EXPECT_NE(loaded("sampleFilterEditor"), nullptr);
  EXPECT_NE(loaded("sampleTrimEditor"), nullptr);

  // The remove cross turns red under the pointer, but not in trim mode.
  hover(item("removeAudioButton"));
  settle(250);
  EXPECT_EQ(item("removeAudioButtonIcon")->property("tint").value<QColor>(), QColor("#F0F0F2"));
  // The pointer has not moved since the hover, so the change to red must come from the flag alone.
  app.setSelectionEnabled(false);
  settle(250);
  EXPECT_EQ(item("removeAudioButtonIcon")->property("tint").value<QColor>(), QColor("#F87171"));

  // Plain text: the name is shown as it is, never read as markup.
  EXPECT_EQ(item("sourceFileName")->property("textFormat").toInt(), Qt::PlainText);
  EXPECT_EQ(item("sourceFileName")->property("text").toString(), QStringLiteral("<b>Harbour</b> & gulls.wav"));
}

// The four header buttons are hovered and clicked while they rest, and one log check after the
// loop covers them all. Play and the speaker are then clicked in the same state to show that they
// are exempt.
TEST_F(SourcePanelTest, WhileGeneratingTheHeaderRestsButPlayAndSpeakerWork) {
  app.setGenerating(true);
  app.setSelectionEnabled(true);
  settle(50);
  for (const char* button : {"filterToggle", "trimToggle", "replaceAudioButton", "removeAudioButton"}) {
    SCOPED_TRACE(button);
    EXPECT_DOUBLE_EQ(item(button)->opacity(), 0.4);
    hover(item(button));
    click(item(button));
  }
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
  EXPECT_EQ(item("filterToggleFace")->property("color").value<QColor>().alpha(), 0) << "no hover face";
  EXPECT_EQ(item("replaceAudioButtonFace")->property("color").value<QColor>().alpha(), 0);
  EXPECT_DOUBLE_EQ(item("sourceWaveform")->opacity(), 0.5) << "dimmed while trimming as well";

  click(item("sourcePlayButton"));
  EXPECT_EQ(log, QStringList{"toggle-input-preview"});
  click(item("sourceSpeakerButton"));
  EXPECT_NE(loaded("sourceVolumeControl"), nullptr);

  // Generating is still on here, so the return to full opacity shows that the waveform dims only
  // when both flags are set.
  app.setSelectionEnabled(false);
  settle(20);
  EXPECT_DOUBLE_EQ(item("sourceWaveform")->opacity(), 1);
  app.setGenerating(false);
  settle(20);
  click(item("removeAudioButton"));
  // Only the last entry is compared, since the log still holds the earlier play click.
  EXPECT_EQ(log.last(), QStringLiteral("clear-input"));
}

TEST_F(SourcePanelTest, TooltipsFollowTheTogglesStateAndStayWhileGenerating) {
  app.setGenerating(true);
  hover(item("filterToggle"));
  // The tooltip does not open at once, so the test polls until some popup text appears before it
  // compares the wording.
  ASSERT_TRUE(waitFor([&] { return !openPopupTexts().isEmpty(); }));
  EXPECT_EQ(openPopupTexts(), QStringList{QStringLiteral("Filter sample \u2014 cut the lows or the highs before processing")});
  // The flag changes under a resting pointer, so the new text has to appear in the tooltip that is
  // already open.
  app.setFilterEnabled(true);
  settle(20);
  EXPECT_EQ(openPopupTexts(), QStringList{QStringLiteral("Turn filter off \u2014 the sample will be used as is")})
      << "an open tooltip switches its text at once";

  struct Case {
    const char* button;
    const char* off;
    const char* on;
  };
  app.setGenerating(false);
  // Replace and remove carry the same text twice, which checks that trim mode leaves their
  // tooltips alone.
  const Case cases[] = {
      {"trimToggle", "Trim sample \u2014 only the selected part is processed", "Turn trim off \u2014 the full sample will be used"},
      {"replaceAudioButton", "Replace audio file", "Replace audio file"},
      {"removeAudioButton", "Remove audio file", "Remove audio file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    // The case before left trim on, so it is switched off before the next button's first text is
    // read.
    app.setSelectionEnabled(false);
    hover(item(c.button));
    // Waiting for the exact text, not just for an open popup, keeps the previous button's tooltip
    // from being taken for this one.
    ASSERT_TRUE(waitFor([&] { return openPopupTexts() == QStringList{QString::fromUtf8(c.off)}; }))
        << openPopupTexts().join("|").toStdString();
    app.setSelectionEnabled(true);
    settle(20);
    EXPECT_EQ(openPopupTexts(), QStringList{QString::fromUtf8(c.on)});
  }
}

TEST_F(SourcePanelTest, PlayerRowShowsTheTransportAndSeeks) {
  EXPECT_EQ(item("sourcePlayIcon")->property("glyph").toString(), QStringLiteral("play"));
  app.setInputPreviewPlaying(true);
  app.setInputPositionText(QStringLiteral("0:42"));
  settle(20);
  EXPECT_EQ(item("sourcePlayIcon")->property("glyph").toString(), QStringLiteral("pause"));
  EXPECT_EQ(item("sourceElapsedTime")->property("text").toString(), QStringLiteral("0:42"));
  EXPECT_EQ(item("sourceTotalTime")->property("text").toString(), QStringLiteral("2:00"));

  // The waveform fills the row between the two times: 522 - 166 px, from x 94.
  QQuickItem* strip = item("sourceWaveform");
  EXPECT_DOUBLE_EQ(strip->width(), 356);
  EXPECT_DOUBLE_EQ(strip->x(), 94);
  // The drawing area inside the 356 px strip is 352 px wide, so x 88 is a seek to 0.25 and x 264
  // to 0.75. Both fractions are exact in a float, which allows the exact comparison below.
  click(inner(), QPointF(88, 36));
  click(inner(), QPointF(264, 36));
  EXPECT_EQ(seeks, (std::vector<float>{0.25f, 0.75f}));

  struct Case {
    float volume;
    bool trim;
    const char* glyph;
    const char* tint;
  };
  // The rows sit on both sides of the muted limit: 0.009 is muted and 0.01 is soft. The brighter
  // tint #F0F0F2 appears at full volume, and in trim mode also at 0.2.
  const Case cases[] = {{0.009f, false, "speaker-muted", "#E4E0D4"}, {0.01f, false, "speaker-soft", "#E4E0D4"},
                        {0.4f, false, "speaker-loud", "#E4E0D4"},    {1.0f, false, "speaker-loud", "#F0F0F2"},
                        {0.2f, true, "speaker-soft", "#F0F0F2"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    app.setInputVolume(c.volume);
    app.setSelectionEnabled(c.trim);
    settle(250);
    EXPECT_EQ(item("sourceSpeakerIcon")->property("glyph").toString(), QString::fromLatin1(c.glyph));
    EXPECT_EQ(item("sourceSpeakerIcon")->property("tint").value<QColor>(), QColor(c.tint));
  }
}

// Checks the height for single rows and for all three together, then the top of each row with all
// of them open. A change to a row's height or to the gap has to be carried through both sets of
// numbers.
TEST_F(SourcePanelTest, OptionalRowsStackInOrderAndGrowTheCard) {
  struct Case {
    bool trim, filter, volume;
    qreal height;
  };
  // 154 px, and each row adds its height and one 10 px gap: trim 44, filter 88, volume 28.
  const Case cases[] = {{false, false, false, 154}, {true, false, false, 208}, {false, true, false, 252},
                        {false, false, true, 192},  {true, true, true, 344}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.trim << c.filter << c.volume);
    app.setSelectionEnabled(c.trim);
    app.setFilterEnabled(c.filter);
    // The volume row has no window flag and is switched by the speaker button alone, so the button
    // is clicked only when the row's present state differs from the wanted one.
    if ((loaded("sourceVolumeControl") != nullptr) != c.volume) click(item("sourceSpeakerButton"));
    settle(20);
    EXPECT_DOUBLE_EQ(panel->height(), c.height);
    EXPECT_DOUBLE_EQ(item("sourcePanel")->height(), c.height) << "the column gives the card its own height";
  }
  // Positions are taken relative to the panel. The rows start at 148, then 148 + 44 + 10 = 202,
  // then 202 + 88 + 10 = 300. The last one ends at 328, 16 px above the card's bottom at 344.
  const auto top = [&](const char* row) { return loaded(row)->mapToItem(panel, QPointF(0, 0)); };
  EXPECT_EQ(top("sampleTrimEditor"), QPointF(16, 148));
  EXPECT_EQ(top("sampleFilterEditor"), QPointF(16, 202));
  EXPECT_EQ(top("sourceVolumeControl"), QPointF(16, 300));

  // The speaker button closes the row again; a new card starts with it closed.
  click(item("sourceSpeakerButton"));
  EXPECT_EQ(loaded("sourceVolumeControl"), nullptr);
  click(item("sourceSpeakerButton"));
  // Loading on and off again replaces the card. The pointer kept in panel belongs to the old one,
  // so the check that follows looks the row up by name.
  app.setInputLoading(true);
  settle(20);
  app.setInputLoading(false);
  settle(20);
  EXPECT_EQ(loaded("sourceVolumeControl"), nullptr);
}

// A drag begins once the pointer has moved far enough sideways, and the move that begins it
// reports nothing. In "the nearer handle" the press is at 180 and the move to 183 starts the drag.
// The next 100 px, to 283, take low from 0 to 0.2 in one report.
TEST_F(SourcePanelTest, FilterHandlesDragWithTheirGapLimitsAndSnaps) {
  // Positions are on the 500 px track; one pixel moves a handle by 0.002.
  struct Case {
    const char* what;
    float low, high;
    QPointF from;
    std::vector<QPointF> moves;
    float endLow, endHigh;
    int steps;  // filter-changed reports, the release's snap included
  };
  // In "past the end and straight back" high goes from 0.6 to the limit 1 at x 600, and the 50 px
  // back to 550 take it to 0.9. Each move therefore adds to the clamped value, not to where the
  // drag began. Low at 0.1 dragged from 53 to 14 loses 39 px and ends at 0.022. Two pixels more
  // give 0.018, which snaps to 0 on release as a second report.
  const Case cases[] = {
      {"a press alone", 0, 1, {250, 20}, {}, 0, 1, 0},
      {"under 2 px", 0, 1, {250, 20}, {{251, 20}}, 0, 1, 0},
      {"a vertical move", 0, 1, {250, 20}, {{250, 40}, {250, 2}}, 0, 1, 0},
      {"the nearer handle", 0, 1, {180, 20}, {{183, 20}, {283, 20}}, 0.2f, 1, 1},
      {"low stops an octave below high", 0, 0.5f, {5, 20}, {{9, 20}, {409, 20}}, 0.5f - 0.100343f, 0.5f, 1},
      {"high stops an octave above low", 0.3f, 1, {498, 20}, {{494, 20}, {24, 20}}, 0.3f, 0.3f + 0.100343f, 1},
      {"past the end and straight back", 0, 0.6f, {300, 20}, {{303, 20}, {600, 20}, {550, 20}}, 0, 0.9f, 2},
      {"both near: rightwards takes high", 0.4f, 0.5f, {225, 20}, {{228, 20}, {278, 20}}, 0.4f, 0.6f, 1},
      {"both near: leftwards takes low", 0.4f, 0.5f, {225, 20}, {{222, 20}, {172, 20}}, 0.3f, 0.5f, 1},
      {"low released at 0.022 stays", 0.1f, 1, {50, 20}, {{53, 20}, {14, 20}}, 0.022f, 1, 1},
      {"low released at 0.018 snaps off", 0.1f, 1, {50, 20}, {{53, 20}, {12, 20}}, 0, 1, 2},
      {"high released at 0.99 snaps off", 0, 0.9f, {450, 20}, {{453, 20}, {498, 20}}, 0, 1, 2},
  };
  app.setFilterEnabled(true);
  settle(20);
  // The pixel positions in the table hold only for this width, so a layout change stops the test
  // here instead of failing case by case.
  ASSERT_DOUBLE_EQ(track()->width(), 500);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.setFilterLow(c.low);
    app.setFilterHigh(c.high);
    // Cleared after the values are set and before the press, so the count covers this gesture
    // alone.
    filterSteps.clear();
    press(track(), c.from);
    for (const QPointF& at : c.moves) move(track(), at);
    // The release happens where the last move ended, so it adds no distance, and an extra report
    // can only come from the snap.
    release(track(), c.moves.empty() ? c.from : c.moves.back());
    EXPECT_NEAR(app.filterLow(), c.endLow, 1e-5);
    EXPECT_NEAR(app.filterHigh(), c.endHigh, 1e-5);
    ASSERT_EQ(static_cast<int>(filterSteps.size()), c.steps);
    if (c.steps > 0) {
      EXPECT_EQ(filterSteps.back(), std::make_pair(app.filterLow(), app.filterHigh()))
          << "the window holds each value before it is told";
    }
    EXPECT_GE(app.filterHigh() - app.filterLow(), 0.100343f - 1e-5f) << "the handles never come closer than an octave";
  }
}

TEST_F(SourcePanelTest, FilterRowShowsItsStateAndResets) {
  app.setFilterEnabled(true);
  settle(20);
  struct Case {
    float low, high;
    bool lowGold, highGold;
  };
  // The limits themselves, 0.02 and 0.98, still count as off, and a handle turns gold just inside
  // them.
  const Case cases[] = {{0, 1, false, false}, {0.02f, 0.98f, false, false}, {0.021f, 0.97f, true, true}};
  const QColor gold("#EBB34B");
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " - " << c.high);
    app.setFilterLow(c.low);
    app.setFilterHigh(c.high);
    settle(10);
    EXPECT_EQ(item("filterLowHandleDisc")->property("color").value<QColor>() == gold, c.lowGold);
    EXPECT_EQ(item("filterHighHandleDisc")->property("color").value<QColor>() == gold, c.highGold);
    // The handle's left edge lies 9 px before its position: low 0.021 is 10.5 px along the track,
    // so x is 1.5. The band then spans 0.949 of the track, 474.5 px.
    EXPECT_NEAR(item("filterLowHandle")->x(), c.low * 500.0 - 9, 1e-4);
    EXPECT_NEAR(item("filterBand")->width(), (c.high - c.low) * 500, 1e-3);
  }
  EXPECT_NEAR(item("filterTick1k")->x(), 500 * 0.56633 - 0.5, 1e-6);

  // Reset shows and takes clicks only while a cut is active and nothing renders.
  click(item("filterResetArea"));
  // The last case left both handles away from their ends, yet Reset takes no click: it waits for
  // the bypassed flag, not for the positions.
  EXPECT_TRUE(log.isEmpty());
  app.setFilterBypassed(false);
  app.setFilterRangeText(QStringLiteral("171 Hz - Off"));
  settle(300);
  EXPECT_EQ(item("filterRangeText")->property("text").toString(), QStringLiteral("171 Hz - Off"));
  EXPECT_DOUBLE_EQ(item("filterReset")->opacity(), 1);
  EXPECT_DOUBLE_EQ(item("filterHintActive")->opacity(), 1);
  app.setGenerating(true);
  settle(20);
  EXPECT_DOUBLE_EQ(loaded("sampleFilterEditor")->opacity(), 0.5);
  click(item("filterResetArea"));
  drag(track(), QPointF(10, 20), QPointF(200, 20));
  EXPECT_TRUE(log.isEmpty());
  // This test never clears the steps, so the empty list also shows that values set from outside
  // are not reported as edits.
  EXPECT_TRUE(filterSteps.empty()) << "no drag while generating";
  app.setGenerating(false);
  settle(20);
  click(item("filterResetArea"));
  EXPECT_EQ(log, QStringList{"reset-filter"});
}

// Drags run across the waveform's drawing area, where a fraction of the sound is x / 352. The
// results are compared within 0.002, less than one pixel.
TEST_F(SourcePanelTest, TrimHandlesWriteTheSelectionThroughThePanel) {
  app.setSelectionEnabled(true);
  app.setSelectionMinSpan(0.1f);
  settle(20);
  // The waveform's drawing area is 352 px wide.
  ASSERT_DOUBLE_EQ(inner()->width(), 352);
  struct Case {
    const char* what;
    float start, end;
    qreal from, to;
    float endStart, endEnd;
  };
  // In the first case the pointer travels 88 px, a quarter of the width, and the start is expected
  // at three quarters of that, 0.1875. In the second the end is pulled to the far left but stops
  // at 0.4 + 0.1 = 0.5. In the third the press is on the handle, since 0.1 of 352 is 35.2.
  const Case cases[] = {
      {"start moves right", 0, 1, 8, 96, 0.25f * 0.75f, 1},
      {"end stops at the smallest selection", 0.4f, 1, 344, 0, 0.4f, 0.5f},
      {"start released near the beginning snaps to it", 0.1f, 1, 35.2, 5, 0, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.setSelectionStart(c.start);
    app.setSelectionEnd(c.end);
    selectionSteps.clear();
    drag(inner(), QPointF(c.from, 36), QPointF(c.to, 36));
    EXPECT_NEAR(app.selectionStart(), c.endStart, 2e-3);
    EXPECT_NEAR(app.selectionEnd(), c.endEnd, 2e-3);
    ASSERT_FALSE(selectionSteps.empty());
    EXPECT_EQ(selectionSteps.back(), std::make_pair(app.selectionStart(), app.selectionEnd()));
  }

  // While generating the handles rest.
  app.setGenerating(true);
  // The last case left its reports behind and the start at 0, so this press lands close to a
  // handle that would move if dragging were allowed.
  selectionSteps.clear();
  drag(inner(), QPointF(8, 36), QPointF(200, 36));
  EXPECT_TRUE(selectionSteps.empty());
}

TEST_F(SourcePanelTest, TrimRowShowsTheRangeAndResets) {
  app.setSelectionEnabled(true);
  app.setSelectionRangeText(QStringLiteral("0:00 \u2013 2:00"));
  app.setSelectionLengthText(QStringLiteral("(2:00)"));
  settle(300);
  EXPECT_EQ(item("trimRangeText")->property("text").toString(), QStringLiteral("0:00 \u2013 2:00"));
  EXPECT_EQ(item("trimLengthText")->property("text").toString(), QStringLiteral("(2:00)"));
  EXPECT_DOUBLE_EQ(item("trimHintIdle")->opacity(), 1);
  EXPECT_DOUBLE_EQ(item("trimReset")->opacity(), 0);
  click(item("trimResetArea"));
  EXPECT_TRUE(log.isEmpty()) << "an invisible Reset takes no click";
  // A screen reader reads the hint line that shows, and no faded-out Reset.
  const QString idleHint = item("trimHintIdle")->property("text").toString();
  // Both hints are read by their text before the state changes, so the checks follow the wording
  // in the panel without repeating it here.
  const QString activeHint = item("trimHintActive")->property("text").toString();
  // Asks for the readable names afresh at each call, since the list changes with the state.
  const auto reads = [&](const QString& name) { return readableNames().contains(name); };
  EXPECT_TRUE(reads(idleHint));
  EXPECT_FALSE(reads(activeHint));
  EXPECT_FALSE(reads("Reset"));

  // This flag alone swaps the hint and brings Reset in; the selection's own start and end are not
  // touched.
  app.setSelectionEmpty(false);
  settle(300);
  EXPECT_DOUBLE_EQ(item("trimHintIdle")->opacity(), 0);
  EXPECT_DOUBLE_EQ(item("trimHintActive")->opacity(), 1);
  EXPECT_DOUBLE_EQ(item("trimReset")->opacity(), 1);
  EXPECT_FALSE(reads(idleHint));
  EXPECT_TRUE(reads(activeHint));
  EXPECT_TRUE(reads("Reset"));
  app.setGenerating(true);
  settle(20);
  EXPECT_DOUBLE_EQ(loaded("sampleTrimEditor")->opacity(), 0.5);
  click(item("trimResetArea"));
  EXPECT_TRUE(log.isEmpty());
  // Reset was ignored while generating and must work again without any other change.
  app.setGenerating(false);
  settle(20);
  click(item("trimResetArea"));
  EXPECT_EQ(log, QStringList{"reset-selection"});
}

// The slider follows the pointer's place on the track, unlike the filter handles, which add up
// distances. The row has to be opened first, because it does not exist until the speaker is
// clicked.
TEST_F(SourcePanelTest, VolumeRowSetsThePreviewVolumeByClickAndDrag) {
  click(item("sourceSpeakerButton"));
  QQuickItem* slider = item("sourceVolumeSlider");
  ASSERT_NE(slider, nullptr);
  // The row is inset 16 px each side: 522 - 32 - 14 - 32 - 16 px of slider.
  ASSERT_DOUBLE_EQ(slider->width(), 428);
  const auto percent = [&] { return item("sourceVolumePercent")->property("text").toString(); };

  click(slider, QPointF(0, 14));
  EXPECT_EQ(app.inputVolume(), 0.0f);
  EXPECT_EQ(percent(), QStringLiteral("0%"));
  press(slider, QPointF(107, 14));
  // The one entry is from the click at 0. The press at 107 would mean 0.25, and it must not be
  // reported.
  EXPECT_EQ(volumes.size(), 1u) << "a press alone changes nothing";
  // 214 of 428 px is 0.5. The two moves after it lie beyond the track's end and both report 1, and
  // the release adds nothing.
  move(slider, QPointF(214, 14));
  move(slider, QPointF(600, 30));
  move(slider, QPointF(700, 30));
  release(slider, QPointF(700, 30));
  EXPECT_EQ(app.inputVolume(), 1.0f);
  EXPECT_EQ(percent(), QStringLiteral("100%"));
  EXPECT_EQ(volumes, (std::vector<float>{0.0f, 0.5f, 1.0f, 1.0f})) << "every step reports, clamped";
  EXPECT_DOUBLE_EQ(item("sourceVolumeSliderKnob")->x(), 428 - 8) << "the 16 px knob centred on the track's end";

  // 0.125 is exact in a float, so the label gets a true half, 12.5, and the rounding rule is
  // really tested.
  app.setInputVolume(0.125f);
  settle(10);
  EXPECT_EQ(percent(), QStringLiteral("13%")) << "halves round away from zero";
  EXPECT_EQ(item("sourceVolumePercent")->property("color").value<QColor>(), QColor("#90A39F"));
  app.setSelectionEnabled(true);
  settle(10);
  EXPECT_EQ(item("sourceVolumePercent")->property("color").value<QColor>(), QColor("#F0F0F2"));
}

// Follows the card's border through a hover that starts outside trim mode and ends inside it, so
// both colours and the return to no border are seen.
TEST_F(SourcePanelTest, AFileOverTheWindowHighlightsTheCard) {
  QObject* face = panel->findChild<QObject*>(QStringLiteral("cardFace"));
  ASSERT_NE(face, nullptr);
  EXPECT_EQ(face->property("border").value<QObject*>()->property("width").toReal(), 0);
  app.setDragHovering(true);
  settle(250);
  // The border is an object of its own behind a property, so its width and colour are read from
  // that object and not from the face.
  QObject* border = face->property("border").value<QObject*>();
  EXPECT_EQ(border->property("width").toReal(), 2);
  EXPECT_EQ(border->property("color").value<QColor>(), QColor("#4FD1C5"));
  // Trim is switched on while the file still hovers, so the border has to change colour without a
  // new hover.
  app.setSelectionEnabled(true);
  settle(250);
  EXPECT_EQ(border->property("color").value<QColor>(), QColor::fromRgb(255, 255, 255, 229));
  app.setDragHovering(false);
  settle(250);
  EXPECT_EQ(border->property("width").toReal(), 0);
}
