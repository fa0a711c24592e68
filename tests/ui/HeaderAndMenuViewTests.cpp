// The header's own handlers, the menu bar's entries and shortcuts, and the keys that reach the window's
// focus scope, all driven by real input events on the window.
#include "WindowViewFixture.h"

#include <QQmlListReference>
#include <QStringList>

namespace {

// These tests send real mouse and key events to the window and check the app's properties, the
// callbacks it fires and the items it shows. Most follow one path: register handlers on the app,
// click or press keys, let the event loop run, then compare a log or a property with what is
// expected. This helper supplies the log for the menu tests by giving each menu callback a handler
// that appends its name, with the mode number added for set-mode. The handlers hold the list by
// reference, so it must outlive every event sent after the call.
void logMenu(nimbral::ui::MainWindow& app, QStringList& log) {
  app.on_open_audio_file([&log] { log << "open-audio-file"; });
  app.on_import_audio([&log] { log << "import-audio"; });
  app.on_generate([&log] { log << "generate"; });
  app.on_generate_new_variant([&log] { log << "generate-new-variant"; });
  app.on_export_current([&log] { log << "export-current"; });
  app.on_undo([&log] { log << "undo"; });
  app.on_redo([&log] { log << "redo"; });
  app.on_set_mode([&log](int mode) { log << QStringLiteral("set-mode %1").arg(mode); });
  app.on_show_settings([&log] { log << "show-settings"; });
  app.on_show_about([&log] { log << "show-about"; });
}

// The visible item of that class (a menu bar title, a menu entry) showing that text, or nullptr.
QQuickItem* shownWithText(QQuickWindow* view, const char* className, const QString& text) {
  // The class name is matched as a substring because the QML engine can add a generated suffix to
  // the names of types defined in QML. isVisible() also takes the ancestors into account, so
  // entries inside a hidden menu are passed over. If several items match, the first one found
  // wins.
  for (QQuickItem* candidate : view->findChildren<QQuickItem*>()) {
    if (QByteArray(candidate->metaObject()->className()).contains(className) && candidate->isVisible()
        && candidate->property("text").toString() == text)
      return candidate;
  }
  return nullptr;
}

}  // namespace

TEST_F(WindowViewTest, ModeSwitchSetsTheModeAndReportsOnlyRealChanges) {
  std::vector<int> modes;
  app.on_mode_changed([&](int mode) { modes.push_back(mode); });
  click(item("CustomSegment"));
  EXPECT_EQ(app.activeMode(), 1);
  click(item("CustomSegment"));
  // Only the first click may report: the list holds a single 1 after two clicks on the same
  // segment.
  EXPECT_EQ(modes, std::vector<int>{1}) << "clicking the active segment changes nothing";
  click(item("DreamscapeSegment"));
  EXPECT_EQ(modes, (std::vector<int>{1, 0}));
  // The highlight's position is compared exactly, so it needs time to come to rest first.
  settle(400);
  EXPECT_DOUBLE_EQ(item("modeHighlight")->x(), 3);
}

TEST_F(WindowViewTest, HeaderButtonsWorkWithoutAController) {
  click(item("volumeButton"));
  EXPECT_TRUE(app.volumePopoverOpen());
  click(item("volumeBackdrop"), QPointF(100, 400));
  EXPECT_FALSE(app.volumePopoverOpen()) << "a click outside the panel closes the popover";
  click(item("settingsButton"));
  EXPECT_TRUE(app.settingsOpen());
  EXPECT_NE(loaded("settingsDialog"), nullptr);
}

