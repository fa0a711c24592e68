// The parameter editors of an expanded module card in the real window, driven with the mouse and the
// keyboard: which editor each kind of parameter gets, and the values the slider, toggle, segments,
// choice list, seed field and stereo spread send, each with the card's row and the parameter's index.
#include "ChainCardsFixture.h"

#include <QColor>

using nimbral::ui::ChainItemData;
using nimbral::ui::ModuleParamData;

// Each test opens one card at row 1 through openCard, works its editors, and compares the whole
// call log with the strings it expects. An entry such as "param 1 0 0.25" reads as card row,
// parameter index, value sent, so a superfluous or repeated call fails a test just as a wrong
// value does.
class ParamEditorsTest : public ChainCardsTest {
 protected:
  // A collapsed source card, then the card under test, expanded, at row 1.
  void openCard(std::vector<ModuleParamData> params, bool spread = false) {
    // The size has to be read here, because params is moved from in the publish call below.
    ChainItemData card = moduleRow("resonator", 1, static_cast<int>(params.size()));
    card.expanded = true;
    card.supportsSpread = spread;
    publish({{moduleRow("paulstretch", -1, 3), {}}, {card, std::move(params)}});
    // Drops whatever was logged before this point, so that a test can compare the entire list and
    // not just its tail.
    calls.clear();
  }
  // A null item reads as an empty text, so a missing label shows up as a failed comparison and not
  // as a crash.
  QString textOf(QQuickItem* item) const { return item ? item->property("text").toString() : QString(); }
};

namespace {

// A toggle with no options: a number from 0 to 1 that carries the toggle flag.
ModuleParamData toggleParam(const QString& key, float value) {
  ModuleParamData row = numberParam(key, value, 0, 1);
  row.isToggle = true;
  return row;
}

}  // namespace

TEST_F(ParamEditorsTest, EachKindOfParameterGetsItsEditor) {
  // The arguments after the key are the stored value, the minimum and the options. Here the value
  // is 1 and the minimum 0, so "On" is the current option. The flag comes on top, which makes this
  // both a toggle and an option parameter.
  ModuleParamData twoOptionToggle = optionParam("lfo", 1, 0, {"Off", "On"});
  twoOptionToggle.isToggle = true;
  // This number also carries a right-channel text. It gets the same slots as a plain number, and
  // the difference shows only in the readout checked at the end.
  ModuleParamData twoChannels = numberParam("decay", 0.6f, 0, 1);
  twoChannels.hasRightValue = true;
  twoChannels.rightValueText = QStringLiteral("0.7");
  openCard({toggleParam("lfo_enabled", 0),
            optionParam("shape", 0, 0, {"A", "B", "C", "D", "E", "F"}),
            optionParam("scale", 0, 0, {"A", "B", "C", "D", "E", "F", "G"}),
            numberParam("phase_seed", 42, 0, 999999),
            numberParam("phase_seed", 42, 42, 42),
            twoChannels,
            numberParam("order", 2, 2, 2),
            twoOptionToggle});
  // The order of these names is the column order of the table below: expected[p][s] speaks of
  // slotNames[s]. A new slot needs a name here, a column in every row and a higher bound in the
  // inner loop.
  const char* slotNames[] = {"toggleSlot",     "optionLabelSlot",  "valueReadoutSlot", "seedFieldSlot",
                         "segmentRowSlot", "choiceButtonSlot", "fixedValueSlot",   "sliderSlot"};
  // One row per parameter: which of the slots above hold an editor.
  const std::vector<std::vector<bool>> expected = {
      {true, false, false, false, false, false, false, false},  // toggle
      {false, true, false, false, true, false, false, false},   // six options: segments
      {false, true, false, false, false, true, false, false},   // seven: the choice list
      {false, false, false, true, false, false, false, false},  // phase seed
      {false, false, false, true, false, false, true, false},   // phase seed without a range
      {false, false, true, false, false, false, false, true},   // number with a range
      {false, false, true, false, false, false, true, false},   // number without one
      {true, true, false, false, true, false, false, false},    // a toggle with two options
  };
  // p is at once the table's row and the parameter's index on the card, so the table must list the
  // parameters in the order openCard received them.
  for (int p = 0; p < static_cast<int>(expected.size()); ++p) {
    SCOPED_TRACE(testing::Message() << "parameter " << p);
    QQuickItem* row = paramRow(1, p);
    ASSERT_NE(row, nullptr);
    for (int s = 0; s < 8; ++s) {
      // Empty slots are compared as well as filled ones, so an editor that turns up where it does
      // not belong fails too.
      EXPECT_EQ(within(row, slotNames[s])->property("active").toBool(), expected[static_cast<std::size_t>(p)][s])
          << slotNames[s];
    }
    EXPECT_DOUBLE_EQ(row->width(), kEditorWidth);
  }
  EXPECT_EQ(textOf(within(paramRow(1, 5), "valueText")), "0.6");
  // The right channel shows the text it was given behind an "R ", while the left one is formatted
  // from the stored 0.6.
  EXPECT_EQ(textOf(within(paramRow(1, 5), "rightValueText")), "R 0.7");
  twoChannels.hasRightValue = false;
  rewriteParam(1, 5, twoChannels);
  settle(10);
  // Looked up with findChild directly because absence is the expected result: without a right
  // value the label must not exist at all, hidden or not.
  EXPECT_EQ(paramRow(1, 5)->findChild<QObject*>("rightValueText"), nullptr);
}

