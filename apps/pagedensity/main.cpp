/*
 * Runs the program with a single keyword-density window as its only window.
 */
#include "AppRuntime.h"
#include "Unit1.h"

int main(int argc, char** argv) {
  return common::RunMain(argc, argv, QStringLiteral("Pagedensity"),
                         [] { return std::vector<QWidget*>{new TForm1}; });
}
