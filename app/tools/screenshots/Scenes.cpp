// The scene registry and the helpers every scene file shares.
#include "Scenes.h"

#include "ui/shell/WindowView.h"

namespace nimbral::screenshots {

namespace {

// Collects scenes in one list, kept as a function-local static so that it exists on first use,
// whichever file's static registration runs first. SceneRegistration appends to it and allScenes
// reads it.
std::vector<Scene>& registry() {
  static std::vector<Scene> scenes;
  return scenes;
}

}  // namespace

const std::vector<Scene>& allScenes() { return registry(); }

SceneRegistration::SceneRegistration(std::vector<Scene> scenes) {
  for (Scene& scene : scenes) registry().push_back(std::move(scene));
}

QQuickItem* SceneStage::place(const QString& qml) {
  QString error;
  QQuickItem* placed = ui::placeInWindow(engine, view, window, qml, &error);
  // The caller still receives null here, besides the recorded failure.
  if (!placed) failures << error;
  return placed;
}

void finishIntro(ui::MainWindow& window) {
  window.setIntroLogoOpacity(1);
  window.setIntroLogoSize(80);
  window.setIntroTitleOpacity(1);
  window.setIntroSubtitleOpacity(1);
  window.setIntroOverlay(0);
  window.setIntroPhase(false);
  window.setUiReady(true);
}

}  // namespace nimbral::screenshots
