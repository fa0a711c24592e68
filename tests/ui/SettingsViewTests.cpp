// The Settings panel in the real window, driven with the mouse and the keyboard: opening and closing,
// the export rows, the update and logs rows, the links, the library and its clearing, the diagnostics
// and the scrolling column.
#include "WindowViewFixture.h"

#include <QColor>

namespace {

// HexArgb puts the alpha first, so "#00000000" is fully transparent and "#ff90a39f" opaque. A null
// item gives an empty string, which keeps a failed lookup from crashing the test.
QString colorName(QQuickItem* item, const char* property) {
  return item ? item->property(property).value<QColor>().name(QColor::HexArgb) : QString();
}

}  // namespace

// SetUp leaves the panel open and at rest, so the tests begin with it on screen. Callbacks are
// recorded in one log that is compared as a whole, which also catches calls nobody expected.
class SettingsDialogTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    passIntro();
    app.setAppVersion(QStringLiteral("1.15.2"));
    app.on_check_for_updates([this] { log << "check-for-updates"; });
    app.on_clear_library([this] { log << "clear-library"; });
    app.on_cycle_export_format([this] { log << "cycle-export-format"; });
    app.on_toggle_export_bit_depth([this] { log << "toggle-export-bit-depth"; });
    app.on_open_link([this](const QString& key) { log << "open-link " + key; });
    app.on_test_all_modules([this] { log << "test-all-modules"; });
    // Unlike the other handlers this one acts: Ctrl+Comma asks for the panel through it, and
    // nothing would open if it merely logged.
    app.on_show_settings([this] { app.setSettingsOpen(true); });
    app.on_toggle_selection([this] { log << "toggle-selection"; });
    app.on_toggle_filter([this] { log << "toggle-filter"; });
    open();
  }

  // Two waits are needed: the panel has to be loaded before it can be found, and it has to finish
  // rising before positions in it can be relied on.
  void open() {
    app.setSettingsOpen(true);
    ASSERT_TRUE(waitFor([this] { return loaded("settingsDialog") != nullptr; }));
    ASSERT_TRUE(waitUntilRevealed(dialog()));
  }
  QQuickItem* dialog() const { return loaded("settingsDialog"); }
  QQuickItem* card() const { return within(dialog(), "settingsCard"); }
  QQuickItem* part(const char* name) const { return within(dialog(), name); }
  // The shown text of a row's part; empty while the part is hidden.
  static QString textOf(QQuickItem* from, const char* name) {
    QQuickItem* text = within(from, name);
    return text && text->isVisible() ? text->property("text").toString() : QString();
  }

  QStringList log;
};

