#include "WatchedPage.h"

#include "Wait.h"

#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>

namespace browser {

WatchedPage::WatchedPage(QWebEngineProfile* profile, QObject* parent)
    : QWebEnginePage(profile, parent) {
  setAudioMuted(true);
  // A hidden page's timers are slowed to once a second; a visitor's page is in front. The
  // engine takes the state only once the page has something to show.
  connect(this, &QWebEnginePage::loadStarted, this, [this] { setVisible(true); });
  connect(this, &QWebEnginePage::loadFinished, this, [this](bool ok) {
    ++loadsFinished_;
    lastLoadOk_ = ok;
  });
  connect(this, &QWebEnginePage::newWindowRequested, this,
          [this](QWebEngineNewWindowRequest& request) {
            auto window = std::make_shared<OpenedWindow>();
            window->requestedUrl = request.requestedUrl();
            window->requestedGeometry = request.requestedGeometry();
            window->page = new WatchedPage(this->profile(), this);
            connect(window->page, &QWebEnginePage::windowCloseRequested, this,
                    [window] { window->closeRequested = true; });
            windows_.push_back(window);
            request.openIn(window->page);
            window->page->setVisible(true);
            emit windowOpened(window->page);
          });
}

bool WatchedPage::LoadAndWait(const QUrl& address, int timeoutMs) {
  const int before = loadsFinished_;
  load(address);
  return ServeUntil([&] { return loadsFinished_ > before; }, timeoutMs) && lastLoadOk_;
}

std::optional<QVariant> WatchedPage::RunScript(const QString& script, int timeoutMs) {
  // The answer may come after this call has given up; it must not write into a dead frame.
  auto answer = std::make_shared<std::optional<QVariant>>();
  runJavaScript(script, [answer](const QVariant& value) { *answer = value; });
  if (!ServeUntil([&] { return answer->has_value(); }, timeoutMs)) return std::nullopt;
  return **answer;
}

void WatchedPage::javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level,
                                           const QString& message, int lineNumber,
                                           const QString& sourceID) {
  console_.push_back({level, message, lineNumber, sourceID});
  emit consoleMessage(level, message);
}

void WatchedPage::javaScriptAlert(const QUrl&, const QString& msg) {
  // Answered at once: nobody is there to press OK.
  alerts_.push_back(msg);
  emit alertShown(msg);
}

}  // namespace browser
