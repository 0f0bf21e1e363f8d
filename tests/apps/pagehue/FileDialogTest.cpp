// The real open dialog of Browse: it starts in the user's home folder, then in the folder of
// the last file chosen.
#include <QApplication>
#include <QFileDialog>
#include <QTimer>

#include "WindowFixture.h"

namespace {

// Clicks Browse and answers the dialog with file (cancels when empty); returns the folder the
// dialog started in.
QString StartFolderOf(QPushButton* browse, const QString& file) {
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
  browse->click();
  return folder;
}

}  // namespace

TEST_F(PagehueWindow, BrowseStartsAtHomeThenWhereTheLastFileWasChosen) {
  QTemporaryDir home, other;
  ASSERT_TRUE(home.isValid() && other.isValid());
  const QByteArray savedHome = qgetenv("HOME");
  qputenv("HOME", home.path().toLocal8Bit());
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
  qputenv("HOME", savedHome);
}
