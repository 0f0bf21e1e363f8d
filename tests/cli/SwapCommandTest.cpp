// webmaster swap run as a real process on temporary trees: what it lists, what it writes, and
// how it refuses and fails.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <set>
#include <string>

#include "WebmasterHarness.h"

namespace {

class SwapCommandTest : public ::testing::Test {
 protected:
  QString Put(const QString& relative, const std::string& bytes) {
    const QString path = dir.filePath(relative);
    QDir().mkpath(QFileInfo(path).path());
    WriteAll(path, bytes);
    return path;
  }
  std::string Get(const QString& relative) { return ReadAll(dir.filePath(relative)); }
  std::string P(const QString& relative) { return dir.filePath(relative).toStdString(); }
  QTemporaryDir dir;
};

TEST_F(SwapCommandTest, ListsAndRewritesTheFilesOfTheWindowsMasks) {
  for (const char* name : {"a.txt", "b.htm", "c.html", "d.shtml", "e.css"}) Put(name, "old old\n");
  Put("sub/f.txt", "old\r\n");
  Put("sub/none.txt", "nothing\n");

  const Outcome r = Webmaster({"swap", dir.path(), "--find", "old", "--replace", "new"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The root's files come before the subfolder's; within a folder, the listing's order.
  std::multiset<std::string> lines;
  std::size_t from = 0;
  for (std::size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1)
    lines.insert(r.out.substr(from, nl - from));
  EXPECT_EQ(lines, (std::multiset<std::string>{P("a.txt"), P("b.htm"), P("c.html"), P("d.shtml"),
                                               P("sub/f.txt")}));
  EXPECT_EQ(r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1), P("sub/f.txt") + "\n");
  EXPECT_EQ(Get("a.txt"), "new new\n");
  EXPECT_EQ(Get("sub/f.txt"), "new\r\n");
  EXPECT_EQ(Get("e.css"), "old old\n");

  const QDate born = QFileInfo(dir.filePath("sub/f.txt")).birthTime().date();
  const std::string created = (born.isValid() ? born : QDate::currentDate())
                                  .toString(QStringLiteral("d/M/yyyy")).toStdString();
  const Outcome json = Webmaster({"swap", dir.path(), "--find", "new", "--replace", "x", "--json",
                                  "--mask", "*.txt", "--no-subfolders"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.out, "{\"name\":\"a.txt\",\"path\":\"" + P("a.txt") + "\",\"created\":\"" +
                          created + "\",\"size\":8,\"replacements\":2}\n");
  EXPECT_EQ(Get("sub/f.txt"), "new\r\n");

  const Outcome dry = Webmaster({"swap", dir.path(), "--find", "new", "--replace", "y",
                                 "--dry-run", "--mask", "*.txt"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(dry.out, P("sub/f.txt") + "\n");
  EXPECT_EQ(Get("sub/f.txt"), "new\r\n");
}

TEST_F(SwapCommandTest, TextFilesAreTakenByteForByte) {
  // A final line break of the file is part of the text, as one typed at the end of the box.
  Put("page.html", "<p>\nold\n</p>\nold</p>");
  const QString find = Put("find.bin", "old\n");
  const QString replace = Put("replace.bin", "new\r\nline\r\n");
  const Outcome r = Webmaster({"swap", dir.path(), "--find-file", find, "--replace-file", replace,
                               "--json", "--mask", "*.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("\"replacements\":1}"), std::string::npos) << r.out;
  EXPECT_EQ(Get("page.html"), "<p>\nnew\nline\n</p>\nold</p>");
}

TEST_F(SwapCommandTest, RefusalsAndUsageErrors) {
  struct Case {
    QStringList args;
    std::string err;
  };
  const Case cases[] = {
      {{"swap", "/", "--find", "a", "--replace", "b"}, "webmaster: Please specify path better\n"},
      {{"swap", " / ", "--find", "a", "--replace", "b"}, "webmaster: Please specify path better\n"},
      {{"swap", " \t", "--find", "a", "--replace", "b"}, "webmaster: You must enter a pathname !\n"},
      {{"swap", dir.path(), "--replace", "b"},
       "webmaster: give one of --find and --find-file\nSee 'webmaster swap --help'.\n"},
      {{"swap", dir.path(), "--find", "a", "--find-file", "x", "--replace", "b"},
       "webmaster: give one of --find and --find-file\nSee 'webmaster swap --help'.\n"},
      {{"swap", dir.path(), "--find", "", "--replace", "b"},
       "webmaster: the text to find is empty\nSee 'webmaster swap --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
}

TEST_F(SwapCommandTest, FailuresExitOneAfterListingWhatWasDone) {
  const Outcome missing = Webmaster(
      {"swap", dir.filePath("missing"), "--find", "a", "--replace", "b"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "webmaster: Error during the search operation !\n");

  Put("first/a.txt", "old");
  Put("first/sub/b.txt", "old");
  const QString locked = Put("first/locked.txt", "old");
  chmod(locked.toLocal8Bit().constData(), 0444);
  const Outcome r = Webmaster({"swap", dir.filePath("first"), "--find", "old", "--replace", "new"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: " + P("first/locked.txt") +
                       ": cannot be written: the file is read-only\n");
  EXPECT_EQ(Get("first/sub/b.txt"), "old");
  EXPECT_EQ(Get("first/locked.txt"), "old");
  // a.txt comes before or after the locked file in the listing; listed exactly when rewritten.
  EXPECT_EQ(r.out == P("first/a.txt") + "\n", Get("first/a.txt") == "new") << r.out;
}

}  // namespace
