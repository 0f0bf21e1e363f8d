// webmaster swap run as a real process on temporary trees: what it lists, what it writes, and
// how it refuses and fails.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cerrno>
#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "FileTestSupport.h"
#include "SwapFolder.h"
#include "WebmasterHarness.h"

namespace {

class SwapCommandTest : public SwapFolderTest {};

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
  Put("a.txt", "a");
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
      // Every mask is checked before the first file is read, not when a name first reaches it.
      {{"swap", dir.path(), "--find", "a", "--replace", "b", "--mask", "*.txt", "--mask", "[abc"},
       "webmaster: '[abc' is an invalid mask at (1)\nSee 'webmaster swap --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Get("a.txt"), "a");
}

TEST_F(SwapCommandTest, FailuresExitOneAfterListingWhatWasDone) {
  // A walk that fails names the folder and the reason after the window's message.
  const Outcome missing = Webmaster(
      {"swap", dir.filePath("missing"), "--find", "a", "--replace", "b"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "webmaster: Error during the search operation !\nwebmaster: cannot list " +
                             P("missing") + ": No such file or directory\n");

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

// Arguments are bytes: a text or a folder name that is not UTF-8 is matched as given, neither
// turned into U+FFFD nor mixed up with the same letter in UTF-8.
TEST_F(SwapCommandTest, ArgumentsThatAreNotUtf8AreTakenAsTheirBytes) {
  const std::string root = dir.path().toStdString() + "/\xe9t\xe9";
  const std::string name = "f\xe9.txt";
  const std::string file = root + "/" + name;
  const std::string content = "[\xe9][\xc3\xa9][\xed\xb2\x80][\xf0\x9f\x98\x80][\xef\xbf\xbd]";
  const struct {
    const char* what;
    std::string find, result;
  } cases[] = {
      {"a lone Latin-1 byte", "\xe9", "[_][\xc3\xa9][\xed\xb2\x80][\xf0\x9f\x98\x80][\xef\xbf\xbd]"},
      {"the same letter in UTF-8", "\xc3\xa9", "[\xe9][_][\xed\xb2\x80][\xf0\x9f\x98\x80][\xef\xbf\xbd]"},
      {"an encoded surrogate", "\xed\xb2\x80", "[\xe9][\xc3\xa9][_][\xf0\x9f\x98\x80][\xef\xbf\xbd]"},
      {"a character past U+FFFF", "\xf0\x9f\x98\x80", "[\xe9][\xc3\xa9][\xed\xb2\x80][_][\xef\xbf\xbd]"},
      {"a cut sequence", "\xf0\x9f\x98", "[\xe9][\xc3\xa9][\xed\xb2\x80][_\x80][\xef\xbf\xbd]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(mkdir(root.c_str(), 0755) == 0 || errno == EEXIST);
    filetest::Write(file, content);
    const Outcome r = WebmasterBytes({"swap", root, "--find", c.find, "--replace", "_", "--mask",
                                      "*\xe9*"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, file + "\n");
    EXPECT_EQ(filetest::Read(file), c.result);
  }
}

// Links that lead out of the folder, or nowhere, are left alone and reported, and the run goes
// on past them.
TEST_F(SwapCommandTest, LinksLeftAloneAreReportedAsSkipped) {
  QTemporaryDir outside;
  const QString target = outside.filePath("target.txt");
  WriteAll(target, "old");
  Put("site/a.txt", "old");
  Put("site/z.txt", "old");
  ASSERT_TRUE(QFile::link(target, dir.filePath("site/out.txt")));
  ASSERT_TRUE(QFile::link(dir.filePath("site/nothing-here"), dir.filePath("site/gone.txt")));

  const Outcome text = Webmaster({"swap", dir.filePath("site"), "--find", "old", "--replace",
                                  "new", "--mask", "*.txt"});
  EXPECT_EQ(text.status, 0) << text.err;
  EXPECT_EQ(ReadAll(target), "old");
  EXPECT_EQ(Get("site/a.txt"), "new");
  EXPECT_EQ(Get("site/z.txt"), "new");
  std::set<std::string> skipped;
  std::size_t from = 0;
  for (std::size_t nl; (nl = text.err.find('\n', from)) != std::string::npos; from = nl + 1) {
    const std::string line = text.err.substr(from, nl - from);
    const std::size_t at = line.find(": skipped: ");
    ASSERT_NE(at, std::string::npos) << line;
    EXPECT_GT(line.size(), at + 11) << "no reason: " << line;
    skipped.insert(line.substr(0, at));
  }
  EXPECT_EQ(skipped, (std::set<std::string>{"webmaster: " + P("site/out.txt"),
                                            "webmaster: " + P("site/gone.txt")}));

  Put("site/a.txt", "old");
  const Outcome json = Webmaster({"swap", dir.filePath("site"), "--find", "old", "--replace",
                                  "new", "--mask", "*.txt", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(json.err, "");
  std::set<std::string> paths;
  from = 0;
  for (std::size_t nl; (nl = json.out.find('\n', from)) != std::string::npos; from = nl + 1) {
    const QJsonObject line =
        QJsonDocument::fromJson(QByteArray::fromStdString(json.out.substr(from, nl - from))).object();
    if (!line.contains("skipped")) continue;
    EXPECT_EQ(line.size(), 2);
    EXPECT_FALSE(line["skipped"].toString().isEmpty());
    paths.insert(line["path"].toString().toStdString());
  }
  EXPECT_EQ(paths, (std::set<std::string>{P("site/out.txt"), P("site/gone.txt")}));
  EXPECT_EQ(ReadAll(target), "old");
}

// SIGINT (Ctrl-C) or SIGTERM in the middle of a large run: the files rewritten so far are
// listed, every file is wholly old or wholly new, no temporary file is left, and the status
// tells the signal.
TEST_F(SwapCommandTest, AnInterruptedRunListsWhatItDidAndLeavesEveryFileWhole) {
  const std::string block = std::string(1500, 'x') + "old" + std::string(500, 'y');
  const std::string replaced = std::string(1500, 'x') + "new" + std::string(500, 'y');
  std::map<std::string, std::string> files;  // relative path
  for (int f = 0; f < 200; ++f) files["r" + std::to_string(f) + ".txt"] = block;
  for (int d = 0; d < 20; ++d)
    for (int f = 0; f < 500; ++f)
      files["d" + std::to_string(d) + "/f" + std::to_string(f) + ".txt"] = block;
  for (int d = 0; d < 20; ++d) ASSERT_TRUE(QDir(dir.path()).mkpath(QString("d%1").arg(d)));

  for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
    SCOPED_TRACE(status);
    for (const auto& [name, bytes] : files) filetest::Write(P(QString::fromStdString(name)), bytes);
    // The signal goes as soon as the first file of the root has been renamed into place.
    const int watch = inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().toLocal8Bit().constData(), IN_MOVED_TO), 0);
    WebmasterProcess run({"swap", dir.path().toStdString(), "--find", "old", "--replace", "new"});
    pollfd ready{watch, POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, 30000), 1);
    ASSERT_EQ(kill(run.Pid(), signal), 0);
    const Outcome r = run.Wait();
    close(watch);

    EXPECT_EQ(r.status, status) << r.err;
    std::set<std::string> listed;
    std::size_t from = 0;
    for (std::size_t nl; (nl = r.out.find('\n', from)) != std::string::npos; from = nl + 1)
      listed.insert(r.out.substr(from, nl - from).substr(dir.path().size() + 1));
    std::set<std::string> rewritten;
    for (const auto& [name, bytes] : files) {
      const std::string now = Get(QString::fromStdString(name));
      if (now == replaced)
        rewritten.insert(name);
      else
        EXPECT_EQ(now, bytes) << name;
    }
    EXPECT_FALSE(listed.empty());
    EXPECT_EQ(listed, rewritten);
    EXPECT_LT(rewritten.size(), files.size());
    // Nothing but the files written at the start: no temporary file left in any folder.
    std::size_t entries = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path().toStdString()))
      entries += e.is_regular_file();
    EXPECT_EQ(entries, files.size());
  }
}

}  // namespace
