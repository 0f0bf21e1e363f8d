// The window with the real audit: a small folder site crawled end to end.
#include <QDir>
#include <QFile>

#include "FileIo.h"
#include "WindowFixture.h"

namespace {

// The parent folders are made first so nested paths can be written. An ASSERT failure here leaves
// only this helper, and the test goes on.
void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).path());
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
  file.write(bytes);
}

}  // namespace

TEST_F(SitecheckWindowTest, AFolderSiteIsAuditedEndToEnd) {
  QTemporaryDir site;
  ASSERT_TRUE(site.isValid());
  WriteFile(site.filePath("index.html"),
            "<html><head><title>Oak furniture</title></head><body><h1>Oak</h1>"
            "<p>Oak tables <a href=\"tables.html\">tables</a> <a href=\"chairs.html\">chairs</a>"
            "</p></body></html>");
  WriteFile(site.filePath("tables.html"),
            "<html><head><title>Oak tables</title></head><body><p>Oak tables and more oak "
            "tables.</p><img src=\"oak.jpg\"><a href=\"chairs.html\">chairs</a></body></html>");
  // realAudit is the audit the window held before the fixture put the fake in its place, so this
  // run crawls the folder for real.
  form->audit = realAudit;
  Find<QCheckBox>("ExternalCheck")->setChecked(false);
  Start(site.path());
  ASSERT_TRUE(Ended());
  // gtest builds the streamed message only when the expectation fails, so errors.front() is read
  // only when the vector is not empty.
  EXPECT_TRUE(errors.empty()) << errors.front().toStdString();

  QTableWidget* pages = Table("PagesTable");
  ASSERT_EQ(pages->rowCount(), 2);
  EXPECT_EQ(pages->item(0, 0)->text(), "index.html");
  EXPECT_EQ(pages->item(0, 2)->text(), "Oak furniture");
  // Pages of a folder site are listed by file name. Column 4 is the h1 count and column 5 the
  // count of pictures without alt, as the page rows in the window test show.
  EXPECT_EQ(pages->item(0, 4)->text(), "1");
  EXPECT_EQ(pages->item(1, 0)->text(), "tables.html");
  EXPECT_EQ(pages->item(1, 5)->text(), "1");  // the picture without alt
  // chairs.html is missing, and both pages hold it; so is the picture.
  const std::vector<std::string> broken = Rows(Table("BrokenTable"));
  ASSERT_EQ(broken.size(), 2u);
  EXPECT_EQ(broken[0], "chairs.html | 404 | index.html, tables.html");
  EXPECT_EQ(broken[1], "oak.jpg | 404 | tables.html");
  // chairs.html never loads, so only the two written pages count as done.
  EXPECT_EQ(ProgressText(), "2 pages done, 0 queued");

  reportTo = dir.filePath("site.html");
  Button("SaveButton")->click();
  EXPECT_EQ(fileio::ReadFile(reportTo.toStdString()), sitecheck::HtmlReport(*form->Report()));
  EXPECT_TRUE(reports.empty());
}
