#include "AppRuntime.h"

int main(int argc, char** argv) {
  return common::RunMain(argc, argv, QStringLiteral("Textmeter"), [] {
    auto* w = new QWidget;
    w->setWindowTitle(QStringLiteral("Lettertally"));
    return std::vector<QWidget*>{w};
  });
}
