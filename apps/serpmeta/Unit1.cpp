/*
 * The main window of a search-rank tool. Search sends a phrase either through a hidden browser
 * page or, for a SearXNG host, through HTTP, fetches two result pages, lists the ranked links and,
 * when recording is on, stores a completed run in the rank history. Clicking a result fetches that
 * page and shows its meta tags with the search words in blue. The tracking tab keeps sites and
 * phrases in the history store, builds a table of last and best ranks and a chart per phrase,
 * exports the table as CSV, and Check all runs Search for each tracked phrase with a pause between
 * them. The runs keep the event loop turning while they wait, so the flags searching_,
 * inspecting_, checking_, closing_ and StopRequested guard against re-entry, and a close asked for
 * mid-run is deferred until CloseIfPending finds every run ended.
 */
#include "Unit1.h"

#include <QChart>
#include <QChartView>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTableWidget>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppRuntime.h"
#include "ExeMod.h"
#include "FileIo.h"
#include "HiddenPage.h"
#include "PageFetch.h"
#include "TextImport.h"
#include "ui_Unit1.h"

namespace {

// Shown after Stop, until the run's end sets the idle status.
const QString kStopStatus = QStringLiteral("Not connected - not doing anything");
const QString kConnectingStatus = QStringLiteral("Connecting to - ");
// Pure blue for the search words in the meta box.
const QColor kKeywordColour(0, 0, 255);

// Used by the Export CSV dialog, which proposes kCsvFileName.
const QString kCsvFilter = QStringLiteral("CSV files (*.csv);;All files (*)");
const QString kCsvFileName = QStringLiteral("rank-history.csv");
// Shown in a rank cell with no rank; the CSV export copies it as it stands.
const QString kNotRanked = QStringLiteral("-");

// The size is passed explicitly, so embedded null bytes are kept.
QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }
std::string ToUtf8(const QString& s) { return s.toUtf8().toStdString(); }

// The site and phrase lists are read back this way; the widgets hold the working copy of the
// stored lists.
std::vector<std::string> ListTexts(const QListWidget* list) {
  std::vector<std::string> texts;
  for (int i = 0; i < list->count(); ++i) texts.push_back(ToUtf8(list->item(i)->text()));
  return texts;
}

// Replaces every entry; an empty vector leaves the list empty.
void FillList(QListWidget* list, const std::vector<std::string>& texts) {
  list->clear();
  for (const std::string& text : texts) list->addItem(FromUtf8(text));
}

// Selects the entry that reads text; whether there is one.
bool SelectEntry(QListWidget* list, const QString& text) {
  // The first exact, case-sensitive match becomes current. With no match, the selection is left as
  // it was.
  for (int i = 0; i < list->count(); ++i) {
    if (list->item(i)->text() == text) {
      list->setCurrentRow(i);
      return true;
    }
  }
  return false;
}

QString RankText(const std::optional<int>& rank) {
  // A missing rank reads "-".
  return rank ? QString::number(*rank) : kNotRanked;
}

// Where each byte offset of valid UTF-8 text falls in its UTF-16 form.
std::vector<int> Utf16Positions(const std::string& utf8) {
  // One entry more than the bytes, so a span ending at the end of the text maps too.
  std::vector<int> at(utf8.size() + 1);
  int position = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    at[i] = position;
    const auto byte = static_cast<unsigned char>(utf8[i]);
    // Continuation bytes (10xxxxxx) add nothing, a four-byte lead adds two units (a surrogate
    // pair), and any other lead adds one. For example, "é!" (C3 A9 21) gives {0, 1, 1, 2}.
    if ((byte & 0xC0) != 0x80) position += byte >= 0xF0 ? 2 : 1;
  }
  at[utf8.size()] = position;
  return at;
}

// Whether an event could move the results list's selection: any mouse press, release, double-click
// or move, and any key except Tab and Backtab.
bool MovesSelection(const QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
      return true;
    case QEvent::KeyPress: {
      // Tab still leaves the list.
      const int key = static_cast<const QKeyEvent*>(event)->key();
      return key != Qt::Key_Tab && key != Qt::Key_Backtab;
    }
    default:
      return false;
  }
}

}  // namespace

