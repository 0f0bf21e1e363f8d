// webmaster bodytag run as a real process: the tag it composes, the files it writes and leaves
// alone, the counts, and its refusals.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <csignal>
#include <set>

#include <QColor>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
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
                 "--marginwidth", "0", "--marginheight", "2147483647"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            R"(<body bgcolor="#FF8000" text="#00AAFF" link="#FFFFFF" vlink="#2F4F4F" )"
            R"(alink="#000000" leftmargin="1" rightmargin="2" topmargin="3" bottommargin="4" )"
            R"(marginwidth="0" marginheight="2147483647">)"
            "\n");
  // Leading zeros are dropped: a margin is written in plain decimal.
  r = Webmaster({"bodytag", "--leftmargin", "007"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(R"( leftmargin="7" )"), std::string::npos) << r.out;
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

// Four lines, each NAME, RATIO, AA or fail, AAA or fail; exit status 3 when one fails AA. Colours
// not given are what a browser shows for the tag's empty values.
TEST(BodytagCommand, ContrastPrintsTheFourRatiosAndFailsWhenOneMissesAA) {
  const struct {
    QStringList args;
    std::string out;
    int status;
  } cases[] = {
      {{},
       "text\t21.00\tAA\tAAA\nlink\t9.40\tAA\tAAA\nvlink\t11.01\tAA\tAAA\nalink\t4.00\tfail\tfail\n",
       3},
      {{"--text", "#777777", "--link", "#767676", "--vlink", "white", "--alink", "#595959"},
       "text\t4.48\tfail\tfail\nlink\t4.54\tAA\tfail\nvlink\t1.00\tfail\tfail\n"
       "alink\t7.00\tAA\tAAA\n",
       3},
      // #EF0000 is 4.4966 on white: shown cut to 4.49, and a fail.
      {{"--alink", "#EF0000"},
       "text\t21.00\tAA\tAAA\nlink\t9.40\tAA\tAAA\nvlink\t11.01\tAA\tAAA\nalink\t4.49\tfail\tfail\n",
       3},
      {{"--alink", "#EE0000", "--leftmargin", "4"},
       "text\t21.00\tAA\tAAA\nlink\t9.40\tAA\tAAA\nvlink\t11.01\tAA\tAAA\nalink\t4.53\tAA\tfail\n",
       0},
      // The background given: light colours on black.
      {{"--bgcolor", "black", "--text", "#FFF", "--link", "yellow", "--vlink", "#808080", "--alink",
        "#EF0000"},
       "text\t21.00\tAA\tAAA\nlink\t19.56\tAA\tAAA\nvlink\t5.32\tAA\tfail\n"
       "alink\t4.67\tAA\tfail\n",
       0},
      {{"--bgcolor", "#777"},
       "text\t4.69\tAA\tfail\nlink\t2.10\tfail\tfail\nvlink\t2.46\tfail\tfail\n"
       "alink\t1.12\tfail\tfail\n",
       3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(QStringList{"bodytag", "--contrast"} + c.args);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, "");
  }
}

TEST(BodytagCommand, ContrastAsJsonHoldsEachNamesRatioAndLevels) {
  Outcome r = Webmaster({"bodytag", "--contrast", "--json", "--text", "#777777"});
  EXPECT_EQ(r.status, 3);
  EXPECT_EQ(r.out,
            R"({"text":{"ratio":4.48,"aa":false,"aaa":false},"link":{"ratio":9.40,"aa":true,"aaa":true},)"
            R"("vlink":{"ratio":11.01,"aa":true,"aaa":true},"alink":{"ratio":4.00,"aa":false,"aaa":false}})"
            "\n");
  EXPECT_FALSE(QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).isNull());

  r = Webmaster({"bodytag", "--json", "--contrast", "--alink", "darkred"});
  EXPECT_EQ(r.status, 0);
  const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(r.out)).object();
  EXPECT_EQ(all.keys(), QStringList({"alink", "link", "text", "vlink"}));
  EXPECT_TRUE(all["alink"].toObject()["aaa"].toBool());
}

