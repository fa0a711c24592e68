// The program's own window and controller together, driven as a person does: a real audio file dragged
// over the window and dropped on it, and modules added from the picker, with the screens showing each
// step.
#include <QDropEvent>
#include <QMimeData>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/QQmlExtensionPlugin>

#include <filesystem>
#include <functional>
#include <utility>

#include "tests/app/ControllerFixture.h"
#include "tests/engine/HostileAudioFiles.h"
#include "tests/support/TestSignals.h"
#include "ui/shell/WindowView.h"

Q_IMPORT_QML_PLUGIN(NimbralPlugin)

namespace nimbral::test {
namespace {

QStringList qmlWarnings;
QtMessageHandler previousHandler = nullptr;

void recordWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const bool platformNoise = message.contains(QStringLiteral("failed to acquire GL context"));
  if (type != QtDebugMsg && type != QtInfoMsg && !platformNoise && message.contains(QStringLiteral(".qml"))) {
    qmlWarnings << message;
  }
  if (previousHandler) previousHandler(type, context, message);
}

QQuickItem* findVisual(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findVisual(child, name)) return found;
  }
  return nullptr;
}

class WindowScreensTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    qmlWarnings.clear();
    previousHandler = qInstallMessageHandler(recordWarnings);
    window = std::make_shared<ui::MainWindow>();
    qml = std::make_unique<QQmlApplicationEngine>();
    view = ui::loadWindowView(*qml, *window);
    ASSERT_NE(view, nullptr);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
    DesktopHooks hooks;
    hooks.updateFetch = [] { return HttpResponse{}; };
    hooks.openAudioDialog = [this](const std::string&) { return nextOpenDialogAnswer; };
    hooks.loadSource = [this](NimbralEngine* engine, const std::string& path) {
      return loadSource ? loadSource(engine, path) : engineLoadSource(engine, path.c_str());
    };
    controller = std::make_unique<AppController>(window, view, hooks);
    controller->initialize();
    pump(50);
  }
  void TearDown() override {
    controller.reset();
    qml.reset();
    pump(20);
    qInstallMessageHandler(previousHandler);
    EXPECT_TRUE(qmlWarnings.isEmpty()) << qmlWarnings.join('\n').toStdString();
    ControllerTest::TearDown();
  }

  QQuickItem* item(const char* name) const { return findVisual(view->contentItem(), QString::fromLatin1(name)); }
  QString text(const char* name) const {
    QQuickItem* found = item(name);
    return found ? found->property("text").toString() : QStringLiteral("<no %1>").arg(QLatin1String(name));
  }
  void click(QQuickItem* target) {
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier,
                      target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    pump(30);
  }
  // Drags one file over the window and drops it there; true when the window took it.
  bool dropOnTheWindow(const std::string& path) {
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &enter);
    QDropEvent drop(QPointF(200, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &drop);
    return drop.isAccepted();
  }

  std::unique_ptr<QQmlApplicationEngine> qml;
  QQuickWindow* view = nullptr;
};

TEST_F(WindowScreensTest, ADroppedAudioFileIsImportedWhileTheDropZoneShowsTheDrag) {
  const std::string tone = writeTone("Harbour.wav", 2.0f);
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile(QString::fromStdString(temp.file("notes.txt"))),
                 QUrl::fromLocalFile(QString::fromStdString(tone))});
  ASSERT_EQ(text("dropZoneText"), QStringLiteral("Drop an audio file here"));

  QDragEnterEvent enter(QPoint(200, 300), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent over(QPoint(260, 320), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &over);
  EXPECT_TRUE(over.isAccepted());
  pump(30);
  EXPECT_TRUE(window->dragHovering());
  EXPECT_EQ(text("dropZoneText"), QStringLiteral("Release to import"));

  QDropEvent drop(QPointF(260, 320), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &drop);
  EXPECT_TRUE(drop.isAccepted());
  EXPECT_TRUE(waitFor([&] { return !window->dragHovering(); }));
  ASSERT_TRUE(waitFor([&] { return window->inputLoading() || window->inputLoaded(); }));
  ASSERT_TRUE(waitForLoad());
  ASSERT_TRUE(waitFor([&] { return item("sourceFileName") != nullptr; }));
  EXPECT_EQ(text("sourceFileName"), QStringLiteral("Harbour.wav"));
  EXPECT_EQ(item("dropZoneText"), nullptr) << "the panel has taken the drop zone's place";

  // A drag of something else leaves the panel as it is.
  QMimeData other;
  other.setUrls({QUrl::fromLocalFile(QString::fromStdString(temp.file("notes.txt")))});
  QDragEnterEvent refused(QPoint(200, 300), Qt::CopyAction, &other, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &refused);
  EXPECT_FALSE(refused.isAccepted());
  pump(20);
  EXPECT_FALSE(window->dragHovering());
}

