// The walk on real temporary trees: order, attributes, links, filters, counts and failures.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "FileSearch.h"
#include "FileTestSupport.h"

namespace fs = std::filesystem;
using namespace filesearch;

namespace {

// What one run reported, in order.
struct Walked {
  // The value Execute returned.
  bool result = false;
  std::vector<std::string> folders;  // change-folder events
  std::vector<TFileInformations> found;
  // statisticsEvents counts OnStatistics calls, and stats keeps the last set reported.
  int statisticsEvents = 0;
  TStatistics stats;

  // A set drops order and repeats, so tests that use Names check which names appeared, not how
  // often or in what order.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& f : found) names.insert(f.Name);
    return names;
  }
  // Gives the first entry with that name in walk order, or nullptr if there is none.
  const TFileInformations* Find(const std::string& name) const {
    for (const auto& f : found)
      if (f.Name == name) return &f;
    return nullptr;
  }
};

// Replaces the finder's change-folder, found and statistics handlers with ones that record into
// run. OnAcceptFile is left as the caller set it.
Walked Execute(TFileFinder& finder) {
  Walked run;
  finder.OnChangeFolder = [&](const std::string& p) { run.folders.push_back(p); };
  finder.OnFileFound = [&](const TFileInformations& f) { run.found.push_back(f); };
  finder.OnStatistics = [&](const TStatistics& s) {
    run.stats = s;
    ++run.statisticsEvents;
  };
  run.result = finder.Execute();
  return run;
}

using filetest::Write;

class WalkTest : public ::testing::Test {
 protected:
  // root/  a.txt B.TXT index.htm index.html .hidden.txt ro.txt(read-only) pipe.fifo
  //        link.txt -> a.txt   loop -> .   sub/ c.txt deep/ d.txt
  void SetUp() override {
    char pattern[] = "/tmp/filesearch-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    Write(root / "a.txt", "12345");
    Write(root / "B.TXT", "b");
    Write(root / "index.htm", "<p>");
    Write(root / "index.html", "<p>");
    Write(root / ".hidden.txt", "h");
    Write(root / "ro.txt", "r");
    // Only owner and group read bits remain, so the owner has no write permission. This is what
    // the read-only attribute tests for.
    fs::permissions(root / "ro.txt", fs::perms::owner_read | fs::perms::group_read);
    ASSERT_EQ(mkfifo((root / "pipe.fifo").c_str(), 0644), 0);
    fs::create_symlink("a.txt", root / "link.txt");
    // loop points at its own folder, so a walk that followed links into folders would never end.
    fs::create_symlink(".", root / "loop");
    fs::create_directories(root / "sub" / "deep");
    Write(root / "sub" / "c.txt", "c");
    Write(root / "sub" / "deep" / "d.txt", "d");
  }
  void TearDown() override { fs::remove_all(root); }

  // Options default to kAllOptions, which lets the tests that use this default see subfolder
  // entries as well.
  TFileFinder Finder(TOptions options = kAllOptions) {
    TFileFinder finder;
    finder.SetRootPath(root.string());
    finder.SearchOptions = options;
    return finder;
  }

  fs::path root;
};

TEST_F(WalkTest, BreadthFirstEveryEntryOfAFolderBeforeItsSubfolders) {
  TFileFinder finder = Finder();
  const Walked run = Execute(finder);
  ASSERT_TRUE(run.result);
  const std::string r = root.string();
  // Folder events come in breadth-first order, each folder given without a trailing slash.
  EXPECT_EQ(run.folders, (std::vector<std::string>{r, r + "/sub", r + "/sub/deep"}));
  // Level by level: the root's ten entries, directories and files mixed, then sub's, then deep's.
  std::vector<std::string> folders;
  for (const auto& f : run.found) folders.push_back(f.Path);
  // The root's ten are the eight files, loop and sub. sub adds c.txt and deep, and deep adds
  // d.txt.
  std::vector<std::string> expected(10, r + "/");
  expected.insert(expected.end(), {r + "/sub/", r + "/sub/", r + "/sub/deep/"});
  EXPECT_EQ(folders, expected);

  EXPECT_EQ(run.statisticsEvents, 1);
  EXPECT_EQ(run.stats.FilesFound, 10);       // 8 in the root (the FIFO and link.txt too), c, d
  EXPECT_EQ(run.stats.DirectoriesFound, 3);  // sub, deep and the link to the root
  // root, sub and deep each hold at least one file.
  EXPECT_EQ(run.stats.FoldersWithFiles, 3);
}

