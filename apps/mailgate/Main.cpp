/*
 * TForm1 is a step-by-step window over a tab widget whose tabs are hidden. SpeedButton2 and
 * SpeedButton3 step back and forward, and forward is refused while a page has an empty required
 * field. SpeedButton4 jumps to the code page, asks for a script file and generates. CurrentValues
 * gathers every edit, check box and spin box into mailform::Values, taking the message from Form2
 * when one exists. The dialogs member holds the message, save and banner callbacks as replaceable
 * functions, and the one-shot tmSBIMG timer installs a banner from a single command-line argument
 * after start-up.
 */
#include "Main.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTimer>
#include <algorithm>
#include <stdexcept>

#include "AppRuntime.h"
#include "Colours.h"
#include "ExeMod.h"
#include "ui_Main.h"

namespace {

// UTF-8 bytes as std::string, the form in which mailform receives text; results are read back with
// fromUtf8.
std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

// Overwrite confirmation is off. The dialog opens in the last-used folder with the default script
// name and adds .php when no suffix is typed. Cancelling returns an empty string, which leaves the
// remembered folder unchanged.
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

// Arguments come from the runtime platform, decoded as file names, not from QApplication.
QStringList ProgramArguments() {
  QStringList args;
  for (const std::string& a : runtime::CurrentPlatform().Arguments())
    args << common::FromFileName(a);
  return args;
}

}  // namespace

