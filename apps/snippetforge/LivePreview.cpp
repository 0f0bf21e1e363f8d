/*
 * Shows a snippet as a web page in a profile of its own, under a fixed address, and lists under it
 * what the page tried and was refused. OutsideRequests blocks every request that is not data,
 * about, blob or the page address itself. PreviewPage refuses navigation elsewhere and new
 * windows, and turns script errors and dialogs into listed lines. Both report through callbacks
 * that hold a QPointer to the window, so a report arriving after the window is gone is dropped.
 */
#include "LivePreview.h"

#include <QCloseEvent>
#include <QListWidget>
#include <QMetaObject>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInfo>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>
#include <functional>

#include "ui_LivePreview.h"

namespace {

// Whether a request stays inside the preview: the page's own text and what its script makes.
bool IsOwnContent(const QUrl& url) {
  const QString scheme = url.scheme();
  return scheme == QLatin1String("data") || scheme == QLatin1String("about") ||
         scheme == QLatin1String("blob") ||
         (url.adjusted(QUrl::RemoveFragment) == TLivePreview::PageAddress());
}

class OutsideRequests : public QWebEngineUrlRequestInterceptor {
 public:
  OutsideRequests(QObject* parent, std::function<void(const QUrl&)> blocked)
      : QWebEngineUrlRequestInterceptor(parent), blocked_(std::move(blocked)) {}

  void interceptRequest(QWebEngineUrlRequestInfo& info) override {
    const QUrl url = info.requestUrl();
    if (IsOwnContent(url)) return;
    // The request is blocked before the favicon check, so a favicon is refused too, only not
    // listed.
    info.block(true);
    // The engine's own request, not the snippet's.
    if (info.resourceType() == QWebEngineUrlRequestInfo::ResourceTypeFavicon) return;
    // Reported through the event queue: the engine may ask from a thread of its own.
    QMetaObject::invokeMethod(parent(), [report = blocked_, url] { report(url); },
                              Qt::QueuedConnection);
  }

 private:
  std::function<void(const QUrl&)> blocked_;
};

class PreviewPage : public QWebEnginePage {
 public:
  PreviewPage(QWebEngineProfile* profile, QObject* parent,
              std::function<void(const QString&)> report)
      : QWebEnginePage(profile, parent), report_(std::move(report)) {}

 protected:
  // Only error-level messages are listed, each with the line the script reported; warnings and
  // info are dropped.
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString&) override {
    // A refused load is the blocked request already listed.
    if (level == ErrorMessageLevel && !message.contains(QLatin1String("ERR_BLOCKED_BY_CLIENT")))
      report_(QStringLiteral("Line %1: %2").arg(line).arg(message));
  }
  // Dialogs would stop the typing; they are listed instead.
  void javaScriptAlert(const QUrl&, const QString& text) override {
    report_(QStringLiteral("Alert: ") + text);
  }
  bool javaScriptConfirm(const QUrl&, const QString& text) override {
    report_(QStringLiteral("Confirm: ") + text);
    // Returning false answers the confirm as cancelled, with no box shown.
    return false;
  }
  bool javaScriptPrompt(const QUrl&, const QString& text, const QString&, QString*) override {
    report_(QStringLiteral("Prompt: ") + text);
    // Returning false answers the prompt as cancelled, so the script gets no text.
    return false;
  }
  bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override {
    // Loads of the page's own content pass; every other target is refused and listed.
    if (IsOwnContent(url)) return true;
    report_(QStringLiteral("Blocked: going to ") + url.toString());
    return false;
  }
  QWebEnginePage* createWindow(WebWindowType) override {
    report_(QStringLiteral("Blocked: a new window"));
    // Returning nullptr means no window is opened.
    return nullptr;
  }

 private:
  std::function<void(const QString&)> report_;
};

}  // namespace

const QUrl& TLivePreview::PageAddress() {
  // .invalid is a reserved top-level domain, so this address never resolves to a real host.
  static const QUrl address(QStringLiteral("http://preview.invalid/"));
  return address;
}

QString TLivePreview::PageText(const QString& snippet) {
  // The check ignores case, so "<HTML" also counts as a whole document; anything else is wrapped
  // in a utf-8 head and a body.
  if (snippet.contains(QLatin1String("<html"), Qt::CaseInsensitive)) return snippet;
  return QStringLiteral("<html><head><meta charset=\"utf-8\"><title>Preview</title></head><body>\n") +
         snippet + QStringLiteral("\n</body></html>\n");
}

TLivePreview::TLivePreview(QWidget* parent) : QWidget(parent), ui(new Ui::TLivePreview) {
  ui->setupUi(this);
  setWindowFlag(Qt::Tool);
  // Off the record: nothing the previews do is kept on the disk.
  profile_ = new QWebEngineProfile(this);
  // The QPointer becomes null when the window is deleted, so a report that runs after that does
  // nothing.
  const QPointer<TLivePreview> self(this);
  // The profile is the page's parent; the destructor still deletes the page itself, before the
  // profile goes.
  auto* page = new PreviewPage(profile_, profile_, [self](const QString& text) {
    if (self) self->AddProblem(text);
  });
  // The interceptor's parent is the page, so its queued reports go through the page's event queue.
  page->setUrlRequestInterceptor(new OutsideRequests(page, [self](const QUrl& url) {
    if (self) self->AddProblem(QStringLiteral("Blocked: ") + url.toString());
  }));
  QWebEngineSettings* settings = page->settings();
  settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);
  settings->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
  // So that a snippet's window.open reaches createWindow and is listed.
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  page->setAudioMuted(true);
  ui->PreviewView->setPage(page);
  // Every finished load is counted, whether it succeeded or not.
  connect(page, &QWebEnginePage::loadFinished, this, [this] { ++pagesShown_; });
}

TLivePreview::~TLivePreview() {
  // The page must go before its profile.
  QWebEnginePage* page = ui->PreviewView->page();
  // The view lets go of the page before it is deleted, so it never holds a deleted page.
  ui->PreviewView->setPage(nullptr);
  delete page;
}

void TLivePreview::ShowSnippet(const QString& snippet) {
  // Problems are cleared for each snippet, so the list shows only what the current page did.
  ui->PreviewProblems->clear();
  ui->PreviewView->page()->setHtml(PageText(snippet), PageAddress());
}

void TLivePreview::ShowRefusal(const QString& reason) {
  ui->PreviewProblems->clear();
  AddProblem(reason);
}

QStringList TLivePreview::Problems() const {
  QStringList out;
  for (int i = 0; i < ui->PreviewProblems->count(); ++i) out << ui->PreviewProblems->item(i)->text();
  return out;
}

QWebEnginePage* TLivePreview::Page() const { return ui->PreviewView->page(); }

void TLivePreview::AddProblem(const QString& text) { ui->PreviewProblems->addItem(text); }

void TLivePreview::closeEvent(QCloseEvent* event) {
  // Closing only hides the window and emits closed; the page and its profile stay for the next
  // show.
  event->ignore();
  hide();
  emit closed();
}