TEST_F(WalkTest, AttributeOptionsPickEntries) {
  // Builds an options value by OR-ing Bit of each kind listed.
  const auto only = [](std::initializer_list<TOptionsKind> kinds) {
    TOptions o = 0;
    for (auto k : kinds) o |= Bit(k);
    return o;
  };
  const std::set<std::string> allFiles = {"a.txt",       "B.TXT",  "index.htm", "index.html",
                                          ".hidden.txt", "ro.txt", "pipe.fifo", "link.txt"};
  const struct {
    const char* what;
    TOptions options;
    std::set<std::string> names;
  } cases[] = {
      {"any file: every file, no folder", only({okLookForAnyFile}), allFiles},
      {"archive: regular files and links to them",
       only({okLookForArchiveFile}),
       {"a.txt", "B.TXT", "index.htm", "index.html", ".hidden.txt", "ro.txt", "link.txt"}},
      {"read-only: the owner may not write", only({okLookForReadOnlyFile}), {"ro.txt"}},
      {"hidden: a leading dot", only({okLookForHiddenFile}), {".hidden.txt"}},
      {"system: FIFO", only({okLookForSystemFile}), {"pipe.fifo"}},
      {"directory: folders and the link to one", only({okLookForDirectory}), {"sub", "loop"}},
      {"nothing asked for", 0, {}},
  };
  // No case sets okIncludeSubfolder, so only the root is listed. That is why "sub" appears but
  // c.txt does not.
  for (const auto& c : cases) {
    TFileFinder finder = Finder(c.options);
    EXPECT_EQ(Execute(finder).Names(), c.names) << c.what;
  }
}

TEST_F(WalkTest, LinksAreReportedLikeTheirTargetsAndNeverFollowedIntoFolders) {
  TFileFinder finder = Finder();
  const Walked run = Execute(finder);
  // link.txt takes its target's attribute and size: 5 is the length of "12345".
  const TFileInformations* link = run.Find("link.txt");
  ASSERT_NE(link, nullptr);
  EXPECT_EQ(link->Attr, faArchive);
  EXPECT_EQ(link->Size, 5);
  EXPECT_EQ(link->FullSize, 5);
  // loop is flagged as a directory but is never entered, so no folder event names root/loop.
  const TFileInformations* loop = run.Find("loop");
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(loop->Attr & faDirectory, faDirectory);
  EXPECT_EQ(std::count(run.folders.begin(), run.folders.end(), root.string() + "/loop"), 0);
  // Attributes combine: no owner write adds ReadOnly, a leading dot adds Hidden, and a FIFO is
  // SysFile alone.
  EXPECT_EQ(run.Find("ro.txt")->Attr, faReadOnly | faArchive);
  EXPECT_EQ(run.Find("pipe.fifo")->Attr, faSysFile);
  EXPECT_EQ(run.Find(".hidden.txt")->Attr, faHidden | faArchive);
}

TEST_F(WalkTest, MasksAndExclusionsLookAtNamesOnly) {
  const struct {
    std::vector<std::string> masks, excluded;
    TOptions options;
    std::set<std::string> names;
  } cases[] = {
      {{"*.txt", "*.htm"},
       {},
       Bit(okLookForAnyFile) | Bit(okIncludeSubfolder),
       {"a.txt", "B.TXT", "index.htm", ".hidden.txt", "ro.txt", "link.txt", "c.txt", "d.txt"}},
      {{"*.txt"},
       {"[ab].*", "*.htm*"},
       Bit(okLookForAnyFile) | Bit(okIncludeSubfolder),
       {".hidden.txt", "ro.txt", "link.txt", "c.txt", "d.txt"}},
      // Folders pass the name test while the masks hold "*.*"; descent never needs a match.
      {{"*.*"}, {}, Bit(okLookForDirectory) | Bit(okIncludeSubfolder), {"sub", "loop", "deep"}},
      {{"d*"}, {}, Bit(okLookForDirectory) | Bit(okIncludeSubfolder), {"deep"}},
      {{"*.*"}, {}, Bit(okLookForDirectory), {"sub", "loop"}},  // the root only
  };
  // In the second case, "[ab].*" removes a.txt and B.TXT because sets ignore case, and "*.htm*"
  // removes both index files. ".hidden.txt" survives because its first character is a dot.
  for (const auto& c : cases) {
    TFileFinder finder = Finder(c.options);
    finder.FileNames = c.masks;
    finder.ExcludedFiles = c.excluded;
    EXPECT_EQ(Execute(finder).Names(), c.names) << c.masks[0];
  }
}