TEST_F(ParamEditorsTest, TheSliderSendsTheValueUnderThePointerOnAClickAndOnEveryDragMove) {
  openCard({numberParam("mix", 0.5f, 0, 1), numberParam("cutoff", 1000, 80, 8000)});
  QQuickItem* slider = editor(1, 0, "sliderSlot");
  ASSERT_NE(slider, nullptr);
  // The track is 560 px wide, so x = 140 is a quarter of the way along and gives 0 + 0.25 * (1 -
  // 0) = 0.25.
  click(slider, QPointF(140, 10));
  EXPECT_EQ(calls, QStringList{"param 1 0 0.25"});
  EXPECT_DOUBLE_EQ(within(slider, "paramSliderFill")->width(), 140) << "the fill shows the stored value";
  // The thumb is placed by its left edge, 10 px before the end of the fill: 140 - 10 = 130.
  EXPECT_DOUBLE_EQ(within(slider, "paramSliderThumb")->x(), 130);

  calls.clear();
  // The press is at 30, a place none of the moves goes to, so a value sent for it would stand out
  // in the list compared after the release.
  press(slider, QPointF(30, 10));
  EXPECT_TRUE(calls.isEmpty()) << "a press alone sends nothing";
  move(slider, QPointF(280, 10));
  move(slider, QPointF(590, 14));
  // The pointer has left the slider on the left, yet the drag goes on: -40 is held at the range's
  // minimum, as 590 on a 560 px track is held at its maximum.
  move(slider, QPointF(-40, 14));
  release(slider, QPointF(-40, 14));
  EXPECT_EQ(calls, (QStringList{"param 1 0 0.5", "param 1 0 1", "param 1 0 0"}))
      << "beyond the ends the range's ends; a release outside the slider sends nothing more";

  calls.clear();
  // Halfway along a range that does not start at zero: 80 + 0.5 * (8000 - 80) = 4040. The middle
  // number of the call is now 1, the second parameter's index.
  click(editor(1, 1, "sliderSlot"), QPointF(280, 10));
  EXPECT_EQ(calls, QStringList{"param 1 1 4040"});

  // A stored value below the minimum must not give the fill a negative width. It is drawn as the
  // minimum, which puts the thumb's left edge at 0 - 10.
  ModuleParamData below = numberParam("mix", -3, 0, 1);
  rewriteParam(1, 0, below);
  settle(10);
  EXPECT_DOUBLE_EQ(within(slider, "paramSliderFill")->width(), 0);
  EXPECT_DOUBLE_EQ(within(slider, "paramSliderThumb")->x(), -10) << "centred on the track's left end";
}

