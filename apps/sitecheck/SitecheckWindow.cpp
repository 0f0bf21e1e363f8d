/*
 * Runs a site audit on a worker thread and shows its results in four tables. StartClick reads the
 * options from the form and creates a fresh stop flag, outcome and progress mailbox for the run.
 * It then starts a QThread that calls the audit function. Each progress call from the worker
 * stores the newest counts in the mailbox and posts at most one queued ShowProgress at a time.
 * Stop only sets the shared flag, and the progress callback then answers false. When the thread
 * finishes, AuditFinished deletes it, keeps the report, fills the tables through Refill and
 * enables the controls again; a close asked for during a run waits until that point.
 */
#include "SitecheckWindow.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMessageBox>
#include <QShortcut>
#include <QTableWidget>
#include <QThread>
#include <QUrl>
#include <exception>

#include "AppRuntime.h"
#include "Density.h"
#include "FileIo.h"
#include "ui_SitecheckWindow.h"

namespace {

const QString kReportFilter = QStringLiteral("HTML files (*.html *.htm);;All files (*)");
const QString kReportFileName = QStringLiteral("site-audit.html");

// The length comes from the std::string, so an embedded zero byte is kept rather than ending the
// text.
QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// A cell that shows a text and sorts by a number, so that 9 comes before 10 and an error
// sorts with the pages that had no answer.
class NumberItem : public QTableWidgetItem {
 public:
  // The sort key lives in UserRole apart from the shown text, e.g. the text "no answer" with the
  // key 0.
  NumberItem(const QString& text, double key) : QTableWidgetItem(text) {
    setData(Qt::UserRole, key);
    setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
  }
  // A count shows as its digits and sorts by the same value; the conversion from int64 to double
  // is exact up to 2^53.
  explicit NumberItem(std::int64_t n) : NumberItem(QString::number(n), double(n)) {}
  bool operator<(const QTableWidgetItem& other) const override {
    return data(Qt::UserRole).toDouble() < other.data(Qt::UserRole).toDouble();
  }
};

// The tooltip repeats the text, so a value cut off by a narrow column can still be read in full.
QTableWidgetItem* TextItem(const QString& text) {
  auto* item = new QTableWidgetItem(text);
  item->setToolTip(text);
  return item;
}

// The status of a page or link as a person reads it: the HTTP status, or why there was none.
QTableWidgetItem* StatusItem(int status, const std::string& error) {
  // Cases: status 404 with no error gives "404"; status 0 with no error gives "no answer"; error
  // "timeout" with status 0 gives "timeout"; the same error with status 503 gives "503 (timeout)".
  // The key is always the status, so errors without one sort together at 0.
  QString text = error.empty() ? QString::number(status) : FromUtf8(error);
  if (error.empty() && status == 0) text = QStringLiteral("no answer");
  if (!error.empty() && status != 0) text = QStringLiteral("%1 (%2)").arg(status).arg(text);
  auto* item = new NumberItem(text, status);
  // Aligned left, replacing NumberItem's right alignment, because the text may be words rather
  // than a number.
  item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  item->setToolTip(text);
  return item;
}

// The start as the audit takes it: a folder as it is (a leading ~ is the home folder), an
// address with its scheme; a bare host name is taken as a web address.
std::string StartFromInput(const QString& typed) {
  QString text = typed.trimmed();
  if (text == QLatin1String("~") || text.startsWith(QLatin1String("~/")))
    text = QDir::homePath() + text.mid(1);
  else if (text.startsWith(QLatin1String("file://"), Qt::CaseInsensitive))
    text = QUrl(text).toLocalFile();
  else if (!text.contains(QLatin1String("://")) && !text.startsWith(QLatin1Char('/')) &&
           !text.startsWith(QLatin1Char('.')) && !QFileInfo::exists(text))
    text.prepend(QLatin1String("http://"));
  // Every branch ends here, web addresses included, so the audit always receives the text through
  // common::FileName.
  return common::FileName(text);
}

// Fills a table from scratch; sorting is held off while rows go in, and the user's chosen
// order (if any) is applied once they are all there.
template <typename Fill>
void Refill(QTableWidget* table, int rows, Fill fill) {
  // Sorting goes off first, because with it on each setItem could move the row being filled and
  // the later cells would land in another row.
  table->setSortingEnabled(false);
  // clearContents deletes the old items but keeps the header labels; setRowCount then sizes the
  // table so fill can write by row index.
  table->clearContents();
  table->setRowCount(rows);
  fill();
  // Turning sorting back on sorts once by the header's current indicator; while the indicator is
  // still at -1 the insert order stays.
  table->setSortingEnabled(true);
}

// The widths go to columns 0, 1, 2 ... in order; any column past the list keeps the default width,
// and the last column stretches.
void SetUpTable(QTableWidget* table, std::initializer_list<int> widths) {
  QHeaderView* header = table->horizontalHeader();
  header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  header->setStretchLastSection(true);
  header->setSortIndicatorShown(true);
  // Rows stay in the order they came until the user clicks a heading.
  header->setSortIndicator(-1, Qt::AscendingOrder);
  int column = 0;
  for (int width : widths) header->resizeSection(column++, width);
  // Row numbers are hidden, and every row has the fixed height of one text line plus 6 pixels.
  table->verticalHeader()->hide();
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->verticalHeader()->setDefaultSectionSize(table->fontMetrics().height() + 6);
}

}  // namespace