// Builds the interface, the busy animation, the hidden browser, the HTTP client and the tracking
// tab. It then reads the settings, installs the real dialogs and wires the controls before
// FormCreate.
TForm1::TForm1(QWidget* parent, const QString& programFolder)
    : QWidget(parent), ui(new Ui::TForm1) {
  // Loads the compiled-in resources, so that the busy animation's path resolves.
  Q_INIT_RESOURCE(Serpmeta);
  ui->setupUi(this);
  // The pages keep their fixed size; the window adds what the tab bar takes.
  resize(minimumSizeHint());
  // FixMainWindow comes after the resize, so it works on the size the pages need.
  common::FixMainWindow(this, true);

  // The movie is a child of the window, so it is deleted with it.
  busyMovie_ = new QMovie(QStringLiteral(":/serpmeta/busy.gif"), QByteArray(), this);
  ui->Image1->setMovie(busyMovie_);

  // Rank column fixed at 45 pixels. Header clicks and moves are off, so the rows keep their rank
  // order.
  QHeaderView* header = ui->ListView1->header();
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->resizeSection(0, 45);
  // Mouse events reach the viewport and keys reach the view, so both are filtered.
  ui->ListView1->viewport()->installEventFilter(this);
  ui->ListView1->installEventFilter(this);

  WebBrowser1 = new browser::HiddenPage(this);

  http_ = new QNetworkAccessManager(this);
  // SetUpClient prepares the client that the SearXNG search and the meta fetch both use.
  pagefetch::SetUpClient(*http_);

  // The search host is a setting beside the program; without the file the default host serves.
  const QString folder =
      programFolder.isEmpty() ? common::FromFileName(runtime::ProgramFolder()) : programFolder;
  // When the file can be read, all four values come from it. Otherwise host_, engine_, record_ and
  // pauseSeconds keep their initial values.
  QFile settings(QDir(folder).filePath(QString::fromLatin1(serp::kSettingsFile)));
  if (settings.open(QIODevice::ReadOnly)) {
    const std::string text = settings.readAll().toStdString();
    host_ = serp::ReadSearchHost(text);
    engine_ = serp::ReadEngine(text);
    record_ = serp::ReadRecord(text);
    pauseSeconds = serp::ReadPauseSeconds(text);
  }

  dialogs.error = [this](const QString& text) {
    QMessageBox::critical(this, common::ApplicationTitle(), text);
  };
  // Proposes kCsvFileName and adds ".csv" to a name typed without a suffix; a cancel yields an
  // empty path.
  dialogs.saveCsv = [this] {
    QFileDialog dialog(this, QStringLiteral("Export CSV"), common::DialogFolder(), kCsvFilter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    dialog.selectFile(kCsvFileName);
    return common::RememberDialogChoice(
        dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString());
  };

  // The tracking widgets are set up before their signals are connected.
  SetUpTracking();

  connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });
  connect(ui->SiteAddButton, &QPushButton::clicked, this, &TForm1::SiteAddClick);
  // Enter in the site or phrase box adds, as the Add buttons do.
  connect(ui->SiteEdit, &QLineEdit::returnPressed, this, &TForm1::SiteAddClick);
  connect(ui->SiteRemoveButton, &QPushButton::clicked, this, &TForm1::SiteRemoveClick);
  connect(ui->PhraseAddButton, &QPushButton::clicked, this, &TForm1::PhraseAddClick);
  connect(ui->PhraseEdit, &QLineEdit::returnPressed, this, &TForm1::PhraseAddClick);
  connect(ui->PhraseRemoveButton, &QPushButton::clicked, this, &TForm1::PhraseRemoveClick);
  // The Delete key in these lists is handled in eventFilter.
  ui->SitesList->installEventFilter(this);
  ui->PhrasesList->installEventFilter(this);
  connect(ui->CheckAllButton, &QPushButton::clicked, this, &TForm1::CheckAllClick);
  connect(ui->CheckStopButton, &QPushButton::clicked, this, &TForm1::CheckStopClick);
  connect(ui->ExportButton, &QPushButton::clicked, this, &TForm1::ExportClick);
  // A new table selection redraws the chart for that row's phrase.
  connect(ui->RankTable, &QTableWidget::itemSelectionChanged, this, &TForm1::RankTableSelect);
  // The history is opened when the tab is first looked at, not when the window opens.
  connect(ui->Tabs, &QTabWidget::currentChanged, this, [this](int index) {
    // A failed load leaves trackingLoaded_ false, so the next visit to the tab tries again.
    if (ui->Tabs->widget(index) == ui->TrackingPage && !trackingLoaded_) LoadTracking();
  });

  FormCreate();
}

TForm1::~TForm1() {
  // Replies still outstanding are aborted, so that nothing arrives for a window being destroyed.
  if (reply_) reply_->abort();
  if (searchReply_) searchReply_->abort();
}

void TForm1::SetUpTracking() {
  // Widths for the five columns shown; the rows are one font line plus 6 pixels high.
  QHeaderView* header = ui->RankTable->horizontalHeader();
  header->setSectionResizeMode(QHeaderView::Interactive);
  const int widths[] = {150, 162, 44, 70, 44};
  for (int column = 0; column < 5; ++column) header->resizeSection(column, widths[column]);
  ui->RankTable->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  ui->RankTable->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);

  // The chart goes into a view laid out inside ChartFrame with a 1-pixel border.
  chart_ = new QChart;
  chart_->setBackgroundRoundness(0);
  chart_->setMargins(QMargins(2, 2, 2, 2));
  chart_->legend()->setAlignment(Qt::AlignRight);
  const QFont small = font();
  chart_->setTitleFont(small);
  chart_->legend()->setFont(small);
  chartView_ = new QChartView(chart_, ui->ChartFrame);
  chartView_->setObjectName(QStringLiteral("RankChart"));
  chartView_->setRenderHint(QPainter::Antialiasing);
  auto* layout = new QVBoxLayout(ui->ChartFrame);
  layout->setContentsMargins(1, 1, 1, 1);
  layout->addWidget(chartView_);
  ui->CheckProgress->setTextVisible(false);
  // Starts with the prompt title, an empty check status and the buttons set for no run.
  ShowChart(QString());
  SetCheckStatus(QString());
  UpdateButtons();
}

void TForm1::FormCreate() {
  common::ApplyBranding({this, nullptr, ui->lblTextLink, &LinkAddress});
  // When the banner cannot be loaded, the two steps after this are left undone.
  if (!common::LoadBanner(ui->imgSBIMG)) return;
  WebBrowser1->ClearNavigationDone();
  ui->Gauge1->setTextVisible(false);
}

void TForm1::SetStatus(const QString& text) {
  // Clearing the tool tip keeps an earlier history error's tip from hanging over new text.
  ui->Label3->setText(text);
  ui->Label3->setToolTip(QString());
}

