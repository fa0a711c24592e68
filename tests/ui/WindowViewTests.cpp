// The real window markup: it loads without a warning in every state of its conditional children, opens
// at its size, lays out the source column and swaps the screens that exist only while a flag holds.
#include "WindowViewFixture.h"

#include <QStringList>

#include "ui/shell/WindowView.h"

// The sizes are read after SetUp has shown the window, so they are the sizes it really opened
// with, before any test has set a flag on the facade.
TEST_F(WindowViewTest, OpensWithItsTitleAndSizes) {
  EXPECT_EQ(view->title(), QStringLiteral("Nimbral"));
  EXPECT_EQ(view->minimumSize(), QSize(1100, 700));
  EXPECT_EQ(view->size(), QSize(1400, 900));
  EXPECT_EQ(view->color(), QColor(0x0A, 0x1A, 0x1F));
}

// Besides the two lists checked below, the test relies on TearDown, which fails it on any warning
// captured while a part was created, changed or dropped.
TEST_F(WindowViewTest, EveryConditionalChildComesAndGoesWithoutAWarning) {
  // Walk through every state a condition reads, so every screen and part is created and dropped once.
  app.setInputLoading(true);
  settle();
  app.setInputLoading(false);
  app.setInputLoaded(true);
  app.setStatusMessage(QStringLiteral("Failed to load audio file"));
  app.setLibraryEntryCount(2);
  app.setGenerating(true);
  app.setActiveMode(1);
  app.setModulePickerOpen(true);
  app.setSavePresetDialogOpen(true);
  app.setDeletePresetDialogOpen(true);
  app.setSeedDialogOpen(true);
  app.setSettingsOpen(true);
  app.setVolumePopoverOpen(true);
  app.setUpdateAvailable(true);
  app.setResultRemovedNotice(true);
  // From the second kind on, the toast is already visible, so its kind and text change while it is
  // on screen.
  for (int kind = 0; kind <= 4; ++kind) {
    app.setToastKind(kind);
    app.setToastText(QStringLiteral("Notice %1").arg(kind));
    app.setToastVisible(true);
    settle(20);
  }
  app.setReduceMotion(true);
  app.setIntroOverlay(0);
  app.setIntroPhase(false);
  settle(400);
  // A null result here means the loader exists but holds nothing. A loader that is missing
  // altogether also adds its own failure inside loaded().
  for (const char* name : {"sourcePanel", "statusMessageBar", "generationsPanel", "generatingPulse", "customPanel",
                           "modulePickerDialog", "savePresetDialog", "deletePresetDialog", "chainSeedDialog",
                           "settingsDialog", "masterVolumePopover"}) {
    EXPECT_NE(loaded(name), nullptr) << name;
  }
  // The conditions are withdrawn in one go, so many parts are dropped together before the event
  // loop runs again.
  app.setActiveMode(0);
  app.setModulePickerOpen(false);
  app.setSavePresetDialogOpen(false);
  app.setDeletePresetDialogOpen(false);
  app.setSeedDialogOpen(false);
  app.setSettingsOpen(false);
  app.setVolumePopoverOpen(false);
  app.setGenerating(false);
  app.setStatusMessage(QString());
  app.setLibraryEntryCount(0);
  app.setInputLoaded(false);
  settle(400);
  for (const char* name : {"sourcePanel", "statusMessageBar", "generationsPanel", "generatingPulse", "customPanel",
                           "settingsDialog", "masterVolumePopover", "introOverlayContent"}) {
    EXPECT_EQ(loaded(name), nullptr) << name;
  }
}

