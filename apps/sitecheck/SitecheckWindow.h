// The site audit window: a web site crawled from its address, or a folder of HTML files, on a
// worker thread while the window shows how far it has gone; then the pages, the broken links
// with the pages holding them, the site's words and phrases and every problem found, and the
// whole audit saved as one HTML report.
#pragma once

#include <QString>
#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "Audit.h"

namespace Ui {
class SitecheckWindow;
}

class QThread;

class SitecheckWindow : public QWidget {
  Q_OBJECT

 public:
  using ProgressFunction = std::function<bool(const sitecheck::Progress&)>;
  using AuditFunction =
      std::function<sitecheck::SiteReport(const sitecheck::Options&, const ProgressFunction&)>;

  // The questions the window asks and the messages it shows; tests answer and record them
  // without a modal box.
  struct Dialogs {
    std::function<QString()> chooseFolder;  // empty: cancelled
    std::function<QString()> saveReport;    // empty: cancelled
    std::function<void(const QString& text)> error;
  };

  explicit SitecheckWindow(QWidget* parent = nullptr);
  ~SitecheckWindow() override;

  Dialogs dialogs;
  // What Start runs on the worker thread; tests put a stand-in here.
  AuditFunction audit;

  bool Running() const { return thread_ != nullptr; }
  // The last finished (or stopped) audit; nothing before the first.
  const std::optional<sitecheck::SiteReport>& Report() const { return report_; }
  // The options Start would use now, from the start box and the options row.
  sitecheck::Options CurrentOptions() const;

 public slots:
  void StartClick();
  void StopClick();
  void BrowseClick();
  void SaveClick();

 signals:
  // An audit has ended and its results are shown (also after Stop or a failure).
  void AuditEnded();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // What the worker hands back; read on the GUI thread only after the thread has ended.
  struct Outcome {
    std::optional<sitecheck::SiteReport> report;
    QString error;
  };
  // The latest progress of the worker; the GUI thread is asked to show it at most once at a
  // time, so that a fast crawl does not flood the event queue.
  struct ProgressMailbox {
    std::mutex lock;
    sitecheck::Progress latest;
    bool posted = false;
  };

  void SetRunning(bool running);
  void ShowProgress();
  void ShowCounts(int done, int queued);
  void AuditFinished();
  void ShowReport(const sitecheck::SiteReport& site, bool stopped);
  void FillPages(const sitecheck::SiteReport& site);
  void FillBroken(const sitecheck::SiteReport& site);
  void FillWords(const sitecheck::SiteReport& site);
  void FillProblems(const sitecheck::SiteReport& site);
  void StopAndWait();

  std::unique_ptr<Ui::SitecheckWindow> ui;
  QThread* thread_ = nullptr;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::shared_ptr<Outcome> outcome_;
  std::shared_ptr<ProgressMailbox> mailbox_;
  std::optional<sitecheck::SiteReport> report_;
  int lastQueued_ = 0;
  bool closePending_ = false;
};
