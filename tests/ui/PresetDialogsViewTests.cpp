// The Save Preset, Delete Preset and chain seed dialogs in the real window, driven with the mouse and
// the keyboard: what they hand to the window's callbacks, how each closes, the icon picker, the chain
// summary, and what Escape does in them and in their fields.
#include "WindowViewFixture.h"

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QRectF>

#include <memory>
#include <vector>

#include "ui/shell/UiLookups.h"

namespace {

// Mapping the item's own rectangle into scene coordinates lets items with different parents be
// compared, so a cell deep inside the card can be tested against the card itself.
QRectF sceneRect(QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); }

// The ids double as the ends of the cells' object names, so "moon" is looked up as
// "iconChoice-moon". The order matters in one place: the icon test clicks through the list and
// then expects the last id, "music", to be still chosen.
const char* const kIconIds[] = {"link", "waveform", "sparkle", "cloud",   "moon",      "sun",   "flame", "leaf",
                                "drop", "bolt",     "star",    "heart",   "tornado",   "snowflake", "globe", "music"};

// The rows differ in name alone; kind and colour are the same for all of them. The model is handed
// out as a shared pointer, the form in which the tests pass it to the window.
std::shared_ptr<nimbral::ui::ChainPreviewModel> chips(const std::vector<const char*>& names) {
  std::vector<nimbral::ui::ChainPreviewItemData> rows;
  for (const char* name : names) rows.push_back({QStringLiteral("reverb"), QString::fromLatin1(name), QColor(0x63, 0xB3, 0xED)});
  return std::make_shared<nimbral::ui::ChainPreviewModel>(std::move(rows));
}

}  // namespace

// The window's callbacks write a line into one shared log, and the tests compare that log as a
// whole. A call that is missing, doubled or out of order therefore fails a test just as a wrong
// argument does.
class PresetDialogsTest : public WindowViewTest {
 protected:
  // A fatal failure in the base SetUp returns from that function alone, so it has to be asked for
  // here before the window is used.
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    passIntro();
    // Escape behind a dialog would turn the trim off first, then the filter.
    app.setInputLoaded(true);
    // Selection and filter are both on so that an Escape slipping past a dialog leaves a trace in
    // the log. Without them, the tests that expect an empty log after Escape would prove nothing.
    app.setSelectionEnabled(true);
    app.setFilterEnabled(true);
    app.on_toggle_selection([this] { log << "toggle-selection"; });
    app.on_toggle_filter([this] { log << "toggle-filter"; });
    // The arg overload taking all three strings fills the places in one pass, so a name that
    // itself contains "%2" is not taken for a placeholder.
    app.on_save_preset([this](const QString& name, const QString& icon, const QString& description) {
      log << QStringLiteral("save-preset %1|%2|%3").arg(name, icon, description);
    });
    app.on_confirm_delete_preset([this] { log << "confirm-delete-preset"; });
    app.on_apply_seed([this](const QString& text) { log << "apply-seed " + text; });
    settle(300);
  }

  // The setter comes in as a member pointer, so one helper serves the three dialogs. The result is
  // null when the loader holds nothing, which callers check before using it.
  QQuickItem* openDialog(void (nimbral::ui::MainWindow::*setOpen)(bool), const char* loader) {
    (app.*setOpen)(true);
    settle();
    QQuickItem* dialog = loaded(loader);
    // The seed dialog rises into place; the preset dialogs show at once.
    if (dialog && dialog->property("reveal").isValid()) {
      // This has to be an EXPECT: the ASSERT macros return without a value and do not compile in a
      // function that returns a pointer.
      EXPECT_TRUE(waitUntilRevealed(dialog));
    }
    return dialog;
  }
  QQuickItem* openSavePreset() { return openDialog(&nimbral::ui::MainWindow::setSavePresetDialogOpen, "savePresetDialog"); }
  // Parts are looked up afresh through the loader on each call, so a lookup made after reopening
  // finds the item of the current dialog.
  QQuickItem* part(const char* loader, const char* name) const {
    return within(loaded(loader), name);
  }
  QQuickItem* save(const char* name) const { return part("savePresetDialog", name); }
  QQuickItem* seed(const char* name) const { return part("chainSeedDialog", name); }

  QStringList log;
};

