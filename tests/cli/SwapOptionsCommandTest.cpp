// webmaster swap's options beyond the plain replacement, run as a real process on temporary
// trees: patterns and their refusals, the diff preview, the journal and undo, Windows-1252 and
// binary files.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <string>

#include "SwapFolder.h"
#include "WebmasterHarness.h"

namespace {

// The journal that a writing run of swap keeps goes under XDG_DATA_HOME, so each test of this
// fixture points that variable at its own temporary folder, where the undo and diff tests look for
// it as data/webmaster/swap-journal.
class SwapOptionsCommandTest : public SwapFolderTest {
 protected:
  // The old value is read before it is overwritten, so that TearDown can put back what main set
  // for the whole test run.
  void SetUp() override {
    // The journal goes where the test can see it, never into the home folder.
    saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  }
  // Puts back the value read in SetUp, so tests of other fixtures that run later keep the folder
  // main chose.
  void TearDown() override { qputenv("XDG_DATA_HOME", saved); }
  QByteArray saved;
  // Removed with the fixture, so a journal never outlives its test.
  QTemporaryDir data;
};

// The first run uses a pattern with a group, taken back into the replacement as ${1}, and ignores
// case, so both mixed-case addresses are rewritten; --mask keeps it to a.html. The second run
// matches whole words only: "cat" and "Cat" become "dog" while "concatenated" keeps its letters.
TEST_F(SwapOptionsCommandTest, PatternsReplaceAndUnusablePatternsAreAWrongUse) {
  Put("a.html", "mail ann@example.com, Bob@Example.COM\n");
  Put("b.html", "The cat sat on the concatenated Cat.\n");
  Outcome r = Webmaster({"swap", dir.path(), "--regex", "--ignore-case", "--find",
                         "(\\w+)@example\\.com", "--replace", "${1}@example.org", "--mask", "a.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, P("a.html") + "\n");
  EXPECT_EQ(Get("a.html"), "mail ann@example.org, Bob@example.org\n");
  r = Webmaster({"swap", dir.path(), "--word", "--ignore-case", "--find", "cat", "--replace", "dog"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Get("b.html"), "The dog sat on the concatenated dog.\n");

  struct Case {
    QStringList args;
    std::string err;
  };
  // Offsets count from the start of the given text: "a(" fails at 2, its end; "$2" at 0, where the
  // reference starts; "5$ off" at 1, where the "$" stands.
  const Case cases[] = {
      {{"--regex", "--find", "a(", "--replace", "b"},
       "webmaster: a(: missing closing parenthesis at offset 2\n"},
      {{"--regex", "--find", "(a)", "--replace", "$2"},
       "webmaster: $2: no group 2 in the pattern at offset 0\n"},
      {{"--regex", "--find", "a", "--replace", "5$ off"},
       "webmaster: 5$ off: \"$\" must be followed by a group number, {name} or $ (\"$$\" stands "
       "for a \"$\") at offset 1\n"},
      {{"--find", "a", "--replace", "b", "--diff", "--dry-run"},
       "webmaster: give one of --dry-run and --diff\nSee 'webmaster swap --help'.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    // Each case lists only its options; the command and the folder are put in front here.
    r = Webmaster(QStringList{"swap", dir.path()} + c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, "");
  }
  // b.html still holds what the word run wrote, so none of the refused runs wrote anything.
  EXPECT_EQ(Get("b.html"), "The dog sat on the concatenated dog.\n");
}

TEST_F(SwapOptionsCommandTest, DiffPrintsWhatDiffPrintsAndWritesNothing) {
  const std::string page = "<p>1</p>\r\n<p>2 old</p>\r\n<p>3</p>\r\n<p>4</p>\r\n<p>5</p>\r\n"
                           "<p>6</p>\r\n<p>7</p>\r\n<p>8</p>\r\n<p>old 9</p>";
  Put("sub/page.html", page);
  Put("other.html", "nothing\n");
  const Outcome r = Webmaster({"swap", dir.path(), "--find", "old", "--replace", "new\nline",
                               "--diff"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Get("sub/page.html"), page);
  // A diff run writes nothing, so it must not create a journal either.
  EXPECT_FALSE(QDir(data.filePath("webmaster/swap-journal")).exists());
  std::string after = page;
  after.replace(after.find("2 old"), 5, "2 new\r\nline");
  after.replace(after.find("old 9"), 5, "new\r\nline 9");
  WriteAll(data.filePath("after"), after);
  const std::string command = "diff -u --label a/sub/page.html --label b/sub/page.html '" +
                              P("sub/page.html") + "' '" + data.filePath("after").toStdString() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string expected;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) expected.append(buf, n);
  pclose(pipe);
  EXPECT_EQ(r.out, expected);
}

// a.html is given mode 0600 so that the undo can be seen to restore the mode as well as the bytes.
// b.html is edited after the run, so the undo must skip it, which makes its status 1. A second
// undo of the same run is refused, and the journal then marks the run as undone.
TEST_F(SwapOptionsCommandTest, UndoPutsBackTheLastRunOnceAndNamesFilesChangedSince) {
  Put("a.html", "old a\n");
  Put("b.html", "old b\n");
  chmod(dir.filePath("a.html").toLocal8Bit().constData(), 0600);
  Outcome r = Webmaster({"swap", dir.path(), "--find", "old", "--replace", "new"});
  EXPECT_EQ(r.status, 0) << r.err;
  Put("b.html", "edited\n");

  r = Webmaster({"swap", "--journal"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The run's identifier is everything before the first tab of the journal's line.
  const std::string run = r.out.substr(0, r.out.find('\t'));
  // The journal records the folder with its links resolved, so the expected text uses the
  // canonical path of the temporary folder.
  const std::string root = QFileInfo(dir.path()).canonicalFilePath().toStdString();
  // run, time, files, folder, text found
  const std::string rest = r.out.substr(run.size() + 1);
  // Compared from " UTC\t" on, so the time itself, which differs on every run, is not checked.
  EXPECT_EQ(rest.substr(rest.find(" UTC\t")), " UTC\t2 files\t" + root + "\told\n") << r.out;

  r = Webmaster({"swap", "--undo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "restored " + root + "/a.html\nrun " + run + ": 1 restored, 1 skipped\n");
  EXPECT_EQ(r.err, "webmaster: " + root + "/b.html: skipped: it changed since the run\n");
  EXPECT_EQ(Get("a.html"), "old a\n");
  struct stat st;
  ASSERT_EQ(stat(dir.filePath("a.html").toLocal8Bit().constData(), &st), 0);
  // The mask keeps the permission bits and drops the file type bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(Get("b.html"), "edited\n");

  r = Webmaster({"swap", "--undo"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: run " + run + " was already undone\n");
  r = Webmaster({"swap", "--journal"});
  // The last 8 bytes are exactly "\tundone\n", the mark at the end of the undone run's line.
  EXPECT_EQ(r.out.substr(r.out.size() - 8), "\tundone\n");
  r = Webmaster({"swap", "--undo", "no-such-run"});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err.substr(0, 24), "webmaster: no-such-run: ");
}

// With --legacy, the find and replace texts, given in UTF-8, are matched and written in the file's
// single-byte form. With --skip-binary, logo.html is left alone because it holds a NUL byte; its
// 12-byte length is given to std::string so the bytes after the NUL are kept.
TEST_F(SwapOptionsCommandTest, Windows1252AndBinaryFilesWithTheirOptions) {
  Put("latin.html", "<p>Caf\xE9</p>\n");
  Put("logo.html", std::string("\x89PNG\0 Caf\xC3\xA9", 12));
  Outcome r = Webmaster({"swap", dir.path(), "--find", "Caf\xC3\xA9", "--replace", "Th\xC3\xA9",
                         "--legacy", "--skip-binary"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, P("latin.html") + "\n");
  EXPECT_EQ(r.err, "webmaster: " + P("logo.html") +
                       ": skipped: it holds a NUL byte in its first 8 KB (a binary file)\n");
  EXPECT_EQ(Get("latin.html"), "<p>Th\xE9</p>\n");
  EXPECT_EQ(Get("logo.html"), std::string("\x89PNG\0 Caf\xC3\xA9", 12));
}

}  // namespace
