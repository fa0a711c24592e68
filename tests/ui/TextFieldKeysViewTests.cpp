// A focused text field keeps its keys: typed text and Escape stay in the field instead of reaching the
// window's shortcuts, for the kit's own field and for any plain text input a screen places.
#include "WindowViewFixture.h"

class TextFieldKeysTest : public WindowViewTest, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    app.on_toggle_selection([this] { log << "toggle-selection"; });
    app.on_toggle_filter([this] { log << "toggle-filter"; });
    app.on_generate_dreamscape([this] { log << "generate-dreamscape"; });
    app.on_import_audio([this] { log << "import-audio"; });
    app.setInputLoaded(true);
    app.setSelectionEnabled(true);
    app.setFilterEnabled(true);
    field = place(QString::fromLatin1(GetParam()));
    ASSERT_NE(field, nullptr);
  }

  QQuickItem* field = nullptr;
  QStringList log;
};

TEST_P(TextFieldKeysTest, TypingAndEscapeInAFieldNeverReachTheWindowsShortcuts) {
  click(field);
  ASSERT_TRUE(field->hasActiveFocus());
  type(QStringLiteral("tf, Wind"));
  EXPECT_EQ(field->property("text").toString(), QStringLiteral("tf, Wind"));
  keyClick(Qt::Key_Escape);
  keyClick(Qt::Key_T, Qt::ControlModifier);
  keyClick(Qt::Key_F, Qt::ControlModifier);
  keyClick(Qt::Key_Return, Qt::ControlModifier);
  EXPECT_TRUE(log.isEmpty()) << log.join(", ").toStdString();

  // A dialog takes the focus when it opens; a field clicked after that keeps its keys again.
  app.setSettingsOpen(true);
  settle();
  click(field);
  ASSERT_TRUE(field->hasActiveFocus());
  keyClick(Qt::Key_Escape);
  EXPECT_TRUE(app.settingsOpen()) << "Escape in a field does not close the dialog behind it";
  app.setSettingsOpen(false);

  item("shortcutScope")->forceActiveFocus();
  keyClick(Qt::Key_Escape);
  EXPECT_EQ(log.join(", ").toStdString(), "toggle-selection")
      << "once the field has let the focus go, Escape reaches the window";
}

INSTANTIATE_TEST_SUITE_P(
    Fields, TextFieldKeysTest,
    ::testing::Values("TextEntry { x: 100; y: 200; width: 240; height: 32; placeholderText: \"Search\" }",
                      "TextInput { x: 100; y: 200; width: 240; height: 32 }",
                      "TextEdit { x: 100; y: 200; width: 240; height: 64 }"));