TEST_F(SettingsDialogTest, RisesIntoTheCentreAndClosesByItsButtonABackdropClickEscapeAndControlComma) {
  // The card is 500 by 620 px and rests in the middle. In a window 1100 px wide and a dialog 700
  // px high it would stand at x = 300 and y = 40.
  const qreal restX = (view->width() - 500) / 2;
  const qreal restY = (dialog()->height() - 620) / 2;
  EXPECT_DOUBLE_EQ(card()->x(), restX);
  EXPECT_NEAR(card()->y(), restY, 0.5);
  EXPECT_DOUBLE_EQ(card()->width(), 500);
  EXPECT_DOUBLE_EQ(card()->height(), 620);

  click(card(), QPointF(250, 10));
  // This point lies near the lower right corner, 12 px from the side and 20 px from the foot,
  // where the card must still catch the click.
  click(card(), QPointF(488, 600));
  EXPECT_TRUE(app.settingsOpen()) << "a click on the card is no click beside it";
  click(dialog(), QPointF(restX - 10, restY + 100));
  EXPECT_FALSE(app.settingsOpen());

  // The property is set directly because open() waits until the rise is over, and the starting
  // position could no longer be seen.
  app.setSettingsOpen(true);
  EXPECT_NEAR(card()->y(), restY + 30, 0.5) << "each opening starts 30 px low and rises";
  ASSERT_TRUE(waitUntilRevealed(dialog()));
  click(part("settingsCloseButton"));
  EXPECT_FALSE(app.settingsOpen());

  open();
  keyClick(Qt::Key_Escape);
  EXPECT_FALSE(app.settingsOpen());
  keyClick(Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_TRUE(app.settingsOpen());
  // The fixture's handler can only open the panel, so the closing on the second press does not
  // come from it.
  keyClick(Qt::Key_Comma, Qt::ControlModifier);
  EXPECT_FALSE(app.settingsOpen());

  // While it is open, Escape closes it and nothing behind it.
  app.setInputLoaded(true);
  app.setSelectionEnabled(true);
  open();
  keyClick(Qt::Key_Escape);
  EXPECT_FALSE(app.settingsOpen());
  // Input and selection are on, so an Escape that went on to the window behind the panel would
  // have logged a toggle.
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();
}

TEST_F(SettingsDialogTest, ExportRowsShowTheStoredFormatAndDepthAndClicksAskToChangeThem) {
  struct Case {
    const char* format;
    int depth;
    const char* name;
    const char* depthText;  // nullptr: no bit depth row
  };
  // The format is matched exactly: "WAV", "mp3" and an empty format show the name WAV but get no
  // depth row. With aiff, the depths 32 and 0 both read "24-bit". OGG has a name of its own but no
  // depth.
  const Case cases[] = {
      {"wav", 24, "WAV", "24-bit"},  {"wav", 16, "WAV", "16-bit"},    {"flac", 16, "FLAC", "16-bit"},
      {"flac", 24, "FLAC", "24-bit"}, {"ogg", 16, "OGG Vorbis", nullptr}, {"aiff", 32, "AIFF", "24-bit"},
      {"aiff", 0, "AIFF", "24-bit"},  {"", 24, "WAV", nullptr},        {"WAV", 24, "WAV", nullptr},
      {"mp3", 16, "WAV", nullptr},
  };
  QQuickItem* formatRow = part("exportFormatRow");
  ASSERT_NE(formatRow, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.format << "\" " << c.depth);
    app.setExportFormat(QString::fromLatin1(c.format));
    app.setExportBitDepth(c.depth);
    settle();
    EXPECT_EQ(textOf(formatRow, "rowValue"), QString::fromLatin1(c.name));
    // The depth row comes and goes with the format, so it is looked up in each round and not kept.
    QQuickItem* depthRow = part("bitDepthRow");
    EXPECT_EQ(depthRow != nullptr, c.depthText != nullptr);
    if (depthRow) {
      EXPECT_EQ(textOf(depthRow, "rowValue"), QString::fromLatin1(c.depthText));
    }
    // One row is 24 px high; the second row and what separates the two add 37, which makes 61.
    EXPECT_DOUBLE_EQ(formatRow->parentItem()->height(), c.depthText ? 61 : 24);
  }

  // The last case left a format without a depth row, so one that has it is set before the clicks.
  // The handlers merely log, so both rows stay as they are.
  app.setExportFormat(QStringLiteral("flac"));
  settle();
  click(formatRow);
  click(part("bitDepthRow"));
  // A press on a row that is released beside it is no click.
  press(formatRow);
  release(formatRow, QPointF(-40, 12));
  EXPECT_EQ(log, (QStringList{"cycle-export-format", "toggle-export-bit-depth"}));

  hover(part("bitDepthRow"));
  EXPECT_NE(colorName(part("bitDepthRow"), "color"), "#00000000");
  EXPECT_EQ(colorName(formatRow, "color"), "#00000000") << "only the row under the pointer is shaded";
}

