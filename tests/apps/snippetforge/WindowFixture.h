// A fresh main window and source window per test, with the program folder in a temporary
// folder, the save dialog answered by the test, the browser replaced by a record of what it was
// asked to open, and every error report recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "AppRuntime.h"
#include "Snippets.h"
#include "Unit2.h"
#include "Unit4.h"
#include "WidgetLookup.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class SnippetforgeWindow : public ::testing::Test {
 protected:
  QTemporaryDir programFolder;
  std::unique_ptr<TForm2> form;
  TForm4* form4 = nullptr;

  std::vector<QString> reports;  // the general error report
  std::vector<QUrl> opened;      // what the browser was asked to open
  QString noBrowser;             // what the opener says; empty: a browser was started
  QString fileToSave;            // empty: the save dialog is cancelled

  void SetUp() override {
    ASSERT_TRUE(programFolder.isValid());
    Open(programFolder.path());
  }
  void TearDown() override {
    form.reset();
    common::SetReportSink({});
  }
  // A new pair of windows whose program folder is folder.
  void Open(const QString& folder) {
    form.reset();
    reports.clear();
    common::SetReportSink(
        [this](common::ReportKind, const QString& text) { reports.push_back(text); });
    form = std::make_unique<TForm2>(nullptr, folder);
    form4 = new TForm4(form.get());
    form->Form4 = form4;
    form->dialogs.openPreview = [this](const QUrl& page) {
      opened.push_back(page);
      return noBrowser;
    };
    form4->dialogs.saveFile = [this] { return fileToSave; };
    form->show();
  }

  template <typename T>
  T* Find(const QString& name) const {
    return widgettest::Find<T>(form.get(), name);
  }
  template <typename T>
  T* Find(const char* name) const {
    return Find<T>(QString::fromLatin1(name));
  }
  QPushButton* Button(int n) const { return Find<QPushButton>(QStringLiteral("Button%1").arg(n)); }
  QListWidget* List() const { return Find<QListWidget>("ListBox1"); }
  QPlainTextEdit* Source() const {
    return form4->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
  }
  QPushButton* SourceButton(int n) const {
    return form4->findChild<QPushButton*>(QStringLiteral("Button%1").arg(n));
  }
  // The panels that can be seen; the window shows exactly one.
  std::vector<int> VisiblePanels() const {
    std::vector<int> shown;
    for (int k = 1; k <= 15; ++k)
      if (Find<QWidget>(QStringLiteral("Panel%1").arg(k))->isVisible()) shown.push_back(k);
    return shown;
  }
  void GenerateCode(int entry) { Button(2 * entry)->click(); }
  void Preview(int entry) { Button(2 * entry - 1)->click(); }

  // What the source window and the files hold for entry k with the panel's current inputs.
  std::string Expected(int entry) const {
    return snippets::JoinLines(snippets::Generate(entry, form->PanelValues(entry)));
  }
  // The same as the source window shows it: one line break per line.
  static QString Shown(const std::string& fileText) {
    return QString::fromStdString(fileText).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
  }
  QString PreviewFile() const { return programFolder.filePath(QStringLiteral("preview.html")); }
};
