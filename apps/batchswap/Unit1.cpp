#include "Unit1.h"

#include <QCloseEvent>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QSyntaxHighlighter>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>

#include "AppRuntime.h"
#include "Matcher.h"
#include "TextImport.h"
#include "ui_Unit1.h"

namespace {

const QString kErrorCaption = QStringLiteral("ERROR");
const QString kNothingToFind =
    QStringLiteral("There is nothing to find: you must enter a text to find !");
const QString kFolderTitle = QStringLiteral("S\u00E9lectionnez un r\u00E9pertoire");
// How often the window shows what the run has gathered.
constexpr int kProgressIntervalMs = 50;

enum Column { kName, kPath, kTime, kSize, kReplaced };
static_assert(kReplaced + 1 == TForm1::kColumns);
// The path of a file the run left alone, on its row's first column.
constexpr int kSkippedRole = Qt::UserRole + 1;
enum Icon { kFolderIcon, kDocumentIcon };

// Names from the file system are bytes; they show as UTF-8 when valid, else as Windows-1252.
QString FromFileBytes(const std::string& bytes) {
  return QString::fromStdString(textstats::ToUtf8(bytes));
}

std::string ToUtf8(const QString& text) { return text.toUtf8().toStdString(); }

const QString kNothingToUndo = QStringLiteral("There is no run to undo.");
// Boxes that list files name this many and count the rest.
constexpr int kListedInBox = 25;

QString FileList(const std::vector<std::pair<std::string, std::string>>& files) {
  QString text;
  int shown = 0;
  for (const auto& [path, reason] : files) {
    if (shown++ == kListedInBox) {
      text += QStringLiteral("\n  and %1 more").arg(files.size() - kListedInBox);
      break;
    }
    text += QStringLiteral("\n  ") + FromFileBytes(path);
    if (!reason.empty()) text += QStringLiteral(": ") + FromFileBytes(reason);
  }
  return text;
}

// Lines of a unified diff in the colours readers of diffs expect.
class DiffHighlighter : public QSyntaxHighlighter {
 public:
  using QSyntaxHighlighter::QSyntaxHighlighter;

 protected:
  void highlightBlock(const QString& text) override {
    QTextCharFormat format;
    if (text.startsWith(QLatin1String("+++ ")) || text.startsWith(QLatin1String("--- "))) {
      format.setFontWeight(QFont::Bold);
    } else if (text.startsWith(QLatin1String("@@"))) {
      format.setForeground(QColor(0x6a, 0x1b, 0x9a));
      format.setBackground(QColor(0xf1, 0xe6, 0xf7));
    } else if (text.startsWith('+')) {
      format.setForeground(QColor(0x1b, 0x6e, 0x20));
      format.setBackground(QColor(0xe3, 0xf6, 0xe3));
    } else if (text.startsWith('-')) {
      format.setForeground(QColor(0xb0, 0x1c, 0x1c));
      format.setBackground(QColor(0xfb, 0xe6, 0xe6));
    } else {
      return;
    }
    setFormat(0, int(text.size()), format);
  }
};

}  // namespace

// What the run's thread hands to the window. The window takes it on its own thread.
struct TForm1::RunState {
  std::mutex lock;
  std::vector<swapcore::Row> rows;  // not yet shown
  std::vector<std::pair<std::string, std::string>> skipped;  // path and reason, not yet shown
  std::optional<std::string> folder;  // the folder entered last, not yet shown
  std::optional<swapcore::RunOutcome> outcome;
  std::optional<std::string> failure;  // what the run threw
  std::optional<std::string> journalFailure;  // the run's journal could not be recorded
  std::atomic<bool> stop{false};
  RunKind kind = RunKind::Write;
  unsigned inputsVersion = 0;  // the window's when the run started
  std::vector<swapcore::PreviewFile> previewFiles;
  std::map<std::string, swapcore::Row> previewRows;
};

