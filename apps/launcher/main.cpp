// Lists the suite's programs present beside the launcher and starts the one chosen.
#include <QApplication>

#include "Launcher.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  LauncherWindow window;
  window.show();
  return app.exec();
}
