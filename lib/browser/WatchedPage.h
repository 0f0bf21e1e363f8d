// A page whose script side can be watched from outside: what it writes to its console, the
// alerts it shows and the windows it opens are kept, and a script can be run in it with a
// bounded wait. Generated pages are checked in it the way a visitor's browser would run them.
#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QWebEnginePage>

#include <memory>
#include <optional>

class QWebEngineProfile;

namespace browser {

class WatchedPage : public QWebEnginePage {
  Q_OBJECT

 public:
  struct ConsoleMessage {
    JavaScriptConsoleMessageLevel level;
    QString text;
    int line;
    QString source;
  };
  // A window the page's script asked for, as the engine opened it.
  struct OpenedWindow {
    QUrl requestedUrl;
    QRect requestedGeometry;
    WatchedPage* page = nullptr;  // owned by the page that opened it
    bool closeRequested = false;  // by its own script or its opener's
  };

  explicit WatchedPage(QWebEngineProfile* profile, QObject* parent = nullptr);

  // Loads an address and serves the event queue until that load has finished or timeoutMs
  // have passed; whether the page came.
  bool LoadAndWait(const QUrl& address, int timeoutMs);
  // The value of a script run in the page's main world; nothing when it gave no answer in
  // timeoutMs. A script's undefined result and its null both read as a null QVariant.
  std::optional<QVariant> RunScript(const QString& script, int timeoutMs);

  QUrl CurrentUrl() const { return url(); }
  // Finished loads of whatever kind (reloads and navigations the page started itself too).
  int LoadsFinished() const { return loadsFinished_; }
  const QList<ConsoleMessage>& ConsoleMessages() const { return console_; }
  const QStringList& Alerts() const { return alerts_; }
  // Each entry lives as long as this page.
  const QList<std::shared_ptr<OpenedWindow>>& OpenedWindows() const { return windows_; }

 signals:
  void consoleMessage(int level, const QString& text);
  void alertShown(const QString& text);
  void windowOpened(browser::WatchedPage* page);

 protected:
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int lineNumber, const QString& sourceID) override;
  void javaScriptAlert(const QUrl& securityOrigin, const QString& msg) override;

 private:
  int loadsFinished_ = 0;
  bool lastLoadOk_ = false;
  QList<ConsoleMessage> console_;
  QStringList alerts_;
  QList<std::shared_ptr<OpenedWindow>> windows_;
};

}  // namespace browser
