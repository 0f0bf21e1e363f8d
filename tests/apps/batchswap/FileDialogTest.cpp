// The real folder dialog of Browse: it starts in the user's home folder, then in the folder
// last chosen.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "WindowFixture.h"

namespace {

// Clicks Browse and answers the dialog with folder (cancels when empty); returns the folder the
// dialog started in.
QString StartFolderOf(QPushButton* browse, const QString& folder) {
  QString start = QStringLiteral("<no dialog>");
  std::function<void()> answer = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, answer);
      return;
    }
    start = dialog->directory().absolutePath();
    if (folder.isEmpty()) {
      dialog->reject();
    } else {
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder);
      static_cast<QDialog*>(dialog)->accept();
    }
  };
  QTimer::singleShot(10, answer);
  browse->click();
  return start;
}

}  // namespace

TEST_F(BatchswapWindow, BrowseStartsAtHomeThenInTheFolderLastChosen) {
  QTemporaryDir home, other;
  ASSERT_TRUE(home.isValid() && other.isValid());
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
  form->dialogs.folder = realDialogs.folder;
  Write("sub/a.txt", "old");

  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), QString()), home.path());
  EXPECT_EQ(Edit(2)->text(), "./");
  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), Path("sub")), home.path());
  EXPECT_EQ(Edit(2)->text(), Path("sub"));
  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), other.path()), Path("sub"));
  EXPECT_EQ(Edit(2)->text(), other.path());
  EXPECT_EQ(StartFolderOf(Button("BitBtn2"), QString()), other.path());

  qputenv("HOME", savedHome);
}
