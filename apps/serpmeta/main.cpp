/*
 * Readies the browser engine first, then runs the application with a single TForm1 window.
 */
#include "AppRuntime.h"
#include "HiddenPage.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  browser::PrepareEngine();
  return common::RunMain(argc, argv, QStringLiteral("Serpmeta"),
                         [] { return std::vector<QWidget*>{new TForm1}; });
}
