// The Settings panel's states: WAV and FLAC export, an update check running, the self-test passed and
// failed (with the column scrolled down to it), and the notice when the logs folder could not be opened.
#include <QQuickItem>
#include <QTimer>

#include "Scenes.h"

namespace nimbral::screenshots {
namespace {

void openSettings(SceneStage& s, const char* format) {
  finishIntro(s.window);
  s.window.setAppVersion(QStringLiteral("1.15.2"));
  s.window.setExportFormat(QString::fromLatin1(format));
  s.window.setExportBitDepth(24);
  s.window.setResultCount(12);
  s.window.setSettingsOpen(true);
}

// A loaded screen's items hang in the visual tree, not always below their QObject parent.
QQuickItem* findItem(QQuickItem* from, const QString& name) {
  for (QQuickItem* child : from->childItems()) {
    if (child->objectName() == name) return child;
    if (QQuickItem* found = findItem(child, name)) return found;
  }
  return nullptr;
}

// Scrolls the Settings column to its end, where the diagnostics sit above the brand block.
void scrollSettingsToEnd(SceneStage& s) {
  QQuickItem* flick = findItem(s.view.contentItem(), QStringLiteral("settingsFlickable"));
  if (!flick) {
    s.failures << QStringLiteral("no Settings column to scroll");
    return;
  }
  // Once the column has been laid out.
  QTimer::singleShot(500, flick, [flick] {
    const qreal bottom = flick->property("contentHeight").toReal() - flick->property("height").toReal();
    flick->setProperty("contentY", qMax<qreal>(0, bottom));
  });
}

void showDiagnostics(SceneStage& s, const QString& status) {
  openSettings(s, "wav");
  s.window.setInputLoaded(true);
  s.window.setDiagnosticsVisible(true);
  s.window.setModuleTestStatus(status);
  scrollSettingsToEnd(s);
}

const SceneRegistration registration{{
    {QStringLiteral("settings-wav"), [](SceneStage& s) { openSettings(s, "wav"); }},
    {QStringLiteral("settings-flac"),
     [](SceneStage& s) {
       openSettings(s, "flac");
       s.window.setExportBitDepth(16);
     }},
    {QStringLiteral("settings-checking"),
     [](SceneStage& s) {
       openSettings(s, "ogg");
       s.window.setUpdateCheckState(true);
     }},
    {QStringLiteral("settings-diagnostics-passed"),
     [](SceneStage& s) { showDiagnostics(s, QStringLiteral("All 38 modules PASSED")); }},
    {QStringLiteral("settings-diagnostics-failed"),
     [](SceneStage& s) { showDiagnostics(s, QStringLiteral("Module test FAILED (code -3)")); }},
    // Open Logs Folder on a desktop where nothing could open the folder: the notice names it.
    {QStringLiteral("settings-logs-not-opened"),
     [](SceneStage& s) {
       openSettings(s, "wav");
       s.window.setUiReady(true);
       s.window.setToastText(QStringLiteral("Couldn't open the logs folder: /home/mara/.local/share/Nimbral"));
       s.window.setToastKind(1);
       s.window.setToastVisible(true);
       scrollSettingsToEnd(s);
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
