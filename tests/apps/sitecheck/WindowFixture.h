// A fresh window per test whose audit is a stand-in the test controls (or the real one), with
// every dialog answered by the test and every message recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "AppRuntime.h"
#include "SitecheckWindow.h"
#include "WidgetLookup.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

// An audit that reports the steps it is given, then keeps reporting the last one until the
// test releases it or the window says stop, and returns the report it holds (or throws).
class FakeAudit {
 public:
  std::vector<sitecheck::Progress> steps;
  sitecheck::SiteReport result;
  std::string failure;  // thrown as the audit's error when set

  SitecheckWindow::AuditFunction Function() {
    return [this](const sitecheck::Options& options,
                  const SitecheckWindow::ProgressFunction& progress) {
      {
        std::lock_guard<std::mutex> hold(lock_);
        options_ = options;
        thread_ = std::this_thread::get_id();
        ++calls_;
      }
      if (!failure.empty()) throw std::runtime_error(failure);
      sitecheck::Progress last;
      for (const sitecheck::Progress& step : steps) {
        last = step;
        if (!progress(step)) return Stopped();
      }
      std::unique_lock<std::mutex> hold(lock_);
      while (!released_) {
        hold.unlock();
        const bool go = progress(last);
        hold.lock();
        if (!go) {
          hold.unlock();
          return Stopped();
        }
        wake_.wait_for(hold, std::chrono::milliseconds(10));
      }
      return result;
    };
  }
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    wake_.notify_all();
  }
  sitecheck::Options Options() {
    std::lock_guard<std::mutex> hold(lock_);
    return options_;
  }
  std::thread::id Thread() {
    std::lock_guard<std::mutex> hold(lock_);
    return thread_;
  }
  int Calls() {
    std::lock_guard<std::mutex> hold(lock_);
    return calls_;
  }
  bool SawStop() {
    std::lock_guard<std::mutex> hold(lock_);
    return sawStop_;
  }

 private:
  sitecheck::SiteReport Stopped() {
    std::lock_guard<std::mutex> hold(lock_);
    sawStop_ = true;
    return result;
  }

  std::mutex lock_;
  std::condition_variable wake_;
  bool released_ = false;
  bool sawStop_ = false;
  int calls_ = 0;
  sitecheck::Options options_;
  std::thread::id thread_;
};

class SitecheckWindowTest : public ::testing::Test {
 protected:
  FakeAudit fake;  // outlives the window, whose thread may still be in it
  QTemporaryDir dir;
  std::unique_ptr<SitecheckWindow> form;
  SitecheckWindow::AuditFunction realAudit;  // what the window runs unless a test stands in
  std::vector<QString> errors;               // the window's own message boxes
  std::vector<QString> reports;              // the general error report
  QString folderToChoose;
  QString reportTo;
  int saveAsked = 0;

  void SetUp() override {
    common::SetReportSink(
        [this](common::ReportKind, const QString& text) { reports.push_back(text); });
    form = std::make_unique<SitecheckWindow>();
    realAudit = form->audit;
    form->audit = fake.Function();
    form->dialogs.chooseFolder = [this] { return folderToChoose; };
    form->dialogs.saveReport = [this] {
      ++saveAsked;
      return reportTo;
    };
    form->dialogs.error = [this](const QString& text) { errors.push_back(text); };
    form->show();
  }
  void TearDown() override {
    fake.Release();
    form.reset();
    common::SetReportSink({});
  }

  template <typename T>
  T* Find(const char* name) const {
    return widgettest::Find<T>(form.get(), QLatin1String(name));
  }
  QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
  QTableWidget* Table(const char* name) const { return Find<QTableWidget>(name); }
  QString ProgressText() const { return Find<QLabel>("ProgressLabel")->text(); }

  void Start(const QString& start) {
    Find<QLineEdit>("StartEdit")->setText(start);
    Button("StartButton")->click();
  }
  // Waits (bounded) until the audit has ended and its results are shown.
  bool Ended() {
    return QTest::qWaitFor([this] { return !form->Running(); }, 20000);
  }

  // The table's rows as shown, each as its cells joined by " | ".
  static std::vector<std::string> Rows(const QTableWidget* table) {
    std::vector<std::string> rows;
    for (int r = 0; r < table->rowCount(); ++r) {
      QStringList cells;
      for (int c = 0; c < table->columnCount(); ++c)
        cells << (table->item(r, c) ? table->item(r, c)->text() : QStringLiteral("<none>"));
      rows.push_back(cells.join(QStringLiteral(" | ")).toStdString());
    }
    return rows;
  }
  static std::vector<std::string> Column(const QTableWidget* table, int column) {
    std::vector<std::string> cells;
    for (int r = 0; r < table->rowCount(); ++r)
      cells.push_back(table->item(r, column)->text().toStdString());
    return cells;
  }
};