SitecheckWindow::SitecheckWindow(QWidget* parent) : QWidget(parent), ui(new Ui::SitecheckWindow) {
  ui->setupUi(this);
  SetUpTable(ui->PagesTable, {230, 60, 200, 55, 35, 115});
  SetUpTable(ui->BrokenTable, {300, 220});
  SetUpTable(ui->WordsTable, {90, 260, 70});
  SetUpTable(ui->ProblemsTable, {330});

  // The default audit runs sitecheck::Audit. StartClick copies this member into the worker, so
  // replacing it affects only later runs, never one already going.
  audit = [](const sitecheck::Options& options, const ProgressFunction& progress) {
    return sitecheck::Audit(options, progress);
  };
  // Every question the window asks goes through the dialogs member, so replacing these functions
  // changes what is asked without touching the click handlers.
  dialogs.chooseFolder = [this] {
    const QString folder = QFileDialog::getExistingDirectory(
        this, QStringLiteral("Folder of the site"), common::DialogFolder());
    return common::RememberDialogChoice(folder, true);
  };
  dialogs.saveReport = [this] {
    QFileDialog dialog(this, QStringLiteral("Save report"), common::DialogFolder(), kReportFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("html"));
    dialog.selectFile(kReportFileName);
    // A cancelled dialog gives an empty path, which SaveClick takes as nothing to save.
    return common::RememberDialogChoice(
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString());
  };
  dialogs.error = [this](const QString& text) {
    QMessageBox::critical(this, common::ApplicationTitle(), text);
  };

  // Return in the start box and the Start button run the same handler; StartClick ignores a second
  // start while a run is going.
  connect(ui->StartEdit, &QLineEdit::returnPressed, this, &SitecheckWindow::StartClick);
  connect(ui->StartButton, &QPushButton::clicked, this, &SitecheckWindow::StartClick);
  connect(ui->StopButton, &QPushButton::clicked, this, &SitecheckWindow::StopClick);
  connect(ui->BrowseButton, &QPushButton::clicked, this, &SitecheckWindow::BrowseClick);
  connect(ui->SaveButton, &QPushButton::clicked, this, &SitecheckWindow::SaveClick);
  // Escape works as Stop; StopClick does nothing when idle or when already stopping.
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(escape, &QShortcut::activated, this, &SitecheckWindow::StopClick);

  common::ApplyBranding({this});
}

// Destruction blocks until the worker has returned, so the thread never outlives the window its
// progress callback points at.
SitecheckWindow::~SitecheckWindow() { StopAndWait(); }

// The form is read at call time; StartClick takes this snapshot once per run, and commonWords
// comes from density::DesignCommonWords each time.
sitecheck::Options SitecheckWindow::CurrentOptions() const {
  sitecheck::Options options;
  options.start = StartFromInput(ui->StartEdit->text());
  options.maxPages = ui->MaxPagesSpin->value();
  options.jobs = ui->JobsSpin->value();
  options.external = ui->ExternalCheck->isChecked();
  options.commonWords = density::DesignCommonWords();
  return options;
}

// Every option control is locked while running; Save is offered only when idle and a report
// exists, which may be one kept from an earlier audit after a later one failed.
void SitecheckWindow::SetRunning(bool running) {
  ui->StartButton->setEnabled(!running);
  ui->StopButton->setEnabled(running);
  ui->StartEdit->setReadOnly(running);
  ui->BrowseButton->setEnabled(!running);
  ui->MaxPagesSpin->setEnabled(!running);
  ui->JobsSpin->setEnabled(!running);
  ui->ExternalCheck->setEnabled(!running);
  ui->SaveButton->setEnabled(!running && report_.has_value());
}