// The summary adds 100 px to the card, and centring spreads that over both ends. In a dialog 800
// px high the card's top would go from (800 - 502) / 2 = 149 to (800 - 602) / 2 = 99.
TEST_F(PresetDialogsTest, SavePresetCardIsTallerWithTheChainSummaryAndStaysCentred) {
  QQuickItem* dialog = openSavePreset();
  ASSERT_NE(dialog, nullptr);
  QQuickItem* card = save("savePresetCard");
  EXPECT_EQ(loaded("chainSummary"), nullptr);
  EXPECT_DOUBLE_EQ(card->width(), 480);
  EXPECT_DOUBLE_EQ(card->height(), 502);
  EXPECT_DOUBLE_EQ(card->y(), (dialog->height() - 502) / 2);
  app.setSavePresetChain(chips({"Reverb", "Delay", "Chorus"}));
  app.setSavePresetModuleCount(3);
  settle();
  ASSERT_NE(loaded("chainSummary"), nullptr);
  EXPECT_DOUBLE_EQ(card->height(), 602);
  EXPECT_DOUBLE_EQ(card->x(), (dialog->width() - 480) / 2);
  EXPECT_DOUBLE_EQ(card->y(), (dialog->height() - 602) / 2);
  // Everything in the card, the buttons at its foot included, lies inside it.
  const QRectF cardRect = sceneRect(card);
  for (const char* name : {"savePresetSave", "savePresetCancel", "iconChoice-music", "presetDescriptionField"})
    EXPECT_TRUE(cardRect.contains(sceneRect(save(name)))) << name;
}

TEST_F(PresetDialogsTest, SavePresetHandsOverWhatWasTypedAndPickedThenStartsAfreshNextTime) {
  openSavePreset();
  // The name is still empty here, so the click must neither reach the callback nor close the
  // dialog.
  click(save("savePresetSave"));
  EXPECT_TRUE(log.isEmpty()) << "Save does nothing without a name";
  EXPECT_TRUE(app.savePresetDialogOpen());

  click(save("presetNameField"));
  type(QStringLiteral("Night rain"));
  EXPECT_EQ(app.savePresetName(), QStringLiteral("Night rain"));
  // QColor::name() gives lower-case "#rrggbb", so the expected colour has to be written in lower
  // case too.
  EXPECT_EQ(save("savePresetSave")->property("color").value<QColor>().name(), "#e4e0d4") << "Save lights up";
  click(save("iconChoice-moon"));
  click(save("presetDescriptionField"));
  // The tags show that the description is carried as typed, from the field through the property to
  // the callback, with nothing stripped or escaped.
  type(QStringLiteral("Slow <b>and</b> wide"));
  EXPECT_EQ(app.savePresetDescription(), QStringLiteral("Slow <b>and</b> wide"));
  click(save("savePresetSave"));
  // Comparing with a one-entry list also proves that the earlier click without a name left no late
  // call behind.
  EXPECT_EQ(log, QStringList{"save-preset Night rain|moon|Slow <b>and</b> wide"});
  EXPECT_FALSE(app.savePresetDialogOpen());
  // Saving resets the three properties, with "link" as the icon to start from. The second opening
  // below checks that the field and the cells follow them.
  EXPECT_EQ(app.savePresetName(), QString());
  EXPECT_EQ(app.savePresetIcon(), QStringLiteral("link"));
  EXPECT_EQ(app.savePresetDescription(), QString());

  // A name of one space is a name.
  log.clear();
  openSavePreset();
  EXPECT_EQ(save("presetNameField")->property("text").toString(), QString());
  EXPECT_TRUE(save("iconChoice-link")->property("chosen").toBool());
  click(save("presetNameField"));
  type(QStringLiteral(" "));
  click(save("savePresetSave"));
  // Of the two spaces after "save-preset", the first belongs to the log format and the second is
  // the name. The description is empty, so the line ends at the bar.
  EXPECT_EQ(log, QStringList{"save-preset  |link|"});
}

