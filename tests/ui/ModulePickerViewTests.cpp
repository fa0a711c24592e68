// The module picker in the real window, driven with the mouse and the keyboard: its title; typing and
// clearing the search; adding from a tile while the sheet stays open, and unavailable tiles that do
// nothing; Done and the backdrop, which empty the search and close; keys that never reach the page
// behind; the headings and tiles as the rows describe them. A stand-in for the window's catalogue
// rebuilds the rows for each search, as the controller does.
#include "WindowViewFixture.h"

#include <vector>

using nimbral::ui::ModuleCatalogRow;
using nimbral::ui::ModuleCatalogRowModel;

namespace {

struct Module {
  const char* id;
  const char* name;
  const char* category;
  const char* reason;
};

// Entries of one category must stay together, because rowsFor starts a new heading whenever the
// category changes from one match to the next. FILTER has exactly three modules and so fills one
// row of tiles, which the width test relies on.
const Module catalogue[] = {
    {"paulstretch", "Dreamtime", "TIME STRETCH", ""},
    {"spectral_freeze", "Spectral Freeze", "TIME STRETCH", "Conflicts with paulstretch"},
    {"lowpass", "Lowpass", "FILTER", ""},
    {"highpass", "Highpass", "FILTER", ""},
    {"eq_parametric", "Eq Parametric", "FILTER", ""},
    {"reverb", "Reverb", "SPATIAL", "Already in chain"},
    {"delay", "Delay", "SPATIAL", ""},
};

// The rows of the modules whose id or name holds the text: a heading per category, then tiles by three.
std::vector<ModuleCatalogRow> rowsFor(const QString& text) {
  std::vector<ModuleCatalogRow> rows;
  QString category;
  for (const Module& m : catalogue) {
    // An empty search keeps every module, since every string contains the empty one. Only the
    // names are lowered, as the ids in the table are lower case already: "pass" finds lowpass and
    // highpass.
    if (!QString::fromLatin1(m.id).contains(text.toLower()) && !QString::fromLatin1(m.name).toLower().contains(text.toLower())) continue;
    // The category starts out empty, so the first match always brings a heading. One whose modules
    // are all filtered out gets none, because this line is reached only for matches.
    if (category != QLatin1String(m.category)) {
      category = QString::fromLatin1(m.category);
      ModuleCatalogRow heading;
      heading.isHeader = true;
      heading.title = category;
      heading.subtitle = QStringLiteral("About ") + category.toLower();
      heading.color = QColor("#38B2AC");
      rows.push_back(heading);
    }
    // A tile row begins after a heading or once the last row holds three. A heading has been
    // pushed before the first tile, so rows.back() has something to return.
    if (rows.back().isHeader || rows.back().count == 3) rows.push_back(ModuleCatalogRow{});
    // Taken after the push_back calls above, which may move the vector's elements and would leave
    // an earlier reference dangling.
    ModuleCatalogRow& row = rows.back();
    // Counts this tile in and gives its place, 1 to 3, which picks the group of fields to fill
    // below.
    const int slot = ++row.count;
    const QString id = QString::fromLatin1(m.id);
    const QString name = QString::fromLatin1(m.name);
    const QString reason = QString::fromLatin1(m.reason);
    const QString description = QStringLiteral("What %1 does to a sound, told in a sentence long enough to wrap over lines").arg(name);
    const QColor colour("#38B2AC");
    if (slot == 1) row.tile1ModuleId = id, row.tile1Name = name, row.tile1Description = description, row.tile1Reason = reason, row.tile1Available = reason.isEmpty(), row.tile1Color = colour;
    if (slot == 2) row.tile2ModuleId = id, row.tile2Name = name, row.tile2Description = description, row.tile2Reason = reason, row.tile2Available = reason.isEmpty(), row.tile2Color = colour;
    if (slot == 3) row.tile3ModuleId = id, row.tile3Name = name, row.tile3Description = description, row.tile3Reason = reason, row.tile3Available = reason.isEmpty(), row.tile3Color = colour;
  }
  return rows;
}

}  // namespace

