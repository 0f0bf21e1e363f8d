// A fresh window per test on a settings folder of its own, with every dialog answered by the
// test and every message recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QColor>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppRuntime.h"
#include "Unit1.h"
#include "WidgetLookup.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class PagedensityWindow : public ::testing::Test {
 protected:
  QTemporaryDir dir;             // pages and reports
  QTemporaryDir settingsFolder;  // where the window keeps its two files
  std::unique_ptr<TForm1> form;

  // What the window asked and said.
  std::vector<QString> errors;   // expected errors (the window's own message boxes)
  std::vector<QString> reports;  // the general error report
  std::vector<QColor> colourAsked;
  QString pageToOpen;
  QString reportTo;
  std::optional<QColor> colourToPick;

  void SetUp() override {
    common::SetReportSink([this](common::ReportKind, const QString& text) { reports.push_back(text); });
    form = Open();
  }
  void TearDown() override {
    form.reset();
    common::SetReportSink({});
  }

  std::unique_ptr<TForm1> Open() {
    auto window = std::make_unique<TForm1>(nullptr, settingsFolder.path());
    window->dialogs.openPage = [this] { return pageToOpen; };
    window->dialogs.saveReport = [this] { return reportTo; };
    window->dialogs.colour = [this](const QColor& initial) {
      colourAsked.push_back(initial);
      return colourToPick;
    };
    window->dialogs.error = [this](const QString& text) { errors.push_back(text); };
    window->show();
    return window;
  }

  template <typename T>
  T* Find(const char* name) const {
    return widgettest::Find<T>(form.get(), QLatin1String(name));
  }
  QPushButton* Button(int n) const {
    return Find<QPushButton>(QStringLiteral("Button%1").arg(n).toLatin1().constData());
  }
  QToolButton* SpeedButton(int n) const {
    return Find<QToolButton>(QStringLiteral("SpeedButton%1").arg(n).toLatin1().constData());
  }
  QTableView* List() const { return Find<QTableView>("ListView1"); }
  QListWidget* CommonList() const { return Find<QListWidget>("ListBox1"); }
  QString Title() const { return Find<QLabel>("Label4")->text(); }
  QString Address() const { return Find<QLineEdit>("Edit2")->text(); }

  QString Write(const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
  }
  static QByteArray Read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
  }

  // Loads a page through Browse with the file dialog answered.
  void Browse(const QString& path) {
    Find<QRadioButton>("RadioButton1")->click();
    pageToOpen = path;
    Button(3)->click();
  }
  void BrowsePage(const QByteArray& html) { Browse(Write("page.html", html)); }

  // The rows as the list shows them: "word=count" joined by blanks.
  QString Shown() const {
    const QAbstractItemModel* model = List()->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r)
      rows << model->index(r, 0).data().toString() + "=" + model->index(r, 1).data().toString();
    return rows.join(' ');
  }
  QStringList CommonWords() const {
    QStringList words;
    for (int i = 0; i < CommonList()->count(); ++i) words << CommonList()->item(i)->text();
    return words;
  }
};