void SitecheckWindow::StartClick() {
  if (Running()) return;
  // Whitespace alone counts as empty, matching StartFromInput, which trims before reading the
  // text.
  if (ui->StartEdit->text().trimmed().isEmpty()) {
    dialogs.error(QStringLiteral("Type the address of a site, or choose a folder of HTML files."));
    return;
  }
  const sitecheck::Options options = CurrentOptions();

  // Each run gets new shared objects held by both the worker and the callback, so a new run never
  // shares a stop flag, outcome or mailbox with one still ending.
  stop_ = std::make_shared<std::atomic<bool>>(false);
  outcome_ = std::make_shared<Outcome>();
  mailbox_ = std::make_shared<ProgressMailbox>();
  SetRunning(true);
  ShowCounts(0, 0);
  ui->ProgressBar->setRange(0, 0);  // busy until the first count comes
  ui->SummaryLabel->setText(QStringLiteral("Auditing %1").arg(FromUtf8(options.start)));

  // The worker touches only what it was given; the window is reached through queued calls.
  ProgressFunction progress = [this, stop = stop_,
                               mailbox = mailbox_](const sitecheck::Progress& p) {
    // Once a stop has been asked for, the callback returns false without posting more progress.
    if (stop->load()) return false;
    std::lock_guard<std::mutex> hold(mailbox->lock);
    mailbox->latest = p;
    // posted stays true until ShowProgress takes the value. Many updates between two GUI turns
    // therefore cost one queued call, and only the newest one is shown.
    if (!mailbox->posted) {
      mailbox->posted = true;
      // Queued because this runs on the worker thread; ShowProgress then runs on the GUI thread.
      QMetaObject::invokeMethod(this, &SitecheckWindow::ShowProgress, Qt::QueuedConnection);
    }
    // The flag is checked again, in case Stop was pressed while the mailbox was being written.
    return !stop->load();
  };
  // The lambda holds copies of the audit function, options and callback, and shares only outcome_
  // with the window.
  thread_ = QThread::create([run = audit, options, progress, outcome = outcome_] {
    // Every exception becomes outcome->error, so the thread function always returns normally and
    // finished still fires.
    try {
      outcome->report = run(options, progress);
    } catch (const std::exception& e) {
      outcome->error = QString::fromUtf8(e.what());
    } catch (...) {
      outcome->error = QStringLiteral("The audit failed.");
    }
  });
  thread_->setObjectName(QStringLiteral("SitecheckAudit"));
  // The window lives on the GUI thread and finished is emitted from the worker, so AuditFinished
  // runs later on the GUI thread.
  connect(thread_, &QThread::finished, this, &SitecheckWindow::AuditFinished);
  thread_->start();
}

void SitecheckWindow::StopClick() {
  // Acts only while running and not yet stopping; the worker sees the flag at its next progress
  // call.
  if (!Running() || stop_->load()) return;
  stop_->store(true);
  // Stop stays disabled until SetRunning(false) at the end of the run, so a second press does
  // nothing.
  ui->StopButton->setEnabled(false);
  ui->SummaryLabel->setText(QStringLiteral("Stopping..."));
}

void SitecheckWindow::ShowProgress() {
  // A queued call can arrive after AuditFinished has reset the mailbox; it is dropped then.
  if (!mailbox_) return;
  sitecheck::Progress p;
  {
    // The lock is held only to copy the value and clear posted, so the worker's next call will
    // post again.
    std::lock_guard<std::mutex> hold(mailbox_->lock);
    p = mailbox_->latest;
    mailbox_->posted = false;
  }
  ShowCounts(p.done, p.queued);
  // While stopping, the "Stopping..." text stays instead of the current page.
  if (!p.current.empty() && !stop_->load()) ui->SummaryLabel->setText(FromUtf8(p.current));
}

