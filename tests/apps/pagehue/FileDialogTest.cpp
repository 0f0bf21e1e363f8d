// The real open dialog of Browse: it starts in the user's home folder, then in the folder of
// the last file chosen.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "DialogAnswer.h"
#include "WindowFixture.h"

using dialogtest::StartFolderOf;

TEST_F(PagehueWindow, BrowseStartsAtHomeThenWhereTheLastFileWasChosen) {
  dialogtest::TemporaryHome home;
  QTemporaryDir other;
  ASSERT_TRUE(home.isValid() && other.isValid());
  form->dialogs.openFile = realDialogs.openFile;
  Write("a.html", "%bodytag%");
  QFile page(QDir(other.path()).filePath("b.html"));
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.close();

  EXPECT_EQ(StartFolderOf(Button(7), QString()), home.path());
  EXPECT_EQ(StartFolderOf(Button(7), SitePath("a.html")), home.path());
  EXPECT_EQ(Edit(6)->text(), SitePath("a.html"));
  EXPECT_EQ(LabelText("Label10"), "Yes");
  EXPECT_EQ(StartFolderOf(Button(7), page.fileName()), site.path());
  EXPECT_EQ(StartFolderOf(Button(7), QString()), other.path());

  EXPECT_TRUE(reports.empty());
}
