// The real file dialogs of both windows: they start in the user's home folder, then in the
// folder of the last file chosen in any of them.
#include <QFileDialog>
#include <QTimer>

#include "DialogAnswer.h"
#include "WindowFixture.h"

using dialogtest::StartFolderOf;

TEST_F(MailgateWindow, FileDialogsStartAtHomeThenWhereTheLastFileWasChosen) {
  dialogtest::TemporaryHome home;
  QTemporaryDir messages;
  ASSERT_TRUE(home.isValid() && messages.isValid());
  // A wizard and editor with their own dialogs, not the fixture's answers.
  TForm1 wizard(nullptr, QStringList{});
  auto* editor = new TForm2(&wizard);
  wizard.Form2 = editor;
  auto button = [](QWidget* window, int n) {
    return window->findChild<QToolButton*>(QStringLiteral("SpeedButton%1").arg(n));
  };
  const QStringList page1 = {"Quillstack", "http://example.com/q.zip", "Ann Owner", "a@b.c"};
  for (int n = 1; n <= 4; ++n)
    wizard.findChild<QLineEdit*>(QStringLiteral("Edit%1").arg(n))->setText(page1[n - 1]);
  button(&wizard, 3)->click();

  // A cancelled dialog moves nothing.
  EXPECT_EQ(StartFolderOf([&] { button(editor, 1)->click(); }, QString()), home.path());
  const QString script = site.filePath("get.php");
  EXPECT_EQ(StartFolderOf([&] { button(&wizard, 4)->click(); }, script), home.path());
  EXPECT_TRUE(QFileInfo::exists(script));

  const QString message = messages.filePath("note.txt");
  EXPECT_EQ(StartFolderOf([&] { button(editor, 2)->click(); }, message), site.path());
  EXPECT_TRUE(QFileInfo::exists(message));
  EXPECT_EQ(StartFolderOf([&] { button(editor, 1)->click(); }, QString()), messages.path());
  button(&wizard, 2)->click();
  EXPECT_EQ(StartFolderOf([&] { button(&wizard, 4)->click(); }, QString()), messages.path());

  EXPECT_TRUE(reports.empty()) << reports.front().toStdString();
}
