// webmaster find run as a real process: the listing, its options, JSON, and its failures.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDateTime>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "WebmasterHarness.h"

namespace {

// Takes the vector by value and sorts that copy, so a test can compare two sets of lines whose
// order the command does not fix.
std::vector<std::string> Sorted(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return v;
}

// Each test gets a new folder with five five-byte files, the folders sub and sub/deep, and a named
// pipe; root keeps the folder's path as a std::string so expected lines are built by
// concatenation.
class FindCommandTest : public ::testing::Test {
 protected:
  // a.html  b.TXT  .hidden.html  pipe.fifo  sub/ c.html  sub/deep/ d.htm
  void SetUp() override {
    root = dir.path().toStdString();
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("sub/deep")));
    for (const char* name : {"a.html", "b.TXT", ".hidden.html", "sub/c.html", "sub/deep/d.htm"})
      WriteAll(dir.filePath(QString::fromUtf8(name)), "12345");
    // The pipe is neither a regular file nor a folder; the options test finds it under the system
    // attribute, and the plain listing still shows it.
    ASSERT_EQ(mkfifo((root + "/pipe.fifo").c_str(), 0644), 0);
  }
  // Prepending in this order puts "find" first and the root second, ahead of the caller's options;
  // EXPECT rather than ASSERT still returns the lines when the status is wrong, with the error
  // output in the message.
  std::vector<std::string> Find(QStringList args, int status = 0) {
    args.prepend(dir.path());
    args.prepend(QStringLiteral("find"));
    const Outcome r = Webmaster(args);
    EXPECT_EQ(r.status, status) << r.err;
    return Lines(r.out);
  }
  QTemporaryDir dir;
  std::string root;
};

TEST_F(FindCommandTest, ListsAcceptedEntriesLevelByLevel) {
  const std::string r = root + "/";
  const std::vector<std::string> lines = Find({});
  // With no options nothing is filtered: the hidden file, the pipe and both folders are listed
  // along with the files.
  ASSERT_EQ(lines.size(), 8u);
  // The root's five entries in the file system's order, then sub's two, then deep's one.
  EXPECT_EQ(Sorted({lines.begin(), lines.begin() + 5}),
            Sorted({r + "a.html", r + "b.TXT", r + ".hidden.html", r + "pipe.fifo", r + "sub"}));
  // Stops one short of the end, leaving deep's single entry to the exact check below; only the
  // order between levels is fixed.
  EXPECT_EQ(Sorted({lines.begin() + 5, lines.end() - 1}),
            Sorted({r + "sub/c.html", r + "sub/deep"}));
  EXPECT_EQ(lines.back(), r + "sub/deep/d.htm");
}

