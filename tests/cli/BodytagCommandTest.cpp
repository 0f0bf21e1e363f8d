// webmaster bodytag run as a real process: the tag it composes, the files it writes and leaves
// alone, the counts, and its refusals.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <string>

#include "WebmasterHarness.h"

namespace {

const std::string kDefaultTag =
    R"(<body bgcolor="" text="" link="" vlink="" alink="" leftmargin="10" rightmargin="10" )"
    R"(topmargin="15" bottommargin="15" marginwidth="0" marginheight="0">)";

class BodytagCommandTest : public ::testing::Test {
 protected:
  QString Put(const QString& name, const std::string& bytes) {
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
  }
  std::string Get(const QString& name) { return ReadAll(dir.filePath(name)); }
  std::string P(const QString& name) { return dir.filePath(name).toStdString(); }
  QTemporaryDir dir;
};

TEST(BodytagCommand, ComposesTheTagFromColoursAndMargins) {
  Outcome r = Webmaster({"bodytag"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kDefaultTag + "\n");

  r = Webmaster({"bodytag", "--bgcolor", "#ff8000", "--text", "#0aF", "--link", "White",
                 "--vlink", "darkSlateGray", "--alink", "#000000", "--leftmargin", "1",
                 "--rightmargin", "2", "--topmargin", "3", "--bottommargin", "4",
                 "--marginwidth", "", "--marginheight", "x y"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            R"(<body bgcolor="#FF8000" text="#00AAFF" link="#FFFFFF" vlink="#2F4F4F" )"
            R"(alink="#000000" leftmargin="1" rightmargin="2" topmargin="3" bottommargin="4" )"
            R"(marginwidth="" marginheight="x y">)"
            "\n");
}

// Every colour name Qt's colour dialog knows gives the colour Qt gives it.
TEST(BodytagCommand, ColourNamesAgreeWithQt) {
  QStringList names = QColor::colorNames();
  names.removeAll(QStringLiteral("transparent"));
  ASSERT_GE(names.size(), 147);
  const char* options[] = {"--bgcolor", "--text", "--link", "--vlink", "--alink"};
  for (qsizetype from = 0; from < names.size(); from += 5) {
    QStringList args{"bodytag"};
    std::string expected = "<body";
    const char* attributes[] = {"bgcolor", "text", "link", "vlink", "alink"};
    for (int i = 0; i < 5; ++i) {
      std::string value;
      if (from + i < names.size()) {
        args << options[i] << names[from + i].toUpper();
        value = QColor::fromString(names[from + i]).name().toUpper().toStdString();
      }
      expected += std::string(" ") + attributes[i] + "=\"" + value + "\"";
    }
    const Outcome r = Webmaster(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.substr(0, expected.size()), expected);
  }
}

TEST(BodytagCommand, WrongUseExitsWithTwoAndPrintsNoTag) {
  const QStringList cases[] = {
      {"bodytag", "--bgcolor", "#12345"},   {"bodytag", "--text", "#GG0000"},
      {"bodytag", "--link", ""},            {"bodytag", "--vlink", "rebecca"},
      {"bodytag", "--alink", "transparent"}, {"bodytag", "--bgcolor", " white"},
      {"bodytag", "extra"},                 {"bodytag", "--insert", "a", "--count", "b"},
      {"bodytag", "--unknown"},
  };
  for (const QStringList& args : cases) {
    const Outcome r = Webmaster(args);
    EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
    EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
    EXPECT_NE(r.err, "");
  }
}

TEST_F(BodytagCommandTest, InsertWritesTheTagAndALineBreakInTheFilesStyle) {
  Put("lf.html", "<html>\n%bodytag%\n<p>%bodytag%</p>\n");
  Put("crlf.txt", "<html>\r\n%bodytag%\r\n");
  Outcome r = Webmaster({"bodytag", "--insert", dir.filePath("lf.html"), "--bgcolor", "red"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, P("lf.html") + "\n");
  const std::string tag = R"(<body bgcolor="#FF0000" text="" link="" vlink="" alink="" )"
                          R"(leftmargin="10" rightmargin="10" topmargin="15" bottommargin="15" )"
                          R"(marginwidth="0" marginheight="0">)";
  EXPECT_EQ(Get("lf.html"), "<html>\n" + tag + "\n\n<p>%bodytag%</p>\n");

  r = Webmaster({"bodytag", "--insert", dir.filePath("crlf.txt")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Get("crlf.txt"), "<html>\r\n" + kDefaultTag + "\r\n\r\n");
}

TEST_F(BodytagCommandTest, AFileWithoutPlaceholderIsNotWrittenNorListed) {
  const std::string bytes = std::string("<html>\n%BODYTAG%\0\n", 19);
  const QString path = Put("page.html", bytes);
  const QDateTime old = QDateTime::fromSecsSinceEpoch(1000000000);
  {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  const Outcome r = Webmaster({"bodytag", "--insert", path});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(Get("page.html"), bytes);
  EXPECT_EQ(QFileInfo(path).lastModified(), old);
}

TEST_F(BodytagCommandTest, InsertFolderWritesTheListedFilesThatHoldThePlaceholder) {
  Put("c.shtml", "c %bodytag%");
  Put("b.htm", "b\r\n%bodytag%");
  Put("a.html", "a\n%bodytag%");
  Put("d.html", "none");
  Put("e.txt", "%bodytag%");
  Put(".f.html", "%bodytag%");

  Outcome r = Webmaster({"bodytag", "--insert-folder", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, P("a.html") + "\n" + P("b.htm") + "\n" + P("c.shtml") + "\n");
  EXPECT_EQ(Get("a.html"), "a\n" + kDefaultTag + "\n");
  EXPECT_EQ(Get("b.htm"), "b\r\n" + kDefaultTag + "\r\n");
  EXPECT_EQ(Get("c.shtml"), "c " + kDefaultTag + "\r\n");
  EXPECT_EQ(Get("d.html"), "none");
  EXPECT_EQ(Get("e.txt"), "%bodytag%");
  EXPECT_EQ(Get(".f.html"), "%bodytag%");

  // Nothing holds the placeholder any more: a second run writes nothing.
  r = Webmaster({"bodytag", "--insert-folder", dir.path() + "/"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(BodytagCommandTest, CountsTheListedFilesAndThoseHoldingThePlaceholder) {
  Put("a.html", "%bodytag%");
  Put("b.HTM", "x%bodytag%");
  Put("c.shtml", "%BODYTAG%");
  Put("d.txt", "%bodytag%");
  Outcome r = Webmaster({"bodytag", "--count", dir.path()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "3\n2\n");

  r = Webmaster({"bodytag", "--count", dir.filePath("missing")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find(P("missing") + ": No such file or directory"), std::string::npos) << r.err;
}

TEST_F(BodytagCommandTest, AFailingFileEndsTheRunAfterTheFilesBeforeIt) {
  Put("a.html", "%bodytag%");
  const QString readOnly = Put("b.htm", "%bodytag%");
  Put("c.shtml", "%bodytag%");
  ASSERT_EQ(chmod(readOnly.toLocal8Bit().constData(), 0444), 0);

  Outcome r = Webmaster({"bodytag", "--insert-folder", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, P("a.html") + "\n");
  EXPECT_EQ(r.err, "webmaster: " + P("b.htm") + ": cannot be written: the file is read-only\n");
  EXPECT_EQ(Get("a.html"), kDefaultTag + "\r\n");
  EXPECT_EQ(Get("b.htm"), "%bodytag%");
  EXPECT_EQ(Get("c.shtml"), "%bodytag%");

  r = Webmaster({"bodytag", "--insert", dir.filePath("missing.html")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: " + P("missing.html") + ": No such file or directory\n");
}

}  // namespace
