// Loads the main window's QML view for a facade, so the program, the tests and the screenshot tool all
// open the same window the same way.
#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>

#include "ui/shell/MainWindow.h"

namespace nimbral::ui {

// Creates the window (not shown) bound to the facade; nullptr when the markup could not be loaded.
// The module's static plugin must be imported by the executable (Q_IMPORT_QML_PLUGIN(NimbralPlugin)).
QQuickWindow* loadWindowView(QQmlApplicationEngine& engine, MainWindow& window);

}  // namespace nimbral::ui