TEST_F(FindCommandTest, OptionsChooseEntries) {
  const std::string r = root + "/";
  // The first case shows that masks ignore case (*.txt takes b.TXT), that *.htm does not take
  // .html, so a mask matches the whole name, and that repeated masks add up; "hidden,system" takes
  // entries with either attribute.
  const struct {
    QStringList args;
    std::vector<std::string> lines;
  } cases[] = {
      {{"--mask", "*.htm", "--mask", "*.txt"}, {r + "b.TXT", r + "sub/deep/d.htm"}},
      {{"--mask", "*.html", "--exclude", ".*"}, {r + "a.html", r + "sub/c.html"}},
      {{"--mask", "*.html", "--no-subfolders"}, {r + ".hidden.html", r + "a.html"}},
      {{"--attributes", "directory"}, {r + "sub", r + "sub/deep"}},
      {{"--attributes", "hidden,system"}, {r + ".hidden.html", r + "pipe.fifo"}},
      {{"--attributes", "any", "--mask", "*.fifo"}, {r + "pipe.fifo"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Sorted(Find(c.args)), Sorted(c.lines)) << c.args.join(' ').toStdString();
}

TEST_F(FindCommandTest, JsonGivesTheRecordAndTheStatisticsLast) {
  const std::vector<std::string> lines = Find({"--json", "--mask", "*.htm*"});
  // *.htm* takes the four page files at the three levels and none of the folders, b.TXT or the
  // pipe: four records plus the statistics line.
  ASSERT_EQ(lines.size(), 5u);
  bool sawA = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    const QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(lines[i])).object();
    if (o[QStringLiteral("name")].toString() != QLatin1String("a.html")) continue;
    sawA = true;
    EXPECT_EQ(o[QStringLiteral("path")].toString().toStdString(), root + "/a.html");
    EXPECT_EQ(o[QStringLiteral("size")].toInteger(), 5);
    EXPECT_EQ(o[QStringLiteral("attributes")].toArray(), QJsonArray{QStringLiteral("archive")});
    // Local time of the file's last write, to the millisecond.
    const QString written = o[QStringLiteral("modified")].toString();
    EXPECT_TRUE(QDateTime::fromString(written, Qt::ISODateWithMs).isValid()) << lines[i];
    // The file was written in SetUp, so its time must lie within ten minutes of now.
    EXPECT_LT(
        std::abs(
            QDateTime::fromString(written, Qt::ISODateWithMs).secsTo(QDateTime::currentDateTime())),
        600);
  }
  EXPECT_TRUE(sawA);
  const QJsonObject stats = QJsonDocument::fromJson(QByteArray::fromStdString(lines.back()))
                                .object()[QStringLiteral("statistics")]
                                .toObject();
  // Four files (a.html, .hidden.html, sub/c.html, sub/deep/d.htm) in three folders (the root, sub
  // and deep); no folder matches the mask, so directoriesFound is 0.
  EXPECT_EQ(stats[QStringLiteral("filesFound")].toInt(), 4);
  EXPECT_EQ(stats[QStringLiteral("foldersWithFiles")].toInt(), 3);
  EXPECT_EQ(stats[QStringLiteral("directoriesFound")].toInt(), 0);
  EXPECT_TRUE(stats.contains(QStringLiteral("elapsedMs")));
}

TEST_F(FindCommandTest, NamesThatCouldDriveTheTerminalAreEscaped) {
  // The name holds the bell control byte; the listing must show it as the four characters \x07
  // instead.
  WriteAll(dir.filePath(QStringLiteral("bell\a.txt")), "x");
  EXPECT_EQ(Find({"--mask", "bell*", "--no-subfolders"}),
            std::vector<std::string>{root + "/bell\\x07.txt"});
}

TEST_F(FindCommandTest, FailuresAndWrongUse) {
  // Wrong use exits with 2 and leaves standard output empty; the number in parentheses agrees with
  // a one-based position in the mask: 3 for the unclosed [, 2 for the - in [-a].
  const struct {
    QStringList args;
    int status;
    std::string message;
  } cases[] = {
      {{"--mask", "*.[ch"}, 2, "'*.[ch' is an invalid mask at (3)"},
      {{"--exclude", "[-a]"}, 2, "'[-a]' is an invalid mask at (2)"},
      {{"--attributes", "archive,shiny"}, 2, "unknown attribute 'shiny'"},
  };
  for (const auto& c : cases) {
    QStringList args = c.args;
    args.prepend(dir.path());
    args.prepend(QStringLiteral("find"));
    const Outcome r = Webmaster(args);
    EXPECT_EQ(r.status, c.status) << c.message;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A root that does not exist is a failure of the run, status 1, not wrong use, and the message
  // carries the system's error text.
  const Outcome missing = Webmaster({"find", dir.filePath(QStringLiteral("missing"))});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("cannot list " + root + "/missing: No such file or directory"),
            std::string::npos)
      << missing.err;
}

// A root or a mask that is not UTF-8 is taken as its bytes: before, both arrived as U+FFFD and
// the root could not be listed.
TEST_F(FindCommandTest, RootsAndMasksThatAreNotUtf8AreTakenAsTheirBytes) {
  const std::string folder = root + "/\xe9t\xe9";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // Only the first name has the mask's raw non-UTF-8 byte; the second has a two-byte UTF-8
  // sequence in its place and the third is plain ASCII.
  for (const char* name : {"caf\xe9.html", "caf\xc3\xa9.html", "cafe.html"})
    std::fclose(std::fopen((folder + "/" + name).c_str(), "w"));
  // WebmasterBytes hands over the arguments as raw bytes, so the mask must match byte for byte and
  // take exactly one of the three files.
  const Outcome r = WebmasterBytes({"find", folder, "--mask", "*\xe9.*"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, folder + "/caf\xe9.html\n");
}

}  // namespace
