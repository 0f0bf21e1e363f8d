#include "Main.h"

#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTimer>
#include <stdexcept>

#include "AppRuntime.h"
#include "Colours.h"
#include "ExeMod.h"
#include "ui_Main.h"

namespace {

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

QString AskScriptFile(QWidget* parent) {
  QFileDialog dialog(parent, QStringLiteral("Save the PHP script"));
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(QStringLiteral("php"));
  dialog.setNameFilters({QStringLiteral("PHP Files (*.php)"), QStringLiteral("All Files (*)")});
  dialog.setDirectory(common::DialogFolder());
  dialog.selectFile(QString::fromLatin1(mailform::kDefaultScriptName));
  return common::RememberDialogChoice(
      dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString());
}

QStringList ProgramArguments() {
  QStringList args;
  for (const std::string& a : runtime::CurrentPlatform().Arguments())
    args << common::FromFileName(a);
  return args;
}

}  // namespace

TForm1::TForm1(QWidget* parent, const std::optional<QStringList>& arguments)
    : QWidget(parent),
      ui(new Ui::TForm1),
      arguments_(arguments ? *arguments : ProgramArguments()) {
  Q_INIT_RESOURCE(mailgate);
  ui->setupUi(this);
  common::FixMainWindow(this, true);

  mailgate::PaintBackground(this, mailgate::kWindowColour);
  for (QWidget* page : {ui->TabSheet1, ui->TabSheet2, ui->TabSheet3})
    mailgate::PaintBackground(page, mailgate::kWindowColour);
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    mailgate::PaintBox(edit);
  mailgate::PaintBox(ui->RichEdit1);
  // Each section caption covers its rule from its left end up to the caption's own width.
  for (QLabel* caption : {ui->Label1, ui->Label6, ui->Label9, ui->Label13}) {
    caption->adjustSize();
    caption->resize(caption->width() + 3, caption->height());
  }
  // Where the design face is missing, the usual stand-in for it is a thin calligraphic italic;
  // a bold sans keeps the heading what it was meant to be.
  QFont heading = ui->Label15->font();
  heading.setFamilies({QStringLiteral("Comic Sans MS"), QStringLiteral("Comic Neue"),
                       QStringLiteral("DejaVu Sans")});
  heading.setStyleHint(QFont::SansSerif);
  heading.setPixelSize(24);
  ui->Label15->setFont(heading);

  tmSBIMG = new QTimer(this);
  tmSBIMG->setObjectName(QStringLiteral("tmSBIMG"));
  tmSBIMG->setInterval(200);
  tmSBIMG->setSingleShot(true);

  dialogs.missedSettings = [this](const QString& text) {
    QMessageBox::critical(this, common::ApplicationTitle(), text);
  };
  dialogs.saveScript = [this] { return AskScriptFile(this); };
  dialogs.installBanner = [](const QString& pictureFile) {
    try {
      common::InstallBanner(pictureFile);
    } catch (const fileio::FileError& e) {
      // The new program image is written beside the program; a folder that cannot be written
      // (an installation for all users) is named as such.
      const std::string folder = runtime::ProgramFolder();
      const std::string temp = folder + std::string(runtime::kTempName) + ": ";
      const std::string what = e.what();
      if (!what.starts_with(temp)) throw;
      throw fileio::FileError("The banner cannot be installed: the program's folder " + folder +
                               " cannot be written (" + std::string(runtime::kTempName) + ": " +
                               what.substr(temp.size()) + ")");
    }
  };

  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(ui->SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
  connect(ui->SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
  connect(tmSBIMG, &QTimer::timeout, this, &TForm1::tmSBIMGTimer);
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });

  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  common::ApplyBranding(
      {this, ui->Label15, ui->lblTextLink, &LinkAddress, common::kTitleLabelBeforeCaption});
  if (arguments_.size() == 1 && arguments_.front() != QLatin1String(runtime::kDelTemp.data()))
    tmSBIMG->start();
  common::LoadBanner(ui->imgSBIMG);
  ui->PageControl1->tabBar()->hide();
  SetActivePage(0);
  UpdatePageState();
}

int TForm1::ActivePage() const { return ui->PageControl1->currentIndex(); }

void TForm1::SetActivePage(int page) {
  ui->PageControl1->setCurrentIndex(std::clamp(page, 0, ui->PageControl1->count() - 1));
}

void TForm1::UpdatePageState() {
  const int page = ActivePage();
  ui->SpeedButton2->setEnabled(page != 0);
  ui->SpeedButton3->setEnabled(page == 0);
  ui->SpeedButton4->setEnabled(page == 1);
  QWidget* first = page == 0 ? static_cast<QWidget*>(ui->Edit1)
                   : page == 1 ? static_cast<QWidget*>(ui->Edit5)
                               : static_cast<QWidget*>(ui->RichEdit1);
  first->setFocus();
}

mailform::Values TForm1::CurrentValues() const {
  mailform::Values values;
  values.item = Utf8(ui->Edit1->text());
  values.fileUrl = Utf8(ui->Edit2->text());
  values.ownerName = Utf8(ui->Edit3->text());
  values.ownerEmail = Utf8(ui->Edit4->text());
  values.ownerSubject = Utf8(ui->Edit5->text());
  values.visitorSubject = Utf8(ui->Edit6->text());
  values.message = Form2 ? Form2->MessageText() : mailform::DefaultMessage();
  return values;
}

void TForm1::SpeedButton1Click() {
  if (Form2) Form2->ShowEditor();
}

void TForm1::SpeedButton2Click() {
  SetActivePage(ActivePage() - 1);
  UpdatePageState();
}

void TForm1::SpeedButton3Click() {
  if (ActivePage() == 0) {
    // Blanks count as a value: nothing is trimmed.
    if (!ui->Edit1->text().isEmpty() && !ui->Edit2->text().isEmpty() &&
        !ui->Edit3->text().isEmpty() && !ui->Edit4->text().isEmpty())
      SetActivePage(1);
    else
      dialogs.missedSettings(QString::fromLatin1(mailform::kMissedSettings));
  } else {
    SetActivePage(ActivePage() + 1);
  }
  UpdatePageState();
}

void TForm1::SpeedButton4Click() {
  if (ActivePage() == 1) {
    if (!ui->Edit5->text().isEmpty() && !ui->Edit6->text().isEmpty())
      SetActivePage(2);
    else
      dialogs.missedSettings(QString::fromLatin1(mailform::kMissedSettings));
  } else {
    SetActivePage(ActivePage() + 1);
  }
  if (ActivePage() == 2) {
    const QString chosen = dialogs.saveScript();
    if (!chosen.isEmpty()) Generate(chosen);
  }
  UpdatePageState();
}

void TForm1::Generate(const QString& scriptPath) {
  common::Guarded(this, [&] {
    const std::string path = common::FileName(scriptPath);
    const std::string scriptName = path.substr(path.rfind('/') + 1);
    if (const auto reason = mailform::RefuseScriptName(scriptName))
      throw std::invalid_argument(Utf8(scriptPath) + ": " + *reason + " Nothing was written.");
    const mailform::Values values = CurrentValues();
    // The code box is filled first, so that it holds the form even when a file fails.
    QString code = QString::fromUtf8(mailform::JoinLines(mailform::FormCode(values, scriptName)));
    code.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui->RichEdit1->setPlainText(code);
    mailform::GenerateFiles(path, values);
  });
}

void TForm1::tmSBIMGTimer() {
  tmSBIMG->stop();
  common::Guarded(this, [&] { dialogs.installBanner(arguments_.value(0)); });
}

void TForm1::lblTextLinkClick() { common::OpenLink(LinkAddress); }
