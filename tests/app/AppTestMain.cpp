// Test entry of the controller tests: one offscreen GUI application, silent audio, for every test.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include <cstdlib>

#include "tests/support/PrivateCacheDir.h"
#include "tests/support/QtRuntimeDir.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  nimbral::test::QtRuntimeDir runtimeDir;
  nimbral::test::PrivateCacheDir cacheDir;
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
