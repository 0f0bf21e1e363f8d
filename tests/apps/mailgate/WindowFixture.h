// A fresh wizard and message editor per test, every dialog answered by the test, the banner
// installation recorded instead of run, and every message recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AppRuntime.h"
#include "Main.h"
#include "MailForm.h"
#include "Semail.h"
#include "WidgetLookup.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class MailgateWindow : public ::testing::Test {
 protected:
  QTemporaryDir site;  // where the script and pages go
  std::unique_ptr<TForm1> form;
  TForm2* form2 = nullptr;

  std::vector<QString> reports;        // the general error report
  std::vector<QString> missed;         // the check's message box
  std::vector<QString> installed;      // banner installations asked for
  int scriptAsked = 0;
  QString scriptToSave;                // empty: the save dialog is cancelled
  QString messageToOpen, messageToSave;

  void SetUp() override { Create(QStringList{}); }
  void TearDown() override {
    form.reset();
    common::SetReportSink({});
  }

  void Create(const QStringList& arguments) {
    form.reset();
    ASSERT_TRUE(site.isValid());
    common::SetReportSink(
        [this](common::ReportKind, const QString& text) { reports.push_back(text); });
    form = std::make_unique<TForm1>(nullptr, arguments);
    form2 = new TForm2(form.get());
    form->Form2 = form2;
    form->dialogs.missedSettings = [this](const QString& text) { missed.push_back(text); };
    form->dialogs.saveScript = [this] {
      ++scriptAsked;
      return scriptToSave;
    };
    form->dialogs.installBanner = [this](const QString& file) { installed.push_back(file); };
    form2->dialogs.openMessage = [this] { return messageToOpen; };
    form2->dialogs.saveMessage = [this] { return messageToSave; };
    form->show();
    QApplication::setActiveWindow(form.get());
  }

  template <typename T>
  T* Find(const QString& name) const {
    return widgettest::Find<T>(form.get(), name);
  }
  QLineEdit* Edit(int n) const { return Find<QLineEdit>(QStringLiteral("Edit%1").arg(n)); }
  QToolButton* SpeedButton(int n) const {
    return Find<QToolButton>(QStringLiteral("SpeedButton%1").arg(n));
  }
  QToolButton* EditorButton(int n) const {
    return form2->findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(n));
  }
  QPlainTextEdit* CodeBox() const { return Find<QPlainTextEdit>(QStringLiteral("RichEdit1")); }
  QPlainTextEdit* MessageBox() const {
    return form2->findChild<QPlainTextEdit*>(QStringLiteral("RichEdit1"));
  }
  QString CurrentPage() const {
    return Find<QTabWidget>(QStringLiteral("PageControl1"))->currentWidget()->objectName();
  }
  // The code box as the core writes it: every line ended by CR LF.
  std::string CodeText() const {
    QString text = CodeBox()->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text.toStdString();
  }

  void Fill(const QStringList& page1) {
    for (int i = 0; i < page1.size(); ++i) Edit(i + 1)->setText(page1[i]);
  }
  void FillAndGoToPage2() {
    Fill({"Quillstack", "http://example.com/q.zip", "Ann Owner", "ann@example.com"});
    SpeedButton(3)->click();
    ASSERT_EQ(CurrentPage(), "TabSheet2");
  }
  // Finish with the save dialog answering the given path (empty: cancelled).
  void Finish(const QString& path) {
    scriptToSave = path;
    SpeedButton(4)->click();
  }

  static QByteArray Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
  }
  static void Write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
  }
};
