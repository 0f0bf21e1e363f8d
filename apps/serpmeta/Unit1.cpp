#include "Unit1.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QMovie>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTreeWidget>
#include <QUrl>
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "AppRuntime.h"
#include "ExeMod.h"
#include "HiddenPage.h"
#include "PageFetch.h"
#include "TextImport.h"
#include "ui_Unit1.h"

namespace {

const QString kStopStatus = QStringLiteral("Not connected - not doing anything");
const QString kConnectingStatus = QStringLiteral("Connecting to - ");
const QColor kKeywordColour(0, 0, 255);

QString FromUtf8(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// Where each byte offset of valid UTF-8 text falls in its UTF-16 form.
std::vector<int> Utf16Positions(const std::string& utf8) {
  std::vector<int> at(utf8.size() + 1);
  int position = 0;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    at[i] = position;
    const auto byte = static_cast<unsigned char>(utf8[i]);
    if ((byte & 0xC0) != 0x80) position += byte >= 0xF0 ? 2 : 1;
  }
  at[utf8.size()] = position;
  return at;
}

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

TForm1::TForm1(QWidget* parent, const QString& programFolder)
    : QWidget(parent), ui(new Ui::TForm1) {
  Q_INIT_RESOURCE(Serpmeta);
  ui->setupUi(this);
  common::FixMainWindow(this, true);

  busyMovie_ = new QMovie(QStringLiteral(":/serpmeta/busy.gif"), QByteArray(), this);
  ui->Image1->setMovie(busyMovie_);

  QHeaderView* header = ui->ListView1->header();
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setSectionResizeMode(0, QHeaderView::Fixed);
  header->resizeSection(0, 45);
  ui->ListView1->viewport()->installEventFilter(this);
  ui->ListView1->installEventFilter(this);

  WebBrowser1 = new browser::HiddenPage(this);

  http_ = new QNetworkAccessManager(this);
  pagefetch::SetUpClient(*http_);

  // The search host is a setting beside the program; without the file the default host serves.
  const QString folder =
      programFolder.isEmpty() ? common::FromFileName(runtime::ProgramFolder()) : programFolder;
  QFile settings(QDir(folder).filePath(QString::fromLatin1(serp::kSettingsFile)));
  if (settings.open(QIODevice::ReadOnly)) host_ = serp::ReadSearchHost(settings.readAll().toStdString());

  dialogs.error = [this](const QString& text) {
    QMessageBox::critical(this, common::ApplicationTitle(), text);
  };

  connect(ui->Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(ui->Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  common::MakeClickable(ui->lblTextLink, [this] { lblTextLinkClick(); });

  FormCreate();
}

TForm1::~TForm1() {
  if (reply_) reply_->abort();
}

void TForm1::FormCreate() {
  common::ApplyBranding({this, nullptr, ui->lblTextLink, &LinkAddress});
  if (!common::LoadBanner(ui->imgSBIMG)) return;
  WebBrowser1->ClearNavigationDone();
  ui->Gauge1->setTextVisible(false);
}

void TForm1::SetStatus(const QString& text) { ui->Label3->setText(text); }

void TForm1::ShowBusy(bool busy) {
  // The animation only runs while it can be seen.
  if (busy)
    busyMovie_->start();
  else
    busyMovie_->stop();
  ui->Image1->setVisible(busy);
  ui->Image2->setVisible(!busy);
}

void TForm1::CloseIfPending() {
  if (closing_ && !searching_ && !inspecting_)
    QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TForm1::Button1Click() {
  if (closing_) return;
  if (searching_) {
    // Stop enables Search while the stopped run may still wait for its page; the new run
    // starts as soon as that one has ended.
    searchAgain_ = true;
    ui->Button1->setEnabled(false);
    ui->Button3->setEnabled(true);
    return;
  }
  searching_ = true;
  ui->ListView1->clear();
  StopRequested = false;
  ui->Button1->setEnabled(false);
  ui->Button3->setEnabled(true);
  ShowBusy(true);

  const QString phrase = ui->Edit2->text();
  if (phrase.isEmpty()) {
    dialogs.error(QString::fromLatin1(serp::kNoKeyword));
    StopRequested = true;
  } else {
    SearchPages(phrase);
  }

  ui->Button1->setEnabled(true);
  ui->Button3->setEnabled(false);
  SetStatus(QString::fromLatin1(serp::kIdleStatus));
  ui->Gauge1->setValue(0);
  ShowBusy(false);
  searching_ = false;
  if (std::exchange(searchAgain_, false) && !closing_)
    QMetaObject::invokeMethod(this, &TForm1::Button1Click, Qt::QueuedConnection);
  CloseIfPending();
}

void TForm1::SearchPages(const QString& phrase) {
  const std::string words = phrase.toUtf8().toStdString();
  const std::array<std::string, 2> addresses =
      serp::ResultPageAddresses(host_.scheme, host_.host, words);
  const auto cannotConnect = [this] {
    if (!StopRequested && !closing_) dialogs.error(QString::fromLatin1(serp::kUnableToConnect));
    StopRequested = true;
  };

  std::size_t firstPageCount = 0;
  for (int pageIndex = 0; pageIndex < 2 && !StopRequested; ++pageIndex) {
    SetStatus(FromUtf8(serp::SearchingStatus(words, pageIndex)));
    WebBrowser1->ClearNavigationDone();
    QString reason;
    if (!WebBrowser1->Navigate(QUrl::fromEncoded(QByteArray::fromStdString(addresses[pageIndex])),
                               &reason)) {
      cannotConnect();
      return;
    }
    if (StopRequested) return;

    // Stop lets the page come and be read; only closing the window ends the wait early.
    const auto givenUp = [this] { return closing_; };
    const bool done = WebBrowser1->WaitForNavigation(navigationTimeoutMs, givenUp);
    if (!done) {
      WebBrowser1->Stop();
      // The stopped navigation may still report; it must not count for the next one.
      WebBrowser1->WaitForNavigation(500, givenUp);
    }
    if (closing_) return;
    if (!done || !WebBrowser1->LoadSucceeded()) {
      cannotConnect();
      return;
    }
    WebBrowser1->ClearNavigationDone();
    // Scripts of a result page may still be adding its results.
    common::Delay(500);
    if (closing_) return;

    // A page whose body cannot be read counts as a page without results.
    const std::optional<QString> body = WebBrowser1->BodyOuterHtml(bodyTimeoutMs);
    const std::vector<std::string> kept =
        body ? serp::ResultLinksOfPage(body->toUtf8().toStdString()) : std::vector<std::string>{};
    if (StopRequested) return;

    if (pageIndex == 0) firstPageCount = kept.size();
    for (std::size_t i = 0; i < kept.size(); ++i) {
      const int rank = serp::RankOf(pageIndex, i, firstPageCount);
      auto* row = new QTreeWidgetItem(ui->ListView1);
      row->setText(0, QString::number(rank));
      ui->Gauge1->setValue(std::min(rank, ui->Gauge1->maximum()));
      row->setText(1, FromUtf8(kept[i]));
      if (StopRequested) return;
    }
  }
}

void TForm1::Button3Click() {
  StopRequested = true;
  searchAgain_ = false;
  ui->Button1->setEnabled(true);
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
  inspecting_ = true;
  const QString address = selected.front()->text(1);
  ui->Gauge1->setValue(5);
  ShowBusy(true);
  SetStatus(kConnectingStatus + address);
  ui->RichEdit1->clear();
  workingCopy_.clear();
  QCoreApplication::processEvents();

  bool failed = false;
  QByteArray page;
  if (!closing_ && FetchPage(address, &page)) {
    ShowMetaTags(page);
    ui->Gauge1->setValue(15);
  } else {
    ShowMetaFailure();
    failed = true;
  }
  if (!closing_) {
    if (ui->RichEdit1->document()->isEmpty()) {
      ShowMetaFailure();
      failed = true;
    } else {
      ColourKeywords();
    }
  }

  ShowBusy(false);
  ui->Gauge1->setValue(0);
  if (!failed) SetStatus(QString::fromLatin1(serp::kIdleStatus));
  inspecting_ = false;
  CloseIfPending();
}

bool TForm1::FetchPage(const QString& address, QByteArray* body) {
  const QUrl url(address);
  if (!pagefetch::IsWebAddress(url)) return false;
  reply_ = pagefetch::Get(*http_, url, fetchTimeoutMs);
  pagefetch::Page page = pagefetch::Finish(reply_);
  reply_ = nullptr;
  if (page.ok) *body = std::move(page.body);
  return page.ok;
}

void TForm1::ShowMetaTags(const QByteArray& page) {
  const std::string lowered = serp::LowerAscii(std::string_view(page.constData(), std::size_t(page.size())));
  const serp::MetaTags cut = serp::ExtractMetaTags(lowered);
  ui->RichEdit1->clear();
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
  workingCopy_ = common::BoxText(box);
  const std::string text = workingCopy_.toUtf8().toStdString();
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
      if (!ui->ListView1->itemAt(press->position().toPoint())) ui->ListView1->clearSelection();
    } else if (event->type() == QEvent::MouseButtonRelease &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
      ListView1Click();
    }
  } else if (watched == ui->ListView1 && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter) ListView1Click();
  }
  return QWidget::eventFilter(watched, event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  if (searching_ || inspecting_) {
    // The run or the fetch ends first, at once; then the window closes.
    closing_ = true;
    StopRequested = true;
    if (reply_) reply_->abort();
    event->ignore();
    return;
  }
  event->accept();
}