TEST_F(WindowViewTest, SourceOverlaysNeverCoexist) {
  struct Case {
    const char* what;
    bool loaded, loading;
    const char* present;
  };
  // Loading wins over loaded: with both flags set, only the preparing overlay may exist.
  // Consecutive rows differ in exactly one flag, so no half-applied state lies between two cases.
  const Case cases[] = {
      {"nothing loaded", false, false, "dropZoneOverlay"},
      {"loading", false, true, "preparingAudioOverlay"},
      {"loading over a loaded input", true, true, "preparingAudioOverlay"},
      {"loaded", true, false, "sourcePanel"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    app.setInputLoaded(c.loaded);
    app.setInputLoading(c.loading);
    settle(20);
    for (const char* name : {"dropZoneOverlay", "preparingAudioOverlay", "sourcePanel"}) {
      // Compares two truths, so it checks presence and absence at once. In the "loading" case
      // preparingAudioOverlay must give true == true, and the other two names false == false.
      EXPECT_EQ(loaded(name) != nullptr, QByteArray(name) == c.present) << name;
    }
  }
}

TEST_F(WindowViewTest, SourceColumnStacksItsPartsWith16PxGaps) {
  QQuickItem* column = item("sourceColumn");
  ASSERT_NE(column, nullptr);
  QQuickItem* dropZone = loaded("dropZoneOverlay");
  QQuickItem* emptyState = loaded("resultsEmptyState");
  ASSERT_NE(dropZone, nullptr);
  ASSERT_NE(emptyState, nullptr);
  // Positions are mapped into the column because a loaded item's own x and y are relative to its
  // parent, not to the column.
  const auto top = [&](QQuickItem* part) { return part->mapToItem(column, QPointF(0, 0)); };
  EXPECT_EQ(top(dropZone), QPointF(16, 16));
  EXPECT_EQ(dropZone->height(), 200);
  // By the split that ColumnsSplitTheWidthAroundAOnePixelDivider checks, a 1400 px window gives a
  // column of (1400 - 1) / 2 = 699.5 px. Less 32 px of margins that is 667.5, so a whole-pixel
  // width of 667 or 668 is just within the tolerance.
  EXPECT_NEAR(dropZone->width(), column->width() - 32, 0.5) << "layouts round to whole pixels";
  EXPECT_EQ(top(emptyState).y(), 16 + 200 + 16);
  EXPECT_EQ(top(emptyState).y() + emptyState->height(), column->height() - 16) << "the empty state takes the rest";

  // The bar takes the empty state's old place at y = 232 and pushes it down by its own 40 px and
  // one more 16 px gap, to 288.
  app.setStatusMessage(QStringLiteral("Please wait for the current generation to finish."));
  // The bar loads and the column lays out again at the next frames, which a loaded machine delays.
  ASSERT_TRUE(waitFor([&] { return loaded("statusMessageBar") && top(emptyState).y() > 16 + 200 + 16; }));
  QQuickItem* status = loaded("statusMessageBar");
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(top(status).y(), 16 + 200 + 16);
  EXPECT_EQ(status->height(), 40);
  EXPECT_EQ(top(emptyState).y(), 16 + 200 + 16 + 40 + 16);
  EXPECT_EQ(item("statusMessageText")->property("text").toString(), app.statusMessage());

  app.setLibraryEntryCount(1);
  ASSERT_TRUE(waitFor([&] { return loaded("generationsPanel") != nullptr; }));
  EXPECT_EQ(loaded("resultsEmptyState"), nullptr);
  EXPECT_NE(loaded("generationsPanel"), nullptr);
}

TEST_F(WindowViewTest, ColumnsSplitTheWidthAroundAOnePixelDivider) {
  // (1100 - 1) / 2 = 549.5 for each column, with the divider from 549.5 to 550.5. The columns keep
  // the half pixel.
  view->resize(1100, 700);
  settle();
  EXPECT_DOUBLE_EQ(item("sourceColumn")->width(), 549.5);
  EXPECT_DOUBLE_EQ(item("modeColumn")->x(), 550.5);
  EXPECT_DOUBLE_EQ(item("modeColumn")->width(), 549.5);
}

TEST_F(WindowViewTest, PagesFollowTheModeAndPlayTheirEntrance) {
  EXPECT_NE(loaded("dreamscapePanel"), nullptr);
  EXPECT_EQ(loaded("customPanel"), nullptr);
  // No settle() follows on purpose: the pages must swap within the setter call, and waiting would
  // let the entrance run on before its reveal is read.
  app.setActiveMode(1);
  EXPECT_EQ(loaded("dreamscapePanel"), nullptr);
  QQuickItem* custom = loaded("customPanel");
  ASSERT_NE(custom, nullptr);
  EXPECT_LT(custom->property("reveal").toReal(), 1.0) << "the entrance has only begun";
  EXPECT_TRUE(QTest::qWaitFor([&] { return custom->property("reveal").toReal() == 1.0; }, 60000));
  app.setActiveMode(5);
  settle(20);
  EXPECT_EQ(loaded("dreamscapePanel"), nullptr) << "an unknown mode shows neither page";
  EXPECT_EQ(loaded("customPanel"), nullptr);
}

TEST_F(WindowViewTest, NoticesPushTheHeaderDownBy40PxEach) {
  QQuickItem* header = item("header");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->mapToScene(QPointF(0, 0)).y(), item("content")->mapToScene(QPointF(0, 0)).y());
  // The baseline must be taken before the notices appear, as the checks at the end measure the
  // shift against it.
  const qreal contentTop = item("content")->mapToScene(QPointF(0, 0)).y();
  const qreal bodyHeight = item("body")->height();
  app.setUpdateAvailable(true);
  app.setResultRemovedNotice(true);
  // The event loop has not run since the flags were set, so the growth has not advanced yet.
  EXPECT_EQ(item("updateBanner")->height(), 0) << "the rows grow over 250 ms instead of jumping";
  settle(60);
  EXPECT_EQ(item("removedNotice")->height(), item("updateBanner")->height()) << "both rows grow together";
  EXPECT_TRUE(QTest::qWaitFor([&] { return item("removedNotice")->height() == 40; }, 60000));
  // The wait above watches one row only; this lets the layout below the rows catch up before the
  // header and body are measured.
  settle(50);
  EXPECT_EQ(header->mapToScene(QPointF(0, 0)).y(), contentTop + 80);
  EXPECT_EQ(item("body")->height(), bodyHeight - 80);
}

