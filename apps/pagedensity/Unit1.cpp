/*
 * The keyword-density window: a page is read from a file or grabbed from a web address into page_,
 * the begin button scans it into counted words or phrases shown through RowsModel, and the report
 * button writes those rows to a chosen file. The options panel holds the common words, the phrase
 * length and two colours; FormCreate reads them from two files in settingsFolder_ and FormClose
 * writes them back. SetBusy disables the source and action buttons while a grab, scan or report
 * runs, and a close asked for meanwhile is put off until SetBusy(false). Every question and box
 * goes through the dialogs hooks.
 */
#include "Unit1.h"

#include <QCloseEvent>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QHeaderView>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QShortcut>
#include <QGuiApplication>
#include <QUrl>
#include <algorithm>

#include "AppRuntime.h"
#include "ExeMod.h"
#include "Fetch.h"
#include "PageFetch.h"
#include "Report.h"
#include "RowsModel.h"
#include "Settings.h"
#include "ui_Unit1.h"

namespace {

const QString kNoPageError = QStringLiteral("Error, no page loaded - browse or grab a html page");
const QString kGrabError = QStringLiteral(
    "Error, could not retrieve html page, please check url and internet connection");
const QString kNoPageTitle = QStringLiteral("( no html loaded)");
const QString kShowOptions = QStringLiteral("Show Options");
const QString kHideOptions = QStringLiteral("Hide Options");
const QString kPageFilter = QStringLiteral("Html Files (*.html *.shtml *.htm);;All Files (*)");

// Colours are kept as the settings file holds them: red in the low byte, blue in the high.
QColor FromBgr(std::int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }
// The inverse of FromBgr: red 0x12, green 0x34 and blue 0x56 become 0x563412.
std::int32_t ToBgr(const QColor& c) { return c.red() | (c.green() << 8) | (c.blue() << 16); }

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A failure as a sentence: what could not be done, the file, and the system's reason.
QString CannotText(const QString& what, const QString& path, const std::exception& e) {
  // The reason carried by a FileError is preferred; otherwise, or when that reason is empty,
  // what() is used.
  const auto* file = dynamic_cast<const fileio::FileError*>(&e);
  QString reason = QString::fromUtf8(file && !file->Reason().empty() ? file->Reason().c_str() : e.what());
  // A message composed elsewhere names the file first; it is named here already.
  if (reason.startsWith(path + QStringLiteral(": "))) reason.remove(0, path.size() + 2);
  return QStringLiteral("Cannot %1 %2: %3").arg(what, path, reason);
}

// Grabs and scans serve the event queue often; a report of a long list does it now and then.
void ServeEventsNowAndThen() {
  static unsigned calls = 0;
  // The counter is shared by all calls; events are served when its low ten bits are all zero, that
  // is on every 1024th call.
  if ((++calls & 1023) == 0) QCoreApplication::processEvents();
}

}  // namespace

