// pagehue's Preview in a folder it cannot write: the message says the preview page cannot be
// written, names it beside the program and gives the reason; no browser is asked to open it.
#include <gtest/gtest.h>

#include <QPushButton>

#include "AppRuntime.h"
#include "Unit1.h"
#include "UnwritableFolder.h"

TEST(PagehueInAFolderItCannotWrite, PreviewSaysThePageCannotBeWrittenAndWhy) {
  unwritable::Folder folder;
  ASSERT_TRUE(folder.IsValid());
  folder.Lock();
  QStringList reports;
  common::SetReportSink([&](common::ReportKind, const QString& text) { reports << text; });
  TForm1 form(nullptr, folder.Path());
  int opened = 0;
  form.dialogs.openPreview = [&](const QUrl&) {
    ++opened;
    return QString();
  };
  {
    unwritable::Unprivileged user;
    ASSERT_FALSE(user.Failed());
    form.findChild<QPushButton*>(QStringLiteral("Button4"))->click();
    // Closing has nothing to delete and says nothing.
    form.close();
  }
  EXPECT_EQ(reports, QStringList{QStringLiteral("Cannot write the preview page %1: Permission denied")
                                     .arg(folder.FilePath("preview.html"))});
  EXPECT_EQ(opened, 0);
}
