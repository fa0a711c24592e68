// The shell's own states: the window after start-up, a toast, the notices, the intro, the volume popover.
#include "Scenes.h"

namespace nimbral::screenshots {
namespace {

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
    {QStringLiteral("shell-update-banner"),
     [](SceneStage& s) {
       finishIntro(s.window);
       s.window.setUpdateVersion(QStringLiteral("1.16.0"));
       s.window.setUpdateAvailable(true);
       s.window.setResultRemovedNotice(true);
       s.window.setStatusMessage(QStringLiteral("Please wait for the current generation to finish."));
       s.window.setGenerating(true);
     }},
    {QStringLiteral("shell-intro"),
     [](SceneStage& s) {
       s.window.setIntroLogoOpacity(1);
       s.window.setIntroLogoSize(80);
       s.window.setIntroTitleOpacity(1);
       s.window.setIntroSubtitleOpacity(1);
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