// A file dropped on the window whose rate cannot be read: the status line under the source panel says
// which rate it gives and which can be read, whole, and the sound loaded before stays.
TEST_F(WindowScreensTest, ADroppedFileAtARateThatCannotBeReadSaysItsRate) {
  view->resize(1400, 900);  // the window's size on a first start; in a narrower one a long status line is elided
  const std::string tone = writeTone("Harbour.wav", 2.0f);
  const std::string slow = temp.file("One Hertz.aiff");
  writeBytes(slow, aiffWithRateField(16383, 1ULL << 63));
  ASSERT_TRUE(dropOnTheWindow(tone));
  ASSERT_TRUE(waitFor([&] { return window->inputLoaded() && !window->inputLoading(); }));
  ASSERT_TRUE(dropOnTheWindow(slow));
  const QString message =
      QStringLiteral("Failed to load audio file: its sample rate is 1 Hz; 8000 to 192000 Hz can be read.");
  ASSERT_TRUE(waitFor([&] { return window->statusMessage() == message && !window->inputLoading(); }))
      << window->statusMessage().toStdString();
  ASSERT_TRUE(waitFor([&] { return item("statusMessageText") != nullptr; }));
  QQuickItem* status = item("statusMessageText");
  EXPECT_EQ(status->property("text").toString(), message);
  EXPECT_TRUE(status->isVisible());
  EXPECT_TRUE(waitFor([&] { return !status->property("truncated").toBool(); })) << "the whole sentence fits the line";
  ASSERT_TRUE(waitFor([&] { return item("sourceFileName") != nullptr; }));
  EXPECT_EQ(text("sourceFileName"), QStringLiteral("Harbour.wav"));
}

