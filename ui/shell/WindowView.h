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

// Places an item made from QML text (written after "import QtQuick" and "import Nimbral") on top of the
// loaded window's content, where the screens live; its `app` property, when it declares one, is the
// facade. For the tests and the screenshot tool, which show shared parts in the real window. Returns
// nullptr and the reason in `error` when the text does not make an item.
QQuickItem* placeInWindow(QQmlApplicationEngine& engine, QQuickWindow& view, MainWindow& window,
                          const QString& qml, QString* error = nullptr);

}  // namespace nimbral::ui