class ModulePickerTest : public WindowViewTest {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    // A failed ASSERT in the base SetUp ends only that function. Without this check the lines
    // below would go on with a window that is not ready.
    if (HasFatalFailure()) return;
    app.on_module_search_edited([this] {
      searches << app.moduleSearchText();
      // Each report replaces the whole model, so a test has to look its tiles up again after a
      // search and not hold on to old pointers.
      app.setModuleCatalogRows(std::make_shared<ModuleCatalogRowModel>(rowsFor(app.moduleSearchText())));
    });
    app.on_add_module([this](const QString& id) { added << id; });
    app.on_toggle_selection([this] { behind << "toggle-selection"; });
    app.on_toggle_filter([this] { behind << "toggle-filter"; });
    app.setUiReady(true);
    app.setActiveMode(1);
    // Sets the full catalogue directly, without a search report, so the searches log is still
    // empty when a test begins.
    app.setModuleCatalogRows(std::make_shared<ModuleCatalogRowModel>(rowsFor(QString())));
    app.setModulePickerOpen(true);
    settle();
    ASSERT_NE(loaded("modulePickerDialog"), nullptr);
  }

  // Null when the rows hold no such module, which is how the tests check that a tile has been
  // filtered out.
  QQuickItem* tile(const char* moduleId) const {
    return qobject_cast<QQuickItem*>(find(qPrintable(QStringLiteral("moduleTile_") + QLatin1String(moduleId))));
  }
  // Searches inside one tile, because the parts have the same object names in every tile.
  QQuickItem* part(QQuickItem* tileItem, const char* name) const {
    return tileItem->findChild<QQuickItem*>(QString::fromLatin1(name));
  }
  // Looked up on each call, since the dialog is unloaded on closing and the next opening has a new
  // field.
  QQuickItem* input() const { return item("moduleSearchInput"); }

  QStringList searches, added, behind;
};

TEST_F(ModulePickerTest, TheTitleSaysWhatTheSheetIsFor) {
  EXPECT_EQ(item("modulePickerTitle")->property("text").toString(), QStringLiteral("Add Module"));
  // Changed while the sheet is open, so the title must follow the value and not just read it on
  // opening.
  app.setChainNeedsSource(true);
  settle(10);
  EXPECT_EQ(item("modulePickerTitle")->property("text").toString(), QStringLiteral("Choose Source Module"));

  // The sheet: at most 620 px wide, 80 % of the content area tall, centred both ways.
  QQuickItem* sheet = item("modulePickerSheet");
  QQuickItem* content = item("content");
  EXPECT_DOUBLE_EQ(sheet->width(), 620);
  EXPECT_DOUBLE_EQ(sheet->height(), content->height() * 0.8);
  EXPECT_DOUBLE_EQ(sheet->x(), (content->width() - 620) / 2);
  // A sheet that takes 80 % of the height and is centred leaves 10 % above it.
  EXPECT_DOUBLE_EQ(sheet->y(), content->height() * 0.1);
  EXPECT_FALSE(input()->hasActiveFocus()) << "the search takes the focus only when clicked";
}

TEST_F(ModulePickerTest, TypingFiltersTheTilesAndClearEmptiesTheSearch) {
  click(input());
  ASSERT_TRUE(input()->hasActiveFocus());
  type(QStringLiteral("pass"));
  EXPECT_EQ(searches, (QStringList{"p", "pa", "pas", "pass"})) << "one report per edit, the text already stored";
  EXPECT_NE(tile("lowpass"), nullptr);
  EXPECT_NE(tile("highpass"), nullptr);
  EXPECT_EQ(tile("reverb"), nullptr);
  EXPECT_EQ(tile("paulstretch"), nullptr);

  keyClick(Qt::Key_Backspace);
  EXPECT_EQ(searches.last(), QStringLiteral("pas"));

  // The Backspace left "pas" in the field, so the search is now "paszzz", which matches no id and
  // no name.
  type(QStringLiteral("zzz"));
  EXPECT_EQ(tile("lowpass"), nullptr) << "no match leaves the list empty";
  QQuickItem* clear = item("moduleSearchClear");
  ASSERT_TRUE(clear->isVisible());
  // Remembers the number of reports so far, so that the check after the click can show that
  // clearing reports exactly once.
  const qsizetype before = searches.size();
  press(clear);
  // Let go 60 px above the button's top edge. A press alone must not clear, and neither must a
  // release somewhere else.
  release(clear, QPointF(14, -60));
  EXPECT_EQ(app.moduleSearchText(), QStringLiteral("paszzz")) << "a release off the button clears nothing";
  click(clear);
  EXPECT_EQ(app.moduleSearchText(), QString());
  EXPECT_EQ(input()->property("text").toString(), QString());
  EXPECT_EQ(searches.size(), before + 1);
  EXPECT_FALSE(clear->isVisible());
  EXPECT_NE(tile("reverb"), nullptr) << "the whole catalogue is back";
}