TForm1::TForm1(QWidget* parent) : QWidget(parent), ui(new Ui::TForm1) {
  ui->setupUi(this);
  common::FixMainWindow(this, true);

  ImageList1 = {style()->standardIcon(QStyle::SP_DirIcon),
                style()->standardIcon(QStyle::SP_FileIcon)};

  QHeaderView* header = ui->ListView1->header();
  header->setSectionsMovable(false);
  header->setSectionsClickable(false);
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Names and paths cut short keep both ends: the folder's last part and the extension.
  ui->ListView1->setTextElideMode(Qt::ElideMiddle);
  FitColumns();

  ProgressBar1 = new QProgressBar(ui->StatusBar1);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 0);  // busy: the number of files is not known before the walk
  ProgressBar1->setFixedSize(90, 14);
  ProgressBar1->setTextVisible(false);
  ui->StatusBar1->addPermanentWidget(ProgressBar1);
  ProgressBar1->hide();
  // The folder being walked is the status bar's message; the files done so far sit beside it.
  Label8 = new QLabel(ui->StatusBar1);
  Label8->setObjectName(QStringLiteral("Label8"));
  Label8->setTextFormat(Qt::PlainText);
  Label8->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  Label8->setContentsMargins(4, 0, 4, 0);
  Label8->hide();
  ui->StatusBar1->addPermanentWidget(Label8);

  progressTimer_ = new QTimer(this);
  progressTimer_->setInterval(kProgressIntervalMs);
  connect(progressTimer_, &QTimer::timeout, this, &TForm1::ShowProgress);

  dialogs.folder = [this] {
    return common::RememberDialogChoice(
        QFileDialog::getExistingDirectory(this, kFolderTitle, common::DialogFolder()), true);
  };
  dialogs.error = [this](const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, kErrorCaption, text, QMessageBox::Ok, this);
    box.exec();
  };
  dialogs.message = [this](QMessageBox::Icon icon, const QString& text) {
    QMessageBox box(icon, common::ApplicationTitle(), text, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);  // file names and patterns are outside text
    box.exec();
  };

  ui->Memo3->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  new DiffHighlighter(ui->Memo3->document());
  connect(ui->ListBox3, &QListWidget::currentRowChanged, this, &TForm1::ShowPreviewDiff);
  // Whatever the run would take, changed, makes a preview shown stale.
  connect(ui->Edit2, &QLineEdit::textChanged, this, &TForm1::InputChanged);
  connect(ui->Memo1, &QPlainTextEdit::textChanged, this, &TForm1::InputChanged);
  connect(ui->Memo2, &QPlainTextEdit::textChanged, this, &TForm1::InputChanged);
  QAbstractItemModel* masks = ui->ListBox2->model();
  connect(masks, &QAbstractItemModel::rowsInserted, this, &TForm1::InputChanged);
  connect(masks, &QAbstractItemModel::rowsRemoved, this, &TForm1::InputChanged);
  connect(masks, &QAbstractItemModel::modelReset, this, &TForm1::InputChanged);
  connect(masks, &QAbstractItemModel::dataChanged, this, &TForm1::InputChanged);
  for (QCheckBox* check : {ui->CheckBox1, ui->CheckBox2, ui->CheckBox3, ui->CheckBox4,
                           ui->CheckBox5, ui->CheckBox6})
    connect(check, &QCheckBox::toggled, this, &TForm1::InputChanged);

  connect(ui->BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(ui->BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(ui->Button4, &QPushButton::clicked, this, &TForm1::Button4Click);
  connect(ui->Button5, &QPushButton::clicked, this, &TForm1::Button5Click);
  connect(ui->Button6, &QPushButton::clicked, this, &TForm1::Button6Click);
  connect(ui->Button7, &QPushButton::clicked, this, &TForm1::Button7Click);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &TForm1::Button5Click);
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });

  ui->Edit1->setFocus();
  FormCreate();
}

TForm1::~TForm1() {
  if (run_) {
    run_->stop = true;
    worker_.join();
  }
}

void TForm1::FormCreate() {
  common::ApplyBranding({this, nullptr, ui->lblTextLink, &LinkAddress});
  common::LoadBanner(ui->imgSBIMG);
}

bool TForm1::StopRequested() const { return run_ && run_->stop; }

std::string TForm1::FindText() const { return ToUtf8(common::BoxText(ui->Memo1->document())); }
std::string TForm1::ReplaceText() const { return ToUtf8(common::BoxText(ui->Memo2->document())); }