TEST_F(SettingsDialogTest, UpdateRowChecksOnlyWhileIdleAndLogsRowAndLinksSendTheirKeys) {
  QQuickItem* updateRow = part("updateCheckRow");
  ASSERT_NE(updateRow, nullptr);
  EXPECT_EQ(textOf(updateRow, "rowValue"), QString());
  click(updateRow);
  EXPECT_EQ(log, QStringList{"check-for-updates"});

  // True means that a check is running. The row then shows its progress text, loses its hover
  // shade and ignores clicks.
  app.setUpdateCheckState(true);
  settle();
  EXPECT_EQ(textOf(updateRow, "rowValue"), QStringLiteral("Checking\u2026"));
  hover(updateRow);
  EXPECT_EQ(colorName(updateRow, "color"), "#00000000") << "no hover shade while checking";
  EXPECT_EQ(colorName(updateRow, "labelColor"), "#ff90a39f");
  click(updateRow);
  EXPECT_EQ(log, QStringList{"check-for-updates"}) << "a click during a check starts none";

  app.setUpdateCheckState(false);
  settle();
  EXPECT_EQ(textOf(updateRow, "rowValue"), QString());
  log.clear();
  click(part("openLogsRow"));
  click(part("openLogsRow"));
  for (const char* key : {"website", "privacy", "terms", "support"}) {
    QQuickItem* link = part((std::string("link-") + key).c_str());
    ASSERT_NE(link, nullptr) << key;
    // The links sit at the foot of the column.
    wheel(part("settingsScrollArea"), QPointF(200, 200), QPoint(0, -1200));
    click(link);
  }
  // The logs row uses the same callback as the links, with "logs" as its key, and repeated clicks
  // are passed on one by one.
  EXPECT_EQ(log, (QStringList{"open-link logs", "open-link logs", "open-link website", "open-link privacy",
                              "open-link terms", "open-link support"}));

  // Before start-up has finished the logs row and its rule are not there: the card is 37 px lower.
  QQuickItem* aboutBody = within(part("aboutSection"), "sectionBody");
  EXPECT_DOUBLE_EQ(aboutBody->height(), 122);
  app.setUiReady(false);
  settle();
  EXPECT_DOUBLE_EQ(aboutBody->height(), 85);
  EXPECT_FALSE(part("openLogsRow")->isVisible());
}

TEST_F(SettingsDialogTest, LibraryCountAndClearingOnlyWithEntries) {
  QQuickItem* clear = part("clearLibraryButton");
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(textOf(part("libraryEntriesRow"), "infoValue"), QStringLiteral("0 item(s)"));
  // With an empty library the button shows neither shade nor red text, and a click on it is
  // dropped.
  hover(clear);
  EXPECT_EQ(colorName(clear, "color"), "#00000000");
  EXPECT_EQ(colorName(clear, "labelColor"), "#ff90a39f");
  click(clear);
  EXPECT_TRUE(log.isEmpty());

  app.setResultCount(1);
  settle();
  EXPECT_EQ(textOf(part("libraryEntriesRow"), "infoValue"), QStringLiteral("1 item(s)"));
  EXPECT_EQ(colorName(clear, "labelColor"), "#fff87171");
  // The expected alpha is qRound(0.08 * 255) = qRound(20.4) = 20, so the name reads "#14f87171".
  // The pointer has been over the button since the earlier click.
  EXPECT_EQ(colorName(clear, "color"), QColor(0xF8, 0x71, 0x71, qRound(0.08 * 255)).name(QColor::HexArgb));
  click(clear);
  EXPECT_EQ(log, QStringList{"clear-library"});
  EXPECT_TRUE(app.settingsOpen()) << "clearing asks no question and leaves the panel open";
}

