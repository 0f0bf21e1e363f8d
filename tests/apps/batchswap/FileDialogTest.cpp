// The real folder dialog of Browse: it starts in the user's home folder, then in the folder
// last chosen.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "DialogAnswer.h"
#include "WindowFixture.h"

using dialogtest::StartFolderOf;

TEST_F(BatchswapWindow, BrowseStartsAtHomeThenInTheFolderLastChosen) {
  dialogtest::TemporaryHome home;
  QTemporaryDir other;
  ASSERT_TRUE(home.isValid() && other.isValid());
  form->dialogs.folder = realDialogs.folder;
  Write("sub/a.txt", "old");

  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), QString()), home.path());
  EXPECT_EQ(Edit(2)->text(), "./");
  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), Path("sub")), home.path());
  EXPECT_EQ(Edit(2)->text(), Path("sub"));
  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), other.path()), Path("sub"));
  EXPECT_EQ(Edit(2)->text(), other.path());
  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), QString()), other.path());
}