TEST_F(WindowViewTest, ResizingAsksForANewBackdropOncePerSizeChange) {
  int redraws = 0;
  app.on_request_background_redraw([&] { ++redraws; });
  view->resize(1300, 900);
  // The wait is for exactly 1. Two requests arriving together would carry the count past it, and
  // the wait would run out and fail.
  EXPECT_TRUE(QTest::qWaitFor([&] { return redraws == 1; }, 60000));
  view->resize(1300, 901);
  EXPECT_TRUE(QTest::qWaitFor([&] { return redraws == 2; }, 60000));
  // The size is unchanged, so no request may follow. settle() gives a wrong one time to arrive
  // before the count is read.
  view->resize(1300, 901);
  settle();
  EXPECT_EQ(redraws, 2);
}

TEST_F(WindowViewTest, ReducedMotionHoldsTheGlowAndTheDotsStill) {
  app.setReduceMotion(true);
  app.setGenerating(true);
  settle(300);
  QQuickItem* glow = loaded("generatingPulse");
  ASSERT_NE(glow, nullptr);
  EXPECT_DOUBLE_EQ(glow->property("pulse").toReal(), 0.5) << "the bottom stop's alpha is 0.02 + 0.06 x 0.5 = 0.05";
  EXPECT_DOUBLE_EQ(item("introGlow")->property("blur").toReal(), 14.0);

  // The intro has not been passed in this test, so its overlay is still loaded.
  QQuickItem* content = loaded("introOverlayContent");
  ASSERT_NE(content, nullptr);
  const auto dots = content->childItems();
  int checked = 0;
  for (QQuickItem* dot : dots) {
    // Only items made from a model entry carry modelData; other children of the content are
    // skipped.
    if (!dot->property("modelData").isValid()) continue;
    const QVariantMap entry = dot->property("modelData").toMap();
    EXPECT_NEAR(dot->x(), content->width() * entry.value("x").toReal(), 1e-6);
    // Each dot rests 6 px below its entry's share of the height: a share of 0.5 in a content 900
    // px high gives y = 456.
    EXPECT_NEAR(dot->y(), content->height() * entry.value("y").toReal() + 6, 1e-6);
    EXPECT_DOUBLE_EQ(dot->opacity(), 0.2);
    ++checked;
  }
  // Without this count the loop would also pass if it had skipped every child.
  EXPECT_EQ(checked, 10);
}

// A plain TEST, because the fixture's SetUp loads and shows the window before a test body could
// register its callbacks.
TEST(WindowViewStartUp, OpeningTheWindowAsksForNoBackdrop) {
  nimbral::ui::MainWindow app;
  int redraws = 0;
  std::vector<int> modes;
  // Both callbacks must be in place before loadWindowView, or a request made during loading would
  // go uncounted. The engine is declared after what they capture, so it is destroyed first.
  app.on_request_background_redraw([&] { ++redraws; });
  app.on_mode_changed([&](int mode) { modes.push_back(mode); });
  QQmlApplicationEngine engine;
  QQuickWindow* view = nimbral::ui::loadWindowView(engine, app);
  ASSERT_NE(view, nullptr);
  view->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
  QTest::qWait(100);
  EXPECT_EQ(redraws, 0) << "the size the window starts with is not a change";
  EXPECT_TRUE(modes.empty());
}