void TForm1::ShowError(const QString& text) { dialogs.error(text); }

bool TForm1::CheckInput() {
  // Every check runs and shows its own box, so one click can show two.
  bool ok = true;
  ui->Edit1->setText(
      QString::fromStdString(swapcore::TrimBlanksAndControls(ToUtf8(ui->Edit1->text()))));
  if (ui->ListBox2->count() == 0) {
    ShowError(QString::fromLatin1(swapcore::kNoFilename));
    ui->Edit1->setFocus();
    ok = false;
  }
  if (swapcore::IsRefusedRoot(ToUtf8(ui->Edit2->text()))) {
    ShowError(QString::fromLatin1(swapcore::kPathBetter));
    ui->Edit2->setFocus();
    ok = false;
  }
  ui->Edit2->setText(
      QString::fromStdString(swapcore::TrimBlanksAndControls(ToUtf8(ui->Edit2->text()))));
  if (ui->Edit2->text().isEmpty()) {
    ShowError(QString::fromLatin1(swapcore::kNoPathname));
    ui->Edit2->setFocus();
    ok = false;
  }
  // An empty text occurs nowhere: a run would only report "0 files".
  if (ui->Memo1->document()->isEmpty()) {
    ShowError(kNothingToFind);
    ui->Memo1->setFocus();
    ok = false;
  }
  return ok;
}

swapcore::RunOptions TForm1::Options() const {
  swapcore::RunOptions options;
  options.root = common::FileName(ui->Edit2->text());
  for (int i = 0; i < ui->ListBox2->count(); ++i)
    options.masks.push_back(ToUtf8(ui->ListBox2->item(i)->text()));
  options.includeSubfolders = ui->CheckBox1->isChecked();
  options.find = FindText();
  options.replace = ReplaceText();
  options.match.regex = ui->CheckBox2->isChecked();
  options.match.ignoreCase = !ui->CheckBox3->isChecked();
  options.match.wholeWord = ui->CheckBox4->isChecked();
  options.match.legacy = ui->CheckBox5->isChecked();
  options.skipBinary = ui->CheckBox6->isChecked();
  return options;
}

// The run would refuse the pattern too, but only once it is under way; here the box comes
// before anything starts.
bool TForm1::CheckPattern(const swapcore::RunOptions& options) {
  if (!options.match.Any()) return true;
  try {
    const swapcore::Matcher check(options.find, options.replace, options.match);
  } catch (const swapcore::PatternError& e) {
    const QString which = e.InReplacement()
                              ? QStringLiteral("The text to replace cannot be used with this "
                                               "regular expression")
                              : options.match.regex
                                    ? QStringLiteral("The text to find is not a valid regular "
                                                     "expression")
                                    : QStringLiteral("The text to find cannot be searched for");
    dialogs.message(QMessageBox::Critical,
                    QStringLiteral("%1: %2 at offset %3.\n\n%4\n\nNothing was run.")
                        .arg(which, QString::fromStdString(e.Reason()))
                        .arg(e.Offset())
                        .arg(FromFileBytes(e.Text())));
    (e.InReplacement() ? ui->Memo2 : ui->Memo1)->setFocus();
    return false;
  }
  return true;
}

// A writing run without its journal could not be undone: when the journal cannot be started,
// nothing is written.
std::unique_ptr<swapcore::JournalRecorder> TForm1::OpenJournal(
    const swapcore::RunOptions& options) {
  try {
    return std::make_unique<swapcore::JournalRecorder>(swapcore::DefaultJournalFolder(),
                                                       swapcore::JournalRoot(options.root),
                                                       options.find);
  } catch (const std::exception& e) {
    dialogs.message(QMessageBox::Critical,
                    QStringLiteral("The undo journal cannot be written, so no file was "
                                   "replaced:\n%1")
                        .arg(FromFileBytes(e.what())));
    return nullptr;
  }
}

void TForm1::BitBtn1Click() {
  if (run_) return;
  if (preview_) {
    ApplyShownPreview();
    return;
  }
  if (!CheckInput()) return;
  swapcore::RunOptions options = Options();
  if (!CheckPattern(options)) return;
  std::unique_ptr<swapcore::JournalRecorder> journal = OpenJournal(options);
  if (!journal) return;
  StartRun(std::move(options), RunKind::Write, std::move(journal));
}