TEST(BodytagCommand, WrongUseExitsWithTwoAndPrintsNoTag) {
  const QStringList cases[] = {
      {"bodytag", "--bgcolor", "#12345"},   {"bodytag", "--text", "#GG0000"},
      {"bodytag", "--link", ""},            {"bodytag", "--vlink", "rebecca"},
      {"bodytag", "--alink", "transparent"}, {"bodytag", "--bgcolor", " white"},
      {"bodytag", "extra"},                 {"bodytag", "--insert", "a", "--count", "b"},
      {"bodytag", "--unknown"},
      // --contrast writes and counts nothing; --json is only its form.
      {"bodytag", "--contrast", "--insert", "a"}, {"bodytag", "--contrast", "--insert-folder", "d"},
      {"bodytag", "--contrast", "--count", "d"}, {"bodytag", "--json"},
      {"bodytag", "--contrast", "--text", "#12"},
  };
  for (const QStringList& args : cases) {
    const Outcome r = Webmaster(args);
    EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
    EXPECT_EQ(r.out, "") << args.join(' ').toStdString();
    EXPECT_NE(r.err, "");
  }
}

// A margin is a whole number of pixels, as the window's margins are meant to be: anything else
// would be written into the tag, and with --insert-folder into every page.
TEST_F(BodytagCommandTest, MarginsOtherThanWholeNumbersAreRefusedAndNothingIsWritten) {
  const std::string page = "<html>\n%bodytag%\n</html>\n";
  Put("index.html", page);
  const struct {
    const char* option;
    const char* value;
    const char* shown;  // as the message shows it
  } cases[] = {
      {"--leftmargin", "0\" onload=\"alert(1)", "0\" onload=\"alert(1)"},
      {"--rightmargin", "10>", "10>"},
      {"--topmargin", "", ""},
      {"--bottommargin", "-5", "-5"},
      {"--marginwidth", "+5", "+5"},
      {"--marginheight", "1.5", "1.5"},
      {"--leftmargin", " 10", " 10"},
      {"--leftmargin", "10 ", "10 "},
      {"--topmargin", "2147483648", "2147483648"},
      {"--topmargin", "99999999999999999999", "99999999999999999999"},
      {"--leftmargin", "\xD9\xA3", "\xD9\xA3"},  // an Arabic-Indic digit
      {"--leftmargin", "1\n2", "1\\x0A2"},
  };
  for (const auto& c : cases) {
    const QString value = QString::fromUtf8(c.value);
    SCOPED_TRACE(std::string(c.option) + " " + c.value);
    for (const QStringList& args :
         {QStringList{"bodytag", c.option, value},
          QStringList{"bodytag", c.option, value, "--insert-folder", dir.path()},
          QStringList{"bodytag", "--insert", dir.filePath("index.html"), c.option, value}}) {
      const Outcome r = Webmaster(args);
      EXPECT_EQ(r.status, 2);
      EXPECT_EQ(r.out, "");
      EXPECT_NE(r.err.find(std::string(c.option) + ": '" + c.shown +
                           "' is not a margin (a whole number of pixels, 0 to 2147483647)"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(Get("index.html"), page);
    }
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

// SIGINT in the middle of a folder: the files written so far are listed, every file holds the
// tag or its placeholder whole, no temporary file is left, and the status tells the signal.
TEST_F(BodytagCommandTest, AnInterruptedFolderInsertionListsWhatItDidAndLeavesEveryFileWhole) {
  const std::string page = std::string(4000, 'x') + "%bodytag%" + std::string(4000, 'y');
  const std::string written = std::string(4000, 'x') + kDefaultTag + "\r\n" + std::string(4000, 'y');
  constexpr int kFiles = 4000;
  for (int f = 0; f < kFiles; ++f) Put(QString("p%1.html").arg(f), page);
  const int watch = inotify_init1(IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(inotify_add_watch(watch, dir.path().toLocal8Bit().constData(), IN_MOVED_TO), 0);
  WebmasterProcess run({"bodytag", "--insert-folder", dir.path().toStdString()});
  pollfd ready{watch, POLLIN, 0};
  ASSERT_EQ(poll(&ready, 1, 30000), 1);
  ASSERT_EQ(kill(run.Pid(), SIGINT), 0);
  const Outcome r = run.Wait();
  close(watch);

  EXPECT_EQ(r.status, 130) << r.err;
  EXPECT_EQ(r.err, "webmaster: interrupted\n");
  std::set<std::string> listed;
  std::size_t from = 0;
  for (std::size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1)
    listed.insert(r.out.substr(from, nl - from));
  std::set<std::string> done;
  for (int f = 0; f < kFiles; ++f) {
    const QString name = QString("p%1.html").arg(f);
    const std::string now = Get(name);
    if (now == written)
      done.insert(P(name));
    else
      EXPECT_EQ(now, page) << name.toStdString();
  }
  EXPECT_FALSE(listed.empty());
  EXPECT_EQ(listed, done);
  EXPECT_LT(done.size(), std::size_t(kFiles));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), kFiles);
}

}  // namespace
