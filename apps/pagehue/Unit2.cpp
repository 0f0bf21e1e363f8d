#include "Unit2.h"

#include "AppRuntime.h"
#include "ui_Unit2.h"

namespace {
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(new Ui::TForm2) {
  ui->setupUi(this);
  // A dialog border and only a close box: the owner stays usable while it is open.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  setFixedSize(width(), height());
}

TForm2::~TForm2() = default;

void TForm2::ShowMargins() {
  common::ShowInFront(this, placed_);
}

std::string TForm2::LeftMargin() const { return Utf8(ui->Edit1->text()); }
std::string TForm2::TopMargin() const { return Utf8(ui->Edit2->text()); }
std::string TForm2::MarginWidth() const { return Utf8(ui->Edit3->text()); }
std::string TForm2::RightMargin() const { return Utf8(ui->Edit4->text()); }
std::string TForm2::BottomMargin() const { return Utf8(ui->Edit5->text()); }
std::string TForm2::MarginHeight() const { return Utf8(ui->Edit6->text()); }