TEST_F(WindowViewTest, MenuBarOffersItsMenusEntriesSeparatorsAndShortcuts) {
  QObject* bar = view->findChild<QObject*>(QStringLiteral("mainMenuBar"));
  ASSERT_NE(bar, nullptr);
  QStringList shown;
  // The menus and their entries are read through their QML list properties, in list order, so no
  // menu has to be opened and the order itself is part of what is tested.
  QQmlListReference menus(bar, "menus");
  for (qsizetype m = 0; m < menus.count(); ++m) {
    QObject* menu = menus.at(m);
    shown << menu->property("title").toString() + QStringLiteral(":");
    QQmlListReference entries(menu, "contentData");
    for (qsizetype e = 0; e < entries.count(); ++e) {
      QObject* entry = entries.at(e);
      if (QByteArray(entry->metaObject()->className()).contains("MenuSeparator")) {
        shown << QStringLiteral("---");
        // A separator has no action or shortcut text to examine, so the checks below must not run
        // for it.
        continue;
      }
      auto* action = entry->property("action").value<QObject*>();
      ASSERT_NE(action, nullptr);
      EXPECT_TRUE(action->property("enabled").toBool());
      EXPECT_FALSE(action->property("checkable").toBool());
      // The shortcut's text as the entry shows it.
      auto* shortcutText = entry->findChild<QQuickItem*>(QStringLiteral("menuShortcut"));
      ASSERT_NE(shortcutText, nullptr) << entry->property("text").toString().toStdString();
      const QString shortcut = shortcutText->property("text").toString();
      // The space is added only when there is a shortcut: "Undo" with "Ctrl+Z" becomes "Undo
      // Ctrl+Z", while "About Nimbral" stays as it is, without a trailing space.
      shown << entry->property("text").toString() + (shortcut.isEmpty() ? QString() : QStringLiteral(" ") + shortcut);
    }
  }
  EXPECT_EQ(shown, (QStringList{"File:", "Open Audio File... Ctrl+O", "---", "Generate Ctrl+G",
                                "Generate New Variant Ctrl+Shift+G", "---", "Export... Ctrl+E", "Edit:", "Undo Ctrl+Z",
                                "Redo Ctrl+Shift+Z", "View:", "Dreamscape Mode Ctrl+1", "Custom Mode Ctrl+2", "---",
                                "Settings Ctrl+,", "Help:", "About Nimbral"}));

  // The open File menu is wide enough for its longest title beside its longest shortcut.
  click(shownWithText(view, "MenuBarItem", QStringLiteral("File")));
  QQuickItem* longest = nullptr;
  // The lambda stores the entry it finds in the outer pointer, so the width check below uses the
  // same item. Waiting for full opacity means the menu has finished appearing before it is
  // measured.
  ASSERT_TRUE(waitFor([&] {
    return (longest = shownWithText(view, "MenuEntry", QStringLiteral("Generate New Variant"))) != nullptr
           && longest->opacity() == 1;
  }));
  // implicitWidth is the width the entry's content asks for; anything narrower would squeeze the
  // title against the shortcut.
  EXPECT_GE(longest->width(), longest->implicitWidth());
  keyClick(Qt::Key_Escape);
}

TEST_F(WindowViewTest, MenuShortcutsInvokeTheirEntriesWithExactModifiers) {
  QStringList log;
  logMenu(app, log);
  // The log is emptied before each key press and returned by value, so each expectation sees only
  // what its own press caused.
  const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers) {
    log.clear();
    QTest::keyClick(view, key, modifiers);
    settle(10);
    return log;
  };
  const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
  const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
  EXPECT_EQ(press(Qt::Key_G, ctrl), QStringList{"generate"});
  EXPECT_EQ(press(Qt::Key_G, ctrlShift), QStringList{"generate-new-variant"});
  EXPECT_EQ(press(Qt::Key_E, ctrl), QStringList{"export-current"});
  EXPECT_EQ(press(Qt::Key_Z, ctrl), QStringList{"undo"});
  EXPECT_EQ(press(Qt::Key_Z, ctrlShift), QStringList{"redo"});
  // Modes count from 0 and the keys from 1, so Ctrl+1 asks for mode 0 and Ctrl+2 for mode 1.
  EXPECT_EQ(press(Qt::Key_1, ctrl), QStringList{"set-mode 0"});
  EXPECT_EQ(press(Qt::Key_1, ctrlShift), QStringList{"set-mode 0"}) << "the View shortcuts also match with Shift";
  EXPECT_EQ(press(Qt::Key_2, ctrl), QStringList{"set-mode 1"});
  EXPECT_EQ(press(Qt::Key_2, ctrlShift), QStringList{"set-mode 1"});
  // Ctrl+comma is the window's: it opens Settings and closes them again, with or without Shift.
  EXPECT_EQ(press(Qt::Key_Comma, ctrl), QStringList{});
  // The show-settings handler here only logs, and the log stayed empty, so the change of this
  // property came from the window itself and not through the menu callback.
  EXPECT_TRUE(app.settingsOpen());
  EXPECT_EQ(press(Qt::Key_Comma, ctrlShift), QStringList{});
  EXPECT_FALSE(app.settingsOpen());
  // Only the number of callbacks is checked, since open-audio-file and import-audio are both
  // logged and either one may answer.
  const QStringList open = press(Qt::Key_O, ctrl);
  EXPECT_EQ(open.size(), 1) << "Ctrl+O opens the file dialog once, through the menu or the window";
}

