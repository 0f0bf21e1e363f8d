// A fresh window per test whose search host is a stand-in HTTP server on 127.0.0.1, with
// every message recorded instead of shown and the rank history in a folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTreeWidget>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AppRuntime.h"
#include "FileTestSupport.h"
#include "HttpServer.h"
#include "Serp.h"
#include "Unit1.h"
#include "WidgetLookup.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class SerpmetaWindow : public ::testing::Test {
 protected:
  HttpServer server;
  QTemporaryDir programFolder;  // holds the settings file naming the search host
  QTemporaryDir dataHome;       // XDG_DATA_HOME while the test runs: the rank history lands there
  bool hadDataHome = false;
  QByteArray savedDataHome;
  std::unique_ptr<TForm1> form;
  std::vector<QString> errors;   // the window's own message boxes
  std::vector<QString> reports;  // the general error report

  void SetUp() override {
    common::SetReportSink(
        [this](common::ReportKind, const QString& text) { reports.push_back(text); });
    hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    WriteSettings("host=" + Host().toUtf8() + "\r\n");
    form = Open();
  }
  void TearDown() override {
    form.reset();
    if (hadDataHome)
      qputenv("XDG_DATA_HOME", savedDataHome);
    else
      qunsetenv("XDG_DATA_HOME");
    common::SetReportSink({});
    EXPECT_TRUE(reports.empty()) << reports.front().toStdString();
  }

  // The server's "127.0.0.1:PORT".
  QString Host() const { return server.Url("").mid(int(std::strlen("http://"))); }

  // Settings naming a search host where nothing listens.
  void WriteClosedHost() {
    quint16 closedPort = 0;
    {
      QTcpServer probe;
      ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
      closedPort = probe.serverPort();
    }
    WriteSettings("host=127.0.0.1:" + QByteArray::number(closedPort) + "\n");
  }

  void WriteSettings(const QByteArray& text) {
    QFile file(programFolder.filePath(QString::fromLatin1(serp::kSettingsFile)));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
  }

  std::unique_ptr<TForm1> Open() {
    auto window = std::make_unique<TForm1>(nullptr, programFolder.path());
    window->dialogs.error = [this](const QString& text) { errors.push_back(text); };
    window->show();
    return window;
  }

  template <typename T>
  T* Find(const char* name) const {
    return widgettest::Find<T>(form.get(), QLatin1String(name));
  }
  QPushButton* SearchButton() const { return Find<QPushButton>("Button1"); }
  QPushButton* StopButton() const { return Find<QPushButton>("Button3"); }
  QTreeWidget* List() const { return Find<QTreeWidget>("ListView1"); }
  QTextEdit* MetaBox() const { return Find<QTextEdit>("RichEdit1"); }
  QString Status() const { return Find<QLabel>("Label3")->text(); }
  QProgressBar* Gauge() const { return Find<QProgressBar>("Gauge1"); }
  bool BusyShown() const { return !Find<QLabel>("Image1")->isHidden(); }
  bool IdleShown() const { return !Find<QLabel>("Image2")->isHidden(); }

  // The paths of the two result pages of a phrase, as the host sees them.
  std::vector<QByteArray> PagePaths(const std::string& phrase) const {
    std::vector<QByteArray> paths;
    for (const std::string& address :
         serp::ResultPageAddresses("http", Host().toStdString(), phrase))
      paths.push_back(QByteArray::fromStdString(address).mid(7 + Host().size()));
    return paths;
  }
  static QByteArray Page(const QByteArray& body) {
    return HttpServer::Response("200 OK", "Content-Type: text/html; charset=utf-8\r\n", body);
  }
  static std::string Stored(const char* name) {
    return filetest::Read(std::string(SERP_CORPUS_DIR) + "/" + name);
  }

  void Search(const QString& phrase) {
    Find<QLineEdit>("Edit2")->setText(phrase);
    SearchButton()->click();
  }

  // The rows as "RANK ADDRESS".
  std::vector<std::string> Rows() const {
    std::vector<std::string> rows;
    for (int i = 0; i < List()->topLevelItemCount(); ++i) {
      const QTreeWidgetItem* row = List()->topLevelItem(i);
      rows.push_back((row->text(0) + " " + row->text(1)).toStdString());
    }
    return rows;
  }
  void AddRow(const QString& address) {
    auto* row = new QTreeWidgetItem(List());
    row->setText(0, QString::number(List()->topLevelItemCount()));
    row->setText(1, address);
  }
  void ClickRow(int index) {
    QTreeWidgetItem* row = List()->topLevelItem(index);
    ASSERT_NE(row, nullptr);
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      List()->visualItemRect(row).center());
  }
  // Lists a page and clicks it with a phrase typed.
  void Inspect(const QByteArray& path, const QString& phrase) {
    Find<QLineEdit>("Edit2")->setText(phrase);
    List()->clear();
    AddRow(server.Url(path));
    ClickRow(0);
  }

  // The meta box's text with every run of keyword blue in brackets; any other colour is a
  // fault and shows as braces.
  QString Marked() const {
    QStringList lines;
    for (QTextBlock block = MetaBox()->document()->begin(); block.isValid(); block = block.next()) {
      QString line;
      for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const QBrush foreground = fragment.charFormat().foreground();
        if (foreground.style() == Qt::NoBrush)
          line += fragment.text();
        else if (foreground.color() == QColor(0, 0, 255))
          line += "[" + fragment.text() + "]";
        else
          line += "{" + fragment.text() + "}";
      }
      lines << line;
    }
    return lines.join('\n');
  }

  void ExpectIdle() const {
    EXPECT_EQ(Status(), "Idle....");
    EXPECT_TRUE(SearchButton()->isEnabled());
    EXPECT_FALSE(StopButton()->isEnabled());
    EXPECT_TRUE(IdleShown());
    EXPECT_FALSE(BusyShown());
    EXPECT_EQ(Gauge()->value(), 0);
  }

  // Serves the event queue until the condition holds or a generous deadline passes.
  template <typename Condition>
  static bool WaitFor(Condition condition, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!condition() && !deadline.hasExpired()) QTest::qWait(10);
    return condition();
  }
};