void TForm1::ShowBusy(bool busy) {
  // The animation only runs while it can be seen.
  if (busy)
    busyMovie_->start();
  else
    busyMovie_->stop();
  // The animation and the still image take turns in the same place.
  ui->Image1->setVisible(busy);
  ui->Image2->setVisible(!busy);
}

void TForm1::CloseIfPending() {
  // Closes only once no run remains. The close is queued, so the calling handler finishes first,
  // and closeEvent then accepts because every flag is clear.
  if (closing_ && !searching_ && !inspecting_ && !checking_)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::Button1Click() {
  // While closing, no new search starts.
  if (closing_) return;
  if (searching_) {
    // Stop enables Search while the stopped run may still wait for its page; the new run
    // starts as soon as that one has ended.
    searchAgain_ = true;
    // Only one repeat is queued, however often Search is pressed.
    ui->Button1->setEnabled(false);
    ui->Button3->setEnabled(true);
    return;
  }
  // Returns only when the run has ended, while the event loop kept turning.
  RunSearch();
  // The exchange resets the flag. The repeat is queued, so it starts after this handler returns
  // rather than inside it.
  if (std::exchange(searchAgain_, false) && !closing_)
    QMetaObject::invokeMethod(this, &TForm1::Button1Click, Qt::QueuedConnection);
  CloseIfPending();
}

// Marks a search as running and clears the old results. It then either searches through the hidden
// page or asks SearXNG, restores the controls, and records the run only when it completed.
TForm1::Outcome TForm1::RunSearch() {
  searching_ = true;
  UpdateButtons();
  ui->ListView1->clear();
  // Each run starts un-stopped; Stop, an error or a close sets this again.
  StopRequested = false;
  ui->Button1->setEnabled(false);
  ui->Button3->setEnabled(true);
  ShowBusy(true);

  const QString phrase = ui->Edit2->text();
  Results results;
  Outcome outcome = Outcome::Failed;
  // With an empty phrase, the outcome stays Failed, which also ends Check all.
  if (phrase.isEmpty()) {
    dialogs.error(QString::fromLatin1(serp::kNoKeyword));
    StopRequested = true;
  } else if (engine_ == serp::Engine::Searxng) {
    outcome = AskSearxng(phrase, &results);
  } else {
    outcome = SearchPages(phrase, &results);
  }
  // A run that reached its end although Stop or close was asked counts as Stopped, so it is not
  // recorded.
  if (outcome == Outcome::Completed && (StopRequested || closing_)) outcome = Outcome::Stopped;

  // Check all keeps Search for itself until it ends.
  ui->Button1->setEnabled(!checking_);
  // The status and gauge are reset before searching_ is cleared.
  ui->Button3->setEnabled(false);
  SetStatus(QString::fromLatin1(serp::kIdleStatus));
  ui->Gauge1->setValue(0);
  ShowBusy(false);
  searching_ = false;
  // Recording comes after searching_ is cleared. Store errors reach the status line, not the
  // outcome.
  if (outcome == Outcome::Completed && record_) RecordRun(phrase, results);
  UpdateButtons();
  return outcome;
}

void TForm1::ListResult(int rank, const std::string& address, Results* results) {
  // The row is added to the results list in arrival order, and its rank is shown in column 0.
  auto* row = new QTreeWidgetItem(ui->ListView1);
  row->setText(0, QString::number(rank));
  // Clamped: rank 150 on a gauge whose maximum is 100 shows 100.
  ui->Gauge1->setValue(std::min(rank, ui->Gauge1->maximum()));
  row->setText(1, FromUtf8(address));
  results->emplace_back(rank, address);
}

// Fetches the two result pages in the hidden browser, reads their links, and ranks them across
// both pages.
TForm1::Outcome TForm1::SearchPages(const QString& phrase, Results* results) {
  const std::string words = phrase.toUtf8().toStdString();
  const std::array<std::string, 2> addresses =
      serp::ResultPageAddresses(host_.scheme, host_.host, words);
  // The error box appears only when the user neither stopped nor closed; in every case, the run is
  // stopped and Failed.
  const auto cannotConnect = [this] {
    if (!StopRequested && !closing_) dialogs.error(QString::fromLatin1(serp::kUnableToConnect));
    StopRequested = true;
    return Outcome::Failed;
  };

  std::size_t firstPageCount = 0;
  for (int pageIndex = 0; pageIndex < 2 && !StopRequested; ++pageIndex) {
    SetStatus(FromUtf8(serp::SearchingStatus(words, pageIndex)));
    // Cleared before navigating, so an earlier completion is not taken for this one.
    WebBrowser1->ClearNavigationDone();
    QString reason;
    if (!WebBrowser1->Navigate(QUrl::fromEncoded(QByteArray::fromStdString(addresses[pageIndex])),
                               &reason))
      return cannotConnect();
    // Stop pressed during Navigate ends the run before the wait.
    if (StopRequested) return Outcome::Stopped;

    // Stop lets the page come and be read; only closing the window ends the wait early.
    const auto givenUp = [this] { return closing_; };
    // Waits up to navigationTimeoutMs, ending early only when the window is closing.
    const bool done = WebBrowser1->WaitForNavigation(navigationTimeoutMs, givenUp);
    if (!done) {
      WebBrowser1->Stop();
      // The stopped navigation may still report; it must not count for the next one.
      WebBrowser1->WaitForNavigation(500, givenUp);
    }
    if (closing_) return Outcome::Stopped;
    // A timeout and a failed load are both reported as a failure to connect.
    if (!done || !WebBrowser1->LoadSucceeded()) return cannotConnect();
    WebBrowser1->ClearNavigationDone();
    // Scripts of a result page may still be adding its results.
    common::Delay(500);
    if (closing_) return Outcome::Stopped;

    // A page whose body cannot be read counts as a page without results.
    const std::optional<QString> body = WebBrowser1->BodyOuterHtml(bodyTimeoutMs);
    // Links are read from the body as UTF-8; with no body, the list is empty.
    const std::vector<std::string> kept =
        body ? serp::ResultLinksOfPage(body->toUtf8().toStdString()) : std::vector<std::string>{};
    if (StopRequested) return Outcome::Stopped;

    // RankOf is given the first page's link count for both pages.
    if (pageIndex == 0) firstPageCount = kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i) {
      ListResult(serp::RankOf(pageIndex, i, firstPageCount), kept[i], results);
      if (StopRequested) return Outcome::Stopped;
    }
  }
  return StopRequested ? Outcome::Stopped : Outcome::Completed;
}