TEST_F(SettingsDialogTest, DiagnosticsTestOnlyWithIdleAudioAndShowFailureAsFailure) {
  EXPECT_EQ(loaded("diagnosticsSection"), nullptr);
  app.setDiagnosticsVisible(true);
  settle();
  ASSERT_NE(loaded("diagnosticsSection"), nullptr);
  QQuickItem* button = part("testModulesButton");
  ASSERT_NE(button, nullptr);

  struct Case {
    bool inputLoaded, generating, acts;
    const char* hint;
  };
  // The hint depends on the audio alone: while generating with audio loaded the button is grey and
  // dead but gives no hint. It acts in just one of the four cases.
  for (const Case& c : {Case{false, false, false, "Load audio first"}, Case{false, true, false, "Load audio first"},
                        Case{true, true, false, ""}, Case{true, false, true, ""}}) {
    SCOPED_TRACE(testing::Message() << "loaded " << c.inputLoaded << ", generating " << c.generating);
    app.setInputLoaded(c.inputLoaded);
    app.setGenerating(c.generating);
    // The button is scrolled into view in each round before it is clicked.
    wheel(part("settingsScrollArea"), QPointF(200, 200), QPoint(0, -1200));
    log.clear();
    click(button);
    EXPECT_EQ(log, c.acts ? QStringList{"test-all-modules"} : QStringList());
    EXPECT_EQ(textOf(button, "buttonHint"), QString::fromLatin1(c.hint));
    EXPECT_EQ(colorName(button, "labelColor"), c.acts ? "#ffe4e0d4" : "#ff90a39f");
  }

  EXPECT_EQ(loaded("moduleTestResult"), nullptr) << "no status before a test";
  struct Status {
    const char* text;
    const char* glyph;
    const char* ink;
  };
  // The running test is shown with the same green tick as a passed one; of these three texts the
  // failed one gets the red cross.
  for (const Status& s : {Status{"Testing...", "check-mark", "#ff48bb78"}, Status{"All 38 modules PASSED", "check-mark", "#ff48bb78"},
                          Status{"Module test FAILED (code -3)", "cross", "#fff87171"}}) {
    SCOPED_TRACE(s.text);
    app.setModuleTestStatus(QString::fromLatin1(s.text));
    settle();
    QQuickItem* result = loaded("moduleTestResult");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(textOf(result, "moduleTestStatus"), QString::fromLatin1(s.text));
    EXPECT_EQ(colorName(within(result, "moduleTestStatus"), "color"), s.ink);
    QQuickItem* icon = within(result, "moduleTestIcon");
    EXPECT_EQ(icon->property("glyph").toString(), QString::fromLatin1(s.glyph));
    EXPECT_EQ(colorName(icon, "tint"), s.ink);
  }

  // Closing and opening again shows the last status.
  app.setSettingsOpen(false);
  open();
  ASSERT_NE(loaded("moduleTestResult"), nullptr);
  // The status is held by the window's property and not by the panel, so the text from the loop's
  // last round is still there.
  EXPECT_EQ(textOf(loaded("moduleTestResult"), "moduleTestStatus"), QStringLiteral("Module test FAILED (code -3)"));
}

TEST_F(SettingsDialogTest, TheWheelScrollsTheColumnWithinItsRangeAndTheBarShowsOnlyWhenItOverflows) {
  QQuickItem* flick = part("settingsFlickable");
  QQuickItem* area = part("settingsScrollArea");
  QQuickItem* bar = part("settingsScrollBar");
  ASSERT_NE(flick, nullptr);
  ASSERT_NE(bar, nullptr);
  // The furthest contentY is the content's height less the view's: 900 px of content in a 500 px
  // view would scroll by 400. It is worked out anew on each call because the content grows during
  // the test.
  const auto range = [&] { return flick->property("contentHeight").toReal() - flick->height(); };
  ASSERT_GT(range(), 0) << "the sections and the brand block are taller than the view";
  EXPECT_TRUE(bar->isVisible());

  wheel(area, QPointF(200, 300), QPoint(0, -120));
  EXPECT_GT(flick->property("contentY").toReal(), 0);
  // A hundred notches would go far beyond the end; the position must stop exactly at the range.
  wheel(area, QPointF(200, 300), QPoint(0, -12000));
  EXPECT_DOUBLE_EQ(flick->property("contentY").toReal(), range());
  // The diagnostics make the column taller; the end moves with it.
  const qreal before = range();
  app.setDiagnosticsVisible(true);
  settle();
  EXPECT_GT(range(), before);
  wheel(area, QPointF(200, 300), QPoint(0, 12000));
  EXPECT_DOUBLE_EQ(flick->property("contentY").toReal(), 0);

  // Dragging the content does not move it.
  drag(area, QPointF(200, 300), QPointF(200, 100));
  EXPECT_DOUBLE_EQ(flick->property("contentY").toReal(), 0);

  // A new opening starts at the top.
  wheel(area, QPointF(200, 300), QPoint(0, -360));
  app.setSettingsOpen(false);
  open();
  EXPECT_DOUBLE_EQ(part("settingsFlickable")->property("contentY").toReal(), 0);
}
