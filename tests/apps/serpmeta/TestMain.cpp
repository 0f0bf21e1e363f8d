#include <gtest/gtest.h>

#include <QApplication>

#include "HiddenPage.h"

int main(int argc, char** argv) {
  // Also when CTest lists the tests at build time, outside the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  browser::PrepareEngine();
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