TEST_F(ModulePickerTest, AvailableTilesAddAndKeepTheSheetOpenUnavailableOnesDoNothing) {
  click(tile("lowpass"));
  // Delay comes after reverb in its category and so sits in the second slot, while lowpass sits in
  // the first. A tile wired to the wrong slot would add another module.
  click(tile("delay"));
  EXPECT_EQ(added, (QStringList{"lowpass", "delay"})) << "tiles of every slot add their own module";
  EXPECT_TRUE(app.modulePickerOpen());

  QQuickItem* taken = tile("reverb");
  // Read before the pointer reaches the tile, to have the plain colour to compare with.
  const QColor restingColour = taken->property("color").value<QColor>();
  hover(taken);
  press(taken);
  EXPECT_EQ(taken->property("color").value<QColor>(), restingColour) << "no hover or press look";
  release(taken);
  click(tile("spectral_freeze"));
  EXPECT_EQ(added.size(), 2);
  EXPECT_DOUBLE_EQ(taken->opacity(), 0.5);

  // A press that ends off the tile adds nothing.
  press(tile("highpass"));
  release(tile("highpass"), QPointF(10, -30));
  EXPECT_EQ(added.size(), 2);
}

TEST_F(ModulePickerTest, TilesShowTheirPartsAsTheRowSays) {
  struct Case {
    const char* id;
    bool addMark, description;
    const char* reason;  // nullptr: no reason line
  };
  // Available tiles show the add mark and the description; unavailable ones show the other mark
  // and the reason in their place.
  const Case cases[] = {{"lowpass", true, true, nullptr},
                        {"reverb", false, false, "Already in chain"},
                        {"spectral_freeze", false, false, "Conflicts with paulstretch"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    QQuickItem* t = tile(c.id);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(part(t, "moduleTileAddMark")->isVisible(), c.addMark);
    EXPECT_EQ(part(t, "moduleTileUnavailableMark")->isVisible(), !c.addMark);
    EXPECT_EQ(part(t, "moduleTileDescription")->isVisible(), c.description);
    EXPECT_EQ(part(t, "moduleTileReason")->isVisible(), c.reason != nullptr);
    if (c.reason) {
      EXPECT_EQ(part(t, "moduleTileReason")->property("text").toString(), QString::fromLatin1(c.reason));
    }
    // Plain text keeps a name that happens to contain markup from being rendered as such.
    EXPECT_EQ(part(t, "moduleTileName")->property("textFormat").toInt(), Qt::PlainText);
    EXPECT_EQ(part(t, "moduleTileIcon")->property("tint").value<QColor>(), c.addMark ? QColor("#38B2AC") : QColor("#90A39F"));
  }
  // Three tiles share the row's width (the list's content less 40) with two 12 px gaps.
  const qreal tileWidth = (620.0 - 40 - 24) / 3;
  EXPECT_DOUBLE_EQ(tile("lowpass")->width(), tileWidth);
  EXPECT_DOUBLE_EQ(tile("highpass")->mapToItem(tile("lowpass"), QPointF(0, 0)).x(), tileWidth + 12);
  EXPECT_DOUBLE_EQ(tile("eq_parametric")->mapToItem(tile("lowpass"), QPointF(0, 0)).x(), 2 * tileWidth + 24);
  EXPECT_DOUBLE_EQ(tile("lowpass")->height(), 110);
  QQuickItem* description = part(tile("lowpass"), "moduleTileDescription");
  EXPECT_TRUE(description->property("truncated").toBool()) << "a long description ends in an ellipsis";
  // The description's lower edge is measured in the tile's coordinates. It must end by 98, leaving
  // 12 px free at the bottom of the 110 px tile.
  EXPECT_LE(description->mapToItem(tile("lowpass"), QPointF(0, description->height())).y(), 110 - 12);
}

TEST_F(ModulePickerTest, HeadingsKeepTheirGapAndIcon) {
  std::vector<ModuleCatalogRow> rows;
  // Headings alone, with no tiles between them. "Time Stretch" differs from the first title only
  // in its case and still gets the plain circle, as does "SOUND", so the icon is chosen by the
  // exact title.
  for (const char* title : {"TIME STRETCH", "FILTER", "MODULATION", "Time Stretch", "SOUND"}) {
    ModuleCatalogRow heading;
    heading.isHeader = true;
    heading.title = QString::fromLatin1(title);
    heading.color = QColor("#ED8936");
    rows.push_back(heading);
  }
  app.setModuleCatalogRows(std::make_shared<ModuleCatalogRowModel>(rows));
  settle(20);
  QObject* repeater = find("moduleCatalogRows");
  const char* const glyphs[] = {"left-right-arrows", "slider-rings", "sound-bars", "circle", "circle"};
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    QQuickItem* row = nullptr;
    // itemAt is called by name because the repeater's C++ class is not part of Qt's public
    // interface. The result stays null if the call fails, and the next line catches that.
    QMetaObject::invokeMethod(repeater, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, i));
    ASSERT_NE(row, nullptr);
    // The first heading is 38 px high. Each later one includes the gap in its own height: 38 + 28
    // = 66.
    EXPECT_DOUBLE_EQ(row->height(), i == 0 ? 38 : 66) << "28 px above every heading but the first";
    QQuickItem* icon = row->findChild<QQuickItem*>(QStringLiteral("categoryIcon"));
    EXPECT_EQ(icon->property("glyph").toString(), QString::fromLatin1(glyphs[i]));
    EXPECT_EQ(icon->property("tint").value<QColor>(), QColor("#ED8936"));
  }
}

