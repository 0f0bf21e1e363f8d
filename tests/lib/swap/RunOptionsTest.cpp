// Runs with the options beyond the plain replacement, on real folders: patterns, binary files,
// Windows-1252 files, the preview and its application, and the undo journal.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "Journal.h"
#include "Preview.h"
#include "Swap.h"

namespace {

namespace fs = std::filesystem;
using filetest::Read;
using filetest::Write;

// Returns the permission bits together with setuid, setgid and sticky, which is what the 07777
// mask keeps. A failed stat is reported as a test failure.
mode_t Mode(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Each test gets a fresh temporary folder holding site/ and site/sub/. The journal folder sits
// beside site, outside the root the runs walk.
class SwapOptions : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp rewrites the XXXXXX in place, so the template must be a writable array. dir then
    // takes the created name.
    char pattern[] = "/tmp/swap-options-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    site = dir / "site";
    journal = (dir / "journal").string();
    fs::create_directories(site / "sub");
  }
  // Puts plain modes back on every entry before removal, since tests narrow file modes. Links are
  // skipped because chmod would act on their target.
  void TearDown() override {
    for (const auto& e : fs::recursive_directory_iterator(dir))
      if (!e.is_symlink()) chmod(e.path().c_str(), e.is_directory() ? 0755 : 0644);
    fs::remove_all(dir);
  }

  // The root ends in "/" and only *.html files are taken, so a row reads as site + "/a.html" and
  // .txt files stay untouched.
  swapcore::RunOptions Options(std::string find, std::string replace, swapcore::MatchOptions match = {}) {
    swapcore::RunOptions o;
    o.root = site.string() + "/";
    o.masks = {"*.html"};
    o.find = std::move(find);
    o.replace = std::move(replace);
    o.match = match;
    return o;
  }

  // Rows and skipped files of one run, as "path: count" and "path: reason".
  struct Seen {
    // rows holds "path: replacements" for each rewritten file; skipped holds "path: reason".
    std::vector<std::string> rows, skipped;
    swapcore::RunOutcome outcome;
  };
  // journaled picks RunWithJournal, which records the run in the fixture's journal folder so Undo
  // and ListRuns can find it.
  Seen RunAndSee(const swapcore::RunOptions& options, bool journaled = false) {
    Seen seen;
    swapcore::RunEvents events;
    events.onRow = [&](const swapcore::Row& r) {
      seen.rows.push_back(r.file.Path + r.file.Name + ": " + std::to_string(r.replacements));
    };
    events.onSkipped = [&](const std::string& path, const std::string& why) {
      seen.skipped.push_back(path + ": " + why);
    };
    seen.outcome = journaled ? swapcore::RunWithJournal(options, events, journal)
                             : swapcore::Run(options, events);
    return seen;
  }

  fs::path dir, site;
  std::string journal;
};

// The faulty pattern must throw before onFolder fires. The offset 2 here is the end of "a(".
TEST_F(SwapOptions, APatternThatDoesNotCompileIsRefusedBeforeAnyFolderIsOpened) {
  Write(site / "a.html", "x");
  bool walked = false;
  swapcore::RunEvents events;
  events.onFolder = [&](const std::string&) { walked = true; };
  try {
    swapcore::Run(Options("a(", "b", {.regex = true}), events);
    ADD_FAILURE() << "accepted";
  } catch (const swapcore::PatternError& e) {
    EXPECT_STREQ(e.what(), "a(: missing closing parenthesis at offset 2");
  }
  EXPECT_FALSE(walked);
}

TEST_F(SwapOptions, ARegexRunRewritesTheMatchingFilesOnly) {
  Write(site / "a.html", "<b>old</b> <B>OLD</B>\r\n");
  Write(site / "sub" / "b.html", "nothing here\n");
  Write(site / "c.txt", "<b>old</b>\n");
  const Seen seen = RunAndSee(Options("<b>(\\w+)</b>", "<strong>$1</strong>", {.regex = true, .ignoreCase = true}));
  EXPECT_EQ(seen.rows, std::vector<std::string>{site.string() + "/a.html: 2"});
  EXPECT_EQ(Read(site / "a.html"), "<strong>old</strong> <strong>OLD</strong>\r\n");
  EXPECT_EQ(Read(site / "c.txt"), "<b>old</b>\n");
}

