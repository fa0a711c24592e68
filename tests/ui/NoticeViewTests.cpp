// The window's notices driven from the facade: the update banner and the removed-result strip report
// their buttons through callbacks, and the toast takes its look from its kind and hides only when closed.
// A closed notice is nowhere in what a screen reader finds, and an open one is where it is drawn.
#include "WindowViewFixture.h"

#include <QStringList>

namespace {

// Finds the first mouse area among the holder's direct children; deeper ones are not searched. The
// class is matched by name because Qt keeps it private, and by part of the name because QML may
// add a suffix to it. Null comes back for a null holder or when there is none.
QQuickItem* mouseAreaIn(QQuickItem* holder) {
  if (!holder) return nullptr;
  for (QQuickItem* child : holder->childItems()) {
    if (QByteArray(child->metaObject()->className()).contains("MouseArea")) return child;
  }
  return nullptr;
}

}  // namespace

TEST_F(WindowViewTest, NoticeButtonsInvokeTheirCallbacks) {
  // The handlers only log and leave the flags alone, which is what lets the end of the test show
  // that a click by itself hides nothing.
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
    // Full height is not enough: a strip can still be pushed along by another one opening, and a
    // click aimed at a moving button may miss it.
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

TEST_F(WindowViewTest, ClosedNoticesAreNotReadOutAndOpenOnesAreWhereTheyShow) {
  // The controller's answer to the close buttons: it clears the notice's flag.
  app.on_dismiss_update([&] { app.setUpdateAvailable(false); });
  app.on_dismiss_removed_notice([&] { app.setResultRemovedNotice(false); });
  // Set while the toast is still closed, so its text exists and has to be kept from the reader for
  // being closed, not for being empty.
  app.setToastText(QStringLiteral("Saved to Exports"));
  passIntro();
  settle();
  // The first entry, with its two spaces, is the banner's text while no version is set. It is
  // listed so that a closed banner being read out is noticed before the version arrives.
  const QStringList noticeTexts{"Version  available", "Version 1.16.0 available", "Download", "Result removed",
                                "Undo", "Saved to Exports"};
  // Picks the notices' texts out of everything that can be read and keeps the reading order, so
  // one string checks both which are present and in what sequence.
  const auto readNotices = [&] {
    QStringList read;
    for (const QString& name : readableNames()) {
      if (noticeTexts.contains(name)) read << name;
    }
    return read.join(" | ").toStdString();
  };
  EXPECT_EQ(readNotices(), "") << "nothing of a closed notice is read out";
  // Shows that there is something to read at all. An empty tree would pass the check above for the
  // wrong reason.
  ASSERT_TRUE(readableNames().contains("Dreamscape")) << "the header is read as before";

  app.setUpdateVersion(QStringLiteral("1.16.0"));
  app.setUpdateAvailable(true);
  app.setResultRemovedNotice(true);
  app.setToastVisible(true);
  for (const char* strip : {"updateBanner", "removedNotice"}) {
    ASSERT_TRUE(waitFor([&] { return item(strip)->height() == 40; })) << strip;
    ASSERT_TRUE(waitUntilStill(item(strip), "y")) << strip;
  }
  ASSERT_TRUE(waitFor([&] { return item("toast")->y() == 16; }));
  EXPECT_EQ(readNotices(), "Version 1.16.0 available | Download | Result removed | Undo | Saved to Exports");
  // Each text lies inside the strip that draws it, above the header.
  const auto stripBox = [&](const char* name) {
    QQuickItem* strip = item(name);
    // toAlignedRect rounds outward to whole pixels, so a strip at a fractional position still
    // contains the texts drawn at its edge.
    return strip->mapRectToScene(QRectF(0, 0, strip->width(), strip->height())).toAlignedRect();
  };
  // Taken only after the strips have come to rest, so that the boxes match the positions the
  // reader reports.
  const QRect banner = stripBox("updateBanner");
  const QRect removed = stripBox("removedNotice");
  for (const auto& node : readableNodes()) {
    SCOPED_TRACE(node.name.toStdString());
    if (node.name == "Version 1.16.0 available" || node.name == "Download") {
      EXPECT_TRUE(banner.contains(node.box));
    } else if (node.name == "Result removed" || node.name == "Undo") {
      // The toast's text falls through both branches; only the two strips have their boxes
      // compared.
      EXPECT_TRUE(removed.contains(node.box));
    }
  }

  // Closed by their buttons, each notice leaves the tree once it has gone from the screen.
  click(mouseAreaIn(item("dismissUpdateButton")));
  click(mouseAreaIn(item("dismissRemovedButton")));
  click(mouseAreaIn(item("toastCloseButton")));
  // Waits because the notices slide or fade away first. Once the texts are gone, the strips must
  // have no height left and the toast no opacity.
  EXPECT_TRUE(waitFor([&] { return readNotices().empty(); })) << readNotices();
  EXPECT_EQ(item("updateBanner")->height(), 0);
  EXPECT_EQ(item("removedNotice")->height(), 0);
  EXPECT_EQ(item("toast")->opacity(), 0);
}

TEST_F(WindowViewTest, ToastLookFollowsItsKind) {
  struct Case {
    int kind;
    const char* accent;
    const char* glyph;
    bool tinted;
  };
  // Kinds 0 to 2 have looks of their own. 5 and -1 get the same look as 3, so an unknown kind
  // appears as that one and not as a blank toast.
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
    // The toast stays visible throughout, so its look has to change with the kind while it is on
    // screen.
    app.setToastKind(c.kind);
    settle(10);
    EXPECT_EQ(toast->property("accent").value<QColor>().name(), QString::fromLatin1(c.accent));
    EXPECT_EQ(toast->property("glyph").toString(), QString::fromLatin1(c.glyph));
    EXPECT_EQ(toast->property("tinted").toBool(), c.tinted);
  }
}

