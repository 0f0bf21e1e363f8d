#include "AppRuntime.h"
#include "HiddenPage.h"
#include "Unit2.h"
#include "Unit4.h"

int main(int argc, char** argv) {
  // The live preview's browser engine needs its settings before the application exists.
  browser::PrepareEngine();
  return common::RunMain(argc, argv, QStringLiteral("Snippetforge"), [] {
    auto* form2 = new TForm2;
    // Owned by the main window, so that closing the main window ends the program.
    auto* form4 = new TForm4(form2);
    form2->Form4 = form4;
    return std::vector<QWidget*>{form2, form4};
  });
}