// early.html has a NUL within its first bytes. late.html has its NUL only after 9000 bytes, which
// the binary check does not catch, so late.html is rewritten even with skipBinary on.
TEST_F(SwapOptions, BinaryFilesAreSkippedOnlyWhenAsked) {
  const std::string early = std::string("GIF89a\0old", 10);
  const std::string late = std::string(9000, 'x') + std::string("\0old", 4);
  Write(site / "early.html", early);
  Write(site / "late.html", late);
  swapcore::RunOptions options = Options("old", "new");
  options.skipBinary = true;
  Seen seen = RunAndSee(options);
  EXPECT_EQ(seen.skipped, std::vector<std::string>{site.string() + "/early.html: " + swapcore::kBinarySkipped});
  EXPECT_EQ(Read(site / "early.html"), early);
  EXPECT_EQ(Read(site / "late.html"), std::string(9000, 'x') + std::string("\0new", 4));
  // With skipBinary off, the early NUL no longer matters and the file is rewritten with its NUL
  // kept.
  options.skipBinary = false;
  seen = RunAndSee(options);
  EXPECT_TRUE(seen.skipped.empty());
  EXPECT_EQ(Read(site / "early.html"), std::string("GIF89a\0new", 10));
}

// Without legacy, only the UTF-8 page matches, so there is one row. With legacy, both pages match,
// each in its own encoding. "lait" is ASCII, so it reads the same in both.
TEST_F(SwapOptions, AWindows1252FileIsMatchedWithTheOption) {
  Write(site / "old.html", "<p>Caf\xE9 cr\xE8me</p>\n");
  Write(site / "new.html", "<p>Caf\xC3\xA9 cr\xC3\xA8me</p>\n");
  EXPECT_EQ(RunAndSee(Options("Caf\xC3\xA9", "Th\xC3\xA9")).rows.size(), 1u);
  EXPECT_EQ(Read(site / "old.html"), "<p>Caf\xE9 cr\xE8me</p>\n");
  EXPECT_EQ(RunAndSee(Options("cr\xC3\xA8me", "lait", {.legacy = true})).rows.size(), 2u);
  EXPECT_EQ(Read(site / "old.html"), "<p>Caf\xE9 lait</p>\n");
  EXPECT_EQ(Read(site / "new.html"), "<p>Th\xC3\xA9 lait</p>\n");
}

// The nested quantifiers cannot reach $ because of the trailing "b", and LIMIT_MATCH caps the
// attempts at 1000. The failure becomes the outcome's fileError, naming the file and the reason,
// instead of an exception.
TEST_F(SwapOptions, AMatchThatCannotBeCompletedEndsTheRunNamingTheFile) {
  Write(site / "a.html", std::string(40, 'a') + "b");
  const Seen seen = RunAndSee(Options("(*LIMIT_MATCH=1000)(a+)+$", "x", {.regex = true}));
  ASSERT_TRUE(seen.outcome.fileError);
  EXPECT_EQ(*seen.outcome.fileError,
            site.string() + "/a.html: the pattern could not be matched: match limit exceeded");
}

TEST_F(SwapOptions, APreviewShowsWhatDiffShowsAndWritesNothing) {
  const std::string page = "<html>\r\n<p>one old</p>\r\n<p>two</p>\r\n</html>";
  Write(site / "sub" / "a.html", page);
  Write(site / "b.html", "no match\n");
  // A relative link target is resolved from the link's own folder, so link.html reaches
  // site/sub/a.html.
  fs::create_symlink("sub/a.html", site / "link.html");
  const auto result = swapcore::Preview(Options("old", "new\nline"));
  // The link's target is the same file: it is previewed once.
  ASSERT_EQ(result.files.size(), 1u);
  const swapcore::PreviewFile& f = result.files[0];
  EXPECT_EQ(Read(site / "sub" / "a.html"), page);
  // The LF in the replacement comes out as CR LF, the page's own break style, and the page on disk
  // is left unchanged.
  const std::string after = "<html>\r\n<p>one new\r\nline</p>\r\n<p>two</p>\r\n</html>";
  EXPECT_EQ(f.after, after);
  EXPECT_EQ(f.target, fs::canonical(site / "sub" / "a.html").string());
  EXPECT_EQ(f.replacements, 1u);
  // Named by the path the run reached it by first, inside the root folder.
  const std::string name = f.path.substr(site.string().size() + 1);
  EXPECT_TRUE(name == "link.html" || name == "sub/a.html") << name;
  Write(dir / "after", after);
  // The paths are single-quoted for the shell. The diff of the real file against the expected
  // text, with a/ and b/ labels, must equal the preview's diff byte for byte.
  FILE* pipe = popen(("diff -u --label a/" + name + " --label b/" + name + " '" +
                      (site / "sub" / "a.html").string() + "' '" + (dir / "after").string() + "'").c_str(),
                     "r");
  std::string expected;
  char buf[4096];
  for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) expected.append(buf, n);
  pclose(pipe);
  EXPECT_EQ(f.diff, expected);
}

