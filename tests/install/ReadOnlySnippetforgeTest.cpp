// snippetforge's Preview in a folder it cannot write: the message names the page beside the
// program and why, and no browser is asked to open it.
#include <gtest/gtest.h>

#include <QPushButton>

#include "AppRuntime.h"
#include "Unit2.h"
#include "UnwritableFolder.h"

TEST(SnippetforgeInAFolderItCannotWrite, PreviewSaysWhichPageCannotBeCreatedAndWhy) {
  unwritable::Folder folder;
  ASSERT_TRUE(folder.IsValid());
  folder.Lock();
  QStringList reports;
  common::SetReportSink([&](common::ReportKind, const QString& text) { reports << text; });
  TForm2 form(nullptr, folder.Path());
  int opened = 0;
  form.dialogs.openPreview = [&](const QUrl&) {
    ++opened;
    return QString();
  };
  {
    unwritable::Unprivileged user;
    ASSERT_FALSE(user.Failed());
    form.findChild<QPushButton*>(QStringLiteral("Button1"))->click();
  }
  EXPECT_EQ(reports, QStringList{QStringLiteral("Cannot create file \"%1\". Permission denied")
                                     .arg(folder.FilePath("preview.html"))});
  EXPECT_EQ(opened, 0);
}