// A bad mask anywhere in either list stops the run before anything is reported, so that a
// caller that rewrites the files it is given rewrites none.
TEST_F(WalkTest, AnInvalidMaskFailsBeforeAnythingIsReported) {
  const struct {
    std::vector<std::string> masks, excluded;
    const char* message;
  } cases[] = {
      {{"*", "[x"}, {}, "'[x' is an invalid mask at (1)"},  // every name matches the first
      {{"*.txt"}, {"*.bak", "a[-"}, "'a[-' is an invalid mask at (3)"},
      {{"[x", "*.["}, {"[]"}, "'[x' is an invalid mask at (1)"},  // the masks' first bad one
  };
  for (const auto& c : cases) {
    // Each case counts every event. None may fire, so every mask is checked before the walk
    // starts.
    TFileFinder finder = Finder(Bit(okLookForAnyFile));
    finder.FileNames = c.masks;
    finder.ExcludedFiles = c.excluded;
    int events = 0;
    finder.OnChangeFolder = [&](const std::string&) { ++events; };
    finder.OnFileFound = [&](const TFileInformations&) { ++events; };
    finder.OnStatistics = [&](const TStatistics&) { ++events; };
    try {
      finder.Execute();
      ADD_FAILURE() << c.message << " was not raised";
    } catch (const EMaskException& e) {
      // FileNames is checked before ExcludedFiles and in list order. The third case therefore
      // reports "[x" although "*.[" and "[]" are also bad, and the first case fails even though
      // "*" would match everything.
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_EQ(events, 0) << c.message;
  }
}

TEST_F(WalkTest, RootWithAndWithoutTrailingSlashGivesTheSameEntries) {
  // The found entries' Path and Name agree for both roots. Only the first folder event differs,
  // since it repeats the root exactly as given.
  TFileFinder plain = Finder(), slashed = Finder();
  slashed.SetRootPath(root.string() + "/");
  const Walked a = Execute(plain), b = Execute(slashed);
  ASSERT_EQ(a.found.size(), b.found.size());
  for (std::size_t i = 0; i < a.found.size(); ++i) {
    EXPECT_EQ(a.found[i].Path, b.found[i].Path);
    EXPECT_EQ(a.found[i].Name, b.found[i].Name);
  }
  EXPECT_EQ(a.folders.front(), root.string());
  EXPECT_EQ(b.folders.front(), root.string() + "/");
  EXPECT_EQ(std::vector(a.folders.begin() + 1, a.folders.end()),
            std::vector(b.folders.begin() + 1, b.folders.end()));
}

TEST_F(WalkTest, ARelativeRootResolvesAgainstTheCurrentFolder) {
  const fs::path before = fs::current_path();
  // The folder is restored before any check, so the other tests do not run in a changed current
  // folder.
  fs::current_path(root / "sub");
  TFileFinder finder;  // "./"
  const Walked run = Execute(finder);
  fs::current_path(before);
  EXPECT_EQ(finder.RootPath(), "./");
  EXPECT_EQ(run.Names(), (std::set<std::string>{"c.txt", "deep", "d.txt"}));
  // Paths keep the relative "./" prefix rather than being made absolute.
  EXPECT_EQ(run.Find("d.txt")->Path, "./deep/");
}

TEST_F(WalkTest, RootsThatCannotBeListed) {
  // A missing path, a regular file and an empty string. Each gives false, one folder event naming
  // the root as given, nothing found, and one statistics event whose counts are all zero.
  for (const std::string& bad :
       {(root / "missing").string(), (root / "a.txt").string(), std::string()}) {
    TFileFinder finder = Finder();
    finder.SetRootPath(bad);
    const Walked run = Execute(finder);
    EXPECT_FALSE(run.result) << bad;
    EXPECT_EQ(run.folders, std::vector<std::string>{bad});
    EXPECT_TRUE(run.found.empty());
    EXPECT_EQ(run.statisticsEvents, 1);
    EXPECT_EQ(run.stats.FilesFound + run.stats.FoldersWithFiles + run.stats.DirectoriesFound, 0);
  }
}

// Works for root as well, whom permissions do not stop: the queued folder is swapped for a
// link before the walk reaches it, and links are never opened as folders.
TEST_F(WalkTest, ASubfolderThatCannotBeListedEndsTheWalk) {
  TFileFinder finder = Finder();
  Walked run;
  bool swapped = false;
  finder.OnChangeFolder = [&](const std::string& p) { run.folders.push_back(p); };
  // On the first found entry, while the root is still being listed, sub is moved away and replaced
  // with a link to it. When the walk reaches sub it cannot open it as a folder, whatever the
  // user's permissions.
  finder.OnFileFound = [&](const TFileInformations& f) {
    run.found.push_back(f);
    if (swapped) return;
    swapped = true;
    fs::rename(root / "sub", root / "elsewhere");
    fs::create_directory_symlink("elsewhere", root / "sub");
  };
  finder.OnStatistics = [&](const TStatistics& s) {
    run.stats = s;
    ++run.statisticsEvents;
  };
  EXPECT_FALSE(finder.Execute());
  // The failing folder is the last one announced, and FailedFolder names it the same way.
  EXPECT_EQ(run.folders.back(), root.string() + "/sub");
  EXPECT_EQ(finder.FailedFolder(), root.string() + "/sub");
  EXPECT_EQ(run.found.size(), 10u);  // the root's entries, reported before
  EXPECT_EQ(run.statisticsEvents, 1);
  // Only the root's eight non-folder entries were counted, and statistics are still sent once
  // after the failure.
  EXPECT_EQ(run.stats.FilesFound, 8);
}

// A folder the user may not read: the walk names it and the system's reason.
TEST_F(WalkTest, AFolderThatCannotBeListedIsNamedWithTheReason) {
  // Others may read and enter the root but not sub. AsNobody runs the lambda as another user, and
  // the status 1, 2 or 3 shows which check failed.
  fs::permissions(root, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                            fs::perms::others_read | fs::perms::others_exec);
  fs::permissions(root / "sub", fs::perms::owner_all);
  const std::string sub = (root / "sub").string();
  const int status = filetest::AsNobody([&] {
    TFileFinder finder = Finder();
    if (finder.Execute()) return 1;
    if (finder.FailedFolder() != sub || finder.FailedError() != EACCES) return 2;
    return ListingFailure(finder.FailedFolder(), finder.FailedError()) ==
                   "cannot list " + sub + ": Permission denied"
               ? 0
               : 3;
  });
  EXPECT_EQ(status, 0);
}

TEST_F(WalkTest, RejectedEntriesStayOutOfCountsButFoldersAreStillEntered) {
  TFileFinder finder = Finder();
  // Everything of the root is turned down, "sub" included.
  finder.OnAcceptFile = [&](const TFileInformations& f) { return f.Path != root.string() + "/"; };
  const Walked run = Execute(finder);
  EXPECT_EQ(run.Names(), (std::set<std::string>{"c.txt", "deep", "d.txt"}));
  EXPECT_EQ(run.stats.FilesFound, 2);
  EXPECT_EQ(run.stats.DirectoriesFound, 1);
  EXPECT_EQ(run.stats.FoldersWithFiles, 2);  // the root's files were all rejected
}

TEST_F(WalkTest, AHandlersExceptionEndsTheRunWithoutStatistics) {
  TFileFinder finder = Finder();
  int statistics = 0, found = 0;
  finder.OnFileFound = [&](const TFileInformations&) {
    // The exception leaves Execute on the second entry, and no statistics are sent.
    if (++found == 2) throw std::runtime_error("cannot open");
  };
  finder.OnStatistics = [&](const TStatistics&) { ++statistics; };
  EXPECT_THROW(finder.Execute(), std::runtime_error);
  EXPECT_EQ(found, 2);
  EXPECT_EQ(statistics, 0);
}

TEST(FinderDefaults, AsTheComponentStarts) {
  TFileFinder finder;
  EXPECT_EQ(finder.Version(), "TFileFinder v1.02");
  // SetVersion leaves the reported version unchanged.
  finder.SetVersion("something else");
  EXPECT_EQ(finder.Version(), "TFileFinder v1.02");
  EXPECT_EQ(finder.SearchOptions, 127);
  EXPECT_EQ(finder.FilterKind, 0);
  EXPECT_EQ(finder.DateFilterFileAccess, dfakAnyFiles);
  EXPECT_EQ(finder.DateFilterKind, dfkSame);
  EXPECT_EQ(finder.DateFilterFirstDate, Today());
  EXPECT_EQ(finder.DateFilterSecondDate, Today());
  EXPECT_EQ(finder.SizeFilterKind, sfkSmallerOrEqualTo);
  EXPECT_EQ(finder.SizeFilterSize, 0);
  EXPECT_EQ(finder.FileNames, std::vector<std::string>{"*.*"});
  EXPECT_TRUE(finder.ExcludedFiles.empty());
  EXPECT_EQ(finder.RootPath(), "./");
}

// Files whose access and write times are set; creation (birth or status change) is today.
class FilterTest : public WalkTest {
 protected:
  // The fixture's tree is replaced by two files: old.txt of 3 bytes and new.txt of 5000 bytes,
  // whose times stay at creation.
  void SetUp() override {
    WalkTest::SetUp();
    fs::remove_all(root);
    fs::create_directory(root);
    Write(root / "old.txt", "abc");
    Write(root / "new.txt", std::string(5000, 'x'));
    // Written 2001-02-03 noon, opened 2001-06-07 noon, local time.
    SetTimes(root / "old.txt", {2001, 6, 7}, {2001, 2, 3});
  }
  // utimensat takes the access time first and the write time second. tm_isdst = -1 lets mktime
  // decide whether summer time applies to that date.
  static void SetTimes(const fs::path& p, TDate access, TDate write) {
    const auto noon = [](TDate d) {
      tm t{};
      t.tm_year = d.year - 1900;
      t.tm_mon = d.month - 1;
      t.tm_mday = d.day;
      t.tm_hour = 12;
      t.tm_isdst = -1;
      return timespec{mktime(&t), 0};
    };
    const timespec times[2] = {noon(access), noon(write)};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
  }
};

TEST_F(FilterTest, DatesCompareLocalDays) {
  const TDate today = Today();
  const struct {
    TDateFilterAccessKind access;
    TDateFilterKind kind;
    TDate first, second;
    std::set<std::string> names;
  } cases[] = {
      {dfakModifiedFiles, dfkSame, {2001, 2, 3}, {}, {"old.txt"}},
      {dfakOpenedFiles, dfkSame, {2001, 2, 3}, {}, {}},
      {dfakOpenedFiles, dfkSame, {2001, 6, 7}, {}, {"old.txt"}},
      {dfakModifiedFiles, dfkBefore, {2001, 2, 4}, {}, {"old.txt"}},
      {dfakModifiedFiles, dfkBefore, {2001, 2, 3}, {}, {}},
      {dfakModifiedFiles, dfkAfter, {2001, 2, 3}, {}, {"new.txt"}},
      {dfakModifiedFiles, dfkBetween, {2001, 1, 1}, {2001, 2, 3}, {"old.txt"}},
      {dfakModifiedFiles, dfkBetween, {2001, 12, 31}, {2001, 1, 1}, {}},  // first after second
      {dfakCreatedFiles, dfkSame, today, {}, {"old.txt", "new.txt"}},
      {dfakAnyFiles, dfkSame, {2001, 6, 7}, {}, {"old.txt"}},
  };
  // dfkBefore and dfkAfter are strict: the 2001-02-03 file is before 02-04 but not before 02-03.
  // Between includes its end date, gives nothing when the dates are reversed, and dfakAnyFiles
  // matches the access date too.
  for (const auto& c : cases) {
    TFileFinder finder = Finder(Bit(okLookForAnyFile));
    finder.FilterKind = Bit(fkFilterOnDate);
    finder.DateFilterFileAccess = c.access;
    finder.DateFilterKind = c.kind;
    finder.DateFilterFirstDate = c.first;
    finder.DateFilterSecondDate = c.second;
    EXPECT_EQ(Execute(finder).Names(), c.names)
        << int(c.access) << "/" << int(c.kind) << " " << c.first.year << "-" << c.first.month;
  }
  TFileFinder finder = Finder(Bit(okLookForAnyFile));
  const Walked run = Execute(finder);
  const TFileInformations& old = *run.Find("old.txt");
  EXPECT_EQ(DayOf(old.LastWriteTime), (TDate{2001, 2, 3}));
  EXPECT_EQ(old.LastWriteTime.wHour, 12);
  // wDayOfWeek counts from Sunday as 0, like tm_wday.
  EXPECT_EQ(old.LastWriteTime.wDayOfWeek, 6);  // a Saturday
}

TEST_F(FilterTest, SizesCompareWithTheLimitIncluded) {
  const struct {
    TSizeFilterKind kind;
    std::int32_t limit;
    std::set<std::string> names;
  } cases[] = {
      {sfkSmallerOrEqualTo, 3, {"old.txt"}},
      {sfkSmallerOrEqualTo, 2, {}},
      {sfkBiggerOrEqualTo, 5000, {"new.txt"}},
      {sfkBiggerOrEqualTo, 0, {"old.txt", "new.txt"}},
  };
  // Both limits include the size: the 3-byte file passes at most 3 but not at most 2, and at least
  // 0 passes both files.
  for (const auto& c : cases) {
    TFileFinder finder = Finder(Bit(okLookForAnyFile));
    finder.FilterKind = Bit(fkFilterOnSize);
    finder.SizeFilterKind = c.kind;
    finder.SizeFilterSize = c.limit;
    EXPECT_EQ(Execute(finder).Names(), c.names) << int(c.kind) << " " << c.limit;
  }
}

// Times come from a per-hour offset and calendar arithmetic; they must agree with the C
// library's local time in zones with summer time, half-hour offsets and half-hour shifts,
// around the changes and before 1970.
TEST_F(FilterTest, TimesAgreeWithTheCLibrarysLocalTime) {
  std::vector<time_t> instants;
  for (const time_t base :
       {time_t(1616893200), time_t(1633186800), time_t(1615699800), time_t(-300000000)})
    for (int step = -30; step <= 30; ++step) instants.push_back(base + step * 599);
  for (std::size_t i = 0; i < instants.size(); ++i) {
    const fs::path file = root / ("t" + std::to_string(i) + ".txt");
    Write(file, "");
    // The write time carries 250,000,000 nanoseconds, which is expected back as 250 milliseconds.
    const timespec times[2] = {{instants[i], 0}, {instants[i], 250000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  }
  // TZ is saved here and restored at the end. tzset follows each change so that the walk and
  // localtime_r both see the new zone.
  const char* before = getenv("TZ");
  const std::string saved = before ? before : "";
  for (const char* zone : {"UTC0", "Europe/Berlin", "America/St_Johns", "Australia/Lord_Howe"}) {
    setenv("TZ", zone, 1);
    tzset();
    TFileFinder finder = Finder(Bit(okLookForAnyFile));
    finder.FileNames = {"t*.txt"};
    const Walked run = Execute(finder);
    ASSERT_EQ(run.found.size(), instants.size());
    for (const TFileInformations& f : run.found) {
      // stoul reads the index after the leading 't' and stops at ".txt", which recovers the
      // instant written to this file.
      const time_t t = instants[std::stoul(f.Name.substr(1))];
      tm local{};
      localtime_r(&t, &local);
      const SYSTEMTIME& w = f.LastWriteTime;
      // All eight fields must equal localtime_r's, day of week and milliseconds included.
      EXPECT_EQ((std::vector<int>{w.wYear, w.wMonth, w.wDay, w.wDayOfWeek, w.wHour, w.wMinute,
                                  w.wSecond, w.wMilliseconds}),
                (std::vector<int>{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                  local.tm_wday, local.tm_hour, local.tm_min, local.tm_sec, 250}))
          << zone << " " << t;
    }
  }
  if (before)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

}  // namespace
