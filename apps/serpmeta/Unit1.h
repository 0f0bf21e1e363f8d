// The search-results window: a phrase searched on the search host through a browser engine
// that is never shown, the result addresses of the first two result pages listed with their
// ranks, and the meta tags of a listed page shown with the searched words in blue.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "Serp.h"

namespace Ui {
class TForm1;
}

namespace browser {
class HiddenPage;
}

class QMovie;
class QNetworkAccessManager;
class QNetworkReply;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kNavigationTimeoutMs = 30000;
  static constexpr int kBodyTimeoutMs = 10000;

  // The messages the window shows; tests record them instead of showing a modal box.
  struct Dialogs {
    std::function<void(const QString& text)> error;
  };

  // The settings file is read from programFolder; empty means the program's own folder.
  explicit TForm1(QWidget* parent = nullptr, const QString& programFolder = QString());
  ~TForm1() override;

  Dialogs dialogs;
  QString LinkAddress;
  bool StopRequested = false;
  // The hidden page that loads the result pages.
  browser::HiddenPage* WebBrowser1 = nullptr;

  // How long a result page may take to come, its body to be read, and a meta fetch to stall.
  int navigationTimeoutMs = kNavigationTimeoutMs;
  int bodyTimeoutMs = kBodyTimeoutMs;
  int fetchTimeoutMs = serp::kFetchTimeoutMs;

  const serp::SearchHost& SearchHost() const { return host_; }
  bool Searching() const { return searching_; }
  // A result page's meta tags are being fetched and shown.
  bool Inspecting() const { return inspecting_; }
  // The working copy of the meta box, with the places already coloured masked by "#".
  const QString& RichEdit2() const { return workingCopy_; }

 public slots:
  void FormCreate();
  void Button1Click();
  void Button3Click();
  void ListView1Click();
  void lblTextLinkClick();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SearchPages(const QString& phrase);
  bool FetchPage(const QString& address, QByteArray* body);
  void ShowMetaTags(const QByteArray& page);
  void ShowMetaFailure();
  void ColourKeywords();
  void SetStatus(const QString& text);
  void ShowBusy(bool busy);
  void CloseIfPending();

  std::unique_ptr<Ui::TForm1> ui;
  QMovie* busyMovie_ = nullptr;
  QNetworkAccessManager* http_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  serp::SearchHost host_;
  QString workingCopy_;
  bool searching_ = false;
  bool searchAgain_ = false;
  bool inspecting_ = false;
  bool closing_ = false;
};