// Escape is tried with no field clicked yet, then from the name field, then from the description.
// Return in the name field must not save either, which the empty log shows although a name has
// been typed.
TEST_F(PresetDialogsTest, SavePresetClosesByCancelOrABesideClickAndIgnoresEscapeEverywhere) {
  openSavePreset();
  keyClick(Qt::Key_Escape);
  click(save("presetNameField"));
  type(QStringLiteral("Dusk"));
  keyClick(Qt::Key_Escape);
  keyClick(Qt::Key_Return);
  click(save("presetDescriptionField"));
  keyClick(Qt::Key_Escape);
  EXPECT_TRUE(app.savePresetDialogOpen());
  EXPECT_EQ(app.savePresetName(), QStringLiteral("Dusk"));
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();

  // A press on Cancel released beside it is no click; a click on the card is no click beside it.
  QQuickItem* cancel = save("savePresetCancel");
  press(cancel);
  release(cancel, QPointF(-60, 18));
  QQuickItem* card = save("savePresetCard");
  click(card, QPointF(10, 10));
  // This point lies one pixel inside the card's right edge. The click that closes the dialog
  // further down lies one pixel outside its left edge, so the two pin down where the card ends.
  click(card, QPointF(card->width() - 1, card->height() / 2));
  EXPECT_TRUE(app.savePresetDialogOpen());
  click(cancel);
  EXPECT_FALSE(app.savePresetDialogOpen());
  EXPECT_EQ(app.savePresetName(), QString()) << "what was typed is dropped";

  QQuickItem* dialog = openSavePreset();
  click(save("iconChoice-star"));
  // The card is fetched again because the dialog has been closed and reopened since the last
  // lookup.
  card = save("savePresetCard");
  click(dialog, QPointF(card->x() - 1, card->y() + 100));
  EXPECT_FALSE(app.savePresetDialogOpen());
  EXPECT_EQ(app.savePresetIcon(), QStringLiteral("link"));
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();

  // Once it is gone, Escape reaches the window again.
  keyClick(Qt::Key_Escape);
  // The filter is on as well, yet a single entry is expected: one Escape goes to the selection and
  // stops there.
  EXPECT_EQ(log, QStringList{"toggle-selection"});
}

TEST_F(PresetDialogsTest, EveryOneOfTheSixteenIconsIsChosenByMouse) {
  openSavePreset();
  const QRectF cardRect = sceneRect(save("savePresetCard"));
  for (const char* id : kIconIds) {
    SCOPED_TRACE(id);
    // The temporary string lives until the end of the whole expression, so the pointer from
    // c_str() is valid throughout the lookup.
    QQuickItem* cell = save((std::string("iconChoice-") + id).c_str());
    ASSERT_NE(cell, nullptr);
    EXPECT_TRUE(cardRect.contains(sceneRect(cell))) << "in reach inside the card";
    click(cell);
    EXPECT_EQ(app.savePresetIcon(), QString::fromLatin1(id));
    // Counting over all the cells catches a previous choice that stays lit, which a look at the
    // clicked cell alone would miss.
    int chosen = 0;
    for (const char* other : kIconIds)
      chosen += save((std::string("iconChoice-") + other).c_str())->property("chosen").toBool() ? 1 : 0;
    EXPECT_EQ(chosen, 1);
    // The expected picture comes from the same lookup functions the interface offers, so this
    // checks that the preview follows the choice, not which glyph belongs to which id.
    EXPECT_EQ(save("iconPreviewGlyph")->property("source").toUrl(),
              nimbral::ui::glyphUrl(nimbral::ui::customPresetGlyphFor(QString::fromLatin1(id))));
  }
  // A press released beside the cell chooses nothing; an id no cell has leaves every cell unchosen.
  press(save("iconChoice-sun"));
  // The loop ended on "music", so that choice must survive a press on the sun cell that is let go
  // 100 px to its left.
  release(save("iconChoice-sun"), QPointF(-100, 20));
  EXPECT_EQ(app.savePresetIcon(), QStringLiteral("music"));
  app.setSavePresetIcon(QStringLiteral("comet"));
  settle();
  for (const char* id : kIconIds) EXPECT_FALSE(save((std::string("iconChoice-") + id).c_str())->property("chosen").toBool());
}