void TForm1::Button6Click() {
  if (run_ || !CheckInput()) return;
  swapcore::RunOptions options = Options();
  if (!CheckPattern(options)) return;
  InputChanged();
  StartRun(std::move(options), RunKind::Preview);
}

void TForm1::StartRun(swapcore::RunOptions options, RunKind kind,
                      std::unique_ptr<swapcore::JournalRecorder> journal) {
  ui->ListView1->clear();
  ResetColumnWidths();
  FitColumns();
  ui->ListView1->horizontalScrollBar()->setValue(0);
  files_ = replacements_ = skipped_ = 0;
  ShowTotals(false);
  auto state = std::make_shared<RunState>();
  state->kind = kind;
  state->inputsVersion = inputsVersion_;
  run_ = state;
  SetBusy(true);

  swapcore::RunEvents events;
  events.onFolder = [state](const std::string& folder) {
    const std::lock_guard<std::mutex> hold(state->lock);
    state->folder = folder;
  };
  events.onSkipped = [state](const std::string& path, const std::string& reason) {
    const std::lock_guard<std::mutex> hold(state->lock);
    state->skipped.emplace_back(path, reason);
  };
  events.onRow = [state](const swapcore::Row& row) {
    const std::lock_guard<std::mutex> hold(state->lock);
    // A preview's rows are listed once its files are written.
    if (state->kind == RunKind::Preview)
      state->previewRows[row.file.Path + row.file.Name] = row;
    else
      state->rows.push_back(row);
  };
  events.stopRequested = [state, hook = betweenFiles] {
    if (hook) hook();
    return state->stop.load();
  };

  worker_ = std::thread([this, state, options = std::move(options), events = std::move(events),
                         journal = std::move(journal)] {
    std::optional<swapcore::RunOutcome> outcome;
    std::optional<std::string> failure, journalFailure;
    std::vector<swapcore::PreviewFile> previewFiles;
    try {
      if (journal) {
        outcome = swapcore::RunWithJournal(options, events, *journal);
      } else if (state->kind == RunKind::Preview) {
        swapcore::PreviewResult preview = swapcore::Preview(options, events);
        outcome = std::move(preview.outcome);
        previewFiles = std::move(preview.files);
      } else {
        outcome = swapcore::Run(options, events);
      }
    } catch (const std::exception& e) {
      failure = e.what();
    }
    // Whatever was rewritten before a failure is still recorded, so that it can be undone.
    if (journal) {
      try {
        journal->Finish();
      } catch (const std::exception& e) {
        journalFailure = e.what();
      }
    }
    {
      const std::lock_guard<std::mutex> hold(state->lock);
      state->outcome = std::move(outcome);
      state->failure = std::move(failure);
      state->journalFailure = std::move(journalFailure);
      state->previewFiles = std::move(previewFiles);
    }
    // Dropped unheard when the window is gone; it then waited for this thread itself.
    QMetaObject::invokeMethod(this, [this] { RunFinished(true); }, Qt::QueuedConnection);
  });
}

void TForm1::ShowProgress() {
  if (!run_) return;
  std::vector<swapcore::Row> rows;
  std::vector<std::pair<std::string, std::string>> skipped;
  std::optional<std::string> folder;
  {
    const std::lock_guard<std::mutex> hold(run_->lock);
    rows.swap(run_->rows);
    skipped.swap(run_->skipped);
    folder.swap(run_->folder);
  }
  if (folder) ui->StatusBar1->showMessage(FromFileBytes(*folder));
  if (rows.empty() && skipped.empty()) return;
  ui->ListView1->setUpdatesEnabled(false);
  for (const swapcore::Row& row : rows) AddRow(row);
  for (const auto& [path, reason] : skipped) AddSkippedRow(path, reason);
  FitColumns();
  ui->ListView1->setUpdatesEnabled(true);
  ShowTotals(false);
}

