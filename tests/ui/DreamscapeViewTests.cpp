// The Dreamscape page in the real window, driven with the mouse: the import prompt, the tabs and their
// grids, the parameter rows and their lock, the chain strip and the chain-locked note, the Generate pill.
#include <functional>

#include "DreamscapeViewFixture.h"

using namespace dreamscape_rows;

// Adds callback logging to the settled Dreamscape window. The handlers record and change nothing,
// so a test that needs the program's reaction writes the state itself.
class DreamscapePageTest : public DreamscapeViewTest {
 protected:
  void SetUp() override {
    DreamscapeViewTest::SetUp();
    if (HasFatalFailure()) return;
    app.on_import_audio([this] { log << "import-audio"; });
    app.on_open_audio_file([this] { log << "open-audio-file"; });
    // Row indices go into the log text, so one comparison checks both which callback fired and
    // which row it named.
    app.on_select_preset([this](int i) { log << QStringLiteral("select-preset %1").arg(i); });
    app.on_select_style([this](int i) { log << QStringLiteral("select-style %1").arg(i); });
    app.on_select_custom_preset([this](int i) { log << QStringLiteral("select-custom-preset %1").arg(i); });
    app.on_request_delete_preset([this](int i) { log << QStringLiteral("request-delete-preset %1").arg(i); });
    app.on_open_save_preset([this] { log << "open-save-preset"; });
    app.on_ambient_params_edited([this] { log << "ambient-params-edited"; });
    app.on_dreamscape_panel_event([this] { log << "dreamscape-panel-event"; });
    app.on_clear_chain_preset([this] { log << "clear-chain-preset"; });
    app.on_edit_chain_preset([this] { log << "edit-chain-preset"; });
    app.on_generate_dreamscape([this] { log << "generate-dreamscape"; });
    app.on_cancel_generation([this] { log << "cancel-generation"; });
  }

  // Swaps the import prompt for the parameters panel, then waits for the page to come to rest,
  // because the tests that follow look up items and measure positions.
  void loadAudio() {
    app.setInputLoaded(true);
    settle(400);
  }

  QStringList log;
};

TEST_F(DreamscapePageTest, TheImportPromptAsksForAFileUntilAudioIsLoaded) {
  ASSERT_NE(loaded("importPrompt"), nullptr);
  EXPECT_EQ(loaded("parametersPanel"), nullptr);
  QQuickItem* button = item("importAudioButton");
  click(button);
  EXPECT_EQ(log, QStringList{"import-audio"}) << "the button imports; the menu's own entry is not involved";
  log.clear();
  // The press lands on the button and the release 40 px above its top edge, which must not count
  // as a click.
  press(button);
  release(button, QPointF(80, -40));
  EXPECT_TRUE(log.isEmpty()) << "releasing outside the button imports nothing";

  loadAudio();
  EXPECT_EQ(loaded("importPrompt"), nullptr);
  EXPECT_NE(loaded("parametersPanel"), nullptr);
  // Taking the audio away again must undo the swap, so the two faces are checked in both
  // directions.
  app.setInputLoaded(false);
  settle();
  EXPECT_NE(loaded("importPrompt"), nullptr);
  EXPECT_EQ(loaded("parametersPanel"), nullptr);
}

TEST_F(DreamscapePageTest, ARunningGenerationKeepsItsCancelWhenTheAudioIsRemoved) {
  loadAudio();
  app.setGenerating(true);
  app.setGenerationProgress(0.42f);
  // The audio goes while the generation runs. The page has to hold back the prompt, or the user
  // would lose the button that cancels.
  app.setInputLoaded(false);
  settle(500);
  EXPECT_EQ(loaded("importPrompt"), nullptr);
  ASSERT_NE(loaded("progressFace"), nullptr);
  EXPECT_EQ(item("progressPercent")->property("text").toString(), QStringLiteral("42%"));
  click(item("generatePillArea"));
  EXPECT_EQ(log, QStringList{"cancel-generation"});

  // The audio is still missing here, so ending the generation is all it takes for the prompt to
  // come back.
  app.setGenerating(false);
  settle();
  EXPECT_NE(loaded("importPrompt"), nullptr) << "the prompt returns once the generation has ended";
}