// A caller may supply the arguments; without them the platform's own arguments are used.
TForm1::TForm1(QWidget* parent, const std::optional<QStringList>& arguments)
    : QWidget(parent),
      ui(new Ui::TForm1),
      arguments_(arguments ? *arguments : ProgramArguments()) {
  Q_INIT_RESOURCE(mailgate);
  ui->setupUi(this);
  // Called after setupUi, so the fixed size is the designed size.
  common::FixMainWindow(this, true);

  mailgate::PaintBackground(this, mailgate::kWindowColour);
  for (QWidget* page : {ui->TabSheet1, ui->TabSheet2, ui->TabSheet4, ui->TabSheet3})
    mailgate::PaintBackground(page, mailgate::kWindowColour);
  for (QLineEdit* edit : findChildren<QLineEdit*>())
    mailgate::PaintBox(edit);
  mailgate::PaintBox(ui->RichEdit1);
  // Each section caption covers its rule from its left end up to the caption's own width.
  for (QLabel* caption : {ui->Label1, ui->Label6, ui->Label9, ui->Label16, ui->Label13}) {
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

  // Both ranges start at 1, so neither the limit nor the expiry can be zero.
  ui->sbLimit->setRange(1, mailform::kMaxLimitPerHour);
  ui->sbExpireHours->setRange(1, mailform::kMaxExpireHours);
  // Each count, and the address, is only asked for while an option uses it.
  const auto follow = [this](std::initializer_list<QCheckBox*> options,
                             std::initializer_list<QWidget*> controls) {
    // The initializer lists are copied into vectors because the connected lambda outlives them.
    const auto update = [options = std::vector<QCheckBox*>(options),
                         controls = std::vector<QWidget*>(controls)] {
      // A control is enabled while any of its options is checked; for example, the script address
      // stays enabled while either cbExpire or cbDoubleOptIn is on.
      const bool used = std::any_of(options.begin(), options.end(),
                                    [](const QCheckBox* option) { return option->isChecked(); });
      for (QWidget* control : controls) control->setEnabled(used);
    };
    for (QCheckBox* option : options) connect(option, &QCheckBox::toggled, this, update);
    // Runs once now, so the enabled states match the check boxes' starting states.
    update();
  };
  follow({ui->cbRobots}, {ui->sbLimit, ui->Label17});
  follow({ui->cbExpire}, {ui->sbExpireHours, ui->Label18});
  follow({ui->cbExpire, ui->cbDoubleOptIn}, {ui->edScriptUrl, ui->Label19, ui->Label20});
  // The address the script gets when none is typed follows the file's address.
  const auto updateDefaultAddress = [this] {
    // Only fileUrl is set; the placeholder is what ScriptAddress derives from it with the default
    // script name.
    mailform::Values values;
    values.fileUrl = Utf8(ui->Edit2->text());
    ui->edScriptUrl->setPlaceholderText(
        QString::fromUtf8(mailform::ScriptAddress(values, mailform::kDefaultScriptName)));
  };
  connect(ui->Edit2, &QLineEdit::textChanged, this, updateDefaultAddress);
  updateDefaultAddress();

  // Taken before the note is hidden, so ShowExtraFiles can lay out from the designed box height
  // and the note's bottom edge.
  codeBoxHeight_ = ui->RichEdit1->height();
  noteBottom_ = ui->lblExtraFiles->y() + ui->lblExtraFiles->height();
  ui->lblExtraFiles->hide();

  tmSBIMG = new QTimer(this);
  tmSBIMG->setObjectName(QStringLiteral("tmSBIMG"));
  // Fires once, 200 ms after FormCreate starts it, so the installation runs from the event loop
  // rather than inside the constructor.
  tmSBIMG->setInterval(200);
  tmSBIMG->setSingleShot(true);

  dialogs.missedSettings = [this](const QString& text) {
    QMessageBox::critical(this, common::ApplicationTitle(), text);
  };
  dialogs.saveScript = [this] { return AskScriptFile(this); };
  // Only a FileError whose text starts with "<program folder><temp name>: " is reworded to name
  // the folder; any other error is rethrown unchanged.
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

  // Runs last, once every connection and callback is in place.
  FormCreate();
}

TForm1::~TForm1() = default;

void TForm1::FormCreate() {
  common::ApplyBranding(
      {this, ui->Label15, ui->lblTextLink, &LinkAddress, common::kTitleLabelBeforeCaption});
  // Starts only with exactly one argument that is not the kDelTemp marker; that argument is the
  // picture file the timer installs.
  if (arguments_.size() == 1 && arguments_.front() != QLatin1String(runtime::kDelTemp.data()))
    tmSBIMG->start();
  common::LoadBanner(ui->imgSBIMG);
  // With the tab bar hidden, pages change only through the speed buttons.
  ui->PageControl1->tabBar()->hide();
  SetActivePage(0);
  UpdatePageState();
}

int TForm1::ActivePage() const { return ui->PageControl1->currentIndex(); }

void TForm1::SetActivePage(int page) {
  // Clamping keeps Back and Next within the pages; for example, page -1 becomes 0.
  ui->PageControl1->setCurrentIndex(std::clamp(page, 0, ui->PageControl1->count() - 1));
}

void TForm1::UpdatePageState() {
  const QWidget* page = ui->PageControl1->currentWidget();
  // Back is disabled on TabSheet1, Next works only on TabSheet1 and TabSheet2, and SpeedButton4
  // works only on TabSheet2 and TabSheet4.
  ui->SpeedButton2->setEnabled(page != ui->TabSheet1);
  ui->SpeedButton3->setEnabled(page == ui->TabSheet1 || page == ui->TabSheet2);
  ui->SpeedButton4->setEnabled(page == ui->TabSheet2 || page == ui->TabSheet4);
  // Focus goes to the first control of the page now shown; any page other than the three named
  // ones focuses the code box.
  QWidget* first = page == ui->TabSheet1   ? static_cast<QWidget*>(ui->Edit1)
                   : page == ui->TabSheet2 ? static_cast<QWidget*>(ui->Edit5)
                   : page == ui->TabSheet4 ? static_cast<QWidget*>(ui->cbRobots)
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
  // Without Form2 the default message is used.
  values.message = Form2 ? Form2->MessageText() : mailform::DefaultMessage();
  mailform::Options& options = values.options;
  options.keepRobotsOut = ui->cbRobots->isChecked();
  options.limitPerHour = ui->sbLimit->value();
  options.expiringLinks = ui->cbExpire->isChecked();
  options.expireHours = ui->sbExpireHours->value();
  options.doubleOptIn = ui->cbDoubleOptIn->isChecked();
  options.requestLog = ui->cbLog->isChecked();
  options.scriptUrl = Utf8(ui->edScriptUrl->text());
  return values;
}

void TForm1::SpeedButton1Click() {
  if (Form2) Form2->ShowEditor();
}

void TForm1::SpeedButton2Click() {
  SetActivePage(ActivePage() - 1);
  UpdatePageState();
}

// Only TabSheet1 and TabSheet2 have required fields; every other page counts as filled.
bool TForm1::PageFilled() const {
  // Blanks count as a value: nothing is trimmed.
  const QWidget* page = ui->PageControl1->currentWidget();
  if (page == ui->TabSheet1)
    return !ui->Edit1->text().isEmpty() && !ui->Edit2->text().isEmpty() &&
           !ui->Edit3->text().isEmpty() && !ui->Edit4->text().isEmpty();
  if (page == ui->TabSheet2) return !ui->Edit5->text().isEmpty() && !ui->Edit6->text().isEmpty();
  return true;
}

void TForm1::SpeedButton3Click() {
  if (PageFilled())
    SetActivePage(ActivePage() + 1);
  else
    dialogs.missedSettings(QString::fromLatin1(mailform::kMissedSettings));
  UpdatePageState();
}

void TForm1::SpeedButton4Click() {
  if (!PageFilled()) {
    dialogs.missedSettings(QString::fromLatin1(mailform::kMissedSettings));
  } else {
    // From the e-mail page the options are taken as they stand, the defaults unless changed.
    ui->PageControl1->setCurrentWidget(ui->TabSheet3);
    // Cancelling generates nothing, but the code page stays shown.
    const QString chosen = dialogs.saveScript();
    if (!chosen.isEmpty()) Generate(chosen);
  }
  UpdatePageState();
}

void TForm1::Generate(const QString& scriptPath) {
  // Any std::exception thrown inside, including the name refusal below, is shown as a message box.
  common::Guarded(this, [&] {
    const std::string path = common::FileName(scriptPath);
    // Takes everything after the last '/'. With no '/', rfind gives npos, npos + 1 wraps to 0, and
    // the whole path is the name; "/site/form.php" gives "form.php".
    const std::string scriptName = path.substr(path.rfind('/') + 1);
    if (const auto reason = mailform::RefuseScriptName(scriptName))
      throw std::invalid_argument(Utf8(scriptPath) + ": " + *reason + " Nothing was written.");
    const mailform::Values values = CurrentValues();
    // The code box is filled first, so that it holds the form even when a file fails.
    QString code = QString::fromUtf8(mailform::JoinLines(mailform::FormCode(values, scriptName)));
    // Any CRLF pairs become LF for the text box.
    code.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui->RichEdit1->setPlainText(code);
    ShowExtraFiles(values.options, scriptName);
    // Files are written last, so a failure here leaves the code box and note already filled.
    mailform::GenerateFiles(path, values);
  });
}

void TForm1::ShowExtraFiles(const mailform::Options& options, const std::string& scriptName) {
  // The page's text names the script and the two pages only; without these the script stops.
  QString text;
  // When an option needs the secret, that note wins over the log-only note.
  if (mailform::NeedsSecret(options))
    text = QStringLiteral("Also put %1 (the script's secret) and .htaccess, written beside the "
                          "script, in that folder.")
               .arg(QString::fromUtf8(mailform::SecretFileName(scriptName)));
  else if (options.requestLog)
    text = QStringLiteral("Also put .htaccess, written beside the script, in that folder: it "
                          "keeps the log private.");
  QLabel* note = ui->lblExtraFiles;
  note->setText(text);
  note->setVisible(!text.isEmpty());
  // The note keeps its bottom edge and takes the lines its text needs from the code box.
  const int height = text.isEmpty() ? 0 : note->heightForWidth(note->width());
  note->setGeometry(note->x(), noteBottom_ - height, note->width(), height);
  ui->RichEdit1->resize(ui->RichEdit1->width(),
                        text.isEmpty() ? codeBoxHeight_ : note->y() - 4 - ui->RichEdit1->y());
}

void TForm1::tmSBIMGTimer() {
  tmSBIMG->stop();
  // value(0) gives an empty string when there is no argument; the installer's errors are reported
  // through Guarded.
  common::Guarded(this, [&] { dialogs.installBanner(arguments_.value(0)); });
}

// The address set by branding; when it is empty or refused, the click does nothing.
void TForm1::lblTextLinkClick() { common::OpenLink(LinkAddress); }