// Files refused for what they are say why on the status line, loaded the ways a person loads them: picked
// in the dialog that a click on the drop zone opens (under "All Files"), or dropped on the window, one of
// them gone by the time it is read. The window is a laptop's; a reason that is longer than the line takes
// a second one.
TEST_F(WindowScreensTest, RefusedFilesSayWhyOnTheStatusLine) {
  view->resize(1366, 768);
  const std::string aifc = temp.file("Harbour.aifc");
  std::filesystem::rename(writeTone("Harbour.aiff", 2.0f), aifc);  // a sound the AIFF reader would take
  const std::string m4a = temp.file("Harbour.m4a");
  writeM4a(m4a, 2.0f, 44100);
  const std::string empty = temp.file("Harbour.wav");
  writeBytes(empty, {});
  // A line break and angle brackets are allowed in a name; the line shows them as plain, one-line text.
  const std::string gone = writeTone("Rain\ntake <b>2.wav", 2.0f);
  loadSource = [gone](NimbralEngine* engine, const std::string& path) {
    if (path == gone) std::filesystem::remove(path);  // deleted, or its disk unplugged, while it waited
    return engineLoadSource(engine, path.c_str());
  };
  const auto dropFile = [&](const std::string& path) { ASSERT_TRUE(dropOnTheWindow(path)) << path; };
  const auto pickInTheDialog = [&](const std::string& path) {
    nextOpenDialogAnswer = path;
    ASSERT_TRUE(waitFor([&] { return !window->introPhase(); })) << "the intro lets clicks through once it is over";
    click(item("dropZoneArea"));
  };

  const QString failed = QStringLiteral("Failed to load audio file: ");
  const QString readable =
      QStringLiteral("; .wav, .bwf, .aiff, .aif, .flac, .ogg, .mp3, .wmv, .asf, .wm and .wma can be read.");
  struct Case {
    std::string path;
    std::function<void(const std::string&)> load;
    QString message;
  };
  const Case cases[] = {
      {aifc, pickInTheDialog, failed + "its extension is .aifc" + readable},
      {m4a, dropFile, failed + "its extension is .m4a" + readable},
      {empty, dropFile, failed + "it holds no samples."},
      {gone, dropFile,
       failed + QString::fromStdString(temp.path().string()) + QString::fromUtf8("/Rain\uFFFDtake <b>2.wav") +
           " is no longer there."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    window->setStatusMessage(QString());
    c.load(c.path);
    ASSERT_TRUE(waitFor([&] { return !window->statusMessage().isEmpty() && !window->inputLoading(); }));
    EXPECT_EQ(window->statusMessage(), c.message);
    EXPECT_FALSE(window->inputLoaded());
    ASSERT_TRUE(waitFor([&] { return item("statusMessageText") != nullptr; }));
    QQuickItem* status = item("statusMessageText");
    EXPECT_EQ(status->property("text").toString(), c.message);
    EXPECT_EQ(status->property("textFormat").toInt(), Qt::PlainText) << "a name's angle brackets show as they are";
    EXPECT_TRUE(status->isVisible());
    EXPECT_TRUE(waitFor([&] { return !status->property("truncated").toBool(); })) << "the whole reason is shown";
    EXPECT_LE(status->property("lineCount").toInt(), 2);
    EXPECT_NE(item("dropZoneArea"), nullptr) << "no input: the drop zone stays for the next file";
  }
}

TEST_F(WindowScreensTest, ModulesAddedFromThePickerComeBackAsAlreadyInChain) {
  window->setActiveMode(1);
  window->setModulePickerOpen(true);
  pump(50);
  EXPECT_EQ(text("modulePickerTitle"), QStringLiteral("Choose Source Module"));

  click(item("moduleTile_paulstretch"));
  EXPECT_EQ(window->chainItems()->rowCount(), 1);
  EXPECT_TRUE(window->modulePickerOpen());
  EXPECT_EQ(text("modulePickerTitle"), QStringLiteral("Add Module"));

  click(item("moduleSearchInput"));
  for (const char key : std::string("reverb")) QTest::keyClick(view, key);
  pump(30);
  QQuickItem* reverb = item("moduleTile_reverb");
  ASSERT_NE(reverb, nullptr);
  EXPECT_EQ(item("moduleTile_lowpass"), nullptr) << "the search keeps only what matches";
  click(reverb);
  EXPECT_EQ(window->chainItems()->rowCount(), 2);
  reverb = item("moduleTile_reverb");
  ASSERT_NE(reverb, nullptr);
  EXPECT_EQ(reverb->findChild<QQuickItem*>(QStringLiteral("moduleTileReason"))->property("text").toString(),
            QStringLiteral("Already in chain"));
  click(reverb);
  EXPECT_EQ(window->chainItems()->rowCount(), 2) << "an unavailable tile adds nothing";

  click(item("modulePickerDone"));
  EXPECT_FALSE(window->modulePickerOpen());
  EXPECT_EQ(window->moduleSearchText(), QString());
}

// A Dreamscape render shorter than a minute, taken back with "Use Seed": the Custom page gets a duration
// within its slider's 1 to 30 minutes, and shows it so.
TEST_F(WindowScreensTest, UseSeedOnAShortDreamscapeResultKeepsTheCustomDurationInItsRange) {
  controller->loadAudioFile(writeTone("Harbour.wav", 2.0f));
  ASSERT_TRUE(waitForLoad());
  // Below the Duration slider's least half minute, to keep the render quick: any render under a minute
  // would do.
  window->setTargetDuration(0.1f);
  ASSERT_TRUE(waitFor([&] { return item("generatePillArea") != nullptr; }));
  click(item("generatePillArea"));
  ASSERT_TRUE(waitWhileRenderMoves(*window, [&] { return !controller->isGenerating() && window->resultCount() == 1; }))
      << window->statusMessage().toStdString();
  ASSERT_NEAR(controller->resultRecordList().at(0).durationMinutes, 0.1f, 1e-6f);

  ASSERT_TRUE(waitFor([&] { return item("useSeedArea") != nullptr; }));
  // The new card slides in; click it where it comes to rest.
  QQuickItem* useSeed = item("useSeedArea");
  ASSERT_TRUE(waitUntilAtRest(*useSeed));
  click(useSeed);
  EXPECT_EQ(window->activeMode(), 1);
  EXPECT_FLOAT_EQ(window->customDuration(), 1.0f) << "a sub-minute duration comes back as the least the page takes";
  ASSERT_TRUE(waitFor([&] { return item("durationValue") != nullptr; }));
  EXPECT_EQ(text("durationValue"), QStringLiteral("1.0 min"));
  QQuickItem* slider = item("durationSlider");
  QQuickItem* thumb = findVisual(slider, QStringLiteral("sliderThumb"));
  ASSERT_NE(thumb, nullptr);
  EXPECT_DOUBLE_EQ(thumb->x(), -10) << "the thumb is centred on the track's left end";
}

// A click on a slider at a point given to a fraction of a pixel, as a pointer reports it, so that the
// slider takes a value between two pixels' values.
void clickAtFraction(QQuickWindow* view, QQuickItem* target, QPointF at) {
  const QPointF scene = target->mapToScene(at);
  const QPointF global = scene + QPointF(view->position());
  QMouseEvent press(QEvent::MouseButtonPress, scene, scene, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(view, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, scene, scene, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(view, &release);
}

// Both pages' Duration sliders: set by the pointer to 1.049 and to 1.05 minutes, each reads as its text
// rounds it (1.0 and 1.1 min), renders that many minutes and keeps the value the slider holds.
TEST_F(WindowScreensTest, ADurationSliderRendersTheMinutesItsTextShows) {
  controller->loadAudioFile(writeTone("Harbour.wav", 2.0f));
  ASSERT_TRUE(waitForLoad());
  struct Page {
    const char* name;
    int mode;
    const char* slider;  // below the page's Duration row
    const char* row;
    const char* value;
    const char* generate;
    float minimum, maximum;
    std::function<float()> held;
  };
  const Page pages[] = {
      {"Dreamscape", 0, "rowSlider", "durationRow", "rowValue", "dreamscapeGenerate", 0.5f, 30.0f,
       [&] { return window->targetDuration(); }},
      {"Custom", 1, "durationSlider", "chainDurationRow", "durationValue", "customGenerateBar", 1.0f, 30.0f,
       [&] { return window->customDuration(); }},
  };
  struct Case {
    double minutes;  // where the pointer puts the slider
    const char* text;
    double renderedSeconds;
  };
  const Case cases[] = {{1.049, "1.0 min", 60.0}, {1.05, "1.1 min", 66.0}};
  window->invoke_add_module("paulstretch");
  int results = 0;
  for (const Page& page : pages) {
    window->setActiveMode(page.mode);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << page.name << " at " << c.minutes);
      ASSERT_TRUE(waitFor([&] { return item(page.row) != nullptr; }));
      QQuickItem* row = item(page.row);
      QQuickItem* slider = findVisual(row, QString::fromLatin1(page.slider));
      ASSERT_NE(slider, nullptr);
      const double x = (c.minutes - page.minimum) / (page.maximum - page.minimum) * slider->width();
      clickAtFraction(view, slider, QPointF(x, slider->height() / 2));
      pump(30);
      EXPECT_FLOAT_EQ(page.held(), static_cast<float>(c.minutes)) << "the slider keeps the value it was given";
      EXPECT_EQ(findVisual(row, QString::fromLatin1(page.value))->property("text").toString().toStdString(), c.text);

      click(findVisual(item(page.generate), QStringLiteral("generatePillArea")));
      ASSERT_TRUE(waitWhileRenderMoves(*window, [&] { return !controller->isGenerating(); }))
          << window->statusMessage().toStdString();
      ASSERT_EQ(window->resultCount(), ++results) << window->statusMessage().toStdString();
      const ResultRecord& rendered = controller->resultRecordList().front();
      EXPECT_DOUBLE_EQ(rendered.outputSeconds, c.renderedSeconds);
      EXPECT_FLOAT_EQ(page.held(), static_cast<float>(c.minutes)) << "rendering leaves the slider where it was";
    }
  }
}

}  // namespace
}  // namespace nimbral::test