TEST_F(DreamscapePageTest, ThePillGeneratesWhileIdleAndCancelsWhileBusy) {
  loadAudio();
  QQuickItem* pill = item("generatePillArea");
  click(pill);
  EXPECT_EQ(log, QStringList{"generate-dreamscape"});
  app.setGenerating(true);
  // The measured item is 96 high: the 80 px pill and 16 px around it. The wait allows for the
  // growth taking time.
  EXPECT_TRUE(waitFor([&] { return item("dreamscapeGenerate")->height() == 96; })) << "the pill grows to 80 px";
  app.setGenerationProgress(1.2f);
  settle(10);
  EXPECT_EQ(item("progressPercent")->property("text").toString(), QStringLiteral("100%")) << "never past 100 %";
  // The same area item is clicked in both states, and it must survive the change of face. The log
  // is not cleared in between, so it shows the two callbacks in order.
  click(pill);
  EXPECT_EQ(log, (QStringList{"generate-dreamscape", "cancel-generation"}));
}

TEST_F(DreamscapePageTest, CardClicksReachTheirCallbacksWithTheirRow) {
  app.setPresets(presets(6));
  app.setStyles(styles(6));
  app.setCustomPresets(savedPresets(3));
  loadAudio();

  // The clicked rows are neither first nor last in their grids, so a handler that reports a fixed
  // end row would be noticed.
  click(item("presetCard3"));
  EXPECT_EQ(log, QStringList{"select-preset 3"});

  click(item("tabStyles"));
  EXPECT_EQ(app.dreamscapeTab(), 1) << "a tab click writes the window's tab";
  EXPECT_EQ(find("presetGrid"), nullptr);
  click(item("styleCard4"));
  EXPECT_EQ(log.last(), QStringLiteral("select-style 4"));

  app.setDreamscapeTab(2);
  settle();
  ASSERT_NE(find("savedPresetsGrid"), nullptr) << "the program's write of the tab shows its grid";
  log.clear();
  click(item("savedPresetCard1"));
  // Searched inside the card, because the trash buttons of the cards share one object name and a
  // search of the whole window could return another card's.
  QQuickItem* trash = item("savedPresetCard2")->findChild<QQuickItem*>(QStringLiteral("deletePresetButton"));
  click(trash);
  click(item("saveCurrentCard"));
  EXPECT_EQ(log, (QStringList{"select-custom-preset 1", "request-delete-preset 2", "open-save-preset"}))
      << "the trash button asks to delete and selects nothing";

  // Tab 5 has no grid of its own. The page must then show neither a grid nor the indicator instead
  // of falling back to the nearest tab.
  app.setDreamscapeTab(5);
  settle();
  EXPECT_EQ(loaded("cardGrid"), nullptr) << "a tab outside the three shows no grid";
  EXPECT_FALSE(item("tabIndicator")->isVisible());
}

