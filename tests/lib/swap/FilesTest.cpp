// The replacement on real files and folders: what is written, what is left alone, and how a run
// ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "FileIo.h"
#include "FileTestSupport.h"
#include "Swap.h"

namespace {

namespace fs = std::filesystem;
using filetest::AsNobody;
using filetest::Names;
using filetest::Read;
using filetest::Write;
using swapcore::SwapFile;

// Uses lstat, so a symlink reports its own type rather than its target's; ALinkStaysALink relies
// on this for S_ISLNK, and the rewrite test uses it to compare the permission bits.
mode_t Mode(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(lstat(p.c_str(), &st), 0);
  return st.st_mode;
}

// Uses stat, which follows links, and returns only the modification time; the first test uses it
// to show that a file with no match keeps the time set by utimensat.
timespec ModifiedAt(const fs::path& p) {
  struct stat st;
  EXPECT_EQ(stat(p.c_str(), &st), 0);
  return st.st_mtim;
}

// Each test gets its own fresh folder under /tmp. mkdtemp creates the folder with mode 0700, and
// the chmod to 0755 lets a process started through AsNobody reach the files inside.
class SwapFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/swap-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    chmod(dir.c_str(), 0755);
  }
  // Tests leave folders at 0555 or 0, where remove_all could not delete their entries. The chmod
  // on each entry happens before the iterator descends into it, so a mode-0 folder is already open
  // to list by the time it is entered. Symlinks are skipped so that no chmod reaches outside dir.
  void TearDown() override {
    // Give every folder back its rights, so that it can be removed.
    for (const auto& e : fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied))
      if (e.is_directory() && !e.is_symlink()) chmod(e.path().c_str(), 0755);
    // The recursive iterator never yields dir itself, and some tests change its mode, so it is
    // reset separately.
    chmod(dir.c_str(), 0755);
    fs::remove_all(dir);
  }
  fs::path dir;
};

// "absent" never occurs, so the file is never opened for writing. Its mode 0555 therefore causes
// no refusal, and the modification time set below (1000000000 seconds) survives.
TEST_F(SwapFiles, AFileWithoutTheTextKeepsItsBytesAndTime) {
  const fs::path p = dir / "script.sh";
  Write(p, "#!/bin/sh\necho hi\n");
  chmod(p.c_str(), 0555);  // read-only too: nothing to write, so nothing to refuse
  // The two entries are the access time and the modification time; flag 0 follows links.
  const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), old, 0), 0);
  const swapcore::FileResult r = SwapFile(p, "absent", "x", true);
  EXPECT_TRUE(r.regular);
  EXPECT_EQ(r.replacements, 0u);
  EXPECT_EQ(Read(p), "#!/bin/sh\necho hi\n");
  EXPECT_EQ(ModifiedAt(p).tv_sec, 1000000000);
}

// The same file is rewritten once per mode, including 04750 with the set-user-ID bit. Masking with
// 07777 compares all permission and special bits, and Names shows no temporary file remains beside
// it.
TEST_F(SwapFiles, ARewriteKeepsPermissionsAndLeavesNoTemporaryFile) {
  for (const mode_t mode : {0644, 0600, 0755, 04750}) {
    SCOPED_TRACE(mode);
    const fs::path p = dir / "page.html";
    Write(p, "<p>old</p>\r\n<p>old</p>");
    ASSERT_EQ(chmod(p.c_str(), mode), 0);
    // One "old" on each side of the CRLF gives 2; the CRLF must come through byte for byte.
    EXPECT_EQ(SwapFile(p, "old", "new", true).replacements, 2u);
    EXPECT_EQ(Read(p), "<p>new</p>\r\n<p>new</p>");
    EXPECT_EQ(Mode(p) & 07777, mode);
    EXPECT_EQ(Names(dir), std::vector<std::string>{"page.html"});
  }
}

