// Loads the real main window markup offscreen against a fresh facade, and fails the test on any warning
// that Qt or the markup prints (a missing run-time QML module shows up exactly so).
#pragma once

#include <gtest/gtest.h>

#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QStringList>
#include <QTest>

#include <memory>

#include "ui/shell/MainWindow.h"

class WindowViewTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // The object with this objectName inside the window (an item, a loader, a loader's content).
  QObject* find(const char* name) const;
  QQuickItem* item(const char* name) const;
  // The item that a conditional child's loader holds now, or nullptr while its condition is false.
  QQuickItem* loaded(const char* loaderName) const;

  void click(QQuickItem* target, QPointF at = QPointF(-1, -1));
  void settle(int ms = 50);

  nimbral::ui::MainWindow app;
  std::unique_ptr<QQmlApplicationEngine> engine;
  QQuickWindow* view = nullptr;
};

// Warnings printed since the last call, cleared.
QStringList takeCapturedWarnings();
