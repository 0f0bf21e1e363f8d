#include "AppRuntime.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  // The window's caption, so that the start-up step's warnings, shown before the window
  // exists, are titled as the window that follows.
  return common::RunMain(argc, argv, QStringLiteral("Lettertally"),
                         [] { return std::vector<QWidget*>{new TForm1}; });
}
