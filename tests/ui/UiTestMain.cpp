// Test entry of the UI tests: one GUI application (offscreen unless told otherwise) for every test.
#include <gtest/gtest.h>

#include <QGuiApplication>

#include "tests/support/OffscreenDesktop.h"
#include "tests/support/PrivateCacheDir.h"
#include "tests/support/QtRuntimeDir.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  nimbral::test::QtRuntimeDir runtimeDir;
  nimbral::test::PrivateCacheDir cacheDir;
  nimbral::test::OffscreenDesktop desktop;
  QGuiApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