// b.html is edited after the preview, so applying must refuse it. a.html is written, keeps its
// 0640 mode, and is journaled so Undo can put it back.
TEST_F(SwapOptions, ApplyingAPreviewWritesWhatItShowedAndRefusesFilesChangedSince) {
  Write(site / "a.html", "old a\n");
  Write(site / "b.html", "old b\n");
  chmod((site / "a.html").c_str(), 0640);
  const auto preview = swapcore::Preview(Options("old", "new"));
  ASSERT_EQ(preview.files.size(), 2u);
  Write(site / "b.html", "old b, edited\n");
  swapcore::JournalRecorder recorder(journal, site.string(), "old");
  const swapcore::ApplyReport report = swapcore::ApplyPreview(preview.files, &recorder);
  EXPECT_EQ(report.rewritten, std::vector<std::string>{site.string() + "/a.html"});
  ASSERT_EQ(report.refused.size(), 1u);
  EXPECT_EQ(report.refused[0].first, site.string() + "/b.html");
  EXPECT_EQ(report.refused[0].second, "it changed since the preview");
  EXPECT_EQ(Read(site / "a.html"), "new a\n");
  EXPECT_EQ(Mode(site / "a.html"), 0640u);
  EXPECT_EQ(Read(site / "b.html"), "old b, edited\n");
  // After Finish, the journal holds the applied run, and Undo restores its one rewritten file.
  EXPECT_FALSE(recorder.Finish().empty());
  EXPECT_EQ(swapcore::Undo(journal).restored.size(), 1u);
  EXPECT_EQ(Read(site / "a.html"), "old a\n");
}

// The mode and contents are changed between the runs and the undo, to show which changes Undo puts
// back and which it refuses.
TEST_F(SwapOptions, UndoPutsBackWhatTheRunChangedAndSkipsFilesChangedSince) {
  Write(site / "a.html", "old a\n");
  Write(site / "sub" / "b.html", "old b\n");
  Write(site / "sub" / "c.html", "old c\n");
  Write(site / "d.html", "nothing\n");
  chmod((site / "a.html").c_str(), 0600);
  // The plain replacement streams the file; a pattern reads it whole: both are journaled.
  EXPECT_EQ(RunAndSee(Options("old", "new"), true).rows.size(), 3u);
  // The second run works on the first run's output, "new" to "NeW", with $1 being "e". So the two
  // runs touch the same three files.
  EXPECT_EQ(RunAndSee(Options("n(e)w", "N$1W", {.regex = true}), true).rows.size(), 3u);
  chmod((site / "a.html").c_str(), 0644);
  Write(site / "sub" / "c.html", "edited by hand\n");

  // ListRuns is oldest first: runs[1] is the regex run, and its root is stored in canonical form.
  const auto runs = swapcore::ListRuns(journal);
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[1].find, "n(e)w");
  EXPECT_EQ(runs[1].root, fs::canonical(site).string());
  EXPECT_EQ(runs[1].files.size(), 3u);
  // Only the shape of the time text is checked, by comparing its length with a date-and-time text.
  EXPECT_EQ(runs[1].time.size(), std::string("2026-12-15 17:10:00").size());

  // Without an id, Undo takes the latest run. c.html was edited by hand, so it is skipped, and the
  // other two go back to the first run's output.
  swapcore::UndoReport last = swapcore::Undo(journal);
  EXPECT_EQ(last.run.id, runs[1].id);
  EXPECT_EQ(last.restored.size(), 2u);
  ASSERT_EQ(last.skipped.size(), 1u);
  EXPECT_EQ(last.skipped[0].first, fs::canonical(site / "sub" / "c.html").string());
  EXPECT_EQ(last.skipped[0].second, "it changed since the run");
  EXPECT_EQ(Read(site / "a.html"), "new a\n");
  // The original mode comes back with the bytes.
  EXPECT_EQ(Mode(site / "a.html"), 0600u);
  EXPECT_TRUE(swapcore::ListRuns(journal)[1].undone);
  try {
    swapcore::Undo(journal);
    ADD_FAILURE() << "undone twice";
  } catch (const swapcore::JournalError& e) {
    EXPECT_EQ(std::string(e.what()), "run " + runs[1].id + " was already undone");
  }
  // Undoing the first run by id restores a and b to their originals. c is skipped again because it
  // no longer holds what that run wrote.
  const swapcore::UndoReport first = swapcore::Undo(journal, runs[0].id);
  EXPECT_EQ(first.restored.size(), 2u);
  EXPECT_EQ(Read(site / "a.html"), "old a\n");
  EXPECT_EQ(Read(site / "sub" / "b.html"), "old b\n");
  EXPECT_EQ(Read(site / "sub" / "c.html"), "edited by hand\n");
  try {
    // An id matching no recorded run throws a JournalError with UnknownRun set, rather than the
    // already-undone message.
    swapcore::Undo(journal, "20000101-000000-000000-1");
    ADD_FAILURE() << "an unknown run undone";
  } catch (const swapcore::JournalError& e) {
    EXPECT_TRUE(e.UnknownRun());
  }
}