// A fourth argument of false still counts both matches but leaves the bytes as they were.
TEST_F(SwapFiles, ADryRunCountsAndWritesNothing) {
  const fs::path p = dir / "a.txt";
  Write(p, "old old");
  EXPECT_EQ(SwapFile(p, "old", "new", false).replacements, 2u);
  EXPECT_EQ(Read(p), "old old");
}

// The link is relative. Afterwards it must still be a link with the same text, its target must
// hold the new bytes, and no temporary file may remain beside the target.
TEST_F(SwapFiles, ALinkStaysALinkAndItsTargetIsRewritten) {
  fs::create_directory(dir / "elsewhere");
  const fs::path target = dir / "elsewhere" / "real.txt";
  Write(target, "old\n");
  const fs::path link = dir / "link.txt";
  fs::create_symlink("elsewhere/real.txt", link);
  EXPECT_EQ(SwapFile(link, "old", "new", true).replacements, 1u);
  EXPECT_TRUE(S_ISLNK(Mode(link)));
  EXPECT_EQ(fs::read_symlink(link), "elsewhere/real.txt");
  EXPECT_EQ(Read(target), "new\n");
  EXPECT_EQ(Names(dir / "elsewhere"), std::vector<std::string>{"real.txt"});
}

// With the owner's write bit clear, SwapFile must throw the fixed "read-only" message; if it
// returns normally instead, ADD_FAILURE records that.
TEST_F(SwapFiles, AReadOnlyFileIsRefusedAndUnchanged) {
  // The superuser could replace it; the owner's write bit is what read-only means.
  const fs::path p = dir / "locked.txt";
  Write(p, "old");
  chmod(p.c_str(), 0444);
  try {
    SwapFile(p, "old", "new", true);
    ADD_FAILURE() << "no FileError";
  } catch (const fileio::FileError& e) {
    EXPECT_EQ(std::string(e.what()), p.string() + ": cannot be written: the file is read-only");
  }
  EXPECT_EQ(Read(p), "old");
  EXPECT_EQ(Names(dir), std::vector<std::string>{"locked.txt"});
}