TEST_F(ParamEditorsTest, TheToggleSendsTheOppositeOfTheStoredValue) {
  // 0.5 sits exactly on the threshold and counts as off, so the first click has to send 1.
  openCard({toggleParam("lfo_enabled", 0.5f)});
  QQuickItem* toggle = editor(1, 0, "toggleSlot");
  ASSERT_NE(toggle, nullptr);
  EXPECT_FALSE(toggle->property("on").toBool()) << "0.5 is off";
  click(toggle);
  EXPECT_TRUE(toggle->property("on").toBool());
  // This click sends 0 only if the 1 from the first click was stored and came back to the toggle.
  click(toggle);
  EXPECT_EQ(calls, (QStringList{"param 1 0 1", "param 1 0 0"}));
}

TEST_F(ParamEditorsTest, ASegmentSendsItsOptionAndTheHighlightFollowsTheStoredValue) {
  const QStringList options = {"Sine", "Triangle", "Square", "Noise"};
  openCard({optionParam("shape", 2, 2, options), optionParam("even", 0, 0, {"Wide", "Wide", "Wide"})});
  QQuickItem* segments = editor(1, 0, "segmentRowSlot");
  ASSERT_NE(segments, nullptr);
  // The range starts at 2, so place 2 stands for the value 2 + 2 = 4. By the second click that
  // segment is already current, and it must send again all the same.
  click(within(segments, "segmentCell2"));
  click(within(segments, "segmentCell2"));
  EXPECT_EQ(calls, (QStringList{"param 1 0 4", "param 1 0 4"})) << "min + the segment's place, also when current";

  struct Case {
    float value;
    int highlighted;  // -1: none
  };
  // The expected places follow from taking away the minimum 2 and rounding halves away from zero:
  // 3.4 gives 1.4 and place 1, 3.5 gives 1.5 and place 2. At the edges 1.5 gives -0.5, which
  // becomes -1, and 5.5 gives 3.5, which becomes 4. Neither is a place among four segments, so
  // nothing is highlighted.
  const Case cases[] = {{2, 0}, {3.4f, 1}, {3.5f, 2}, {1.5f, -1}, {5.4f, 3}, {5.5f, -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "value " << c.value);
    rewriteParam(1, 0, optionParam("shape", c.value, 2, options));
    settle(10);
    // All four cells are checked, so a highlight left behind by the previous value is caught.
    for (int k = 0; k < 4; ++k) {
      const QString name = QStringLiteral("segmentCell%1").arg(k);
      EXPECT_EQ(within(segments, name.toLatin1().constData())->property("selected").toBool(), k == c.highlighted);
    }
  }
  // Three labels of one length share the row evenly, 3 px apart.
  QQuickItem* even = editor(1, 1, "segmentRowSlot");
  // Two gaps of 3 px take 6 px from the row, and the rest is split in three. The tolerance of half
  // a pixel leaves room for rounding.
  for (const char* cell : {"segmentCell0", "segmentCell1", "segmentCell2"}) {
    EXPECT_NEAR(within(even, cell)->width(), (kEditorWidth - 6) / 3, 0.5) << cell;
  }
}

namespace {

// Twelve names, enough for the choice list, which takes over from the segments at seven options.
// The tests below rely on the count (the popup's height, optionEntry11) and on the order: "Minor"
// is place 3 and "Harmonics" place 6.
const QStringList presets = {"Fifth", "Octaves", "Major", "Minor", "Sus4",  "Power",
                             "Harmonics", "Subharm.", "Gamelan", "Bells", "Drone", "Ethereal"};

}  // namespace