// An empty settingsFolder means the settings live in the program's folder.
TForm1::TForm1(QWidget* parent, const QString& settingsFolder)
    : QWidget(parent),
      ui(new Ui::TForm1),
      settingsFolder_(settingsFolder.isEmpty() ? common::FromFileName(runtime::ProgramFolder())
                                               : settingsFolder) {
  ui->setupUi(this);
  resize(width(), kFullHeight);
  common::FixMainWindow(this, false);
  ui->Panel3->hide();
  ui->ProgressBar1->hide();

  model_ = new RowsModel(this);
  // The model points at page_.rows itself; ClearPage and ShowPage assign page_, which keeps that
  // address, and then call Reset.
  model_->SetRows(&page_.rows);
  ui->ListView1->setModel(model_);
  QHeaderView* header = ui->ListView1->horizontalHeader();
  header->setSectionsClickable(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Narrower than the word list once was, so that the density column fits beside a count
  // heading that is not cut off.
  header->resizeSection(0, 235);
  header->resizeSection(1, 160);
  // The density column takes the rest of the row, so that its heading is not cut off.
  header->setStretchLastSection(true);
  // Fixed row heights keep a list of hundreds of thousands of rows as quick as a short one.
  QHeaderView* rows = ui->ListView1->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Fixed);
  // Every row gets the font's height plus 4 pixels.
  rows->setDefaultSectionSize(fontMetrics().height() + 4);

  // One client, owned by the window, serves every grab.
  http_ = new QNetworkAccessManager(this);
  pagefetch::SetUpClient(*http_);

  dialogs.openPage = [this] {
    QFileDialog dialog(this, QStringLiteral("Open"), common::DialogFolder(), kPageFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("html"));
    return common::RememberDialogChoice(
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString());
  };
  dialogs.saveReport = [this] {
    QFileDialog dialog(this, QStringLiteral("Save Results"), common::DialogFolder(),
                       QString::fromLatin1(density::kReportFilter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.selectFile(QString::fromLatin1(density::kReportFileName));
    return common::RememberDialogChoice(
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString());
  };
  dialogs.colour = [this](const QColor& initial) -> std::optional<QColor> {
    const QColor chosen = QColorDialog::getColor(initial, this);
    // A cancelled colour dialog gives an invalid colour, which becomes nullopt.
    if (!chosen.isValid()) return std::nullopt;
    return chosen;
  };
  dialogs.error = [this](const QString& text) {
    QMessageBox::critical(this, common::ApplicationTitle(), text);
  };

  connect(ui->RadioButton1, &QRadioButton::toggled, this, &TForm1::RadioButton1Click);
  // Both radio buttons feed the same slot, which reads RadioButton1 to name the source button.
  connect(ui->RadioButton2, &QRadioButton::toggled, this, &TForm1::RadioButton1Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(ui->Edit2, &QLineEdit::returnPressed, this, &TForm1::Edit2Enter);
  // Escape aborts a grab in progress and does nothing otherwise.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TForm1::CancelGrab);
  connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(ui->SpeedButton1, &QToolButton::clicked, this, &TForm1::SpeedButton1Click);
  connect(ui->ListBox1, &QListWidget::itemSelectionChanged, this, &TForm1::ListBox1Click);
  connect(ui->SpeedButton2, &QToolButton::clicked, this, &TForm1::SpeedButton2Click);
  connect(ui->CheckBox2, &QCheckBox::toggled, this, &TForm1::CheckBox2Click);
  connect(ui->SpeedButton3, &QToolButton::clicked, this, &TForm1::SpeedButton3Click);
  connect(ui->SpeedButton4, &QToolButton::clicked, this, &TForm1::SpeedButton4Click);
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });

  // FormCreate runs last because ApplyColours reaches the model created above.
  FormCreate();
}

TForm1::~TForm1() {
  // A grab still waiting is aborted before the window is destroyed.
  if (reply_) reply_->abort();
}

void TForm1::FormCreate() {
  common::ApplyBranding(
      {this, ui->Label1, ui->lblTextLink, &LinkAddress, common::kTitleLabelBeforeCaption});
  // A banner that cannot be shown has been reported; the saved settings are read regardless,
  // or closing would overwrite them with the defaults.
  common::LoadBanner(ui->imgSBIMG);

  const density::Options options = density::LoadOptions(SettingsPath(density::kSettingsFile));
  // Both colours are stored in the BGR order that FromBgr reads.
  itemColour_ = FromBgr(options.color6);
  backgroundColour_ = FromBgr(options.colorbg);
  {
    // The blocker keeps setChecked from running CheckBox2Click; ApplyColours runs once below,
    // after the phrase length is set.
    const QSignalBlocker quiet(ui->CheckBox2);
    ui->CheckBox2->setChecked(options.ticked);
  }
  // The combo box's first entry is kMinPhraseWords words, so each index is the length minus that
  // minimum.
  ui->PhraseWords->setCurrentIndex(options.phrase - density::kMinPhraseWords);
  ApplyColours();

  // When LoadCommonWords gives nothing, the designed list of common words is shown instead.
  const std::vector<std::string> words =
      density::LoadCommonWords(SettingsPath(density::kCommonFile))
          .value_or(density::DesignCommonWords());
  ui->ListBox1->clear();
  for (const std::string& word : words) ui->ListBox1->addItem(FromUtf8(word));
}

std::string TForm1::SettingsPath(const char* name) const {
  return common::FileName(QDir(settingsFolder_).filePath(QString::fromLatin1(name)));
}

int TForm1::PhraseWords() const {
  // Index -1, no entry chosen, counts as the first entry, the minimum length.
  return density::kMinPhraseWords + std::max(ui->PhraseWords->currentIndex(), 0);
}

std::vector<std::string> TForm1::CommonWords() const {
  std::vector<std::string> words;
  words.reserve(std::size_t(ui->ListBox1->count()));
  for (int i = 0; i < ui->ListBox1->count(); ++i)
    words.push_back(ui->ListBox1->item(i)->text().toUtf8().toStdString());
  return words;
}

void TForm1::ClearPage() {
  page_ = density::Page{};
  wordsCounted_ = 0;
  // rowsPhrase_ 1 marks the rows as single words, which Button6Click reports without a density
  // base.
  rowsPhrase_ = 1;
  model_->SetWordsCounted(0);
  model_->Reset();
  ui->Label4->setText(kNoPageTitle);
}

void TForm1::ShowPage(density::Page page) {
  page_ = std::move(page);
  wordsCounted_ = 0;
  rowsPhrase_ = 1;
  model_->SetWordsCounted(0);
  model_->Reset();
  ui->Label4->setText(FromUtf8(page_.title));
}

void TForm1::SetBusy(bool busy) {
  busy_ = busy;
  // The source must not change under a scan, and one request at a time uses the client.
  ui->Button3->setEnabled(!busy);
  ui->Button5->setEnabled(!busy);
  ui->Button6->setEnabled(!busy);
  // The close is queued, so it runs after the current handler has returned; closeEvent then finds
  // busy_ false and saves the settings.
  if (!busy && closePending_)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::ShowColour(QWidget* shape, const QColor& colour) {
  QPalette palette = shape->palette();
  palette.setColor(QPalette::Window, colour);
  shape->setPalette(palette);
}

void TForm1::ApplyColours() {
  const bool ticked = ui->CheckBox2->isChecked();
  ShowColour(ui->Shape1, itemColour_);
  ShowColour(ui->Shape2, backgroundColour_);
  model_->SetHighlight(ticked, itemColour_);
  QPalette palette = ui->ListView1->palette();
  palette.setColor(QPalette::Base, ticked ? backgroundColour_ : QColor(Qt::white));
  ui->ListView1->setPalette(palette);
}

void TForm1::RadioButton1Click() {
  ui->Button3->setText(ui->RadioButton1->isChecked() ? QStringLiteral("Browse")
                                                     : QStringLiteral("Grab"));
}

void TForm1::LoadFile(const QString& path) {
  ClearPage();
  std::string bytes = fileio::ReadFile(common::FileName(path));
  ShowPage(density::LoadPage(std::move(bytes)));
  ui->Edit2->setText(path);
}

bool TForm1::GrabPage(const QString& address) {
  // The old page is cleared first, so any failed grab leaves no page loaded.
  ClearPage();
  // fromUserInput turns an address typed without a scheme, such as a bare host name, into an http
  // URL; other schemes are refused.
  const QUrl url = QUrl::fromUserInput(address.trimmed());
  const QString scheme = url.scheme().toLower();
  if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
    return false;

  SetBusy(true);
  grabCancelled_ = false;
  // The window stays usable while it waits: busy, not blocked.
  QGuiApplication::setOverrideCursor(Qt::BusyCursor);
  // reply_ is set before Finish, so CancelGrab and closeEvent can abort the request while it
  // waits.
  reply_ = pagefetch::Get(*http_, url, transferTimeoutMs_);
  const pagefetch::Page page = pagefetch::Finish(reply_);
  reply_ = nullptr;
  QGuiApplication::restoreOverrideCursor();
  const bool ok = page.ok;
  const QByteArray& body = page.body;
  const QByteArray& contentType = page.contentType;
  // A close asked for during the grab discards the page that came back.
  const bool closing = closePending_;
  SetBusy(false);
  if (!ok || closing) return false;

  // The body is decoded with the help of the reply's content type before the page is built from
  // it.
  ShowPage(density::LoadPage(density::DecodeFetchedBody(
      std::string_view(body.constData(), std::size_t(body.size())),
      std::string_view(contentType.constData(), std::size_t(contentType.size())))));
  return true;
}

void TForm1::Button3Click() {
  // Events served during a grab or scan can click this again; busy_ turns those clicks away.
  if (busy_) return;
  if (ui->RadioButton1->isChecked()) {
    // The page is cleared before the dialog, so cancelling it also leaves no page loaded.
    ClearPage();
    const QString path = dialogs.openPage();
    if (path.isEmpty()) return;
    try {
      LoadFile(path);
    } catch (const std::exception& e) {
      common::ReportError(CannotText(QStringLiteral("open the page"), path, e), this);
    }
    return;
  }
  // A failed grab is reported only when Escape or a close did not end it.
  if (!GrabPage(ui->Edit2->text()) && !closePending_ && !grabCancelled_) dialogs.error(kGrabError);
}

void TForm1::Edit2Enter() {
  // Enter in the address box grabs only when Grab is the chosen source.
  if (ui->RadioButton2->isChecked()) Button3Click();
}

void TForm1::CancelGrab() {
  if (!reply_) return;
  grabCancelled_ = true;
  reply_->abort();
}

void TForm1::Button4Click() {
  // The button's own text tells whether the panel is shown.
  if (ui->Button4->text() != kShowOptions) {
    ui->Button4->setText(kShowOptions);
    ui->Panel3->hide();
  } else {
    ui->Button4->setText(kHideOptions);
    ui->Panel3->show();
    ui->Panel3->raise();
  }
}

void TForm1::Button5Click() {
  if (busy_) return;
  // An empty source means no page has been loaded.
  if (page_.source.empty()) {
    dialogs.error(kNoPageError);
    return;
  }
  SetBusy(true);
  ui->imgSBIMG->hide();
  ui->lblTextLink->hide();
  ui->ProgressBar1->setValue(5);
  ui->ProgressBar1->show();
  // The window is fixed at the scanning height until the scan ends, then at kScannedHeight.
  setFixedSize(width(), kScanHeight);
  // An open options panel is closed before scanning.
  if (ui->Button4->text() == kHideOptions) Button4Click();

  const std::vector<std::string> common = CommonWords();
  const int phrase = PhraseWords();
  // The list shows nothing while the rows are being counted; they come back sorted. Another
  // Begin adds to the counts, unless the phrase length changed: phrases of two lengths in one
  // list would make no sense, so the list starts again.
  density::Rows rows = std::move(page_.rows);
  page_.rows.clear();
  if (phrase != rowsPhrase_) {
    rows.clear();
    wordsCounted_ = 0;
  }
  rowsPhrase_ = phrase;
  model_->Reset();
  common::Guarded(this, [&] {
    wordsCounted_ += density::ScanPhrases(
        page_.source, page_.title, common, phrase, rows, [this](int position) {
          // The scanner's position is shown up to 100, and events are served so the bar repaints
          // and Escape or close are seen.
          ui->ProgressBar1->setValue(std::min(position, 100));
          QCoreApplication::processEvents();
        });
  });
  // The rows go back into page_ after Guarded returns, and the model is told of the new base and
  // rows.
  page_.rows = std::move(rows);
  model_->SetWordsCounted(wordsCounted_);
  model_->Reset();

  ui->ProgressBar1->setValue(0);
  ui->ProgressBar1->hide();
  setFixedSize(width(), kScannedHeight);
  SetBusy(false);
}

void TForm1::Button6Click() {
  if (busy_) return;
  SetBusy(true);
  std::string report;
  common::Guarded(this, [&] {
    // The word list's report stays as it always was; phrases bring their density along.
    report = density::BuildReport(page_.title, ui->Edit2->text().toUtf8().toStdString(),
                                  page_.rows, ServeEventsNowAndThen,
                                  rowsPhrase_ > 1 ? wordsCounted_ : -1);
  });
  SetBusy(false);
  // An empty report or a close asked for during the build ends here without a save dialog.
  if (report.empty() || closePending_) return;
  const QString path = dialogs.saveReport();
  if (path.isEmpty()) return;
  try {
    fileio::WriteAtomically(common::FileName(path), report, false);
  } catch (const std::exception& e) {
    common::ReportError(CannotText(QStringLiteral("save the report to"), path, e), this);
  }
}

void TForm1::SpeedButton1Click() {
  ui->ListBox1->addItem(ui->Edit1->text());
  // The new last item is scrolled into view.
  ui->ListBox1->scrollToItem(ui->ListBox1->item(ui->ListBox1->count() - 1));
  ui->Edit1->clear();
}

void TForm1::ListBox1Click() {
  // The remove button is enabled here and disabled again only by SpeedButton2Click.
  if (!ui->ListBox1->selectedItems().isEmpty()) ui->SpeedButton2->setEnabled(true);
}

void TForm1::SpeedButton2Click() {
  const QList<QListWidgetItem*> selected = ui->ListBox1->selectedItems();
  // takeItem hands the item back to the caller, so it is deleted here.
  if (!selected.isEmpty()) delete ui->ListBox1->takeItem(ui->ListBox1->row(selected.front()));
  ui->ListBox1->clearSelection();
  ui->SpeedButton2->setEnabled(false);
}

void TForm1::CheckBox2Click() { ApplyColours(); }

void TForm1::SpeedButton3Click() {
  // Only a colour that came back valid replaces the current one.
  if (const auto chosen = dialogs.colour(itemColour_); chosen && chosen->isValid()) {
    itemColour_ = *chosen;
    ApplyColours();
  }
}

void TForm1::SpeedButton4Click() {
  if (const auto chosen = dialogs.colour(backgroundColour_); chosen && chosen->isValid()) {
    backgroundColour_ = *chosen;
    ApplyColours();
  }
}

void TForm1::lblTextLinkClick() { common::OpenLink(LinkAddress); }

void TForm1::closeEvent(QCloseEvent* event) {
  // The grab or scan still holds the page; SetBusy(false) posts the close again when it ends.
  if (busy_) {
    // The work in progress holds the page; the window closes as soon as it ends.
    closePending_ = true;
    // A waiting grab is aborted so that it ends soon.
    if (reply_) reply_->abort();
    event->ignore();
    return;
  }
  FormClose();
  event->accept();
}

void TForm1::FormClose() {
  const std::string commonFile = SettingsPath(density::kCommonFile);
  const std::string settingsFile = SettingsPath(density::kSettingsFile);
  // saving tracks which file was being written when an exception left the try, so the message
  // names the right one; a failure on the common words skips the settings file.
  const std::string* saving = &commonFile;
  try {
    density::SaveCommonWords(commonFile, CommonWords());
    saving = &settingsFile;
    density::SaveOptions(settingsFile,
                         density::Options{ToBgr(itemColour_), ToBgr(backgroundColour_),
                                          ui->CheckBox2->isChecked(), PhraseWords()});
  } catch (const std::exception& e) {
    const QString what = saving == &commonFile ? QStringLiteral("save the common words to")
                                               : QStringLiteral("save the settings to");
    common::ReportError(CannotText(what, common::FromFileName(*saving), e), this);
  }
}