TForm1::Outcome TForm1::AskSearxng(const QString& phrase, Results* results) {
  const std::string words = phrase.toUtf8().toStdString();
  for (int pageIndex = 0; pageIndex < 2; ++pageIndex) {
    if (StopRequested || closing_) return Outcome::Stopped;
    SetStatus(FromUtf8(serp::SearchingStatus(words, pageIndex)));
    const QUrl address = QUrl::fromEncoded(QByteArray::fromStdString(
        serp::SearxngPageAddress(host_.scheme, host_.host, words, pageIndex + 1)));
    // Held in searchReply_ so that Stop and close can abort it while Finish waits.
    searchReply_ = pagefetch::Get(*http_, address, fetchTimeoutMs);
    const pagefetch::Page page = pagefetch::Finish(searchReply_);
    // Cleared at once, so that no later abort targets a finished reply.
    searchReply_ = nullptr;
    if (StopRequested || closing_) return Outcome::Stopped;
    // A failed fetch and a body that yields no link list are treated alike.
    const std::optional<std::vector<std::string>> links =
        page.ok ? serp::SearxngResultLinks(std::string_view(page.body.constData(),
                                                            std::size_t(page.body.size())))
                : std::nullopt;
    if (!links) {
      dialogs.error(QString::fromLatin1(serp::kUnableToConnect));
      StopRequested = true;
      return Outcome::Failed;
    }
    // The second page goes on from the first one's last rank.
    for (const std::string& link : *links) {
      // Ranks continue across pages: 10 links on page 1 make page 2 start at 11.
      ListResult(int(results->size()) + 1, link, results);
      if (StopRequested) return Outcome::Stopped;
    }
  }
  return Outcome::Completed;
}

void TForm1::RecordRun(const QString& phrase, const Results& results) {
  // Builds the history row for a completed run.
  rankhistory::NewRun run;
  run.phrase = ToUtf8(phrase);
  run.time = QDateTime::currentSecsSinceEpoch();
  run.host = host_.scheme + "://" + host_.host;
  run.engine = serp::EngineName(engine_);
  // Two pages are always recorded, and a run with no results is "empty".
  run.pages = 2;
  run.outcome = results.empty() ? "empty" : "complete";
  run.results = results;
  try {
    // A store failure does not undo the run; it is shown instead.
    History().Record(run);
  } catch (const std::exception& e) {
    ShowHistoryError(QStringLiteral("saved"), e);
  }
}

rankhistory::Store& TForm1::History() {
  // A file that could not be opened is tried again next time: a lock may have gone by then.
  if (!store_) store_.emplace(rankhistory::Store::Open(rankhistory::DefaultDatabasePath()));
  return *store_;
}

void TForm1::ShowHistoryError(const QString& what, const std::exception& e) {
  // The status line is short; the whole message, which names the file, is in its tool tip.
  const QString text = QStringLiteral("Rank history not %1: %2").arg(what, QString::fromUtf8(e.what()));
  // SetStatus clears the tool tip, so the tip is set after it.
  SetStatus(text);
  ui->Label3->setToolTip(text);
  SetCheckStatus(text);
  // Only the first error of a Check all run is kept: CheckAllClick clears it at the start and
  // appends it to its summary.
  if (historyError_.isEmpty()) historyError_ = text;
}

void TForm1::Button3Click() {
  // Only the hidden page's wait and the SearXNG fetch are cut short here; the hidden page's wait
  // continues until the page arrives.
  StopRequested = true;
  // Cancels a repeat that Search queued during this run.
  searchAgain_ = false;
  if (checking_) checkStop_ = true;
  if (searchReply_) searchReply_->abort();
  // Search stays disabled while Check all runs.
  ui->Button1->setEnabled(!checking_);
  ui->Button3->setEnabled(false);
  SetStatus(kStopStatus);
}

void TForm1::ListView1Click() {
  // One fetch at a time: a click while a page is on its way does nothing.
  if (inspecting_ || closing_) return;
  const QList<QTreeWidgetItem*> selected = ui->ListView1->selectedItems();
  if (selected.isEmpty()) {
    ShowBusy(false);
    ui->Gauge1->setValue(0);
    SetStatus(QString::fromLatin1(serp::kIdleStatus));
    return;
  }
  // Set before processEvents, so a click while painting is ignored.
  inspecting_ = true;
  const QString address = selected.front()->text(1);
  ui->Gauge1->setValue(5);
  ShowBusy(true);
  SetStatus(kConnectingStatus + address);
  ui->RichEdit1->clear();
  // The box and workingCopy_ are emptied, and pending events are handled so that the status and
  // gauge are painted before the fetch waits.
  workingCopy_.clear();
  QCoreApplication::processEvents();

  bool failed = false;
  QByteArray page;
  // A close asked for during processEvents skips the fetch and counts as a failure.
  if (!closing_ && FetchPage(address, &page)) {
    ShowMetaTags(page);
    ui->Gauge1->setValue(15);
  } else {
    ShowMetaFailure();
    failed = true;
  }
  if (!closing_) {
    // A page fetched but holding no meta tags leaves the box empty, which counts as a failure too.
    if (ui->RichEdit1->document()->isEmpty()) {
      ShowMetaFailure();
      failed = true;
    } else {
      ColourKeywords();
    }
  }

  ShowBusy(false);
  ui->Gauge1->setValue(0);
  // After a failure, its status stays in place.
  if (!failed) SetStatus(QString::fromLatin1(serp::kIdleStatus));
  inspecting_ = false;
  CloseIfPending();
}

