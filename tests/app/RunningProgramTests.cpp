// The real window with the controller behind it, used as a person uses the running program: File ▸
// Export while cards come and go, a saved Dreamscape preset applied again, sliders clicked between whole
// numbers rendering what their rows show, the trim selection dragged away from a playing preview, a chain
// code typed into the seed dialog, and links that nothing on the desktop can open.
#include <QFontDatabase>
#include <QGlyphRun>
#include <QQuickTextDocument>
#include <QRawFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "services/UserFolder.h"
#include "tests/app/ControllerFixture.h"
#include "tests/app/PullingOutputDevice.h"
#include "tests/services/StderrCapture.h"
#include "tests/support/TestSignals.h"
#include "tests/ui/WindowViewFixture.h"

namespace nimbral::test {
namespace {

class RunningProgramTest : public WindowViewTest {
 protected:
  void SetUp() override {
    folders.emplace(temp.path());
    WindowViewTest::SetUp();
    if (HasFatalFailure()) return;
    // Wide enough for both columns' controls, as the program opens.
    view->resize(1280, 900);
    DesktopHooks hooks;
    hooks.openAudioDialog = [](const std::string&) { return std::optional<std::string>(); };
    hooks.saveDialog = [](const std::string&, int, const std::string&) { return std::optional<std::string>(); };
    hooks.writeClipboard = [](const QString&) { return true; };
    hooks.updateFetch = [] { return HttpResponse{}; };
    hooks.openUrl = [](const QString&) { return true; };
    // One device per card's player: SDL's stand-in driver opens only one device at a time.
    hooks.layerOutputDevices = pullingDevices();
    // The facade is the fixture's own; the controller only borrows it.
    controller = std::make_unique<AppController>(std::shared_ptr<ui::MainWindow>(std::shared_ptr<void>(), &app),
                                                 nullptr, hooks);
    controller->initialize();
    app.setIntroOverlay(0);
    app.setIntroPhase(false);
    settle(300);  // the menu's entries are wired 200 ms after start
  }
  void TearDown() override {
    controller.reset();
    WindowViewTest::TearDown();
  }

  void loadTone(float seconds) {
    const std::string path = temp.file("harbour.wav");
    ASSERT_TRUE(writeAudioFile(path, {sine(250.0f, seconds, 22050, 0.4f)}, 22050, 16));
    controller->loadAudioFile(path);
    ASSERT_TRUE(waitFor([this] { return app.inputLoaded() && !app.inputLoading(); }, kPatientWaitMs));
    ASSERT_TRUE(waitFor([this] { return !controller->springsRunning(); }));
    app.setTargetDuration(0.1f);
    settle(100);
  }
  // File ▸ Generate New Variant (a fresh seed each time, so every card has its own name), to its end.
  void newVariant() {
    const int before = app.results()->size();
    keyClick(Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitWhileRenderMoves(app, [&] { return !controller->isGenerating() && app.results()->size() == before + 1; }))
        << app.statusMessage().toStdString();
    settle(100);
  }
  QQuickItem* card(int row) const {
    QQuickItem* found = nullptr;
    QMetaObject::invokeMethod(find("resultCards"), "itemAt", Q_RETURN_ARG(QQuickItem*, found), Q_ARG(int, row));
    return found;
  }
  std::string cardName(int row) const { return app.results()->rowAt(row)->name.toStdString(); }
  std::string shownText(const char* rowName) const {
    return within(item(rowName), "rowValue")->property("text").toString().toStdString();
  }

