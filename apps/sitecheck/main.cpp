/*
 * Runs the application with a single SitecheckWindow as its window.
 */
#include "AppRuntime.h"
#include "SitecheckWindow.h"

int main(int argc, char** argv) {
  return common::RunMain(argc, argv, QStringLiteral("Sitecheck"),
                         [] { return std::vector<QWidget*>{new SitecheckWindow}; });
}
