// The real open and save dialogs: they start in the user's home folder, then in the folder of
// the last file chosen in either.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "WindowFixture.h"

namespace {

// Clicks the button and answers the dialog with file (cancels when empty); returns the folder
// the dialog started in.
QString StartFolderOf(QPushButton* button, const QString& file) {
  QString folder = QStringLiteral("<no dialog>");
  std::function<void()> answer = [&] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (!dialog) {
      QTimer::singleShot(10, answer);
      return;
    }
    folder = dialog->directory().absolutePath();
    if (file.isEmpty()) {
      dialog->reject();
    } else {
      // Typed as a user would: a selection made through selectFile() can be undone while the
      // dialog is still loading its folder.
      dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(file);
      static_cast<QDialog*>(dialog)->accept();
    }
  };
  QTimer::singleShot(10, answer);
  button->click();
  return folder;
}

}  // namespace

TEST_F(PagedensityWindow, FileDialogsStartAtHomeThenWhereTheLastFileWasChosen) {
  QTemporaryDir home, reportFolder;
  ASSERT_TRUE(home.isValid() && reportFolder.isValid());
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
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

  qputenv("HOME", savedHome);
}
