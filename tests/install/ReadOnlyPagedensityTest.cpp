// pagedensity closing in a folder it cannot write: one message says the settings could not be
// saved, names the file beside the program and why; the settings it read there stay as they were.
#include <gtest/gtest.h>

#include <QFile>

#include "AppRuntime.h"
#include "Unit1.h"
#include "UnwritableFolder.h"

TEST(PagedensityInAFolderItCannotWrite, ClosingSaysTheSettingsCouldNotBeSavedAndWhy) {
  unwritable::Folder folder;
  ASSERT_TRUE(folder.IsValid());
  const QByteArray settings = "[Options]\r\ncolor6=255\r\ncolorbg=65280\r\nticked=0\r\n";
  {
    QFile file(folder.FilePath("Settings.ini"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(settings);
  }
  folder.Lock();
  QStringList reports;
  common::SetReportSink([&](common::ReportKind, const QString& text) { reports << text; });
  {
    unwritable::Unprivileged user;
    ASSERT_FALSE(user.Failed());
    TForm1 form(nullptr, folder.Path());
    form.show();
    EXPECT_TRUE(form.close());
  }
  EXPECT_EQ(reports, QStringList{QStringLiteral("Cannot save the common words to %1: Permission denied")
                                     .arg(folder.FilePath("common.dat"))});
  QFile file(folder.FilePath("Settings.ini"));
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), settings);
}