TEST_F(ParamEditorsTest, TheChoiceListSendsTheChosenOptionAndCloses) {
  // The stored 5 with the minimum 2 means place 5 - 2 = 3, "Minor".
  openCard({optionParam("preset_index", 5, 2, presets)});
  QQuickItem* button = editor(1, 0, "choiceButtonSlot");
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(textOf(within(button, "choiceLabel")), "Minor");
  click(within(button, "choiceBox"));
  // The button's popup property holds the list only while there is one. It is set as soon as the
  // click is handled, but "opened" may follow later, hence the wait.
  QObject* popup = button->property("popup").value<QObject*>();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(waitFor([&] { return popup->property("opened").toBool(); }));
  // Twelve options of 28 px, eleven gaps of 1 px and 4 px of padding at both ends: 336 + 11 + 8 =
  // 355, the same as 29 * 12 + 7.
  EXPECT_DOUBLE_EQ(popup->property("height").toReal(), 29 * 12 + 7);
  EXPECT_DOUBLE_EQ(popup->property("width").toReal(), 200);
  QQuickItem* current = item("optionEntry3");
  ASSERT_NE(current, nullptr);
  EXPECT_TRUE(current->property("selected").toBool());
  EXPECT_FALSE(item("optionEntry4")->property("selected").toBool());

  click(item("optionEntry6"));
  EXPECT_EQ(calls, QStringList{"param 1 0 8"}) << "min 2 + the sixth place";
  // Asks the button again and does not use the popup pointer from above, since that object may be
  // gone once the list has closed.
  EXPECT_TRUE(waitFor([&] { return button->property("popup").value<QObject*>() == nullptr; }));
  EXPECT_EQ(textOf(within(button, "choiceLabel")), "Harmonics") << "after the controller stored it";

  // A click inside the list that meets no option (its padding, the 1-px gap between two options)
  // closes it and chooses nothing.
  calls.clear();
  // Opens the list afresh for each miss, because every miss closes it. Without a popup the result
  // is false before anything is read from it.
  const auto openList = [&] {
    click(within(button, "choiceBox"));
    QObject* opened = button->property("popup").value<QObject*>();
    return opened && waitFor([&] { return opened->property("opened").toBool(); });
  };
  // The points are relative to the named option and lie just outside it: 2 px into the 4 px
  // padding, or at 28.2, between the option's end at 28 and the next one's start at 29.
  const struct {
    const char* where;
    const char* entry;
    QPointF at;
  } misses[] = {{"the padding above the first option", "optionEntry0", QPointF(100, -2)},
                {"the padding left of an option", "optionEntry5", QPointF(-2, 14)},
                {"the gap below an option", "optionEntry2", QPointF(100, 28.2)}};
  for (const auto& miss : misses) {
    SCOPED_TRACE(miss.where);
    ASSERT_TRUE(openList());
    QQuickItem* entry = item(miss.entry);
    ASSERT_NE(entry, nullptr);
    click(entry, miss.at);
    EXPECT_TRUE(waitFor([&] { return button->property("popup").value<QObject*>() == nullptr; }));
    EXPECT_TRUE(calls.isEmpty()) << calls.join(", ").toStdString();
  }
}

