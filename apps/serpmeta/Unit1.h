// The search-results window: a phrase searched on the search host through a browser engine
// that is never shown (or asked of a SearXNG instance), the result addresses of the first two
// result pages listed with their ranks, and the meta tags of a listed page shown with the
// searched words in blue. Every completed search is kept in the rank history; the second tab
// checks the tracked phrases one after the other and shows where the user's sites rank.
#pragma once

#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

#include "RankHistory.h"
#include "Serp.h"

namespace Ui {
class TForm1;
}

namespace browser {
class HiddenPage;
}

class QChart;
class QChartView;
class QListWidget;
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
    // The file the rank table is exported to; empty when the user cancels.
    std::function<QString()> saveCsv;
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
  // Seconds between two searches of Check all, so that the host is not asked too fast.
  int pauseSeconds = serp::kDefaultPauseSeconds;

  const serp::SearchHost& SearchHost() const { return host_; }
  serp::Engine SearchEngine() const { return engine_; }
  bool Recording() const { return record_; }
  bool Searching() const { return searching_; }
  bool Checking() const { return checking_; }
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
  void SiteAddClick();
  void SiteRemoveClick();
  void PhraseAddClick();
  void PhraseRemoveClick();
  void CheckAllClick();
  void CheckStopClick();
  void ExportClick();
  void RankTableSelect();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  enum class Outcome { Completed, Stopped, Failed };
  using Results = std::vector<std::pair<int, std::string>>;

  void SetUpTracking();
  Outcome RunSearch();
  Outcome SearchPages(const QString& phrase, Results* results);
  Outcome AskSearxng(const QString& phrase, Results* results);
  void ListResult(int rank, const std::string& address, Results* results);
  void RecordRun(const QString& phrase, const Results& results);
  // The rank history, opened the first time it is needed; throws rankhistory::Error.
  rankhistory::Store& History();
  void ShowHistoryError(const QString& what, const std::exception& e);
  void LoadTracking();
  void SaveSites(const std::vector<std::string>& sites);
  void SavePhrases(const std::vector<std::string>& phrases);
  void RefreshTable();
  void ShowChart(const QString& phrase);
  void SetCheckStatus(const QString& text);
  void UpdateButtons();
  bool PauseBeforeNextPhrase();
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
  QNetworkReply* searchReply_ = nullptr;
  QChart* chart_ = nullptr;
  QChartView* chartView_ = nullptr;
  serp::SearchHost host_;
  serp::Engine engine_ = serp::Engine::Google;
  bool record_ = true;
  std::optional<rankhistory::Store> store_;
  bool trackingLoaded_ = false;
  bool checking_ = false;
  bool checkStop_ = false;
  QString historyError_;  // the last failure of the history during a Check all
  QString workingCopy_;
  bool searching_ = false;
  bool searchAgain_ = false;
  bool inspecting_ = false;
  bool closing_ = false;
};