// Read failures are reported as "path: reason"; write failures as "path: cannot be written:
// reason". others.txt keeps its owner write bit, so for nobody it yields Permission denied rather
// than the read-only message. inClosed is writable itself, but its 0555 folder blocks anything new
// beside it.
TEST_F(SwapFiles, FilesThatCannotBeReadOrWrittenAreErrorsNamingThem) {
  const fs::path unreadable = dir / "secret.txt";
  Write(unreadable, "old");
  chmod(unreadable.c_str(), 0200);
  const fs::path others = dir / "others.txt";  // writable by its owner only
  Write(others, "old");
  chmod(others.c_str(), 0644);
  fs::create_directory(dir / "closed");
  const fs::path inClosed = dir / "closed" / "a.txt";  // no temporary file can go beside it
  Write(inClosed, "old");
  chmod(inClosed.c_str(), 0666);
  chmod((dir / "closed").c_str(), 0555);
  // Turns a thrown FileError into its text, or "no error" if nothing is thrown.
  auto message = [](const fs::path& p) -> std::string {
    try {
      SwapFile(p, "old", "new", true);
    } catch (const fileio::FileError& e) {
      return e.what();
    }
    return "no error";
  };
  struct Case {
    fs::path path;
    std::string expected;
  };
  const Case cases[] = {
      {unreadable, unreadable.string() + ": Permission denied"},
      {others, others.string() + ": cannot be written: Permission denied"},
      {inClosed, inClosed.string() + ": cannot be written: Permission denied"},
      {dir / "missing.txt", (dir / "missing.txt").string() + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    // On a mismatch, the lambda prints what it got to stderr and returns 1, so only a number has
    // to come back out of AsNobody.
    EXPECT_EQ(AsNobody([&] {
                const std::string got = message(c.path);
                if (got == c.expected) return 0;
                std::fprintf(stderr, "got: %s\n", got.c_str());
                return 1;
              }),
              0);
  }
  // The failed attempts as nobody left both files and the closed folder as they were.
  EXPECT_EQ(Read(others), "old");
  EXPECT_EQ(Read(inClosed), "old");
  EXPECT_EQ(Names(dir / "closed"), std::vector<std::string>{"a.txt"});
}

// Opening a FIFO for reading blocks until a writer appears, so each call runs on its own thread
// with a 10-second limit. /dev/null covers a character device.
TEST_F(SwapFiles, FifosAndOtherSpecialFilesAreNeverOpened) {
  const fs::path fifo = dir / "pipe.txt";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
  const fs::path link = dir / "to-pipe.txt";
  fs::create_symlink(fifo, link);
  for (const fs::path& p : {fifo, link, fs::path("/dev/null")}) {
    SCOPED_TRACE(p);
    auto run = std::async(std::launch::async, [&] { return SwapFile(p, "a", "b", true); });
    if (run.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      // Free the blocked reader before failing, so that the test ends.
      const int w = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (w >= 0) close(w);
      FAIL() << "blocked";
    }
    // Each special file counts as not regular, with no replacements, and the FIFO is still a FIFO.
    const swapcore::FileResult r = run.get();
    EXPECT_FALSE(r.regular);
    EXPECT_EQ(r.replacements, 0u);
  }
  EXPECT_TRUE(S_ISFIFO(Mode(fifo)));
}

// Trimming strips ASCII blanks and control bytes at both ends but not the byte 0xA0. Refused roots
// are those that reduce to "/" through trimming, repeated slashes, "." or ".."; "/.x" and "/.../"
// are ordinary names.
TEST(SwapChecks, TrimAndRefusedRoots) {
  EXPECT_EQ(swapcore::TrimBlanksAndControls(" \t\x01 a b\r\n\x1F "), "a b");
  EXPECT_EQ(swapcore::TrimBlanksAndControls("\xA0x\xA0"), "\xA0x\xA0");
  for (const char* root : {"/", " / ", "\t/\r\n", "//", "/.", "/..", "/./../"})
    EXPECT_TRUE(swapcore::IsRefusedRoot(root)) << root;
  for (const char* other : {"", "   ", "/tmp", "/tmp/", "./", "/.x", "/.../"})
    EXPECT_FALSE(swapcore::IsRefusedRoot(other)) << other;
}

// ---- the run over a folder

class SwapRun : public SwapFiles {
 protected:
  // Collects what Run reports through its callbacks. Counts keys each row by Path+Name; Path ends
  // in a slash, so each key equals the full path that P builds.
  struct Seen {
    std::vector<swapcore::Row> rows;
    std::vector<std::string> folders;
    swapcore::RunOutcome outcome;
    std::map<std::string, std::size_t> Counts() const {
      std::map<std::string, std::size_t> out;
      for (const auto& r : rows) out[r.file.Path + r.file.Name] = r.replacements;
      return out;
    }
  };
  // The callbacks capture seen by reference, so Run must finish before seen is returned.
  Seen RunOn(swapcore::RunOptions o, std::function<bool()> stop = {}) {
    Seen seen;
    swapcore::RunEvents events;
    events.onRow = [&](const swapcore::Row& row) { seen.rows.push_back(row); };
    events.onFolder = [&](const std::string& f) { seen.folders.push_back(f); };
    events.stopRequested = stop;
    seen.outcome = swapcore::Run(o, events);
    return seen;
  }
  // Points the run at the fixture folder with four masks.
  swapcore::RunOptions Options(std::string find = "old", std::string replace = "new") {
    swapcore::RunOptions o;
    o.root = dir.string();
    o.masks = {"*.txt", "*.html", "*.htm", "*.shtml"};
    o.find = std::move(find);
    o.replace = std::move(replace);
    return o;
  }
  std::string P(const std::string& relative) { return (dir / relative).string(); }
};

// f.TXT matches "*.txt", so masks ignore case. FilesFound is 6 because plain.txt matches a mask
// but, having no "old", gets no row; e.css matches none. FullSize is the size before the rewrite:
// 7 for "old old", 4 for "old\n".
TEST_F(SwapRun, TheWindowsMasksRowsAndSubfolders) {
  for (const char* name : {"a.txt", "b.htm", "c.html", "d.shtml", "e.css"}) Write(dir / name, "old old");
  Write(dir / "plain.txt", "nothing here\n");
  fs::create_directory(dir / "sub");
  Write(dir / "sub" / "f.TXT", "old\n");

  Seen all = RunOn(Options());
  EXPECT_TRUE(all.outcome.walkOk);
  EXPECT_FALSE(all.outcome.fileError);
  EXPECT_EQ(all.outcome.stats.FilesFound, 6);
  const std::map<std::string, std::size_t> expected = {
      {P("a.txt"), 2}, {P("b.htm"), 2}, {P("c.html"), 2}, {P("d.shtml"), 2}, {P("sub/f.TXT"), 1}};
  EXPECT_EQ(all.Counts(), expected);
  EXPECT_EQ(all.folders, (std::vector<std::string>{dir.string(), P("sub")}));
  for (const auto& row : all.rows) EXPECT_EQ(row.file.FullSize, row.file.Path.ends_with("sub/") ? 4 : 7);
  EXPECT_EQ(Read(dir / "a.txt"), "new new");
  EXPECT_EQ(Read(dir / "sub" / "f.TXT"), "new\n");
  EXPECT_EQ(Read(dir / "e.css"), "old old");

  // Only these two files are reset; the rest already hold "new" and yield no rows. Without
  // subfolders, only a.txt is touched.
  for (const char* name : {"a.txt", "sub/f.TXT"}) Write(dir / name, "old");
  swapcore::RunOptions top = Options();
  top.includeSubfolders = false;
  EXPECT_EQ(RunOn(top).Counts(), (std::map<std::string, std::size_t>{{P("a.txt"), 1}}));
  EXPECT_EQ(Read(dir / "sub" / "f.TXT"), "old");

  // a.txt now reads "new", so the dry run reports only sub/f.TXT and writes nothing.
  swapcore::RunOptions dry = Options();
  dry.dryRun = true;
  EXPECT_EQ(RunOn(dry).Counts(), (std::map<std::string, std::size_t>{{P("sub/f.TXT"), 1}}));
  EXPECT_EQ(Read(dir / "sub" / "f.TXT"), "old");
}

// The 102 names are the 100 files, locked.txt and sub, so no temporary file is left.
TEST_F(SwapRun, AFileErrorEndsTheRunAtThatFile) {
  // Enough files that rewrites still wait for the disk when the failing file comes.
  for (int i = 0; i < 100; ++i) Write(dir / (std::to_string(i) + ".txt"), "old");
  Write(dir / "locked.txt", "old");
  chmod((dir / "locked.txt").c_str(), 0444);
  fs::create_directory(dir / "sub");
  Write(dir / "sub" / "later.txt", "old");
  const Seen seen = RunOn(Options());
  ASSERT_TRUE(seen.outcome.fileError);
  EXPECT_EQ(*seen.outcome.fileError, P("locked.txt") + ": cannot be written: the file is read-only");
  EXPECT_EQ(Read(dir / "locked.txt"), "old");
  EXPECT_EQ(Read(dir / "sub" / "later.txt"), "old");  // the walk never got there
  // The files listed before it are rewritten and have their rows; those after it are not.
  const auto rows = seen.Counts();
  for (int i = 0; i < 100; ++i) {
    const std::string name = std::to_string(i) + ".txt";
    EXPECT_EQ(Read(dir / name), rows.count(P(name)) ? "new" : "old") << name;
  }
  EXPECT_EQ(Names(dir).size(), 102u);  // no temporary file left

  // A runaway replacement is a file error too, and leaves its file whole.
  chmod((dir / "locked.txt").c_str(), 0644);
  // Replacing "ab" with "bba" in "aab" gives "abba", which holds a fresh "ab"; the 41-byte file
  // must come back unchanged and the run must end with this error.
  Write(dir / "locked.txt", std::string(40, 'a') + "b");
  const Seen runaway = RunOn(Options("ab", "bba"));
  ASSERT_TRUE(runaway.outcome.fileError);
  EXPECT_NE(runaway.outcome.fileError->find(P("locked.txt") + ": the replacement keeps forming"),
            std::string::npos);
  EXPECT_EQ(Read(dir / "locked.txt"), std::string(40, 'a') + "b");
}

// Root 0777 lets nobody place a temporary file beside a.txt (0666), while the mode-0 folder cannot
// be listed. Expected: one row, the walk failed, no file error.
TEST_F(SwapRun, AFolderThatCannotBeListedFailsTheWalk) {
  Write(dir / "a.txt", "old");
  chmod((dir / "a.txt").c_str(), 0666);
  chmod(dir.c_str(), 0777);
  fs::create_directory(dir / "closed");
  Write(dir / "closed" / "b.txt", "old");
  chmod((dir / "closed").c_str(), 0);
  // Run by a user whom the folder's rights keep out.
  EXPECT_EQ(AsNobody([&] {
              const Seen seen = RunOn(Options());
              return !seen.outcome.walkOk && !seen.outcome.fileError && seen.rows.size() == 1 ? 0 : 1;
            }),
            0);
  EXPECT_EQ(Read(dir / "a.txt"), "new");

  // A missing root fails the walk and produces no rows.
  swapcore::RunOptions missing = Options();
  missing.root = P("missing");
  const Seen none = RunOn(missing);
  EXPECT_FALSE(none.outcome.walkOk);
  EXPECT_TRUE(none.rows.empty());
}

// The stop check returns true from its 51st call onward. Expecting exactly 50 rows assumes one
// check per file; untouched files and no temporary leftovers (100 names) show the run stopped
// between files.
TEST_F(SwapRun, AStopEndsTheRunBetweenFiles) {
  for (int i = 0; i < 100; ++i) Write(dir / (std::to_string(i) + ".txt"), "old");
  std::size_t asked = 0;
  const Seen seen = RunOn(Options(), [&] { return ++asked > 50; });
  EXPECT_TRUE(seen.outcome.stopped);
  EXPECT_EQ(seen.rows.size(), 50u);
  const auto rows = seen.Counts();
  for (int i = 0; i < 100; ++i) {
    const std::string name = std::to_string(i) + ".txt";
    EXPECT_EQ(Read(dir / name), rows.count(P(name)) ? "new" : "old") << name;
  }
  EXPECT_EQ(Names(dir).size(), 100u);
}

// With "foo" replaced by "foobar", a file processed twice would read "foobarbar". So each file
// reading exactly "foobar", with exactly n entries, shows one pass per file and no leftovers.
TEST_F(SwapRun, EachFileOfALargeFolderIsRewrittenOnce) {
  // The listing of a large folder is read in pieces while files are replaced in it: a
  // rewritten file's new entry and the temporary files may show up in a later piece. With a
  // replacement that holds the find text, a second pass would show.
  const int n = 3000;
  for (int i = 0; i < n; ++i)
    Write(dir / ("page-with-a-rather-long-name-" + std::to_string(i) + ".txt"), "foo");
  swapcore::RunOptions o = Options("foo", "foobar");
  o.masks = {"*"};
  const Seen seen = RunOn(o);
  EXPECT_TRUE(seen.outcome.walkOk);
  EXPECT_FALSE(seen.outcome.fileError) << *seen.outcome.fileError;
  EXPECT_EQ(seen.rows.size(), std::size_t(n));
  int once = 0;
  for (const auto& e : fs::directory_iterator(dir)) once += Read(e.path()) == "foobar";
  EXPECT_EQ(once, n);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), n);
}

}  // namespace

