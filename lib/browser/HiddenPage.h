// A web page that is loaded and read but never shown: the browser engine behind the search
// run of the search-results tool and behind `webmaster serp`.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QWebEnginePage;
class QWebEngineProfile;

namespace browser {

// Sets up the process for the engine; call before the application object is made.
void PrepareEngine();

class HiddenPage : public QObject {
  Q_OBJECT

 public:
  explicit HiddenPage(QObject* parent = nullptr);
  ~HiddenPage() override;

  // Starts loading an address and returns at once. An address the engine cannot be asked
  // for (not a valid http or https address) is refused: false, with the reason.
  bool Navigate(const QUrl& address, QString* reason);

  // Set when a navigation has completed, whether the page came or not.
  bool NavigationDone() const { return navigationDone_; }
  void ClearNavigationDone() { navigationDone_ = false; }
  // Whether the last completed navigation loaded its page.
  bool LoadSucceeded() const { return loadSucceeded_; }

  // Serves the event queue until a navigation is done, giveUp returns true or timeoutMs
  // have passed; returns whether the navigation is done.
  bool WaitForNavigation(int timeoutMs, const std::function<bool()>& giveUp = {});

  // The outer HTML of the current document's body, asked of the page's script engine while
  // the event queue is served; nothing when there is no body or no answer within timeoutMs.
  std::optional<QString> BodyOuterHtml(int timeoutMs);

  // Stops a navigation that is still going.
  void Stop();

 signals:
  void navigationComplete(bool ok);

 private:
  QWebEngineProfile* profile_ = nullptr;
  QWebEnginePage* page_ = nullptr;
  bool navigationDone_ = false;
  bool loadSucceeded_ = false;
};

}  // namespace browser