void SitecheckWindow::ShowCounts(int done, int queued) {
  // lastQueued_ keeps the last queued count, so a stopped report can still show what was left.
  lastQueued_ = queued;
  ui->ProgressLabel->setText(QStringLiteral("%1 %2 done, %3 queued")
                                 .arg(done)
                                 .arg(done == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
                                 .arg(queued));
  // With 0 done and 0 queued the bar is left as it is, e.g. busy right after Start; 3 done and 7
  // queued set the range to 0..10 at value 3.
  if (done + queued > 0) {
    ui->ProgressBar->setRange(0, done + queued);
    ui->ProgressBar->setValue(done);
  }
}

void SitecheckWindow::AuditFinished() {
  // wait makes sure the thread has fully returned before the QThread is deleted.
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
  const bool stopped = stop_->load();
  // The worker has ended, so the outcome is read here without a lock; moving it out leaves
  // outcome_ empty for the next run.
  const std::shared_ptr<Outcome> outcome = std::move(outcome_);
  // With the mailbox gone, any ShowProgress call still queued finds nothing and returns.
  mailbox_.reset();

  // A failed run leaves the previous report_ and tables in place; only the bar and the summary are
  // reset.
  if (outcome->report) {
    report_ = std::move(outcome->report);
    ShowReport(*report_, stopped);
  } else {
    ui->ProgressBar->setRange(0, 1);
    ui->ProgressBar->setValue(0);
    ui->SummaryLabel->clear();
  }
  SetRunning(false);
  // No error box is shown when a close is waiting, so the window closes without a modal question.
  if (!outcome->error.isEmpty() && !closePending_) dialogs.error(outcome->error);
  emit AuditEnded();
  // A close asked for during the run is carried out now; Running() is false, so closeEvent accepts
  // it.
  if (closePending_) close();
}

void SitecheckWindow::ShowReport(const sitecheck::SiteReport& site, bool stopped) {
  const int done = int(site.pages.size());
  // After Stop, what was still queued stays in sight.
  ShowCounts(done, stopped ? lastQueued_ : 0);
  // The bar is full only for a finished run; after Stop it shows done out of done plus queued,
  // e.g. 40 of 55.
  if (!stopped) {
    ui->ProgressBar->setRange(0, 1);
    ui->ProgressBar->setValue(1);
  }
  FillPages(site);
  FillBroken(site);
  FillWords(site);
  FillProblems(site);

  // The count is read back from the filled table, so it includes orphans and redirects as well as
  // the pages' own problems.
  const int problems = ui->ProblemsTable->rowCount();
  ui->Tabs->setTabText(0, QStringLiteral("Pages (%1)").arg(done));
  ui->Tabs->setTabText(1, QStringLiteral("Broken links (%1)").arg(site.brokenLinks.size()));
  ui->Tabs->setTabText(3, QStringLiteral("Problems (%1)").arg(problems));
  ui->SummaryLabel->setText(
      QStringLiteral("%1%2 %3, %4 links checked, %5 broken, %6 %7")
          .arg(stopped ? QStringLiteral("Stopped: ") : QString())
          .arg(done)
          .arg(done == 1 ? QStringLiteral("page") : QStringLiteral("pages"))
          .arg(site.links.size())
          .arg(site.brokenLinks.size())
          .arg(problems)
          .arg(problems == 1 ? QStringLiteral("problem") : QStringLiteral("problems")));
}

void SitecheckWindow::FillPages(const sitecheck::SiteReport& site) {
  QTableWidget* table = ui->PagesTable;
  Refill(table, int(site.pages.size()), [&] {
    int row = 0;
    for (const sitecheck::PageReport& page : site.pages) {
      table->setItem(row, 0, TextItem(FromUtf8(page.address)));
      table->setItem(row, 1, StatusItem(page.status, page.error));
      table->setItem(row, 2, TextItem(FromUtf8(page.facts.title)));
      table->setItem(row, 3, new NumberItem(page.facts.wordCount));
      table->setItem(row, 4, new NumberItem(page.facts.h1Count));
      table->setItem(row, 5, new NumberItem(page.facts.imagesWithoutAlt));
      // The problem count also carries each problem on its own line in the tooltip.
      auto* problems = new NumberItem(std::int64_t(page.problems.size()));
      QStringList lines;
      for (const std::string& problem : page.problems) lines << FromUtf8(problem);
      problems->setToolTip(lines.join(QLatin1Char('\n')));
      table->setItem(row, 6, problems);
      ++row;
    }
  });
}

void SitecheckWindow::FillBroken(const sitecheck::SiteReport& site) {
  QTableWidget* table = ui->BrokenTable;
  Refill(table, int(site.brokenLinks.size()), [&] {
    int row = 0;
    // Each entry pairs a broken target with the pages that hold a link to it.
    for (const auto& [target, pages] : site.brokenLinks) {
      table->setItem(row, 0, TextItem(FromUtf8(target)));
      // The status comes from site.links; a target missing there shows as "no answer".
      const auto link = site.links.find(target);
      table->setItem(row, 1,
                     link == site.links.end()
                         ? StatusItem(0, {})
                         : StatusItem(link->second.status, link->second.error));
      QStringList holders;
      for (const std::string& page : pages) holders << FromUtf8(page);
      // The pages are joined by commas in the cell and by line breaks in the tooltip.
      auto* item = new QTableWidgetItem(holders.join(QStringLiteral(", ")));
      item->setToolTip(holders.join(QLatin1Char('\n')));
      table->setItem(row, 2, item);
      ++row;
    }
  });
}

void SitecheckWindow::FillWords(const sitecheck::SiteReport& site) {
  QTableWidget* table = ui->WordsTable;
  // One table holds all three kinds, told apart by the first column; the rows are counted first so
  // setRowCount fits before the fill.
  const std::pair<QString, const std::vector<sitecheck::Count>*> kinds[] = {
      {QStringLiteral("word"), &site.words},
      {QStringLiteral("two words"), &site.pairs},
      {QStringLiteral("three words"), &site.triples}};
  int rows = 0;
  for (const auto& kind : kinds) rows += int(kind.second->size());
  Refill(table, rows, [&] {
    int row = 0;
    for (const auto& [kind, counts] : kinds) {
      for (const sitecheck::Count& count : *counts) {
        table->setItem(row, 0, new QTableWidgetItem(kind));
        table->setItem(row, 1, TextItem(FromUtf8(count.text)));
        table->setItem(row, 2, new NumberItem(count.count));
        // Density shows with two decimals but sorts by its full value, e.g. 1.234 shows as "1.23".
        table->setItem(row, 3,
                       new NumberItem(QString::number(count.density, 'f', 2), count.density));
        ++row;
      }
    }
  });
}

void SitecheckWindow::FillProblems(const sitecheck::SiteReport& site) {
  QTableWidget* table = ui->ProblemsTable;
  // The rows are counted from the same three sources the fill walks, so every add has a row to
  // write to.
  int rows = int(site.orphans.size() + site.redirects.size());
  for (const sitecheck::PageReport& page : site.pages) rows += int(page.problems.size());
  Refill(table, rows, [&] {
    int row = 0;
    const auto add = [&](const std::string& where, const QString& problem) {
      table->setItem(row, 0, TextItem(FromUtf8(where)));
      table->setItem(row, 1, TextItem(problem));
      ++row;
    };
    // Order of rows before any sort: each page's problems, then orphans, then redirects.
    for (const sitecheck::PageReport& page : site.pages)
      for (const std::string& problem : page.problems) add(page.address, FromUtf8(problem));
    // What the site's pages say together: a page nothing leads to, an address that moved.
    for (const std::string& orphan : site.orphans)
      add(orphan, QStringLiteral("no page links to it"));
    for (const auto& [from, to] : site.redirects)
      add(from, QStringLiteral("redirects to %1").arg(FromUtf8(to)));
  });
}

void SitecheckWindow::BrowseClick() {
  if (Running()) return;
  const QString folder = dialogs.chooseFolder();
  // A cancel returns an empty string and leaves the box as it was.
  if (!folder.isEmpty()) ui->StartEdit->setText(QDir::toNativeSeparators(folder));
}

void SitecheckWindow::SaveClick() {
  // A report from a stopped audit is saved as well; only a run in progress or no report at all
  // blocks saving.
  if (Running() || !report_) return;
  const QString path = dialogs.saveReport();
  if (path.isEmpty()) return;
  try {
    fileio::WriteAtomically(common::FileName(path), sitecheck::HtmlReport(*report_), false);
  } catch (const std::exception& e) {
    // A FileError with a reason gives that reason; any other exception, or an empty reason, falls
    // back to what().
    const auto* file = dynamic_cast<const fileio::FileError*>(&e);
    const QString reason =
        QString::fromUtf8(file && !file->Reason().empty() ? file->Reason().c_str() : e.what());
    common::ReportError(QStringLiteral("Cannot save the report to %1: %2").arg(path, reason), this);
  }
}

// Blocks the GUI thread until the audit returns, which happens once it reaches a progress call and
// reads the flag.
void SitecheckWindow::StopAndWait() {
  if (!thread_) return;
  stop_->store(true);
  thread_->wait();
  delete thread_;
  thread_ = nullptr;
}

void SitecheckWindow::closeEvent(QCloseEvent* event) {
  if (Running()) {
    // The crawl holds its pages until it returns; the window closes as soon as it has.
    closePending_ = true;
    StopClick();
    // Ignoring the event keeps the window open; AuditFinished calls close() again once the thread
    // is gone.
    event->ignore();
    return;
  }
  event->accept();
}