  TempDir temp;
  std::optional<PrivateFolders> folders;
  std::unique_ptr<AppController> controller;
};

TEST_F(RunningProgramTest, ExportActsOnThePlayingCardWhateverCameAndWent) {
  loadTone(2.0f);
  std::vector<std::string> offered;
  controller->desktop().saveDialog = [&](const std::string& name, int, const std::string&) {
    offered.push_back(name);
    return std::optional<std::string>();
  };
  // Ctrl+E, as File ▸ Export… offers it: the file name the save dialog was opened with.
  const auto exportNow = [&] {
    offered.clear();
    keyClick(Qt::Key_E, Qt::ControlModifier);
    return offered.empty() ? std::string("<nothing>") : offered.back();
  };

  newVariant();
  newVariant();
  const std::string played = cardName(1);
  ASSERT_NE(played, cardName(0));
  click(within(card(1), "playPauseButton"));
  ASSERT_TRUE(waitFor([&] { return app.results()->rowAt(1)->playing; }, kPatientWaitMs));
  EXPECT_EQ(exportNow(), played + ".wav");

  newVariant();  // on top: the played card is third now
  ASSERT_EQ(cardName(2), played);
  EXPECT_EQ(exportNow(), played + ".wav");

  newVariant();
  click(within(card(1), "removeButton"));  // a card above the played one goes
  ASSERT_EQ(cardName(2), played);
  EXPECT_EQ(exportNow(), played + ".wav");

  // Two layers, then Stop all: nothing plays, so the newest card is the one exported.
  click(item("layerModeArea"));
  click(within(card(1), "playPauseButton"));
  ASSERT_TRUE(waitFor([&] { return app.playingLayerCount() == 2; }, kPatientWaitMs)) << app.statusMessage().toStdString();
  click(item("stopAllButton"));
  ASSERT_EQ(app.playingLayerCount(), 0);
  EXPECT_EQ(exportNow(), cardName(0) + ".wav");
}

TEST_F(RunningProgramTest, ASavedDreamscapePresetAppliesAndRendersTheValuesItShowed) {
  loadTone(2.0f);
  // Where a drag of the sliders leaves them: just below whole numbers.
  app.setChaos(47.6f);
  app.setBrightness(6.6f);
  app.setStretchIntensity(29.7f);
  settle(100);
  ASSERT_EQ(shownText("variationRow"), "48");
  ASSERT_EQ(shownText("brightnessRow"), "+7");
  const std::string stretchShown = shownText("stretchRow");
  ASSERT_EQ(stretchShown.rfind("30", 0), 0u) << stretchShown;

  click(item("tabSaved"));
  click(item("saveCurrentCard"));
  ASSERT_TRUE(app.savePresetDialogOpen());
  settle(200);
  click(item("presetNameField"));
  type(QStringLiteral("Dusk"));
  click(item("savePresetSave"));
  ASSERT_EQ(app.customPresets()->size(), 1);

  // Elsewhere, then the saved card again.
  app.setChaos(10.0f);
  app.setBrightness(-40.0f);
  app.setStretchIntensity(60.0f);
  click(item("savedPresetCard0"));
  ASSERT_TRUE(waitFor([&] { return !controller->springsRunning(); }));
  settle(50);
  EXPECT_EQ(shownText("variationRow"), "48");
  EXPECT_EQ(shownText("brightnessRow"), "+7");
  EXPECT_EQ(shownText("stretchRow"), stretchShown);

  keyClick(Qt::Key_G, Qt::ControlModifier);
  ASSERT_TRUE(waitWhileRenderMoves(app, [&] { return !controller->isGenerating() && app.results()->size() == 1; }))
      << app.statusMessage().toStdString();
  const ResultRecord rendered = controller->resultRecordList().at(0);
  EXPECT_EQ(rendered.chaos, 48);
  EXPECT_EQ(rendered.brightness, 7);
  EXPECT_EQ(rendered.stretchIntensity, 30);
}

// The Dreamscape rows set by clicks on their sliders, each between two whole numbers past the half, where
// cutting towards zero and rounding part: a Dreamscape render, the seed it packs, "Use Seed" and the
// Custom render after it all take the whole numbers the rows show.
TEST_F(RunningProgramTest, ARenderTakesTheWholeNumbersTheRowsShowForTheirSliders) {
  loadTone(2.0f);
  // Clicks the row's slider at `share` of its width, a pixel further right each time, until the value lies
  // more than half-way from one whole number to the next (away from zero); returns the shown number.
  const auto setBetween = [&](const char* rowName, double share, float (ui::MainWindow::*value)() const) {
    QQuickItem* slider = within(item(rowName), "rowSlider");
    for (int step = 0; step < 24; ++step) {
      click(slider, QPointF(slider->width() * share + step, slider->height() / 2));
      const float set = (app.*value)();
      const float part = std::fabs(set - std::trunc(set));
      if (part > 0.55f && part < 0.95f) {
        const int shown = std::stoi(shownText(rowName));
        EXPECT_NE(shown, static_cast<int>(set)) << rowName << " " << set;
        return shown;
      }
    }
    ADD_FAILURE() << "no click left " << rowName << " between two whole numbers";
    return 0;
  };
  const int chaos = setBetween("variationRow", 0.474, &ui::MainWindow::chaos);
  const int brightness = setBetween("brightnessRow", 0.431, &ui::MainWindow::brightness);
  const int stretch = setBetween("stretchRow", 0.27, &ui::MainWindow::stretchIntensity);
  ASSERT_FALSE(HasFailure());
  ASSERT_LT(brightness, 0) << "a negative value, where cutting goes up and rounding down";

  StderrCapture log;
  click(item("generatePillArea"));
  ASSERT_TRUE(waitWhileRenderMoves(app, [&] { return !controller->isGenerating() && app.results()->size() == 1; }))
      << app.statusMessage().toStdString();
  const std::string chainStart = "chaos=" + std::to_string(chaos) + ", brightness=" + std::to_string(brightness);
  EXPECT_NE(log.text().find(chainStart), std::string::npos) << chainStart << " not in\n" << log.text();
  const ResultRecord rendered = controller->resultRecordList().at(0);
  EXPECT_EQ(rendered.chaos, chaos);
  EXPECT_EQ(rendered.brightness, brightness);
  EXPECT_EQ(rendered.stretchIntensity, stretch);
  int packedChaos = -1, packedBrightness = -1, packedStretch = -1;
  std::uint32_t random = 0;
  unpackSeed(rendered.seed, &packedChaos, &packedBrightness, &packedStretch, &random);
  EXPECT_EQ(packedChaos, chaos);
  EXPECT_EQ(packedBrightness, brightness);
  EXPECT_EQ(packedStretch, stretch);

  // "Use Seed" brings the result to the Custom page, whose render reads the same rows.
  // The new card slides in; click it where it comes to rest.
  QQuickItem* useSeed = within(card(0), "useSeedArea");
  ASSERT_NE(useSeed, nullptr);
  ASSERT_TRUE(waitUntilAtRest(*useSeed));
  click(useSeed);
  ASSERT_EQ(app.activeMode(), 1);
  app.setCustomDuration(0.1f);  // below the page's minute, to keep the render short
  keyClick(Qt::Key_G, Qt::ControlModifier);
  ASSERT_TRUE(waitWhileRenderMoves(app, [&] { return !controller->isGenerating() && app.results()->size() == 2; }))
      << app.statusMessage().toStdString();
  const std::string customStart = "Qor generate: seed=" + std::to_string(rendered.seed) +
                                  " chaos=" + std::to_string(chaos) + " brightness=" + std::to_string(brightness);
  EXPECT_NE(log.text().find(customStart), std::string::npos) << customStart << " not in\n" << log.text();
}

TEST_F(RunningProgramTest, DraggingTheSelectionAwayFromAPlayingPreviewMovesItToTheNewStart) {
  loadTone(8.0f);
  click(item("trimToggle"));
  ASSERT_TRUE(app.selectionEnabled());
  settle(300);
  QQuickItem* wave = item("waveformInner");
  ASSERT_NE(wave, nullptr);
  const qreal w = wave->width();
  const qreal y = wave->height() / 2;
  // The end handle from the end to about 80 % (the first few pixels of a drag only start it).
  drag(wave, QPointF(w - 2, y), QPointF(0.8 * w, y), 6);
  const qreal end = app.selectionEnd();
  ASSERT_GT(end, 0.75);
  ASSERT_LT(end, 0.9);

  click(item("sourcePlayButton"));
  ASSERT_TRUE(app.inputPreviewPlaying());
  click(wave, QPointF(0.6 * w, y));  // a short click seeks inside the selection
  ASSERT_TRUE(waitFor([&] { return app.inputPosition() >= 0.6f; }, kPatientWaitMs));

  // The end handle dragged back to about 30 %, behind the playhead.
  drag(wave, QPointF(end * w, y), QPointF(0.25 * w, y), 6);
  ASSERT_LT(app.selectionEnd(), 0.35);
  float latest = -1.0f;
  ASSERT_TRUE(waitFor([&] {
    latest = app.inputPosition();
    return !app.inputPreviewPlaying() || (latest >= 0.0f && latest < app.selectionEnd());
  }, kPatientWaitMs));
  EXPECT_TRUE(app.inputPreviewPlaying()) << "the preview goes on from the selection's new start";
  EXPECT_GE(latest, 0.0f);
  EXPECT_LT(latest, 0.1f);
  settle(300);
  EXPECT_TRUE(app.inputPreviewPlaying());
  EXPECT_LT(app.inputPosition(), app.selectionEnd());
}

// The glyphs a text field draws for its text, line by line as it laid them out, and the face it drew
// them with.
QVector<quint32> drawnGlyphs(QQuickItem* field, QRawFont* face) {
  auto* document = qobject_cast<QQuickTextDocument*>(field->property("textDocument").value<QObject*>());
  if (!document) return {};
  QTextLayout* layout = document->textDocument()->firstBlock().layout();
  QVector<quint32> glyphs;
  for (int line = 0; line < layout->lineCount(); ++line) {
    for (const QGlyphRun& run : layout->lineAt(line).glyphRuns()) {
      glyphs += run.glyphIndexes();
      *face = run.rawFont();
    }
  }
  return glyphs;
}

TEST_F(RunningProgramTest, TheSeedDialogDrawsACodeExactlyAsItsCharacters) {
  // The program's own faces, as it registers them at start.
  const std::filesystem::path fonts = std::filesystem::path(NIMBRAL_PROGRAM_PATH).parent_path() / "fonts";
  std::vector<int> registered;
  for (const char* face : {"Regular", "Medium", "SemiBold", "Bold"}) {
    const auto path = fonts / (std::string("InterTabular-") + face + ".otf");
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    registered.push_back(QFontDatabase::addApplicationFont(QString::fromStdString(path.string())));
    ASSERT_GE(registered.back(), 0) << path;
  }

  app.setActiveMode(1);
  app.invoke_add_module(QStringLiteral("reverb"));
  settle(200);
  click(item("editSeedButton"));
  ASSERT_TRUE(app.seedDialogOpen());
  ASSERT_TRUE(waitUntilRevealed(loaded("chainSeedDialog")));
  keyClick(Qt::Key_A, Qt::ControlModifier);
  const QString code = QStringLiteral("R7x726x0Kx9");
  type(code);
  settle(100);
  QQuickItem* field = item("seedInput");
  ASSERT_EQ(field->property("text").toString(), code);

  QRawFont face;
  const QVector<quint32> glyphs = drawnGlyphs(field, &face);
  EXPECT_EQ(face.familyName().toStdString(), "Inter Tabular");
  ASSERT_EQ(glyphs.size(), code.size());
  for (int i = 0; i < code.size(); ++i) {
    // Each character is drawn with the face's own glyph for it: an x between digits stays an x.
    EXPECT_EQ(glyphs[i], face.glyphIndexesForString(code.mid(i, 1)).value(0)) << "character " << i << " of " <<
        code.toStdString();
  }
  click(item("seedCancel"));
  for (int id : registered) QFontDatabase::removeApplicationFont(id);
}

TEST_F(RunningProgramTest, WhatNothingCouldOpenIsNamedInTheWindow) {
  std::vector<std::string> asked;
  controller->desktop().openUrl = [&](const QString& url) {
    asked.push_back(url.toStdString());
    return false;
  };
  keyClick(Qt::Key_Comma, Qt::ControlModifier);
  ASSERT_TRUE(app.settingsOpen());
  ASSERT_TRUE(waitUntilRevealed(loaded("settingsDialog")));
  const std::string folder = perUserFolder().string();
  const std::string host = defaultUpdateHost();
  struct Case {
    const char* row;
    std::string opened;
    std::string told;
  };
  const Case cases[] = {
      {"openLogsRow", "file://" + folder, "Couldn't open the logs folder: " + folder},
      {"link-website", "https://" + host, "Couldn't open the link: https://" + host},
      {"link-terms", "https://" + host + "/terms", "Couldn't open the link: https://" + host + "/terms"},
      {"link-support", "mailto:support@" + host, "Couldn't open an email program: support@" + host},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    app.setToastVisible(false);
    asked.clear();
    // The rows sit at the column's end.
    wheel(item("settingsScrollArea"), QPointF(200, 200), QPoint(0, -1200));
    click(item(c.row));
    ASSERT_EQ(asked, std::vector<std::string>{c.opened});
    EXPECT_TRUE(app.toastVisible());
    EXPECT_EQ(app.toastKind(), 1);
    EXPECT_EQ(app.toastText().toStdString(), c.told);
    EXPECT_EQ(item("toastText")->property("text").toString().toStdString(), c.told);
    EXPECT_TRUE(app.settingsOpen()) << "the notice shows over the open Settings";
  }

  // Opened: no notice.
  controller->desktop().openUrl = [](const QString&) { return true; };
  app.setToastVisible(false);
  click(item("openLogsRow"));
  EXPECT_FALSE(app.toastVisible());
}

}  // namespace
}  // namespace nimbral::test