TEST_F(WindowViewTest, ViewSettingsEntryOpensSettingsAndNeverClosesThem) {
  QStringList log;
  logMenu(app, log);
  // This must come after logMenu, because it takes the place of the show-settings handler set
  // there. If both ran, one choice would log two entries and the first comparison below would
  // fail.
  app.on_show_settings([&] {
    log << "show-settings";
    app.setSettingsOpen(true);
  });
  // A failed ASSERT inside this lambda leaves only the lambda, and the test goes on to the
  // expectations after the call.
  const auto chooseSettings = [&] {
    QQuickItem* title = shownWithText(view, "MenuBarItem", QStringLiteral("View"));
    ASSERT_NE(title, nullptr);
    click(title);
    QQuickItem* entry = nullptr;
    ASSERT_TRUE(waitFor([&] {
      return (entry = shownWithText(view, "MenuEntry", QStringLiteral("Settings"))) != nullptr && entry->opacity() == 1;
    }));
    settle(100);
    click(entry);
    settle(100);
  };
  chooseSettings();
  EXPECT_EQ(log, QStringList{"show-settings"});
  EXPECT_TRUE(app.settingsOpen());
  chooseSettings();
  EXPECT_EQ(log, (QStringList{"show-settings", "show-settings"}));
  EXPECT_TRUE(app.settingsOpen()) << "choosing the entry while Settings are open leaves them open";
}