// Drags each slider to a quarter of its width and checks the value written and the exact sequence
// of reports. Duration is the exception: it raises the panel event but no edit.
TEST_F(DreamscapePageTest, SlidersWriteTheirValuesAndReportEachChangeAndOnlyTheFirstThreeAnEdit) {
  loadAudio();
  struct Case {
    const char* row;
    // A getter and not a value, since it has to be read after the drag.
    std::function<float()> value;
    float minimum, maximum;
    bool reportsEdits;
  };
  const Case cases[] = {
      {"variationRow", [&] { return app.chaos(); }, 0, 100, true},
      {"brightnessRow", [&] { return app.brightness(); }, -100, 100, true},
      {"stretchRow", [&] { return app.stretchIntensity(); }, 3, 100, true},
      {"durationRow", [&] { return app.targetDuration(); }, 0.5f, 30, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    log.clear();
    QQuickItem* slider = item(c.row)->findChild<QQuickItem*>(QStringLiteral("rowSlider"));
    const qreal width = slider->width();
    drag(slider, QPointF(width * 0.6, 11), QPointF(width * 0.25, 11), 3);
    // The pointer lands on whole pixels of the window.
    const float range = c.maximum - c.minimum;
    // A quarter of the range above the minimum: brightness gives -100 + 50 = -50, stretch 3 +
    // 24.25 = 27.25. The tolerance, range / width, is what one pixel of the slider is worth.
    EXPECT_NEAR(c.value(), c.minimum + 0.25f * range, range / width);
    // Each reported change (three moves and the release): the panel event, then for the first three rows the edit.
    QStringList reports;
    // Four rounds and not five: the press at 60 % changes nothing that gets reported.
    for (int i = 0; i < 4; ++i) {
      reports << QStringLiteral("dreamscape-panel-event");
      if (c.reportsEdits) reports << QStringLiteral("ambient-params-edited");
    }
    EXPECT_EQ(log, reports);
  }
}

// Follows a chain preset from being applied to being removed: which rows it locks, what its note
// shows, how the note copes with a long name, and that the rows work again afterwards.
TEST_F(DreamscapePageTest, AnAppliedChainPresetLocksAndDimsAllButDuration) {
  loadAudio();
  app.setChaos(40);
  app.setChainPresetId(QStringLiteral("c1"));
  app.setChainPresetName(QStringLiteral("Night Rain"));
  app.setChainPresetSeed(QStringLiteral("2718281828"));
  // The dimming may take time, so the first row is awaited; the other rows are then read without a
  // wait and must have arrived together with it.
  ASSERT_TRUE(waitFor([&] { return item("variationRow")->opacity() == 0.4; }));
  for (const char* row : {"variationRow", "brightnessRow", "stretchRow"}) EXPECT_DOUBLE_EQ(item(row)->opacity(), 0.4) << row;
  EXPECT_DOUBLE_EQ(item("durationRow")->opacity(), 1.0);

  QQuickItem* variation = item("variationRow")->findChild<QQuickItem*>(QStringLiteral("rowSlider"));
  // The drag covers a good part of the track, so a row that was dimmed but not locked would move
  // away from 40.
  drag(variation, QPointF(20, 11), QPointF(300, 11));
  EXPECT_FLOAT_EQ(app.chaos(), 40);
  QQuickItem* duration = item("durationRow")->findChild<QQuickItem*>(QStringLiteral("rowSlider"));
  drag(duration, QPointF(20, 11), QPointF(duration->width() + 20, 11));
  EXPECT_FLOAT_EQ(app.targetDuration(), 30) << "dragged past its end";
  EXPECT_FALSE(log.isEmpty());
  // If the count of panel events equals the size of the log, there is nothing else in it, in
  // particular no edit. The check above rules out an empty log, for which this one would hold too.
  EXPECT_EQ(log.count(QStringLiteral("dreamscape-panel-event")), log.size()) << "the locked rows report nothing";
  log.clear();

  EXPECT_EQ(item("chainPresetTitle")->property("text").toString(), QStringLiteral("Night Rain"));
  EXPECT_EQ(item("chainSeedText")->property("text").toString(), QStringLiteral("2718281828"));
  click(loaded("chainSeedChip"));
  click(item("clearChainPresetButton"));
  EXPECT_EQ(log, (QStringList{"edit-chain-preset", "clear-chain-preset"}));

  // A long name is elided; the seed chip and the × keep their places.
  app.setChainPresetName(QString(200, QLatin1Char('W')));
  settle();
  QQuickItem* note = loaded("chainLockedNote");
  QQuickItem* close = item("clearChainPresetButton");
  // The point 20 px into the × must lie 12 px from the note's right edge, however long the name
  // is.
  EXPECT_DOUBLE_EQ(close->mapToItem(note, QPointF(20, 0)).x(), note->width() - 12);
  EXPECT_LE(loaded("chainSeedChip")->mapToItem(note, QPointF(72, 0)).x(), close->mapToItem(note, QPointF()).x() - 8);
  app.setChainPresetSeed(QString());
  settle();
  EXPECT_EQ(loaded("chainSeedChip"), nullptr);

  // Clearing the id is enough to lift the lock: the preset's name is still set at this point and
  // must not keep the rows dimmed.
  app.setChainPresetId(QString());
  ASSERT_TRUE(waitFor([&] { return item("variationRow")->opacity() == 1.0; }));
  EXPECT_EQ(loaded("chainLockedNote"), nullptr);
  EXPECT_DOUBLE_EQ(item("variationRow")->opacity(), 1.0);
  // Reuses the slider that refused the drag above. Ending 30 px left of the track must now write
  // the minimum, 0.
  drag(variation, QPointF(20, 11), QPointF(-30, 11), 1);
  EXPECT_FLOAT_EQ(app.chaos(), 0);
}

TEST_F(DreamscapePageTest, ValueTextsRoundForShowOnlyAndNameTheSetting) {
  loadAudio();
  // Reads a text part of a row. Some parts are wrapped in an object whose "item" property holds
  // the real text item, so that is followed first. A part that is not found and a wrapper with
  // nothing in it both come out as "(none)".
  const auto text = [&](const char* row, const char* part) {
    QObject* found = item(row)->findChild<QObject*>(QString::fromLatin1(part));
    if (found && found->property("item").isValid()) found = found->property("item").value<QObject*>();
    return found ? found->property("text").toString() : QStringLiteral("(none)");
  };
  struct Case {
    float chaos, brightness;
    const char* variation;
    const char* variationWord;
    const char* brightnessText;
    const char* brightnessWord;
  };
  // The words follow the exact value and the numbers the rounded one: 29.6 reads 30 but is still
  // Subtle, and 69.9 reads 70 but is still Expressive. Neutral includes both of its ends, -30 and
  // 30, while -30.1 is Dark and 30.2 is Bright. The sign also comes from the exact value, so 0.3
  // reads +0 and 0 reads 0; halves round away from zero, so -0.5 reads -1.
  const Case cases[] = {
      {0, -100, "0", "Subtle", "-100", "Dark"},      {29.6f, -30.1f, "30", "Subtle", "-30", "Dark"},
      {30, -30, "30", "Expressive", "-30", "Neutral"}, {69.9f, 0, "70", "Expressive", "0", "Neutral"},
      {70, 0.3f, "70", "Wild", "+0", "Neutral"},     {72.6f, 30, "73", "Wild", "+30", "Neutral"},
      {100, 30.2f, "100", "Wild", "+30", "Bright"},  {50, -0.5f, "50", "Expressive", "-1", "Neutral"},
      {50, 100, "50", "Expressive", "+100", "Bright"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.chaos << " / " << c.brightness);
    app.setChaos(c.chaos);
    app.setBrightness(c.brightness);
    settle(10);
    EXPECT_EQ(text("variationRow", "rowValue"), QString::fromLatin1(c.variation));
    EXPECT_EQ(text("variationRow", "rowBadge"), QString::fromLatin1(c.variationWord));
    EXPECT_EQ(text("brightnessRow", "rowValue"), QString::fromLatin1(c.brightnessText));
    EXPECT_EQ(text("brightnessRow", "rowBadge"), QString::fromLatin1(c.brightnessWord));
  }
  EXPECT_TRUE(log.isEmpty()) << "values written by the program report nothing";

  struct DurationCase {
    float minutes;
    const char* text;
  };
  // One decimal, rounded: 12.25 reads 12.3 and 12.46 reads 12.5. Whole minutes keep their ".0".
  for (const auto& c : {DurationCase{0.5f, "0.5 min"}, DurationCase{3, "3.0 min"}, DurationCase{12.25f, "12.3 min"},
                        DurationCase{12.46f, "12.5 min"}, DurationCase{30, "30.0 min"}}) {
    app.setTargetDuration(c.minutes);
    settle(10);
    EXPECT_EQ(text("durationRow", "rowValue"), QString::fromLatin1(c.text)) << c.minutes;
  }
  EXPECT_EQ(text("durationRow", "rowBadge"), QStringLiteral("(none)")) << "Duration carries no badge";

  app.setStretchLabel(QStringLiteral("Blur Amount"));
  app.setStretchIntensity(3);
  app.setStretchUnit(QStringLiteral("x"));
  settle(10);
  EXPECT_EQ(text("stretchRow", "rowLabel"), QStringLiteral("Blur Amount"));
  EXPECT_EQ(text("stretchRow", "rowValue"), QStringLiteral("3 x"));
  app.setStretchUnit(QString());
  // Stretch is shown without decimals, so 99.5 rounds up to 100.
  app.setStretchIntensity(99.5f);
  settle(10);
  EXPECT_EQ(text("stretchRow", "rowValue"), QStringLiteral("100")) << "no unit, no trailing space";
}

TEST_F(DreamscapePageTest, EachRowsIconSitsAtTheTopEdgeOfItsHeaderLine) {
  loadAudio();
  for (const char* name : {"variationRow", "brightnessRow", "stretchRow", "durationRow"}) {
    SCOPED_TRACE(name);
    QQuickItem* row = item(name);
    QQuickItem* icon = within(row, "rowIcon");
    QQuickItem* label = within(row, "rowLabel");
    ASSERT_NE(icon, nullptr);
    ASSERT_NE(label, nullptr);
    // The icon's box is mapped into the row's coordinates, so the check covers its place and its
    // size at once: 4 px in, at the very top, 14 by 14.
    const QRectF iconBox = icon->mapRectToItem(row, QRectF(0, 0, icon->width(), icon->height()));
    EXPECT_EQ(iconBox, QRectF(4, 0, 14, 14));
    EXPECT_DOUBLE_EQ(label->mapToItem(row, QPointF(0, 0)).y(), 0);
    EXPECT_DOUBLE_EQ(label->height(), 26) << "the label fills the header line, its text centred in it";
  }
}

TEST_F(DreamscapePageTest, TheChainStripShowsTheRandomHintOrTheModuleChips) {
  loadAudio();
  EXPECT_EQ(loaded("chainPreviewStrip"), nullptr) << "no chips, no random style: the slot stays empty";
  EXPECT_EQ(loaded("randomChainHint"), nullptr);
  // The slot keeps its height while empty, so content arriving in it does not push the rest of the
  // page.
  EXPECT_DOUBLE_EQ(item("chainStripSlot")->height(), 24);

  app.setChainPresetPreview(chips({"Dreamtime", "Lowpass", "Reverb"}));
  settle();
  ASSERT_NE(loaded("chainPreviewStrip"), nullptr);
  QQuickItem* row = item("chainPreviewRow");
  QList<QQuickItem*> entries;
  for (QQuickItem* child : row->childItems()) {
    // The row may hold children that are not chips, as a Repeater would be, so the type is used to
    // pick the entries.
    if (child->inherits("QQuickRow")) entries << child;
  }
  ASSERT_EQ(entries.size(), 3);
  // Runs along the row as the layout should: 4 px before the first entry, then each entry's width
  // and 4 px more. After the last entry it must equal the row's own width, which proves the 4 px
  // at the right end as well.
  qreal expectedX = 4;
  for (int i = 0; i < entries.size(); ++i) {
    SCOPED_TRACE(i);
    QQuickItem* chevron = entries[i]->findChild<QQuickItem*>(QStringLiteral("chainChevron"));
    EXPECT_EQ(chevron->isVisible(), i > 0) << "a chevron joins each chip to the one before";
    QQuickItem* chip = entries[i]->findChild<QQuickItem*>(QStringLiteral("chainChip"));
    // The chip's last child is its name. The implicit width is what the text needs, and the chip
    // adds a fixed 29 px for everything around it.
    const qreal nameWidth = chip->childItems().last()->implicitWidth();
    EXPECT_DOUBLE_EQ(chip->width(), nameWidth + 29);
    EXPECT_DOUBLE_EQ(entries[i]->x(), expectedX);
    EXPECT_DOUBLE_EQ(entries[i]->width(), chip->width() + (i > 0 ? 11 : 0));
    expectedX += entries[i]->width() + 4;
  }
  EXPECT_DOUBLE_EQ(row->width(), expectedX);
  QQuickItem* strip = loaded("chainPreviewStrip");
  wheel(strip, QPointF(40, 12), QPoint(0, -120));
  EXPECT_DOUBLE_EQ(strip->property("contentX").toReal(), 0) << "three chips fit: nothing to scroll";

  // More chips than the strip holds: a mouse wheel moves them sideways, 40 px a notch, within the row.
  app.setChainPresetPreview(chips({"Dreamtime", "Lowpass", "Chord Layer", "Resonator", "Shimmer Reverb",
                                   "Stereo Width", "Spectral Freeze", "Granular Cloud"}));
  settle();
  // Fetched again, since a new set of chips may have rebuilt the strip.
  strip = loaded("chainPreviewStrip");
  const qreal lastX = strip->property("contentWidth").toReal() - strip->width();
  // More than 80 px of travel leaves room for two notches, so neither the first step from the left
  // nor the step back from the right end is cut short by the opposite limit.
  ASSERT_GT(lastX, 80);
  wheel(strip, QPointF(40, 12), QPoint(0, -120));
  EXPECT_DOUBLE_EQ(strip->property("contentX").toReal(), 40);
  // Forty notches ask for up to 1600 px, and the position must stop at the limit instead of
  // running past it.
  for (int i = 0; i < 40; ++i) wheel(strip, QPointF(40, 12), QPoint(0, -120));
  EXPECT_DOUBLE_EQ(strip->property("contentX").toReal(), lastX) << "the last chip ends at the strip's end";
  wheel(strip, QPointF(40, 12), QPoint(0, 120));
  EXPECT_DOUBLE_EQ(strip->property("contentX").toReal(), lastX - 40);

  // The chips are still set here, so this shows which of the two wins and not merely that the hint
  // can appear.
  app.setRandomChainStyle(true);
  settle();
  EXPECT_NE(loaded("randomChainHint"), nullptr) << "the random style's hint wins over chips";
  EXPECT_EQ(loaded("chainPreviewStrip"), nullptr);
  app.setRandomChainStyle(false);
  app.setChainPresetPreview(chips({}));
  settle();
  EXPECT_EQ(loaded("randomChainHint"), nullptr);
  EXPECT_EQ(loaded("chainPreviewStrip"), nullptr);
}

TEST_F(DreamscapePageTest, AnIdlePageDrawsNothingNew) {
  // A selected card and a chain strip are on the page, so their drawing counts as idle too.
  app.setPresets(presets(12, 1));
  app.setChainPresetPreview(chips({"Dreamtime", "Reverb"}));
  loadAudio();
  settle(600);
  int frames = 0;
  QObject::connect(view, &QQuickWindow::frameSwapped, view, [&] { ++frames; });
  settle(500);
  EXPECT_EQ(frames, 0) << "nothing moves, so nothing is drawn";
  // The counter has to move once something does; otherwise a counter that never ran would also
  // have passed the check for 0.
  app.setGenerating(true);
  settle(300);
  EXPECT_GT(frames, 0);
}

TEST_F(DreamscapePageTest, EachReturnToTheModeFadesThePageUpFromEightPixelsBelow) {
  loadAudio();
  app.setActiveMode(1);
  settle();
  app.setActiveMode(0);
  QQuickItem* layer = nullptr;
  // The layer is assigned inside the condition, so the wait ends as soon as it appears and the
  // lines below catch it while the fade is still under way.
  ASSERT_TRUE(waitFor([&] { return (layer = qobject_cast<QQuickItem*>(find("dreamscapeReveal"))) != nullptr; }));
  EXPECT_LT(layer->opacity(), 1);
  EXPECT_GT(layer->y(), 0);
  // Offset and opacity must come from the same progress: at an opacity of 0.25 the page sits 6 px
  // low, at 0.75 it sits 2 px low.
  EXPECT_NEAR(layer->y(), (1 - layer->opacity()) * 8, 1e-9) << "the offset shrinks with the fade";
  EXPECT_TRUE(waitFor([&] { return layer->opacity() == 1; }));
  EXPECT_DOUBLE_EQ(layer->y(), 0);
  EXPECT_NE(loaded("parametersPanel"), nullptr);
}