void TForm1::ShowTotals(bool stopped) {
  QString text = files_ == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(files_);
  text += replacements_ == 1 ? QStringLiteral(", 1 replacement")
                             : QStringLiteral(", %1 replacements").arg(replacements_);
  if (skipped_) text += QStringLiteral(", %1 skipped").arg(skipped_);
  if (stopped) text += QStringLiteral(", stopped");
  Label8->setText(text);
  Label8->show();
}

void TForm1::AddRow(const swapcore::Row& row) {
  const filesearch::TFileInformations& file = row.file;
  auto* item = new QTreeWidgetItem(ui->ListView1);
  item->setText(kName, FromFileBytes(file.Name));
  item->setText(kPath, FromFileBytes(file.Path));
  item->setText(kTime, QStringLiteral("%1/%2/%3")
                           .arg(file.CreationTime.wDay)
                           .arg(file.CreationTime.wMonth)
                           .arg(file.CreationTime.wYear));
  // The whole size: files of 2 GiB and more would show a wrapped 32-bit figure.
  item->setText(kSize, QString::number(file.FullSize));
  item->setText(kReplaced, QString::number(row.replacements));
  item->setIcon(kName, ImageList1[kDocumentIcon]);
  const QFontMetrics metrics(ui->ListView1->font());
  for (int column = kName; column <= kReplaced; ++column)
    contentWidths_[column] =
        std::max(contentWidths_[column], metrics.horizontalAdvance(item->text(column)));
  // A tool tip would take a name holding markup as rich text.
  item->setToolTip(kName, QStringLiteral("<p style='white-space:pre'>%1</p>")
                              .arg((item->text(kPath) + item->text(kName)).toHtmlEscaped()));
  ++files_;
  replacements_ += row.replacements;
}

void TForm1::ResetColumnWidths() { contentWidths_.fill(0); }

// Every column as wide as its widest text and its heading, as far as the list's width allows:
// the small columns first, then the name and the path share what is left, the name taking up
// to two thirds of it while the path needs room too (the path's start is the folder chosen,
// the same on every row). What stays over widens the path.
void TForm1::FitColumns() {
  QTreeWidget* list = ui->ListView1;
  QHeaderView* header = list->header();
  const int padding = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1) + 6;
  std::array<int, kColumns> wanted{};
  for (int column = kName; column <= kReplaced; ++column)
    wanted[column] = std::max(header->sectionSizeHint(column), contentWidths_[column] + padding);
  wanted[kName] = std::max(wanted[kName], contentWidths_[kName] + padding + list->iconSize().width() + 4);

  // The room of the list with its vertical scroll bar, which a long list shows.
  const int room = list->contentsRect().width() -
                   list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
  const int rest = std::max(0, room - wanted[kTime] - wanted[kSize] - wanted[kReplaced]);
  int name = wanted[kName], path = wanted[kPath];
  if (name + path > rest) {
    name = std::min(name, std::max(rest * 2 / 3, rest - path));
    path = rest - name;
  } else {
    path = rest - name;
  }
  const int widths[kColumns] = {name, path, wanted[kTime], wanted[kSize], wanted[kReplaced]};
  for (int column = kName; column <= kReplaced; ++column) header->resizeSection(column, widths[column]);
}

// A file left alone shows as one line across the list, its name and the reason, among the
// files done; the whole path is in its tool tip and, for tests, in its data.
void TForm1::AddSkippedRow(const std::string& path, const std::string& reason) {
  auto* item = new QTreeWidgetItem(ui->ListView1);
  const QString skipped = QStringLiteral(": skipped: ") + FromFileBytes(reason);
  item->setText(kName, FromFileBytes(path.substr(path.rfind('/') + 1)) + skipped);
  item->setData(kName, kSkippedRole, FromFileBytes(path));
  item->setIcon(kName, style()->standardIcon(QStyle::SP_MessageBoxWarning));
  item->setFirstColumnSpanned(true);
  item->setToolTip(kName, QStringLiteral("<p style='white-space:pre'>%1</p>")
                              .arg((FromFileBytes(path) + skipped).toHtmlEscaped()));
  ++skipped_;
}

