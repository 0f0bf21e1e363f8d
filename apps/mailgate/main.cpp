#include "AppRuntime.h"
#include "Main.h"
#include "Semail.h"

int main(int argc, char** argv) {
  return common::RunMain(argc, argv, QStringLiteral("Mailgate"), [] {
    auto* form1 = new TForm1;
    // Owned by the main window, so that closing the main window ends the program.
    auto* form2 = new TForm2(form1);
    form1->Form2 = form2;
    return std::vector<QWidget*>{form1, form2};
  });
}
