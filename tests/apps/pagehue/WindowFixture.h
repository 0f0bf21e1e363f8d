// A fresh main window and margin dialog per test, with the program folder in a temporary
// folder, every dialog answered by the test, the browser replaced by a record of what it was
// asked to open, and every message recorded instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QUrl>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "AppRuntime.h"
#include "Unit1.h"
#include "Unit2.h"
#include "WidgetLookup.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class PagehueWindow : public ::testing::Test {
 protected:
  QTemporaryDir programFolder;
  QTemporaryDir site;  // the HTML files
  std::unique_ptr<TForm1> form;
  TForm2* form2 = nullptr;
  TForm1::Dialogs realDialogs;

  std::vector<QString> reports;       // the general error report
  std::vector<QString> informations;  // the window's information boxes
  std::vector<QColor> colourAsked;
  std::optional<QColor> colourToPick;  // nothing: the colour dialog is cancelled
  QString fileToOpen;                  // empty: the open dialog is cancelled
  std::vector<QUrl> opened;            // what the browser was asked to open
  QString noBrowser;                   // what opening says when no browser can be started

  void SetUp() override {
    ASSERT_TRUE(programFolder.isValid());
    ASSERT_TRUE(site.isValid());
    common::SetReportSink(
        [this](common::ReportKind, const QString& text) { reports.push_back(text); });
    form = std::make_unique<TForm1>(nullptr, programFolder.path());
    form2 = new TForm2(form.get());
    form->Form2 = form2;
    realDialogs = form->dialogs;
    form->dialogs.colour = [this](const QColor& initial) {
      colourAsked.push_back(initial);
      return colourToPick;
    };
    form->dialogs.openFile = [this] { return fileToOpen; };
    form->dialogs.information = [this](const QString& text) { informations.push_back(text); };
    form->dialogs.openPreview = [this](const QUrl& page) {
      opened.push_back(page);
      return noBrowser;
    };
    form->show();
  }
  void TearDown() override {
    form.reset();
    common::SetReportSink({});
  }

  template <typename T>
  T* Find(const char* name) const {
    return widgettest::Find<T>(form.get(), QLatin1String(name));
  }
  template <typename T>
  T* Find(const QString& name) const {
    return Find<T>(name.toLatin1().constData());
  }
  QPushButton* Button(int n) const { return Find<QPushButton>(QStringLiteral("Button%1").arg(n)); }
  QToolButton* SpeedButton(int n) const {
    return Find<QToolButton>(QStringLiteral("SpeedButton%1").arg(n));
  }
  QLineEdit* Edit(int n) const { return Find<QLineEdit>(QStringLiteral("Edit%1").arg(n)); }
  QLineEdit* MarginEdit(int n) const {
    return form2->findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n));
  }
  QString LabelText(const char* name) const { return Find<QLabel>(name)->text(); }
  QPlainTextEdit* Memo() const { return Find<QPlainTextEdit>("Memo1"); }
  QString CurrentPage() const {
    return Find<QTabWidget>("PageControl1")->currentWidget()->objectName();
  }

  // Picks a colour for a row (1 to 5); nothing cancels the dialog.
  void Pick(int row, std::optional<QColor> colour) {
    colourToPick = colour;
    SpeedButton(row)->click();
  }
  QString CreateTag() {
    Button(1)->click();
    return Memo()->toPlainText();
  }

  QString SitePath(const QString& name) const { return site.filePath(name); }
  void Write(const QString& name, const QByteArray& bytes) const {
    QFile file(SitePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(bytes);
  }
  QByteArray Read(const QString& path) const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return "<unreadable>";
    return file.readAll();
  }
  QByteArray ReadSite(const QString& name) const { return Read(SitePath(name)); }
  QStringList Listed() const {
    QStringList names;
    auto* list = Find<QListWidget>("ListBox1");
    for (int i = 0; i < list->count(); ++i) names << list->item(i)->text();
    return names;
  }
  // Browse with the open dialog answering the site's file.
  void Browse(const QString& name) {
    fileToOpen = name.isEmpty() ? QString() : SitePath(name);
    Button(7)->click();
  }
  QStringList SiteEntries() const {
    return QDir(site.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
  }
};