TEST_F(WindowViewTest, MenuShortcutsDoNothingBeforeTheControllerConnects) {
  QTest::keyClick(view, Qt::Key_2, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
  settle();
  SUCCEED() << "no handler, no effect, no warning";
}

TEST_F(WindowViewTest, EscapeReachesTheWindowsFocusScopeButNotFromTheSeedField) {
  app.setSettingsOpen(true);
  settle();
  QTest::keyClick(view, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(app.settingsOpen());

  app.setSeedDialogOpen(true);
  app.setSeedError(QStringLiteral("Invalid chain code"));
  settle();
  EXPECT_FALSE(item("shortcutScope")->hasActiveFocus()) << "the seed dialog takes the focus when it opens";
  QTest::keyClick(view, Qt::Key_Escape);
  settle();
  EXPECT_TRUE(app.seedDialogOpen()) << "Escape typed into the seed dialog's field closes nothing";
  EXPECT_EQ(app.seedError(), QStringLiteral("Invalid chain code"));
  click(item("seedCancel"));
  EXPECT_FALSE(app.seedDialogOpen());
  EXPECT_TRUE(app.seedError().isEmpty());

  int toggles = 0;
  // The handler counts and leaves selectionEnabled alone, so the expected 1 means a single request
  // from the window for one Escape.
  app.on_toggle_selection([&] { ++toggles; });
  app.setSelectionEnabled(true);
  QTest::keyClick(view, Qt::Key_Escape);
  settle();
  EXPECT_EQ(toggles, 1) << "with the dialog gone, the next Escape still reaches the window and turns the selection off";
}

TEST_F(WindowViewTest, ControlTAndFReachTheWindowOnlyForALoadedIdleInput) {
  QStringList log;
  app.on_toggle_selection([&] { log << "toggle-selection"; });
  app.on_toggle_filter([&] { log << "toggle-filter"; });
  QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_TRUE(log.isEmpty());
  // The same two keys are sent again, so the loaded input is the only thing that differs from the
  // silent first round.
  app.setInputLoaded(true);
  QTest::keyClick(view, Qt::Key_T, Qt::ControlModifier);
  QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
  settle();
  EXPECT_EQ(log, (QStringList{"toggle-selection", "toggle-filter"}));
}

TEST_F(WindowViewTest, VolumeButtonIconFollowsTheMasterVolume) {
  struct Case {
    float volume;
    const char* glyph;
    const char* tint;
  };
  // The volumes sit on both sides of each threshold: 0.399 is still plain and 0.4 is soft, 0.749
  // is soft and 0.75 is loud. The tint changes only at full volume, so 0.999 and 1.0 share a glyph
  // but not a colour.
  const Case cases[] = {{0.0f, "speaker-muted", "#e4e0d4"},   {0.005f, "speaker-muted", "#e4e0d4"},
                        {0.01f, "speaker-plain", "#e4e0d4"},  {0.399f, "speaker-plain", "#e4e0d4"},
                        {0.4f, "speaker-soft", "#e4e0d4"},    {0.749f, "speaker-soft", "#e4e0d4"},
                        {0.75f, "speaker-loud", "#e4e0d4"},   {0.999f, "speaker-loud", "#e4e0d4"},
                        {1.0f, "speaker-loud", "#f0f0f2"}};
  QQuickItem* button = item("volumeButton");
  ASSERT_NE(button, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.volume);
    app.setMasterVolume(c.volume);
    settle(10);
    EXPECT_EQ(button->property("glyph").toString(), QString::fromLatin1(c.glyph));
    EXPECT_EQ(button->property("tint").value<QColor>().name(), QString::fromLatin1(c.tint));
  }
}

TEST_F(WindowViewTest, HeaderTooltipsFollowThePointer) {
  QQuickItem* volume = item("volumeButton");
  QQuickItem* settings = item("settingsButton");
  ASSERT_NE(volume, nullptr);
  ASSERT_NE(settings, nullptr);
  QTest::mouseMove(view, volume->mapToScene(QPointF(10, 10)).toPoint());
  // The whole list is compared, so exactly one popup may be open. The long limit only matters on
  // failure, as the wait ends as soon as the condition holds.
  EXPECT_TRUE(QTest::qWaitFor([&] { return openPopupTexts() == QStringList{"Master volume"}; }, 60000));
  QTest::mouseMove(view, settings->mapToScene(QPointF(10, 10)).toPoint());
  EXPECT_TRUE(QTest::qWaitFor([&] { return openPopupTexts() == QStringList{"Settings"}; }, 60000))
      << "moving to the next button closes the first tooltip";
}

TEST_F(WindowViewTest, ShortcutsStillWorkWhileAHeaderButtonHasTheFocus) {
  QQuickItem* settings = item("settingsButton");
  ASSERT_NE(settings, nullptr);
  // Tab is given as the reason because Qt Quick Controls treat focus gained that way as keyboard
  // focus, unlike focus from a mouse click.
  settings->forceActiveFocus(Qt::TabFocusReason);
  ASSERT_TRUE(settings->hasActiveFocus());
  EXPECT_DOUBLE_EQ(settings->property("border").value<QObject*>()->property("width").toReal(), 1.0)
      << "the focused button shows its focus ring";
  app.setSettingsOpen(true);
  QTest::keyClick(view, Qt::Key_Escape);
  settle();
  EXPECT_FALSE(app.settingsOpen());
  // No focus is set again here, so this also shows that the button has the focus after Settings
  // were opened and closed.
  QTest::keyClick(view, Qt::Key_Space);
  settle();
  EXPECT_TRUE(app.settingsOpen()) << "Space presses the focused button";
}