// The chain keeps its single chip while the count goes up to 12, which shows that the pill reads
// the count property and not the number of rows.
TEST_F(PresetDialogsTest, ChainSummaryCountsModulesAlwaysInThePluralAndTheDurationToATenth) {
  app.setSavePresetChain(chips({"Reverb"}));
  app.setSavePresetModuleCount(1);
  openSavePreset();
  struct Count {
    int count;
    const char* text;
  };
  for (const Count& c : {Count{1, "1 modules"}, Count{2, "2 modules"}, Count{12, "12 modules"}}) {
    app.setSavePresetModuleCount(c.count);
    settle();
    EXPECT_EQ(within(loaded("chainSummary"), "moduleCountPill")->property("text").toString(),
              QString::fromLatin1(c.text));
  }
  struct Duration {
    float minutes;
    const char* text;
  };
  // Halves round up: 1.25 and 2.25 are exact in binary and must give 1.3 and 2.3, where rounding
  // to even would give 1.2 and 2.2. The float 0.35f lies just below 0.35, so formatting its exact
  // value would give 0.3; multiplied by ten in single precision it becomes 3.5, which rounds to 4
  // and gives 0.4. 59.99 becomes 60.0 min, with no change to hours.
  const Duration durations[] = {{3.0f, "3.0 min"},   {2.46f, "2.5 min"},   {1.25f, "1.3 min"}, {2.25f, "2.3 min"},
                                {9.96f, "10.0 min"}, {59.99f, "60.0 min"}, {0.04f, "0.0 min"}, {0.0f, "0.0 min"},
                                {0.35f, "0.4 min"}};
  for (const Duration& d : durations) {
    SCOPED_TRACE(d.minutes);
    app.setSavePresetDuration(d.minutes);
    settle();
    EXPECT_EQ(within(loaded("chainSummary"), "durationPill")->property("text").toString(),
              QString::fromLatin1(d.text));
  }

  // The chips are the chain's rows, whatever the count says; too many scroll sideways under the wheel.
  app.setSavePresetChain(chips({"Spectral Freeze", "Shimmer Reverb", "Frequency Shifter", "Tape Saturation",
                                "Polyrhythm Tremolo", "Temporal Evolution"}));
  app.setSavePresetModuleCount(8);
  settle();
  QQuickItem* row = within(loaded("chainSummary"), "chainChips");
  ASSERT_NE(row, nullptr);
  // The chips must overflow the row first, or the wheel would have nothing to scroll and the check
  // on contentX would fail for the wrong reason.
  EXPECT_GT(row->property("contentWidth").toReal(), row->width());
  const QPointF headerBefore = sceneRect(within(loaded("chainSummary"), "durationPill")).topLeft();
  // The wheel turns vertically by two notches of 120, and the row must turn that into a sideways
  // move. The pill's place in the scene is compared before and after, since the header must not
  // travel with the chips.
  wheel(row, QPointF(100, 13), QPoint(0, -240));
  EXPECT_GT(row->property("contentX").toReal(), 0);
  EXPECT_EQ(sceneRect(within(loaded("chainSummary"), "durationPill")).topLeft(), headerBefore);
}

