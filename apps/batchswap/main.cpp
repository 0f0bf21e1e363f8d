/*
 * Starts the Batchswap program through the shared runtime with a single TForm1 main window.
 */
#include "AppRuntime.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  return common::RunMain(argc, argv, QStringLiteral("Batchswap"),
                         [] { return std::vector<QWidget*>{new TForm1}; });
}