TEST_F(SwapOptions, ACopyThatNoLongerHoldsTheOriginalIsNotPutBack) {
  Write(site / "a.html", "old a\n");
  Write(site / "b.html", "old b\n");
  RunAndSee(Options("old", "new"), true);
  const auto runs = swapcore::ListRuns(journal);
  ASSERT_EQ(runs.size(), 1u);
  // As a copy the disk never received before a crash would be: the second original is "old ?\n".
  const fs::path copy = fs::path(journal) / runs[0].id / "originals";
  std::string originals = Read(copy);
  ASSERT_EQ(originals.size(), 12u);
  originals[6] = 'X';
  Write(copy, originals);
  const swapcore::UndoReport report = swapcore::Undo(journal);
  EXPECT_EQ(report.restored.size(), 1u);
  ASSERT_EQ(report.skipped.size(), 1u);
  EXPECT_EQ(report.skipped[0].second, "the journal's copy of it is damaged (" + copy.string() + ")");
  // The file of the damaged copy keeps what the run wrote.
  const std::string a = Read(site / "a.html"), b = Read(site / "b.html");
  // The file order in the copy follows the walk, so either file may be the damaged one. That one
  // keeps "new", while the other is restored.
  EXPECT_TRUE((a == "old a\n" && b == "new b\n") || (a == "new a\n" && b == "old b\n")) << a << b;
}

// Each of the 22 runs rewrites a.html, which goes from "0" to "22". Only the last kJournalRuns
// runs are kept: the finds "2" to "21", so the runs for "0" and "1" are dropped.
TEST_F(SwapOptions, OnlyCompleteRunsAreTrustedAndTheOldestGo) {
  Write(site / "a.html", "0");
  for (int i = 0; i < 22; ++i) {
    EXPECT_EQ(RunAndSee(Options(std::to_string(i), std::to_string(i + 1)), true).rows.size(), 1u);
  }
  // Nothing to replace: no run recorded.
  RunAndSee(Options("absent", "x"), true);
  auto runs = swapcore::ListRuns(journal);
  ASSERT_EQ(runs.size(), swapcore::kJournalRuns);
  EXPECT_EQ(runs.front().find, "2");
  EXPECT_EQ(runs.back().find, "21");
  // A run cut short, and a folder whose record is torn, are not runs.
  fs::create_directories(fs::path(journal) / ".partial-99991231-000000-000000-1");
  fs::create_directories(fs::path(journal) / "99991231-000000-000000-1");
  Write(fs::path(journal) / "99991231-000000-000000-1" / "run", "webmaster-swap-journal 1\ntime x\nfiles 2\n");
  runs = swapcore::ListRuns(journal);
  ASSERT_EQ(runs.size(), swapcore::kJournalRuns);
  EXPECT_EQ(swapcore::Undo(journal).run.find, "21");
  EXPECT_EQ(Read(site / "a.html"), "21");
}

}  // namespace