bool TForm1::FetchPage(const QString& address, QByteArray* body) {
  const QUrl url(address);
  // Only web addresses are fetched; anything else counts as a failed fetch.
  if (!pagefetch::IsWebAddress(url)) return false;
  // reply_ is held so that closing the window can abort the fetch.
  reply_ = pagefetch::Get(*http_, url, fetchTimeoutMs);
  pagefetch::Page page = pagefetch::Finish(reply_);
  reply_ = nullptr;
  if (page.ok) *body = std::move(page.body);
  return page.ok;
}

void TForm1::ShowMetaTags(const QByteArray& page) {
  // The whole page is lowered, ASCII letters only, before the tags are cut out, so the box shows
  // the tags in lower case.
  const std::string lowered = serp::LowerAscii(std::string_view(page.constData(), std::size_t(page.size())));
  const serp::MetaTags cut = serp::ExtractMetaTags(lowered);
  ui->RichEdit1->clear();
  // With no tags, the box stays empty, and ListView1Click reports that.
  if (cut.tags.empty()) return;
  ui->RichEdit1->setPlainText(FromUtf8(textstats::ToUtf8(serp::MetaBoxText(cut.tags))));
}

void TForm1::ShowMetaFailure() {
  ui->RichEdit1->setPlainText(QString::fromLatin1(serp::kMetaFailureText));
  SetStatus(QString::fromLatin1(serp::kMetaFailureStatus));
  ShowBusy(false);
  ui->Gauge1->setValue(0);
}

void TForm1::ColourKeywords() {
  ui->Gauge1->setValue(25);
  QTextDocument* box = ui->RichEdit1->document();
  // workingCopy_ holds the box's text. Each span found is overwritten with '#' of the same UTF-16
  // length, so later positions stay aligned.
  workingCopy_ = common::BoxText(box);
  const std::string text = workingCopy_.toUtf8().toStdString();
  // The spans are byte offsets into the UTF-8 text; `at` turns them into cursor positions.
  const std::vector<int> at = Utf16Positions(text);
  ui->Gauge1->setValue(50);

  QTextCharFormat blue;
  blue.setForeground(kKeywordColour);
  QTextCursor cursor(box);
  for (const serp::Span& span :
       serp::KeywordSpans(text, ui->Edit2->text().toUtf8().toStdString())) {
    ui->Gauge1->setValue(75);
    const int from = at[span.position];
    const int to = at[span.position + span.length];
    workingCopy_.replace(from, to - from, QString(to - from, QLatin1Char('#')));
    ui->Gauge1->setValue(70);
    // Selects the span and merges only the foreground colour, leaving the rest of its format.
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.mergeCharFormat(blue);
    ui->Gauge1->setValue(65);
  }
}

void TForm1::lblTextLinkClick() { common::OpenLink(LinkAddress); }

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // While a page's meta tags are on their way, clicks and keys that would select another row
  // are dropped, so the highlight stays on the row whose tags the box will show.
  if (inspecting_ && (watched == ui->ListView1->viewport() || watched == ui->ListView1) &&
      MovesSelection(event))
    return true;
  if (watched == ui->ListView1->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      // A click beside the rows leaves no row selected.
      const auto* press = static_cast<QMouseEvent*>(event);
      // A press beside the rows clears the selection. The left release that follows then finds no
      // selection and resets the status.
      if (!ui->ListView1->itemAt(press->position().toPoint())) ui->ListView1->clearSelection();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      // The fetch starts on release, after the press has moved the selection.
      ListView1Click();
    }
  } else if (watched == ui->ListView1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    // Return or Enter inspects the selected row, as a click would.
    if (key == Qt::Key_Return || key == Qt::Key_Enter) ListView1Click();
  } else if ((watched == ui->SitesList || watched == ui->PhrasesList) &&
             event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    if (watched == ui->SitesList)
      SiteRemoveClick();
    else
      PhraseRemoveClick();
    // The key is consumed, so the list does not handle it as well.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  // With a run in progress, the close is put off: every stop flag is set and the fetches are
  // aborted.
  if (searching_ || inspecting_ || checking_) {
    // The run or the fetch ends first, at once; then the window closes.
    closing_ = true;
    StopRequested = true;
    checkStop_ = true;
    if (reply_) reply_->abort();
    if (searchReply_) searchReply_->abort();
    // Ignored for now; CloseIfPending closes the window once every run has ended.
    event->ignore();
    return;
  }
  event->accept();
}

void TForm1::SetCheckStatus(const QString& text) {
  ui->CheckStatus->setText(text);
  // The tool tip shows the whole text when the label is too short for it.
  ui->CheckStatus->setToolTip(text);
}

