/*
 * Runs every test inside one GUI application and ends the shared World before that application is
 * destroyed.
 */
#include "BrowserTestSetup.h"
#include "PageHarness.h"

#include <gtest/gtest.h>

#include <QGuiApplication>

#include <unistd.h>

int main(int argc, char** argv) {
  PrepareBrowserTests();
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int failed = RUN_ALL_TESTS();
  snippetpages::World::End();
  return failed;
}