TEST_F(ParamEditorsTest, TheChoiceListOpensUpwardNearTheWindowsBottomAndEscapeOnlyClosesIt) {
  std::vector<ModuleParamData> params;
  // Nine sliders come first, so that the choice button is parameter 9 and the column is long
  // enough to be scrolled.
  for (int i = 0; i < 9; ++i) params.push_back(numberParam(QStringLiteral("level_%1").arg(i), 0.5f, 0, 1));
  params.push_back(optionParam("preset_index", 5, 2, presets));
  openCard(params);
  QQuickItem* button = editor(1, 9, "choiceButtonSlot");
  ASSERT_NE(button, nullptr);
  QQuickItem* box = within(button, "choiceBox");
  // Scrolled so that the button sits 40 px above the column's bottom edge.
  const qreal inContent = box->mapToItem(host->property("contentItem").value<QQuickItem*>(), QPointF(0, 0)).y();
  // The button's top in content coordinates less (height - 40) is the scroll position that puts it
  // 40 px above the lower edge of the view.
  host->setProperty("contentY", inContent - (host->height() - 40));
  settle(20);
  const qreal boxTop = box->mapToScene(QPointF(0, 0)).y();
  // Guards the setup: with room for the 28 px button and the 355 px list below it, the list would
  // have no reason to open upward and the checks that follow would mean nothing.
  ASSERT_GT(boxTop + 28 + 355, view->height()) << "the list would not fit below";

  click(box);
  QObject* popup = button->property("popup").value<QObject*>();
  ASSERT_NE(popup, nullptr);
  ASSERT_TRUE(waitFor([&] { return popup->property("opened").toBool(); }));
  // The list's own edges are worked out from its first and last options, with the 4 px of padding
  // added at either end.
  const qreal top = item("optionEntry0")->mapToScene(QPointF(0, 0)).y() - 4;
  const qreal bottom = item("optionEntry11")->mapToScene(QPointF(0, 28)).y() + 4;
  EXPECT_GE(top, 0);
  EXPECT_LE(bottom, boxTop) << "the list opens above its button";

  // Escape has a meaning on the page only while selection is enabled. With the handler logging
  // into calls, a key that slips past the list leaves a trace.
  app.setSelectionEnabled(true);
  app.on_toggle_selection([this] { calls << QStringLiteral("toggle selection"); });
  keyClick(Qt::Key_Escape);
  EXPECT_TRUE(waitFor([&] { return button->property("popup").value<QObject*>() == nullptr; }));
  EXPECT_TRUE(calls.isEmpty()) << "Escape closed the list and did nothing behind it";
}

TEST_F(ParamEditorsTest, TheSeedFieldSendsEveryEditAndCountsTextThatIsNoNumberAsZero) {
  openCard({numberParam("phase_seed", 42, 0, 999999)});
  QQuickItem* field = editor(1, 0, "seedFieldSlot");
  ASSERT_NE(field, nullptr);
  QQuickItem* input = within(field, "seedInput");
  EXPECT_EQ(textOf(input), "42");
  click(input);
  ASSERT_TRUE(input->hasActiveFocus());
  // Selects the old seed so that the first digit replaces it. Otherwise the digits would join the
  // 42.
  keyClick(Qt::Key_A, Qt::ControlModifier);
  type("123");
  EXPECT_EQ(calls, (QStringList{"param 1 0 1", "param 1 0 12", "param 1 0 123"}));
  EXPECT_EQ(textOf(input), "123");

  calls.clear();
  keyClick(Qt::Key_A, Qt::ControlModifier);
  type("abc");
  EXPECT_EQ(textOf(input), "123") << "the box takes no letters";
  // The refused letters left both the text and its selection alone, so one Backspace empties the
  // whole box.
  keyClick(Qt::Key_Backspace);
  EXPECT_EQ(textOf(input), "");
  EXPECT_TRUE(calls.isEmpty()) << "letters and an empty box send nothing";
  type("-");
  EXPECT_EQ(calls, QStringList{"param 1 0 0"}) << "a lone sign is no number: it counts as 0";
  EXPECT_EQ(textOf(input), "-") << "the stored 0 is the echo of what is being typed";
  // The text is now "-5", below the minimum, so 0 is sent a second time. Every edit reports, even
  // when the value stays the same.
  type("5");
  EXPECT_EQ(calls, (QStringList{"param 1 0 0", "param 1 0 0"})) << "a negative seed is 0";

  calls.clear();
  keyClick(Qt::Key_A, Qt::ControlModifier);
  type("1234567");
  // Only the last call matters here: the seventh digit takes the number past the maximum, and both
  // the value sent and the text are brought down to 999999.
  EXPECT_EQ(calls.last(), "param 1 0 999999");
  EXPECT_EQ(textOf(input), "999999");

  // The die asks for a new seed; the controller's answer shows though the box still has the focus.
  calls.clear();
  click(within(field, "seedDie"));
  EXPECT_EQ(calls, QStringList{"reroll 1 0"});
  ASSERT_TRUE(input->hasActiveFocus());
  // Plays the controller's answer to the reroll. The half in 4242.5 also shows that the box rounds
  // to a whole number, upward here.
  rewriteParam(1, 0, numberParam("phase_seed", 4242.5f, 0, 999999));
  settle(10);
  EXPECT_EQ(textOf(input), "4243");

  // A text that is no number sends 0, and the stored seed shows again when the editing ends.
  keyClick(Qt::Key_A, Qt::ControlModifier);
  type(".");
  // The log was not cleared after the reroll, so its entry still comes first.
  EXPECT_EQ(calls, (QStringList{"reroll 1 0", "param 1 0 0"}));
  // While the box was being edited the "." stayed, though 0 was stored. Return ends the editing
  // and lets the stored value replace it.
  keyClick(Qt::Key_Return);
  EXPECT_EQ(textOf(input), "0");
}