TEST_F(ModulePickerTest, DoneAndTheBackdropEmptyTheSearchAndClose) {
  struct Case {
    const char* what;
    const char* target;
    QPointF at;
  };
  const Case cases[] = {{"Done", "modulePickerDone", QPointF(-1, -1)}, {"beside the sheet", "modulePickerBackdrop", QPointF(10, 300)}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The case before this one closed the sheet, so each has to open it again.
    app.setModulePickerOpen(true);
    settle();
    click(input());
    type(QStringLiteral("rev"));
    // Drops the reports made by typing, so that only what closing itself reports is left to
    // compare.
    searches.clear();
    // The sheet's own background, its header and the space below a short list do not close it.
    QQuickItem* sheet = item("modulePickerSheet");
    click(sheet, QPointF(60, 26));
    click(sheet, QPointF(sheet->width() / 2, sheet->height() - 10));
    EXPECT_TRUE(app.modulePickerOpen());

    click(item(c.target), c.at);
    EXPECT_FALSE(app.modulePickerOpen());
    EXPECT_EQ(app.moduleSearchText(), QString());
    EXPECT_EQ(searches, QStringList{QString()}) << "the catalogue is rebuilt once, for the empty search";
    // Closing unloads the dialog and does not just hide it.
    EXPECT_EQ(loaded("modulePickerDialog"), nullptr);
  }
  app.setModulePickerOpen(true);
  settle();
  EXPECT_EQ(input()->property("text").toString(), QString()) << "the next opening starts empty";
}

TEST_F(ModulePickerTest, KeysNeverReachTrimOrFilterBehindTheSheet) {
  app.setInputLoaded(true);
  // With these switched off the page's shortcuts might stay silent for that reason alone, and an
  // empty log would prove nothing.
  app.setSelectionEnabled(true);
  app.setFilterEnabled(true);
  // Without the search focused, and then typed into the search.
  for (bool focused : {false, true}) {
    SCOPED_TRACE(focused ? "in the search" : "on the sheet");
    if (focused) click(input());
    keyClick(Qt::Key_Escape);
    keyClick(Qt::Key_T, Qt::ControlModifier);
    keyClick(Qt::Key_F, Qt::ControlModifier);
    type(QStringLiteral("t"));
    EXPECT_TRUE(behind.isEmpty()) << behind.join(", ").toStdString();
    EXPECT_TRUE(app.modulePickerOpen()) << "the sheet gives Escape no meaning";
  }
  // Both passes typed a "t", but only one arrived: without the focus, the letter does not reach
  // the search.
  EXPECT_EQ(app.moduleSearchText(), QStringLiteral("t"));

  click(item("modulePickerDone"));
  // The counterpart to the checks above: the same key does reach the handler now, so the log was
  // empty because of the sheet and not because nothing was connected.
  keyClick(Qt::Key_Escape);
  EXPECT_EQ(behind, QStringList{"toggle-selection"}) << "once the sheet is gone, Escape reaches the page again";
}