TEST_F(PresetDialogsTest, DeletePresetAsksTheControllerAndCancelsOnAnyOtherClick) {
  app.setDeletePresetName(QStringLiteral("Night <i>rain</i>"));
  QQuickItem* dialog = openDialog(&nimbral::ui::MainWindow::setDeletePresetDialogOpen, "deletePresetDialog");
  ASSERT_NE(dialog, nullptr);
  QQuickItem* message = part("deletePresetDialog", "deletePresetMessage");
  EXPECT_EQ(message->property("text").toString(),
            QStringLiteral("Are you sure you want to delete \"Night <i>rain</i>\"? This cannot be undone."));
  // The name changes while the dialog is open, so the message has to follow the property and not
  // keep the text it opened with. An empty name leaves the quotes standing.
  app.setDeletePresetName(QString());
  settle();
  EXPECT_EQ(message->property("text").toString(),
            QStringLiteral("Are you sure you want to delete \"\"? This cannot be undone."));

  // Neither key may confirm or cancel, and a press on the confirm button released 30 px to its
  // left may do neither as well.
  keyClick(Qt::Key_Escape);
  keyClick(Qt::Key_Return);
  QQuickItem* confirm = part("deletePresetDialog", "deletePresetConfirm");
  press(confirm);
  release(confirm, QPointF(-30, 17));
  EXPECT_TRUE(app.deletePresetDialogOpen());
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
  click(confirm);
  EXPECT_EQ(log, QStringList{"confirm-delete-preset"});
  EXPECT_TRUE(app.deletePresetDialogOpen()) << "the controller closes it when it has the preset";

  // A name is set again so that the check for an empty one below shows the cancel clearing it.
  app.setDeletePresetName(QStringLiteral("Dusk"));
  click(message);
  EXPECT_FALSE(app.deletePresetDialogOpen()) << "a click on the message cancels like Cancel";
  EXPECT_EQ(app.deletePresetName(), QString());
  openDialog(&nimbral::ui::MainWindow::setDeletePresetDialogOpen, "deletePresetDialog");
  click(part("deletePresetDialog", "deletePresetCancel"));
  EXPECT_FALSE(app.deletePresetDialogOpen());
  // The log still holds just the entry from the confirm click, so neither way of cancelling called
  // back.
  EXPECT_EQ(log, QStringList{"confirm-delete-preset"});
}

TEST_F(PresetDialogsTest, SeedFieldTakesTheFocusAndEveryEditAndHandsItsTextToApply) {
  app.setSeedDialogCode(QStringLiteral("abc"));
  openDialog(&nimbral::ui::MainWindow::setSeedDialogOpen, "chainSeedDialog");
  QQuickItem* input = seed("seedInput");
  ASSERT_NE(input, nullptr);
  EXPECT_TRUE(input->hasActiveFocus());
  // End puts the caret behind "abc" wherever the field placed it on gaining focus, so the typed
  // letter lands last.
  keyClick(Qt::Key_End);
  type(QStringLiteral("d"));
  EXPECT_EQ(app.seedDialogCode(), QStringLiteral("abcd"));
  // Selecting everything first makes the next letter replace the text instead of adding to it, and
  // the property must follow that edit too.
  keyClick(Qt::Key_A, Qt::ControlModifier);
  type(QStringLiteral("x"));
  EXPECT_EQ(app.seedDialogCode(), QStringLiteral("x"));
  keyClick(Qt::Key_Return);
  type(QStringLiteral("y"));
  EXPECT_EQ(app.seedDialogCode(), QStringLiteral("x\ny")) << "Enter starts a new line";

  click(seed("seedClear"));
  EXPECT_EQ(app.seedDialogCode(), QString());
  EXPECT_TRUE(seed("seedPlaceholder")->isVisible());
  // The focus must return to the field after a click on Clear, because the typing further down
  // goes on without clicking the field.
  EXPECT_TRUE(input->hasActiveFocus());
  click(seed("seedApply"));
  EXPECT_TRUE(log.isEmpty()) << "Apply does nothing without a text";

  QGuiApplication::clipboard()->setText(QStringLiteral("PASTED"));
  type(QStringLiteral("[]"));
  // One step left puts the caret between the brackets. Pasting there gives "[PASTED]", whereas
  // appending at the end would give "[]PASTED".
  keyClick(Qt::Key_Left);
  click(seed("seedPaste"));
  EXPECT_EQ(app.seedDialogCode(), QStringLiteral("[PASTED]")) << "pasted at the caret";
  click(seed("seedApply"));
  EXPECT_EQ(log, QStringList{"apply-seed [PASTED]"});
  EXPECT_TRUE(app.seedDialogOpen()) << "the controller closes it once the code applied";
}