void TForm1::UpdateButtons() {
  // Check all needs neither a check nor a search running; its Stop works only during a check.
  ui->CheckAllButton->setEnabled(!checking_ && !searching_);
  ui->CheckStopButton->setEnabled(checking_);
}

// Reads both lists from the store. Only when both are read does the tab count as loaded and the
// table get built.
void TForm1::LoadTracking() {
  try {
    rankhistory::Store& store = History();
    const std::vector<std::string> sites = store.Sites();
    const std::vector<std::string> phrases = store.TrackedPhrases();
    FillList(ui->SitesList, sites);
    FillList(ui->PhrasesList, phrases);
    trackingLoaded_ = true;
  } catch (const std::exception& e) {
    ShowHistoryError(QStringLiteral("read"), e);
    return;
  }
  // The table is built outside the try: RefreshTable reports its own errors.
  RefreshTable();
}

// Saves the list and refills it from the store, so the list shows what the store returns after
// saving.
void TForm1::SaveSites(const std::vector<std::string>& sites) {
  try {
    rankhistory::Store& store = History();
    store.SetSites(sites);
    FillList(ui->SitesList, store.Sites());
  } catch (const std::exception& e) {
    ShowHistoryError(QStringLiteral("saved"), e);
    return;
  }
  RefreshTable();
}

void TForm1::SavePhrases(const std::vector<std::string>& phrases) {
  try {
    rankhistory::Store& store = History();
    store.SetTrackedPhrases(phrases);
    FillList(ui->PhrasesList, store.TrackedPhrases());
  } catch (const std::exception& e) {
    ShowHistoryError(QStringLiteral("saved"), e);
    return;
  }
  RefreshTable();
}

void TForm1::SiteAddClick() {
  const QString typed = ui->SiteEdit->text().trimmed();
  if (typed.isEmpty()) return;
  // An empty result means the text is not a site; the edit box then keeps the text.
  const std::string site = rankhistory::NormalSite(ToUtf8(typed));
  if (site.empty()) {
    dialogs.error(QStringLiteral("\"%1\" is not a site: type a host name such as example.com").arg(typed));
    return;
  }
  // Lists that could not be read are not written over.
  if (!trackingLoaded_) LoadTracking();
  if (!trackingLoaded_) return;
  // A site already listed is only selected, not added twice.
  if (!SelectEntry(ui->SitesList, FromUtf8(site))) {
    std::vector<std::string> sites = ListTexts(ui->SitesList);
    sites.push_back(site);
    SaveSites(sites);
    SelectEntry(ui->SitesList, FromUtf8(site));
  }
  // Cleared also when the site was already listed.
  ui->SiteEdit->clear();
}

void TForm1::SiteRemoveClick() {
  // Removes the selected site and keeps the selection on the same row.
  const int row = ui->SitesList->currentRow();
  if (row < 0 || !trackingLoaded_) return;
  std::vector<std::string> sites = ListTexts(ui->SitesList);
  sites.erase(sites.begin() + row);
  SaveSites(sites);
  // For example, removing row 2 of 3 selects row 1; an emptied list gets -1, which clears the
  // selection.
  ui->SitesList->setCurrentRow(std::min(row, ui->SitesList->count() - 1));
}

void TForm1::PhraseAddClick() {
  // Phrases are only trimmed, not normalised, so entries differing in case are both kept.
  const QString phrase = ui->PhraseEdit->text().trimmed();
  if (phrase.isEmpty()) return;
  if (!trackingLoaded_) LoadTracking();
  if (!trackingLoaded_) return;
  if (!SelectEntry(ui->PhrasesList, phrase)) {
    std::vector<std::string> phrases = ListTexts(ui->PhrasesList);
    phrases.push_back(ToUtf8(phrase));
    SavePhrases(phrases);
    SelectEntry(ui->PhrasesList, phrase);
  }
  ui->PhraseEdit->clear();
}

// Removes the selected phrase and keeps the selection on the same row, as SiteRemoveClick does.
void TForm1::PhraseRemoveClick() {
  const int row = ui->PhrasesList->currentRow();
  if (row < 0 || !trackingLoaded_) return;
  std::vector<std::string> phrases = ListTexts(ui->PhrasesList);
  phrases.erase(phrases.begin() + row);
  SavePhrases(phrases);
  ui->PhrasesList->setCurrentRow(std::min(row, ui->PhrasesList->count() - 1));
}

void TForm1::CheckAllClick() {
  // One run at a time: nothing starts while anything else is running or closing.
  if (checking_ || searching_ || inspecting_ || closing_) return;
  if (!trackingLoaded_) LoadTracking();
  if (!trackingLoaded_) return;
  // Phrases come from the list as shown.
  const std::vector<std::string> phrases = ListTexts(ui->PhrasesList);
  const int total = int(phrases.size());
  if (total == 0) {
    SetCheckStatus(QStringLiteral("No tracked phrases to check"));
    return;
  }
  checking_ = true;
  checkStop_ = false;
  historyError_.clear();
  ui->Button1->setEnabled(false);
  UpdateButtons();
  ui->CheckProgress->setRange(0, total);
  ui->CheckProgress->setValue(0);
  ui->CheckProgress->setTextVisible(true);

  int done = 0;
  for (int i = 0; i < total; ++i) {
    const QString phrase = FromUtf8(phrases[std::size_t(i)]);
    SetCheckStatus(QStringLiteral("Checking %1 (%2 of %3)").arg(phrase).arg(i + 1).arg(total));
    // Each phrase is put in the search box, because RunSearch reads its phrase from there.
    ui->Edit2->setText(phrase);
    // A run that failed or stopped ends the check without counting that phrase.
    if (RunSearch() != Outcome::Completed) break;
    ++done;
    ui->CheckProgress->setValue(done);
    RefreshTable();
    // No pause after the last phrase; a pause cut short by Stop or close ends the check.
    if (checkStop_ || closing_ || i + 1 == total || !PauseBeforeNextPhrase()) break;
  }

  checking_ = false;
  ui->Button1->setEnabled(!searching_);
  UpdateButtons();
  // For example, stopping after 2 of 5 gives "Stopped after 2 of 5 phrases".
  QString summary =
      done < total ? QStringLiteral("Stopped after %1 of %2 phrases").arg(done).arg(total)
      : done == 1  ? QStringLiteral("Checked 1 phrase")
                   : QStringLiteral("Checked %1 phrases").arg(done);
  if (!historyError_.isEmpty()) summary += QStringLiteral("; ") + historyError_;
  SetCheckStatus(summary);
  CloseIfPending();
}