TEST_F(ParamEditorsTest, TheStereoSpreadIsSetOnPressAndOnEveryMove) {
  openCard({numberParam("mix", 0.5f, 0, 1)}, true);
  QQuickItem* spread = within(card(1), "spreadSlider");
  ASSERT_NE(spread, nullptr);
  // Both positions are mapped into the card, since y values from different parents cannot be
  // compared.
  EXPECT_LT(spread->mapToItem(card(1), QPointF(0, 0)).y(), paramRow(1, 0)->mapToItem(card(1), QPointF(0, 0)).y())
      << "the spread comes first";
  // Unlike a parameter's slider, which waits for a move or a full click, this one sends on the
  // press: 280 / 560 = 0.5.
  press(spread, QPointF(280, 12));
  EXPECT_EQ(calls, QStringList{"spread 1 0.5"}) << "the press sets it at once";
  move(spread, QPointF(0, 12));
  move(spread, QPointF(590, 30));
  release(spread, QPointF(590, 30));
  EXPECT_EQ(calls, (QStringList{"spread 1 0.5", "spread 1 0", "spread 1 1"}));
  EXPECT_DOUBLE_EQ(within(spread, "spreadFill")->width(), kEditorWidth);
  // The thumb's x is its left edge, so at full spread it stands half its width before the end of
  // the track.
  EXPECT_DOUBLE_EQ(within(spread, "spreadThumb")->x(), kEditorWidth - 7) << "the 14 px thumb centred on the end";

  calls.clear();
  // Sent through QTest directly in order to name the right button. The press sends 140 / 560 =
  // 0.25 and the release adds nothing.
  QTest::mousePress(view, Qt::RightButton, Qt::NoModifier, scenePoint(spread, QPointF(140, 12)));
  QTest::mouseRelease(view, Qt::RightButton, Qt::NoModifier, scenePoint(spread, QPointF(140, 12)));
  settle(10);
  EXPECT_EQ(calls, QStringList{"spread 1 0.25"}) << "any button sets it";

  struct Case {
    float spread;
    const char* readout;
    QColor colour;
  };
  // The colour does not follow the rounded text: 0.0005 and 0.002 both read "0%", but only the
  // first is grey like a true zero. 0.125 is 12.5 % and rounds up to 13.
  const Case cases[] = {{0, "0%", QColor("#90A39F")},     {0.0005f, "0%", QColor("#90A39F")},
                        {0.002f, "0%", QColor("#F0F0F2")}, {0.125f, "13%", QColor("#F0F0F2")},
                        {1, "100%", QColor("#F0F0F2")}};
  QQuickItem* readout = within(card(1), "spreadReadout");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "spread " << c.spread);
    // Starts from a copy of the published row so that only the spread changes between the cases.
    ChainItemData row = published[1].row;
    row.spread = c.spread;
    rewriteCard(1, row);
    settle(10);
    EXPECT_EQ(textOf(readout), c.readout);
    EXPECT_EQ(readout->property("color").value<QColor>(), c.colour);
  }
}