namespace {

// A chain of folders "d" depth levels down from top, made and left through descriptors, since
// its path is longer than the system takes at once; returns the deepest folder's descriptor.
int MakeDeepChain(const fs::path& top, int depth) {
  // Each level is opened relative to the previous descriptor, which is then closed, so only one
  // descriptor is held at a time. The caller must close the one returned.
  int at = open(top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int i = 0; i < depth; ++i) {
    mkdirat(at, "d", 0755);
    const int next = openat(at, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    close(at);
    at = next;
  }
  return at;
}

// Reads at most 64 bytes; on a failed read it returns an empty string.
std::string ReadAt(int dirFd, const char* name) {
  const int fd = openat(dirFd, name, O_RDONLY | O_CLOEXEC);
  std::string out(64, '\0');
  const ssize_t n = read(fd, out.data(), out.size());
  close(fd);
  out.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
  return out;
}

}  // namespace

TEST_F(SwapRun, AHostileTreeIsWalkedWholeAndNothingOutsideItIsWritten) {
  const fs::path site = dir / "site";
  fs::create_directory(site);
  Write(dir / "outside.txt", "old");
  fs::create_symlink(dir / "outside.txt", site / "out.txt");
  fs::create_symlink("../outside.txt", site / "up.txt");
  fs::create_symlink(site / "nowhere.txt", site / "dangling.txt");
  fs::create_symlink("loop.txt", site / "loop.txt");
  ASSERT_EQ(mkfifo((site / "fifo.txt").c_str(), 0644), 0);
  Write(site / "a.txt", "old");
  fs::create_symlink("a.txt", site / "in.txt");
  // 251 + ".txt" makes 255 bytes, the usual longest file name.
  const std::string longName = std::string(251, 'n') + ".txt";
  for (const std::string& name : {std::string("new\nline.txt"), std::string("caf\xe9.txt"), longName})
    Write(site / name, "old");
  // 3000 levels of "d/" make a path far longer than the system accepts whole.
  const int deep = MakeDeepChain(site, 3000);
  const int fd = openat(deep, "deep.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_EQ(write(fd, "old", 3), 3);
  close(fd);

  swapcore::RunOptions o = Options();
  o.root = site.string();
  std::vector<std::string> skipped;
  swapcore::RunEvents events;
  Seen seen;
  events.onRow = [&](const swapcore::Row& row) { seen.rows.push_back(row); };
  events.onSkipped = [&](const std::string& path, const std::string& reason) {
    skipped.push_back(path + ": " + reason);
  };
  seen.outcome = swapcore::Run(o, events);

  EXPECT_TRUE(seen.outcome.walkOk) << seen.outcome.stats.FilesFound;
  EXPECT_FALSE(seen.outcome.fileError) << *seen.outcome.fileError;
  EXPECT_EQ(Read(dir / "outside.txt"), "old");
  // Sorted because the walk's order is not fixed. The FIFO has no skip entry, so it is passed over
  // without a reason.
  std::sort(skipped.begin(), skipped.end());
  const std::string outside = "the link leads outside the folder, to " + (dir / "outside.txt").string();
  EXPECT_EQ(skipped,
            (std::vector<std::string>{(site / "dangling.txt").string() + ": the link leads to no file",
                                      (site / "loop.txt").string() + ": the link leads round in a loop",
                                      (site / "out.txt").string() + ": " + outside,
                                      (site / "up.txt").string() + ": " + outside}));
  for (const std::string& name : {std::string("a.txt"), std::string("new\nline.txt"),
                                  std::string("caf\xe9.txt"), longName})
    EXPECT_EQ(Read(site / name), "new") << name;
  EXPECT_EQ(ReadAt(deep, "deep.txt"), "new");
  close(deep);
  // a.txt and the link to it are one file: one row between them.
  std::size_t rowsForA = 0;
  // in.txt leads to a.txt, so the two share one row. Five rows in total: a.txt, the three odd
  // names, and deep.txt.
  for (const auto& r : seen.rows) rowsForA += r.file.Name == "a.txt" || r.file.Name == "in.txt";
  EXPECT_EQ(rowsForA, 1u);
  EXPECT_EQ(seen.rows.size(), 5u);
  EXPECT_TRUE(fs::is_symlink(site / "in.txt"));
  // The tree is removed here so that TearDown's walk never meets the 3000-level chain.
  EXPECT_EQ(std::system(("rm -rf '" + site.string() + "'").c_str()), 0);
}