bool TForm1::PauseBeforeNextPhrase() {
  // Waits pauseSeconds before the next phrase and reports whether the check may go on.
  QElapsedTimer clock;
  clock.start();
  const qint64 pause = qint64(pauseSeconds) * 1000;
  // Waits in steps of at most 100 ms, so Stop and close are answered quickly; a pause of 0 seconds
  // waits not at all.
  for (qint64 left = pause; left > 0 && !checkStop_ && !closing_; left = pause - clock.elapsed()) {
    // The countdown rounds up: 2400 ms left shows "Waiting 3 s".
    SetCheckStatus(QStringLiteral("Waiting %1 s before the next phrase").arg((left + 999) / 1000));
    common::Delay(int(std::min<qint64>(left, 100)));
  }
  return !checkStop_ && !closing_;
}

void TForm1::CheckStopClick() {
  if (!checking_) return;
  checkStop_ = true;
  // Stop also cuts short the search in progress.
  if (searching_) Button3Click();
}

// Rebuilds the rank table from the history for every tracked phrase and site, keeping the selected
// row's phrase and site selected.
void TForm1::RefreshTable() {
  if (!trackingLoaded_) return;
  QString selectedPhrase, selectedSite;
  if (const QList<QTableWidgetItem*> selected = ui->RankTable->selectedItems(); !selected.isEmpty()) {
    const int row = selected.front()->row();
    selectedPhrase = ui->RankTable->item(row, 0)->text();
    selectedSite = ui->RankTable->item(row, 1)->text();
  }
  const std::vector<std::string> sites = ListTexts(ui->SitesList);
  const std::vector<std::string> phrases = ListTexts(ui->PhrasesList);

  struct Place {
    std::optional<rankhistory::SiteRank> last;
    std::optional<int> best;
  };
  std::map<std::pair<std::string, std::string>, Place> places;
  // With no sites or no phrases, no query is made, and the table ends up with no rows.
  if (!sites.empty() && !phrases.empty()) {
    try {
      rankhistory::Query query;
      query.sites = sites;
      // In run order: the last row of a phrase and site is its latest run.
      for (rankhistory::SiteRank& row : History().History(query)) {
        Place& place = places[{row.phrase, row.site}];
        // Best is the lowest rank seen; unranked runs never count as best, but they still become
        // the last run.
        if (row.rank && (!place.best || *row.rank < *place.best)) place.best = row.rank;
        place.last = std::move(row);
      }
    } catch (const std::exception& e) {
      ShowHistoryError(QStringLiteral("read"), e);
      return;
    }
  }

  // Blocked during the rebuild, so the chart is drawn once, at the end.
  QSignalBlocker quiet(ui->RankTable);
  ui->RankTable->clearContents();
  // One row per phrase and site, with phrases outermost: 2 phrases by 3 sites gives 6 rows.
  ui->RankTable->setRowCount(int(phrases.size() * sites.size()));
  int row = 0;
  int reselect = -1;
  for (const std::string& phrase : phrases) {
    for (const std::string& site : sites) {
      const Place& place = places[{phrase, site}];
      // Phrase, site, last rank, move, best rank and time. A pair never checked shows "-" for both
      // ranks and nothing else.
      QStringList texts = {FromUtf8(phrase), FromUtf8(site), kNotRanked, QString(), kNotRanked,
                           QString()};
      if (place.last) {
        texts[2] = RankText(place.last->rank);
        texts[3] = FromUtf8(rankhistory::MoveText(place.last->previous, place.last->rank));
        texts[4] = RankText(place.best);
        texts[5] = FromUtf8(rankhistory::TimeText(place.last->time));
      }
      for (int column = 0; column < texts.size(); ++column) {
        auto* item = new QTableWidgetItem(texts[column]);
        if (column >= 2 && column <= 4) item->setTextAlignment(Qt::AlignCenter);
        ui->RankTable->setItem(row, column, item);
      }
      if (texts[0] == selectedPhrase && texts[1] == selectedSite) reselect = row;
      ++row;
    }
  }
  if (reselect >= 0) ui->RankTable->selectRow(reselect);
  quiet.unblock();
  // A selection that no longer exists brings back the prompt.
  ShowChart(reselect >= 0 ? selectedPhrase : QString());
}

void TForm1::RankTableSelect() {
  // The chart follows the phrase of the first selected row, or shows the prompt when nothing is
  // selected.
  const QList<QTableWidgetItem*> selected = ui->RankTable->selectedItems();
  ShowChart(selected.isEmpty() ? QString() : ui->RankTable->item(selected.front()->row(), 0)->text());
}

