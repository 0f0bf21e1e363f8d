// The real open and save dialogs: they start in the user's home folder, then in the folder of
// the last file chosen in either.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "DialogAnswer.h"
#include "WindowFixture.h"

using dialogtest::StartFolderOf;

TEST_F(PagedensityWindow, FileDialogsStartAtHomeThenWhereTheLastFileWasChosen) {
  dialogtest::TemporaryHome home;
  QTemporaryDir reportFolder;
  ASSERT_TRUE(home.isValid() && reportFolder.isValid());
  TForm1 window(nullptr, settingsFolder.path());
  auto* browse = window.findChild<QPushButton*>("Button3");
  auto* save = window.findChild<QPushButton*>("Button6");
  const QString page = Write("page.html", "<title>Pets</title>");

  EXPECT_EQ(StartFolderOf(browse, QString()), home.path());
  EXPECT_EQ(StartFolderOf(browse, page), home.path());
  EXPECT_EQ(window.LoadedPage().title, "Pets");
  const QString report = QDir(reportFolder.path()).filePath("pets.html");
  EXPECT_EQ(StartFolderOf(save, report), dir.path());
  EXPECT_TRUE(QFileInfo::exists(report));
  EXPECT_EQ(StartFolderOf(browse, QString()), reportFolder.path());
  EXPECT_TRUE(reports.empty());
}
