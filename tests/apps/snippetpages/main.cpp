#include "HiddenPage.h"
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <unistd.h>

int main(int argc, char** argv) {
  // Also when CTest lists the tests, outside the tests' environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The engine refuses to start as root with its sandbox on.
  if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
  browser::PrepareEngine();
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  snippetpages::World::End();
  return failed;
}
