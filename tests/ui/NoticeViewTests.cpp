// The window's notices driven from the facade: the update banner and the removed-result strip report
// their buttons through callbacks, and the toast takes its look from its kind and hides only when closed.
#include "WindowViewFixture.h"

#include <QStringList>

namespace {

QQuickItem* mouseAreaIn(QQuickItem* holder) {
  if (!holder) return nullptr;
  for (QQuickItem* child : holder->childItems()) {
    if (QByteArray(child->metaObject()->className()).contains("MouseArea")) return child;
  }
  return nullptr;
}

}  // namespace

TEST_F(WindowViewTest, NoticeButtonsInvokeTheirCallbacks) {
  QStringList log;
  app.on_download_update([&] { log << "download-update"; });
  app.on_dismiss_update([&] { log << "dismiss-update"; });
  app.on_undo_remove_result([&] { log << "undo-remove-result"; });
  app.on_dismiss_removed_notice([&] { log << "dismiss-removed-notice"; });
  app.setUpdateVersion(QStringLiteral("1.16.0"));
  app.setUpdateAvailable(true);
  app.setResultRemovedNotice(true);
  // Both strips slide open; click only once they and the rows below them have come to rest.
  for (const char* strip : {"updateBanner", "removedNotice"}) {
    ASSERT_TRUE(waitFor([&] { return item(strip)->height() == 40; })) << strip;
    ASSERT_TRUE(waitUntilStill(item(strip), "y")) << strip;
  }

  click(item("downloadButton"));
  click(mouseAreaIn(item("dismissUpdateButton")));
  click(item("undoRemoveButton"));
  click(mouseAreaIn(item("dismissRemovedButton")));
  EXPECT_EQ(log, (QStringList{"download-update", "dismiss-update", "undo-remove-result", "dismiss-removed-notice"}));
  EXPECT_TRUE(app.updateAvailable()) << "the strips never hide themselves; the controller does";
  EXPECT_TRUE(app.resultRemovedNotice());
}

TEST_F(WindowViewTest, ToastLookFollowsItsKind) {
  struct Case {
    int kind;
    const char* accent;
    const char* glyph;
    bool tinted;
  };
  const Case cases[] = {
      {0, "#4fd1c5", "check-mark", false},       {1, "#f87171", "warning-triangle", true},
      {2, "#a9c0bb", "info-circle", false},      {3, "#ebb34b", "exclamation-circle", true},
      {5, "#ebb34b", "exclamation-circle", true}, {-1, "#ebb34b", "exclamation-circle", true},
  };
  QQuickItem* toast = item("toast");
  ASSERT_NE(toast, nullptr);
  app.setToastText(QStringLiteral("Saved"));
  app.setToastVisible(true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    app.setToastKind(c.kind);
    settle(10);
    EXPECT_EQ(toast->property("accent").value<QColor>().name(), QString::fromLatin1(c.accent));
    EXPECT_EQ(toast->property("glyph").toString(), QString::fromLatin1(c.glyph));
    EXPECT_EQ(toast->property("tinted").toBool(), c.tinted);
  }
}

TEST_F(WindowViewTest, ToastSlidesInStaysAndClosesOnlyByItsButton) {
  int callbacks = 0;
  app.on_dismiss_update([&] { ++callbacks; });
  app.on_dismiss_removed_notice([&] { ++callbacks; });
  // toast-closed comes after the toast is hidden: the handler already sees toast-visible false.
  QStringList closed;
  app.on_toast_closed([&] { closed << (app.toastVisible() ? "closed while shown" : "closed after hiding"); });
  QQuickItem* toast = item("toast");
  ASSERT_NE(toast, nullptr);
  EXPECT_EQ(toast->y(), -50);
  EXPECT_EQ(toast->opacity(), 0);

  app.setToastText(QStringLiteral("You're up to date"));
  app.setToastKind(0);
  app.setToastVisible(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast->y() == 16 && toast->opacity() == 1; }, 60000));
  EXPECT_DOUBLE_EQ(toast->x(), (view->width() - toast->width()) / 2) << "centred";
  EXPECT_EQ(toast->width(), item("toastText")->property("implicitWidth").toReal() + 80);
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("toastIcon")->width() == 14; }, 60000));

  QQuickItem* close = mouseAreaIn(item("toastCloseButton"));
  click(close);
  EXPECT_FALSE(app.toastVisible());
  EXPECT_FALSE(toast->property("shown").toBool()) << "the pill leaves at once";
  EXPECT_EQ(callbacks, 0) << "closing the toast invokes no other callback";
  EXPECT_EQ(closed, QStringList{"closed after hiding"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast->y() == -50; }, 60000));

  app.setToastText(QStringLiteral("Seed copied to clipboard"));
  app.setToastVisible(true);
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast->y() == 16; }, 60000)) << "a later toast slides in again";
}

TEST_F(WindowViewTest, ToastWithoutTextIsAn80PxPill) {
  app.setToastText(QString());
  app.setToastVisible(true);
  settle(50);
  EXPECT_EQ(item("toast")->width(), 80);
}

TEST_F(WindowViewTest, IntroFollowsTheStartUpValues) {
  QQuickItem* intro = item("introOverlay");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->opacity(), 1);
  EXPECT_NE(loaded("introOverlayContent"), nullptr) << "the dots exist from the window's creation";
  app.setIntroOverlay(0);
  EXPECT_EQ(intro->opacity(), 1) << "the overlay fades over a second instead of vanishing";
  EXPECT_TRUE(QTest::qWaitFor([&] { return intro->opacity() == 0; }, 60000));
  app.setIntroPhase(false);
  settle();
  EXPECT_EQ(loaded("introOverlayContent"), nullptr) << "the dots go with the intro phase";
}
