// The shell's own states: the window after start-up, a toast, the notices, the intro, the volume popover,
// the File and View menus open with their shortcuts.
#include "Scenes.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QTimer>

namespace nimbral::screenshots {
namespace {

// A click on the menu bar's title of that text, as the pointer gives it.
void clickMenuTitle(QQuickWindow& view, const QString& title) {
  for (QQuickItem* item : view.findChildren<QQuickItem*>()) {
    const bool titled = item->property("text").toString() == title;
    if (!titled || !QByteArray(item->metaObject()->className()).contains("MenuBarItem")) continue;
    const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
    for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent event(type, at, at, view.mapToGlobal(at), Qt::LeftButton,
                        type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QCoreApplication::sendEvent(&view, &event);
    }
    return;
  }
}

const SceneRegistration registration{{
    {QStringLiteral("shell-default"), [](SceneStage& s) { finishIntro(s.window); }},
    {QStringLiteral("shell-toast"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setToastText(QStringLiteral("3 layers max - pause one to add another"));
       s.window.setToastKind(3);
       s.window.setToastVisible(true);
     }},
    // A message longer than the window is wide: the notice stays inside it and elides the middle.
    {QStringLiteral("shell-toast-long"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setToastText(
           QStringLiteral("Couldn't open the logs folder: /home/mara/Documents/Projects/Sound design/2026 season/"
                          "field recordings/harbour at night/sessions/library/.local/share/Nimbral/logs and "
                          "more folders below it that make this path longer than any window"));
       s.window.setToastKind(1);
       s.window.setToastVisible(true);
     }},
    // Settings and presets linked from a folder that others can write, named as the window opens.
    {QStringLiteral("shell-toast-store-link-refused"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setToastText(QStringLiteral("Settings and presets can't be saved: the link passes through "
                                            "/srv/shared/mara, which other users can write"));
       s.window.setToastKind(1);
       s.window.setToastVisible(true);
     }},
    {QStringLiteral("shell-update-banner"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setUpdateVersion(QStringLiteral("1.16.0"));
       s.window.setUpdateAvailable(true);
       s.window.setResultRemovedNotice(true);
       s.window.setStatusMessage(QStringLiteral("Please wait for the current generation to finish."));
       s.window.setGenerating(true);
     }},
    // A load refused for its rate names the rate and the range read.
    {QStringLiteral("shell-load-refused-rate"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setStatusMessage(
           QStringLiteral("Failed to load audio file: its sample rate is 1 Hz; 8000 to 192000 Hz can be read."));
     }},
    // A load refused for want of a reader for its extension names the extension and those read.
    {QStringLiteral("shell-load-refused-extension"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setStatusMessage(
           QStringLiteral("Failed to load audio file: its extension is .m4a; .wav, .bwf, .aiff, .aif, .flac, .ogg, "
                          ".mp3, .wmv, .asf, .wm and .wma can be read."));
     }},
    // A file gone between its choice and its reading: the path as the person gave it.
    {QStringLiteral("shell-load-refused-gone"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setStatusMessage(QStringLiteral(
           "Failed to load audio file: /home/mara/Music/Field recordings/harbour <night>.wav is no longer there."));
     }},
    {QStringLiteral("shell-intro"),
     [](SceneStage& s) {
       s.window.setIntroLogoOpacity(1);
       s.window.setIntroLogoSize(80);
       s.window.setIntroTitleOpacity(1);
       s.window.setIntroSubtitleOpacity(1);
     }},
    // The header's volume icon at its three lower levels (the others show it high).
    {QStringLiteral("shell-volume-muted"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setMasterVolume(0.0f);
     }},
    {QStringLiteral("shell-volume-low"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setMasterVolume(0.2f);
     }},
    {QStringLiteral("shell-volume-medium"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setMasterVolume(0.5f);
     }},
    {QStringLiteral("shell-menu-file"),
     [](SceneStage& s) {
       finishIntro(s.window);
       QQuickWindow* view = &s.view;
       QTimer::singleShot(500, view, [view] { clickMenuTitle(*view, QStringLiteral("File")); });
     }},
    {QStringLiteral("shell-menu-view"),
     [](SceneStage& s) {
       finishIntro(s.window);
       QQuickWindow* view = &s.view;
       QTimer::singleShot(500, view, [view] { clickMenuTitle(*view, QStringLiteral("View")); });
     }},
    {QStringLiteral("shell-volume"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setMasterVolume(0.75f);
       s.window.setVolumePopoverOpen(true);
     }},
}};

}  // namespace
}  // namespace nimbral::screenshots
