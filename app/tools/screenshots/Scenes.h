// The scenes of the screenshot tool: named states of the main window, one PNG each. Every screen adds
// its own scenes in its own file beside this one (<Screen>Scenes.cpp), registering them with a static
// SceneRegistration; the tool renders them all, or only those whose names match a filter.
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QString>

#include <functional>
#include <vector>

#include "ui/shell/MainWindow.h"

namespace nimbral::screenshots {

// What a scene works with: the facade of a freshly opened window, and that window.
struct SceneStage {
  ui::MainWindow& window;
  QQmlApplicationEngine& engine;
  QQuickWindow& view;

  // Places an item made from QML text on top of the window's content (see placeInWindow); reports a
  // failure to the tool, which then fails the run.
  QQuickItem* place(const QString& qml);
  QStringList failures;
};

struct Scene {
  // "<screen>-<state>", the PNG's file name without ".png".
  QString name;
  std::function<void(SceneStage&)> prepare;
  // How long the window runs after prepare before it is grabbed, so entrances and eases settle.
  int settleMs = 1500;
};

// Every registered scene, in registration order within a file.
const std::vector<Scene>& allScenes();

// Registers a file's scenes at start-up: `const SceneRegistration registration{{...}};` in a file of
// this folder.
struct SceneRegistration {
  explicit SceneRegistration(std::vector<Scene> scenes);
};

// The values the controller's start-up timers leave behind once the intro is over: the window as a
// person sees it a moment after the program opened.
void finishIntro(ui::MainWindow& window);

}  // namespace nimbral::screenshots