void TForm1::ShowChart(const QString& phrase) {
  chart_->removeAllSeries();
  // The axes are deleted, because removing them from the chart does not.
  for (QAbstractAxis* axis : chart_->axes()) {
    chart_->removeAxis(axis);
    delete axis;
  }
  if (phrase.isEmpty()) {
    chart_->setTitle(QStringLiteral("Select a row to see how its phrase ranked over time"));
    return;
  }
  chart_->setTitle(QStringLiteral("Rank for \"%1\"").arg(phrase));
  const std::vector<std::string> sites = ListTexts(ui->SitesList);
  std::vector<rankhistory::SiteRank> rows;
  try {
    rankhistory::Query query;
    query.phrase = ToUtf8(phrase);
    query.sites = sites;
    rows = History().History(query);
  } catch (const std::exception& e) {
    ShowHistoryError(QStringLiteral("read"), e);
    return;
  }

  auto* timeAxis = new QDateTimeAxis;
  timeAxis->setTickCount(4);
  auto* rankAxis = new QValueAxis;
  rankAxis->setReverse(true);  // rank 1 on top
  rankAxis->setLabelFormat(QStringLiteral("%d"));
  chart_->addAxis(timeAxis, Qt::AlignBottom);
  chart_->addAxis(rankAxis, Qt::AlignLeft);

  // A run where a site is not ranked breaks its line: the next ranked run starts a new
  // segment in the same colour, listed once in the legend.
  std::int64_t first = 0, last = 0;
  // Tracks the worst rank plotted, which sizes the rank axis.
  int worst = 1;
  bool any = false;
  for (const std::string& site : sites) {
    QLineSeries* segment = nullptr;
    QLineSeries* lead = nullptr;
    for (const rankhistory::SiteRank& row : rows) {
      if (row.site != site) continue;
      // An unranked run ends the current segment.
      if (!row.rank) {
        segment = nullptr;
        continue;
      }
      if (!segment) {
        segment = new QLineSeries;
        segment->setName(FromUtf8(site));
        segment->setPointsVisible(true);
        chart_->addSeries(segment);
        segment->attachAxis(timeAxis);
        segment->attachAxis(rankAxis);
        // Later segments take the lead's colour and hide their legend markers, so each site is
        // listed once.
        if (lead) {
          segment->setColor(lead->color());
          for (QLegendMarker* marker : chart_->legend()->markers(segment)) marker->setVisible(false);
        } else {
          lead = segment;
        }
      }
      // The time axis counts milliseconds.
      segment->append(double(row.time) * 1000.0, *row.rank);
      first = any ? std::min(first, row.time) : row.time;
      last = any ? std::max(last, row.time) : row.time;
      worst = std::max(worst, *row.rank);
      any = true;
    }
  }
  if (!any) {
    // With no points, the axis is centred on the present.
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    first = last = now;
  }
  if (first == last) {
    // A single moment is widened by an hour on each side.
    first -= 3600;
    last += 3600;
  }
  // Labels as fine as the span needs: checks run one after the other, or days apart.
  const std::int64_t span = last - first;
  // Spans up to 2 hours show seconds, spans up to 3 days show date and time, and longer spans show
  // the date alone.
  timeAxis->setFormat(span <= 2 * 3600        ? QStringLiteral("hh:mm:ss")
                      : span <= 3 * 86400     ? QStringLiteral("MM-dd hh:mm")
                                              : QStringLiteral("yyyy-MM-dd"));
  // A margin around the points, so that none sits on the frame.
  const std::int64_t margin = std::max<std::int64_t>(span / 20, 1);
  // The margin is a twentieth of the span, at least one second: a 7200-second span gets 360
  // seconds on each side.
  timeAxis->setRange(QDateTime::fromSecsSinceEpoch(first - margin),
                     QDateTime::fromSecsSinceEpoch(last + margin));
  // At least five ranks are shown, and the range reaches half a rank past them so that no point
  // sits on the frame.
  const int top = std::max(worst, 5);
  rankAxis->setRange(0.5, top + 0.5);
  rankAxis->setTickType(QValueAxis::TicksDynamic);
  rankAxis->setTickAnchor(1);
  // Four steps at most, anchored at rank 1. For example, a top of 23 gives an interval of ceil(22
  // / 4) = 6, so ticks at 1, 7, 13 and 19.
  rankAxis->setTickInterval(std::max(1, int(std::ceil((top - 1) / 4.0))));
}

void TForm1::ExportClick() {
  const QString path = dialogs.saveCsv();
  if (path.isEmpty()) return;
  // Exports the table as shown: the column headers first, then each row, with empty cells as empty
  // fields.
  std::vector<std::string> header;
  for (int column = 0; column < ui->RankTable->columnCount(); ++column)
    header.push_back(ToUtf8(ui->RankTable->horizontalHeaderItem(column)->text()));
  std::string text = rankhistory::CsvRow(header);
  for (int row = 0; row < ui->RankTable->rowCount(); ++row) {
    std::vector<std::string> fields;
    for (int column = 0; column < ui->RankTable->columnCount(); ++column) {
      const QTableWidgetItem* item = ui->RankTable->item(row, column);
      fields.push_back(item ? ToUtf8(item->text()) : std::string());
    }
    text += rankhistory::CsvRow(fields);
  }
  try {
    fileio::WriteAtomically(common::FileName(path), text, false);
  } catch (const std::exception& e) {
    // A failed write is reported, and the table stays as it was.
    common::ReportError(QStringLiteral("Cannot save the table: %1").arg(QString::fromUtf8(e.what())), this);
  }
}
