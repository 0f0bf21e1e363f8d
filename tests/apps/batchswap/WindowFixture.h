// A fresh window per test over a temporary folder, with the folder dialog answered by the test,
// every box recorded instead of shown, and the undo journal in a data folder of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

#include "AppRuntime.h"
#include "Unit1.h"
#include "WidgetLookup.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class BatchswapWindow : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QTemporaryDir dataHome;  // XDG_DATA_HOME while the test runs: the journal lands there
  QByteArray savedDataHome;
  bool hadDataHome = false;
  std::unique_ptr<TForm1> form;
  TForm1::Dialogs realDialogs;  // the window's own, kept for the test of the real box

  std::vector<QString> errors;   // the "ERROR" boxes
  std::vector<QString> reports;  // the general error report
  std::vector<std::pair<QMessageBox::Icon, QString>> messages;  // the other boxes
  QString folderToPick;          // the folder dialog's answer; empty: cancelled

  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(dataHome.isValid());
    hadDataHome = qEnvironmentVariableIsSet("XDG_DATA_HOME");
    savedDataHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", dataHome.path().toLocal8Bit());
    common::SetReportSink(
        [this](common::ReportKind, const QString& text) { reports.push_back(text); });
    form = std::make_unique<TForm1>();
    realDialogs = form->dialogs;
    form->dialogs.folder = [this] { return folderToPick; };
    form->dialogs.error = [this](const QString& text) { errors.push_back(text); };
    form->dialogs.message = [this](QMessageBox::Icon icon, const QString& text) {
      messages.emplace_back(icon, text);
    };
    form->show();
  }
  void TearDown() override {
    form.reset();
    common::SetReportSink({});
    if (hadDataHome)
      qputenv("XDG_DATA_HOME", savedDataHome);
    else
      qunsetenv("XDG_DATA_HOME");
  }

  template <typename T>
  T* Find(const char* name) const {
    return widgettest::Find<T>(form.get(), QLatin1String(name));
  }
  QPushButton* Button(const char* name) const { return Find<QPushButton>(name); }
  QLineEdit* Edit(int n) const {
    return Find<QLineEdit>(QStringLiteral("Edit%1").arg(n).toLatin1().constData());
  }
  QListWidget* Masks() const { return Find<QListWidget>("ListBox2"); }
  QTreeWidget* Results() const { return Find<QTreeWidget>("ListView1"); }
  QString Status() const { return Find<QStatusBar>("StatusBar1")->currentMessage(); }

  QString Path(const QString& relative) const { return dir.filePath(relative); }
  // The folder of a file as a row shows it: ending in '/'.
  QString FolderOf(const QString& relative) const {
    return QFileInfo(Path(relative)).absolutePath() + '/';
  }
  void Write(const QString& relative, const QByteArray& bytes) const {
    const QString path = Path(relative);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
  }
  QByteArray Read(const QString& relative) const {
    QFile file(Path(relative));
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
  }
  // Every file under the folder with its bytes, dot-files (temporaries) included.
  std::map<QString, QByteArray> Tree() const {
    std::map<QString, QByteArray> files;
    QDir root(dir.path());
    std::vector<QString> folders{QString()};
    while (!folders.empty()) {
      const QString folder = folders.back();
      folders.pop_back();
      const QDir here(root.filePath(folder));
      for (const QFileInfo& entry :
           here.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)) {
        const QString relative = folder.isEmpty() ? entry.fileName() : folder + '/' + entry.fileName();
        if (entry.isDir() && !entry.isSymLink())
          folders.push_back(relative);
        else
          files[relative] = Read(relative);
      }
    }
    return files;
  }

  void SetTexts(const QString& find, const QString& replace) {
    Find<QPlainTextEdit>("Memo1")->setPlainText(find);
    Find<QPlainTextEdit>("Memo2")->setPlainText(replace);
  }
  // Presses Replace and waits for the run to end.
  void Replace(const QString& folder) {
    Edit(2)->setText(folder);
    Button("BitBtn1")->click();
    WaitForRun();
  }
  void WaitForRun() {
    ASSERT_TRUE(QTest::qWaitFor([this] { return !form->Busy(); }, 60000));
  }

  // Each row's columns joined by '|'.
  QStringList Rows() const {
    QStringList rows;
    QTreeWidget* list = Results();
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
      QStringList columns;
      for (int c = 0; c < list->columnCount(); ++c) columns << list->topLevelItem(r)->text(c);
      rows << columns.join('|');
    }
    return rows;
  }
  // The path of a file the run left alone, on its row; empty on the row of a file rewritten.
  static QString SkippedPath(const QTreeWidgetItem* row) {
    return row->data(0, Qt::UserRole + 1).toString();
  }
  // The listed files (those rewritten) as names relative to the folder.
  QStringList Listed() const {
    QStringList names;
    QTreeWidget* list = Results();
    const QString root = QDir(dir.path()).absolutePath() + '/';
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
      const QTreeWidgetItem* row = list->topLevelItem(r);
      if (!SkippedPath(row).isEmpty()) continue;
      names << QString(row->text(1) + row->text(0)).mid(root.size());
    }
    names.sort();
    return names;
  }
};