TEST_F(PresetDialogsTest, SeedErrorStaysUntilTheDialogClosesAndEscapeInTheFieldDoesNothing) {
  app.setSeedDialogCode(QStringLiteral("junk"));
  openDialog(&nimbral::ui::MainWindow::setSeedDialogOpen, "chainSeedDialog");
  QQuickItem* frame = seed("seedFrame");
  // The height is taken before the error is set, as the base for the comparison once the error row
  // has appeared.
  const qreal frameHeight = frame->height();
  EXPECT_FALSE(seed("seedErrorRow")->isVisible());
  app.setSeedError(QStringLiteral("Invalid chain code"));
  settle();
  EXPECT_TRUE(seed("seedErrorRow")->isVisible());
  EXPECT_EQ(seed("seedErrorText")->property("text").toString(), QStringLiteral("Invalid chain code"));
  // The border is a grouped property, so its object is fetched first and the colour is read from
  // that.
  EXPECT_EQ(frame->property("border").value<QObject*>()->property("color").value<QColor>().name(), "#f87171");
  EXPECT_LT(frame->height(), frameHeight) << "the error row takes its height from the field";
  type(QStringLiteral("!"));
  click(seed("seedClear"));
  EXPECT_EQ(app.seedError(), QStringLiteral("Invalid chain code")) << "editing leaves the error in place";

  // Escape typed into the field leaves the dialog, its text and its error as they are, and reaches
  // nothing behind it (with a trim selection on, the window would turn it off).
  int toggles = 0;
  // Selection toggles are counted apart from the log; a filter toggle would still show up in the
  // log checked below.
  app.on_toggle_selection([&] { ++toggles; });
  app.setSelectionEnabled(true);
  type(QStringLiteral("kept"));
  // Without the focus in the field the Escape would be delivered elsewhere, and the checks after
  // it would say nothing about the field.
  ASSERT_TRUE(seed("seedInput")->hasActiveFocus());
  keyClick(Qt::Key_Escape);
  keyClick(Qt::Key_Escape, Qt::ShiftModifier);
  EXPECT_TRUE(app.seedDialogOpen()) << "Escape in its own field does not close the dialog";
  EXPECT_EQ(app.seedDialogCode(), QStringLiteral("kept"));
  EXPECT_EQ(app.seedError(), QStringLiteral("Invalid chain code"));
  EXPECT_EQ(toggles, 0);
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();

  // The close button, Cancel and a click beside the card close it; a click on the card does not.
  click(seed("chainSeedClose"));
  EXPECT_FALSE(app.seedDialogOpen());
  EXPECT_EQ(app.seedError(), QString());
  QQuickItem* dialog = openDialog(&nimbral::ui::MainWindow::setSeedDialogOpen, "chainSeedDialog");
  QQuickItem* card = seed("chainSeedCard");
  click(card, QPointF(200, 40));
  EXPECT_TRUE(app.seedDialogOpen());
  click(dialog, QPointF(card->x() + card->width() + 5, card->y() + 10));
  EXPECT_FALSE(app.seedDialogOpen());
  openDialog(&nimbral::ui::MainWindow::setSeedDialogOpen, "chainSeedDialog");
  // The error is set anew because the earlier closing cleared it; Cancel has to clear it by
  // itself.
  app.setSeedError(QStringLiteral("Seed is empty"));
  click(seed("seedCancel"));
  EXPECT_FALSE(app.seedDialogOpen());
  EXPECT_EQ(app.seedError(), QString());
  openDialog(&nimbral::ui::MainWindow::setSeedDialogOpen, "chainSeedDialog");
  click(seed("chainSeedClose"));
  EXPECT_FALSE(app.seedDialogOpen());
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}