void TForm1::RunFinished(bool report) {
  if (!run_) return;
  worker_.join();
  ShowProgress();
  const std::shared_ptr<RunState> state = std::move(run_);
  SetBusy(false);
  ShowTotals(state->outcome && state->outcome->stopped);
  if (!report) return;
  if (state->journalFailure)
    dialogs.message(QMessageBox::Warning,
                    QStringLiteral("The files were replaced, but the undo journal could not be "
                                   "recorded, so this run cannot be undone:\n%1")
                        .arg(FromFileBytes(*state->journalFailure)));
  if (state->kind == RunKind::Preview && state->outcome && !state->failure &&
      state->inputsVersion == inputsVersion_)
    ShowPreview(std::move(state->previewFiles), std::move(state->previewRows));
  if (state->failure) {
    common::ReportError(QString::fromUtf8(state->failure->c_str()), this);
  } else if (state->outcome && state->outcome->fileError) {
    common::ReportError(FromFileBytes(*state->outcome->fileError), this);
  } else if (state->outcome && !state->outcome->walkOk) {
    ShowError(QString::fromLatin1(swapcore::kSearchError));
    ShowListingFailure(state->outcome->failedFolder, state->outcome->failedError);
  }
}

// After the search error's box, where and why, in place of the folder the status bar showed
// last. The folder gives way in its middle so that the reason stays in sight; the tool tip has
// it whole.
void TForm1::ShowListingFailure(const std::string& folder, int error) {
  const QString head = QStringLiteral("Cannot list ");
  const QString tail = error ? QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))
                             : QString();
  const QString name = FromFileBytes(folder);
  const QFontMetrics metrics(ui->StatusBar1->font());
  const int room = ui->StatusBar1->width() - Label8->sizeHint().width() - 24 -
                   metrics.horizontalAdvance(head + tail);
  ui->StatusBar1->showMessage(head + metrics.elidedText(name, Qt::ElideMiddle, room) + tail);
  ui->StatusBar1->setToolTip(head + name + tail);
}

void TForm1::SetBusy(bool busy) {
  if (busy) ui->StatusBar1->setToolTip(QString());
  ui->BitBtn1->setEnabled(!busy);
  ui->BitBtn2->setEnabled(!busy);
  ui->Button3->setEnabled(!busy);
  ui->Button4->setEnabled(!busy);
  ui->Button5->setEnabled(busy);
  ui->Button6->setEnabled(!busy);
  ui->Button7->setEnabled(!busy);
  ProgressBar1->setVisible(busy);
  if (busy)
    progressTimer_->start();
  else
    progressTimer_->stop();
}

void TForm1::BitBtn2Click() {
  const QString folder = dialogs.folder();
  if (!folder.isEmpty()) ui->Edit2->setText(folder);
}

void TForm1::Button3Click() { ui->ListBox2->addItem(ui->Edit1->text()); }

void TForm1::Button4Click() { ui->ListBox2->clear(); }

void TForm1::Button5Click() {
  if (run_) run_->stop = true;
}

void TForm1::InputChanged() {
  ++inputsVersion_;
  if (!preview_) return;
  preview_.reset();
  const QSignalBlocker quiet(ui->ListBox3);
  ui->ListBox3->clear();
  ui->Memo3->clear();
}

void TForm1::ShowPreview(std::vector<swapcore::PreviewFile> files,
                         std::map<std::string, swapcore::Row> rows) {
  const std::string root = common::FileName(ui->Edit2->text());
  std::size_t replacements = 0;
  {
    const QSignalBlocker quiet(ui->ListBox3);
    ui->ListBox3->clear();
    for (const swapcore::PreviewFile& file : files) {
      ui->ListBox3->addItem(QStringLiteral("%1  (%2)").arg(
          FromFileBytes(swapcore::PathInsideRoot(file.path, root)),
          QString::number(file.replacements)));
      replacements += file.replacements;
    }
  }
  files_ = files.size();
  replacements_ = replacements;
  preview_ = ShownPreview{std::move(files), std::move(rows)};
  ShowTotals(false);
  Label8->setText(Label8->text() + QStringLiteral(" in the preview"));
  if (ui->ListBox3->count()) {
    ui->ListBox3->setCurrentRow(0);
  } else {
    ui->Memo3->setPlainText(QStringLiteral("No file would change."));
  }
}

