/*
 * The message editor window: a fixed-size, dialog-style window whose one text box holds the e-mail
 * text, filled with mailform's default message when it is built. Text leaves the box as UTF-8 with
 * CR LF line ends and enters it with any CR LF or lone CR turned into LF. Loading and saving go
 * through the two replaceable dialog hooks and run inside common::Guarded, and an empty answer
 * from a hook leaves everything as it was. The close button only hides the window, so the text
 * stays for the next time it is shown.
 */
#include "Semail.h"

#include <QFileDialog>
#include <QPlainTextEdit>

#include "AppRuntime.h"
#include "Colours.h"
#include "FileIo.h"
#include "MailForm.h"
#include "ui_Semail.h"

namespace {

// Both file dialogs of the editor: text files by default, no question before replacing.
QString AskMessageFile(QWidget* parent, QFileDialog::AcceptMode mode) {
  // One helper serves both buttons; the mode picks the title, whether the file must already exist,
  // and open or save.
  QFileDialog dialog(parent, mode == QFileDialog::AcceptOpen ? QStringLiteral("Load email")
                                                             : QStringLiteral("Save email"));
  dialog.setAcceptMode(mode);
  dialog.setFileMode(mode == QFileDialog::AcceptOpen ? QFileDialog::ExistingFile
                                                     : QFileDialog::AnyFile);
  // Qt asks no question before an existing file is chosen for saving.
  dialog.setOption(QFileDialog::DontConfirmOverwrite);
  dialog.setDefaultSuffix(QStringLiteral("txt"));
  dialog.setNameFilters({QStringLiteral("Text Files (*.txt)"), QStringLiteral("All Files (*)")});
  dialog.setDirectory(common::DialogFolder());
  // The name offered first, in the folder that DialogFolder gives.
  dialog.selectFile(QStringLiteral("msg.txt"));
  // A rejected dialog yields an empty string, which the callers read as cancelled; the answer,
  // empty or not, is passed through RememberDialogChoice.
  return common::RememberDialogChoice(
      dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString());
}

}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(new Ui::TForm2) {
  // The resource collection is registered before setupUi builds the designed form.
  Q_INIT_RESOURCE(mailgate);
  ui->setupUi(this);
  // A dialog border and only a close box: the wizard stays usable while it is open.
  setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  // The designed size becomes the only size, so the window cannot be resized.
  setFixedSize(width(), height());
  mailgate::PaintBackground(this, mailgate::kWindowColour);
  mailgate::PaintBox(ui->RichEdit1);
  // The box starts with the default message, so the wizard has a message even if the editor is
  // never opened.
  SetMessageText(mailform::DefaultMessage());

  dialogs.openMessage = [this] { return AskMessageFile(this, QFileDialog::AcceptOpen); };
  dialogs.saveMessage = [this] { return AskMessageFile(this, QFileDialog::AcceptSave); };

  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm2::SpeedButton1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm2::SpeedButton2Click);
  connect(ui->SpeedButton3, &QToolButton::clicked, this, &TForm2::SpeedButton3Click);
}

TForm2::~TForm2() = default;

void TForm2::ShowEditor() {
  common::ShowInFront(this, placed_);
}

std::string TForm2::MessageText() const {
  QString text = common::BoxText(ui->RichEdit1->document());
  // The box holds LF line ends; callers get CR LF, so "a\nb" comes out as "a\r\nb".
  text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return text.toUtf8().toStdString();
}

void TForm2::SetMessageText(const std::string& utf8) {
  QString text = QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
  // CR LF is replaced before lone CR; the other order would turn "a\r\nb" into "a\n\nb".
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  ui->RichEdit1->setPlainText(text);
}

void TForm2::SpeedButton1Click() {
  const QString chosen = dialogs.openMessage();
  if (chosen.isEmpty()) return;
  // The lambda captures chosen by reference; Guarded runs it before this method returns.
  common::Guarded(this, [&] {
    const std::string bytes = fileio::ReadFile(common::FileName(chosen));
    SetMessageText(mailform::LoadMessage(bytes));
  });
}

void TForm2::SpeedButton2Click() {
  const QString chosen = dialogs.saveMessage();
  if (chosen.isEmpty()) return;
  common::Guarded(this, [&] {
    fileio::WriteAtomically(common::FileName(chosen),
                                         mailform::WriteRtf(MessageText()), false);
  });
}

// Hiding, not closing, keeps the window and its text alive.
void TForm2::SpeedButton3Click() { hide(); }
