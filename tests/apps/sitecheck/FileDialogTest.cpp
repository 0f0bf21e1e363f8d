// The real folder and save dialogs: they start in the user's home folder, then in the folder of
// the last choice made in either.
#include <QDir>
#include <QFileInfo>

#include "DialogAnswer.h"
#include "FileIo.h"
#include "WindowFixture.h"

using dialogtest::StartFolderOf;

TEST_F(SitecheckWindowTest, DialogsStartAtHomeThenWhereTheLastChoiceWas) {
  dialogtest::TemporaryHome home;
  QTemporaryDir site, reportFolder;
  ASSERT_TRUE(home.isValid() && site.isValid() && reportFolder.isValid());
  SitecheckWindow window;
  window.audit = fake.Function();
  auto* browse = window.findChild<QPushButton*>("BrowseButton");
  auto* save = window.findChild<QPushButton*>("SaveButton");

  EXPECT_EQ(StartFolderOf(browse, QString()), home.path());
  EXPECT_EQ(window.findChild<QLineEdit*>("StartEdit")->text(), "");
  EXPECT_EQ(StartFolderOf(browse, site.path()), home.path());
  EXPECT_EQ(window.findChild<QLineEdit*>("StartEdit")->text(), site.path());

  fake.result.start = site.path().toStdString();
  fake.Release();
  window.StartClick();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Running(); }, 20000));
  const QString report = QDir(reportFolder.path()).filePath("audit.html");
  EXPECT_EQ(StartFolderOf(save, report), site.path());
  EXPECT_EQ(fileio::ReadFile(report.toStdString()), sitecheck::HtmlReport(*window.Report()));
  // The browse dialog now opens in the folder of the saved report, because the last choice in
  // either dialog sets where the next one starts.
  EXPECT_EQ(StartFolderOf(browse, QString()), reportFolder.path());
  EXPECT_TRUE(reports.empty());
}