TEST_F(WindowViewTest, ToastSlidesInStaysAndClosesOnlyByItsButton) {
  int callbacks = 0;
  // Counts the callbacks of the other two notices, which closing the toast must leave alone.
  app.on_dismiss_update([&] { ++callbacks; });
  app.on_dismiss_removed_notice([&] { ++callbacks; });
  // toast-closed comes after the toast is hidden: the handler already sees toast-visible false.
  QStringList closed;
  // Records what the handler sees at the moment it runs; looking at the flag after the click could
  // not show the order.
  app.on_toast_closed([&] { closed << (app.toastVisible() ? "closed while shown" : "closed after hiding"); });
  QQuickItem* toast = item("toast");
  ASSERT_NE(toast, nullptr);
  // At rest the toast is above the window's top edge and fully transparent.
  EXPECT_EQ(toast->y(), -50);
  EXPECT_EQ(toast->opacity(), 0);

  app.setToastText(QStringLiteral("You're up to date"));
  app.setToastKind(0);
  app.setToastVisible(true);
  // The 60 seconds are only an upper limit for a slow machine. The wait ends as soon as both the
  // slide and the fade are done.
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast->y() == 16 && toast->opacity() == 1; }, 60000));
  EXPECT_DOUBLE_EQ(toast->x(), (view->width() - toast->width()) / 2) << "centred";
  // The pill is as wide as its text plus 80 px for everything around it.
  EXPECT_EQ(toast->width(), item("toastText")->property("implicitWidth").toReal() + 80);
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("toastIcon")->width() == 14; }, 60000));

  QQuickItem* close = mouseAreaIn(item("toastCloseButton"));
  click(close);
  EXPECT_FALSE(app.toastVisible());
  // The flag falls at once while the pill is still moving, so its return to -50 is waited for
  // separately below.
  EXPECT_FALSE(toast->property("shown").toBool()) << "the pill leaves at once";
  EXPECT_EQ(callbacks, 0) << "closing the toast invokes no other callback";
  EXPECT_EQ(closed, QStringList{"closed after hiding"});
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast->y() == -50; }, 60000));

  app.setToastText(QStringLiteral("Seed copied to clipboard"));
  app.setToastVisible(true);
  // Closing must leave the toast reusable: showing it again has to run the whole slide once more.
  EXPECT_TRUE(QTest::qWaitFor([&] { return toast->y() == 16; }, 60000)) << "a later toast slides in again";
}

TEST_F(WindowViewTest, ToastWithoutTextIsAn80PxPill) {
  app.setToastText(QString());
  app.setToastVisible(true);
  settle(50);
  // Without text only the 80 px around it remain: 0 + 80.
  EXPECT_EQ(item("toast")->width(), 80);
}

TEST_F(WindowViewTest, IntroFollowsTheStartUpValues) {
  QQuickItem* intro = item("introOverlay");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->opacity(), 1);
  EXPECT_NE(loaded("introOverlayContent"), nullptr) << "the dots exist from the window's creation";
  app.setIntroOverlay(0);
  // Checked straight after the setter, before any animation can have run. A jump to 0 would fail
  // here.
  EXPECT_EQ(intro->opacity(), 1) << "the overlay fades over a second instead of vanishing";
  EXPECT_TRUE(QTest::qWaitFor([&] { return intro->opacity() == 0; }, 60000));
  // The fade alone does not unload the dots; they are tied to this second value, which is cleared
  // here after the overlay has become transparent.
  app.setIntroPhase(false);
  settle();
  EXPECT_EQ(loaded("introOverlayContent"), nullptr) << "the dots go with the intro phase";
}