void TForm1::ShowPreviewDiff(int row) {
  if (!preview_ || row < 0 || std::size_t(row) >= preview_->files.size()) {
    ui->Memo3->clear();
    return;
  }
  ui->Memo3->setPlainText(FromFileBytes(preview_->files[std::size_t(row)].diff));
}

// Writes what the preview showed, not what a new run would find: a file changed in between is
// left alone and named.
void TForm1::ApplyShownPreview() {
  if (preview_->files.empty()) {
    dialogs.message(QMessageBox::Information, QStringLiteral("The preview has no file to change."));
    return;
  }
  // Kept when the journal cannot be started, so that Replace can be tried again.
  std::unique_ptr<swapcore::JournalRecorder> journal = OpenJournal(Options());
  if (!journal) return;
  ShownPreview shown = std::move(*preview_);
  InputChanged();
  const swapcore::ApplyReport report = swapcore::ApplyPreview(shown.files, journal.get());
  std::optional<std::string> journalFailure;
  try {
    journal->Finish();
  } catch (const std::exception& e) {
    journalFailure = e.what();
  }

  ui->ListView1->clear();
  ResetColumnWidths();
  files_ = replacements_ = skipped_ = 0;
  ui->ListView1->setUpdatesEnabled(false);
  for (const std::string& path : report.rewritten) {
    const auto row = shown.rows.find(path);
    if (row != shown.rows.end()) AddRow(row->second);
  }
  for (const auto& [path, reason] : report.refused) AddSkippedRow(path, reason);
  FitColumns();
  ui->ListView1->setUpdatesEnabled(true);
  ShowTotals(false);

  if (journalFailure)
    dialogs.message(QMessageBox::Warning,
                    QStringLiteral("The files were replaced, but the undo journal could not be "
                                   "recorded, so this run cannot be undone:\n%1")
                        .arg(FromFileBytes(*journalFailure)));
  if (!report.refused.empty())
    dialogs.message(QMessageBox::Warning,
                    QStringLiteral("%1 of the previewed files %2 left as %3:%4")
                        .arg(report.refused.size())
                        .arg(report.refused.size() == 1 ? QStringLiteral("was")
                                                        : QStringLiteral("were"))
                        .arg(report.refused.size() == 1 ? QStringLiteral("it is")
                                                        : QStringLiteral("they are"))
                        .arg(FileList(report.refused)));
}

void TForm1::Button7Click() {
  if (run_) return;
  const std::string folder = swapcore::DefaultJournalFolder();
  swapcore::UndoReport report;
  try {
    const std::vector<swapcore::JournalRun> runs = swapcore::ListRuns(folder);
    if (runs.empty() || runs.back().undone) {
      dialogs.message(QMessageBox::Information, kNothingToUndo);
      return;
    }
    report = swapcore::Undo(folder);
  } catch (const swapcore::JournalError& e) {
    dialogs.message(QMessageBox::Information,
                    kNothingToUndo + QStringLiteral("\n") + FromFileBytes(e.what()));
    return;
  } catch (const std::exception& e) {
    dialogs.message(QMessageBox::Critical, QStringLiteral("The last run cannot be undone:\n%1")
                                               .arg(FromFileBytes(e.what())));
    return;
  }
  // The files changed back: a preview shown no longer says what Replace would do.
  InputChanged();
  std::vector<std::pair<std::string, std::string>> restored;
  for (const std::string& path : report.restored) restored.emplace_back(path, std::string());
  QString text = QStringLiteral("The run of %1 UTC in %2 was undone.")
                     .arg(QString::fromStdString(report.run.time),
                          FromFileBytes(report.run.root));
  text += QStringLiteral("\n\nRestored: %1").arg(report.restored.size()) + FileList(restored);
  if (!report.skipped.empty())
    text += QStringLiteral("\n\nLeft alone: %1").arg(report.skipped.size()) +
            FileList(report.skipped);
  dialogs.message(report.skipped.empty() ? QMessageBox::Information : QMessageBox::Warning, text);
}

void TForm1::lblTextLinkClick() { common::OpenLink(LinkAddress); }

void TForm1::closeEvent(QCloseEvent* event) {
  // The run ends after the file in hand, which is never left half written.
  if (run_) {
    run_->stop = true;
    RunFinished(false);
  }
  event->accept();
}
