// The rank history: runs kept and read back, the older layout moved forward, a locked or
// damaged file refused with its name, and each site's ranks and changes across runs.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "FileTestSupport.h"
#include "RankHistory.h"
#include "SlowHistory.h"

namespace rankhistory {
// Found by argument-dependent lookup because it sits in the rankhistory namespace, so a failed
// comparison of SiteRank values or vectors prints the run, phrase, site and both ranks, with "-"
// for an absent rank or previous rank, instead of raw bytes.
void PrintTo(const SiteRank& r, std::ostream* os) {
  *os << "{run " << r.run << " " << r.phrase << " " << r.site << " rank "
      << (r.rank ? std::to_string(*r.rank) : "-") << " before "
      << (r.previous ? std::to_string(*r.previous) : "-") << "}";
}
}  // namespace rankhistory

namespace {

namespace fs = std::filesystem;
using rankhistory::NewRun;
using rankhistory::Query;
using rankhistory::Store;

// Each test gets its own empty directory under the system temp directory, named from the process
// id and the test's name so that tests and concurrent runs never share a file.
class RankHistory : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("rankhistory-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything that an earlier, interrupted run with the same name left
    // behind.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The default name lets a test reopen the same file with Path() alone.
  std::string Path(const char* name = "history.sqlite") const { return (dir_ / name).string(); }

  // Builds a file with the plain sqlite library rather than the Store, for layouts and contents
  // the Store would not write itself; a failing statement fails the test with sqlite's message.
  static void Sql(const std::string& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    char* error = nullptr;
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_close(db);
  }

  fs::path dir_;
};

// Builds a query: an absent phrase counts every phrase, since is the earliest run time kept, and
// sites are the sites to rank, in the order their rows come back.
Query Ask(std::optional<std::string> phrase, std::int64_t since = 0,
          std::vector<std::string> sites = {}) {
  Query query;
  query.phrase = std::move(phrase);
  query.since = since;
  query.sites = std::move(sites);
  return query;
}

// A run from a fixed host and engine over two pages; the outcome is "empty" when no results are
// given and "complete" otherwise, and results are (rank, address) pairs.
NewRun Search(const std::string& phrase, std::int64_t time,
           std::vector<std::pair<int, std::string>> results) {
  return {phrase, time, "http://search.test", "google", 2,
          results.empty() ? "empty" : "complete", std::move(results)};
}

TEST_F(RankHistory, RecordsRunsAndReadsThemBack) {
  {
    // Only dir_ exists, so the test needs Open to create the missing folders.
    Store store = Store::Open(Path("new/folder/history.sqlite"));
    store.Record(Search("web design", 1000, {{1, "http://a.test/"}, {2, "https://b.test/x?y=1"},
                                          {11, "http://a.test/"}}));
    store.Record({"caf\xC3\xA9", 2000, "http://127.0.0.1:8888", "searxng", 2, "empty", {}});
  }
  Store store = Store::Open(Path("new/folder/history.sqlite"));
  const auto runs = store.Runs({});
  ASSERT_EQ(runs.size(), 2u);
  // Ranks 1, 2 and 11 read back as a list of 11 addresses indexed by rank minus one, with the 8
  // ranks in between left as empty strings.
  std::vector<std::string> ranked(11);
  ranked[0] = "http://a.test/";
  ranked[1] = "https://b.test/x?y=1";
  ranked[10] = "http://a.test/";
  EXPECT_EQ(runs[0], (rankhistory::Run{runs[0].id, "web design", 1000, "http://search.test",
                                        "google", 2, "complete", ranked}));
  EXPECT_EQ(runs[1], (rankhistory::Run{runs[1].id, "caf\xC3\xA9", 2000, "http://127.0.0.1:8888",
                                        "searxng", 2, "empty", {}}));
  // Each phrase appears once, in the order its first run was recorded.
  EXPECT_EQ(store.Phrases(), (std::vector<std::string>{"web design", "caf\xC3\xA9"}));
  EXPECT_EQ(store.Runs(Ask("caf\xC3\xA9")).size(), 1u);
  // Since 1500 keeps only the run at time 2000.
  EXPECT_EQ(store.Runs(Ask({}, 1500)).size(), 1u);

  // The results view gives the plain rows a user's own query would look for.
  sqlite3_stmt* view = nullptr;
  // The view holds only the results that exist, one row each, with none of the empty slots of the
  // ranked list.
  ASSERT_EQ(sqlite3_prepare_v2(store.Handle(),
                               "SELECT run, rank, address FROM results ORDER BY run, rank", -1,
                               &view, nullptr),
            SQLITE_OK);
  std::vector<std::string> rows;
  while (sqlite3_step(view) == SQLITE_ROW)
    rows.push_back(std::to_string(sqlite3_column_int(view, 1)) + " " +
                   reinterpret_cast<const char*>(sqlite3_column_text(view, 2)));
  sqlite3_finalize(view);
  EXPECT_EQ(rows, (std::vector<std::string>{"1 http://a.test/", "2 https://b.test/x?y=1",
                                            "11 http://a.test/"}));
}

TEST_F(RankHistory, SitesAndTrackedPhrasesKeepTheirOrder) {
  Store store = Store::Open(Path());
  store.Record(Search("old phrase", 1, {}));
  // The repeated "b.test" is kept once, in its first position.
  store.SetSites({"b.test", "a.test", "b.test"});
  store.SetTrackedPhrases({"zeta", "alpha", "old phrase"});
  EXPECT_EQ(store.Sites(), (std::vector<std::string>{"b.test", "a.test"}));
  EXPECT_EQ(store.TrackedPhrases(), (std::vector<std::string>{"zeta", "alpha", "old phrase"}));
  // Each setter replaces the whole list, so the shorter list and the empty one drop what was
  // there.
  store.SetTrackedPhrases({"alpha"});
  store.SetSites({});
  EXPECT_EQ(store.TrackedPhrases(), (std::vector<std::string>{"alpha"}));
  EXPECT_TRUE(store.Sites().empty());
  // Tracking a phrase is not a run of it.
  EXPECT_EQ(store.Phrases(), (std::vector<std::string>{"old phrase"}));
}

// Writes a layout-1 file by hand: phrases in their own table, runs with a host and a page count
// but no engine or outcome, and results inserted out of rank order.
TEST_F(RankHistory, MovesTheFirstLayoutForward) {
  Sql(Path(), R"(
    CREATE TABLE phrases(id INTEGER PRIMARY KEY, phrase TEXT NOT NULL UNIQUE);
    CREATE TABLE runs(id INTEGER PRIMARY KEY, phrase INTEGER NOT NULL, time INTEGER NOT NULL,
                      host TEXT NOT NULL, pages INTEGER NOT NULL);
    CREATE TABLE results(run INTEGER NOT NULL, rank INTEGER NOT NULL, address TEXT NOT NULL);
    INSERT INTO phrases VALUES (1, 'shoes'), (2, 'hats');
    INSERT INTO runs VALUES (1, 1, 100, 'http://www.google.com', 2),
                            (2, 2, 150, 'http://www.google.com', 2),
                            (3, 1, 200, 'http://www.google.com', 1);
    INSERT INTO results VALUES (1, 1, 'http://Shop.Example.com/a'), (1, 2, 'http://other.test/'),
                               (3, 3, 'http://shop.example.com/a'), (3, 1, 'http://other.test/');
    PRAGMA user_version = 1;
  )");
  Store store = Store::Open(Path());
  const auto runs = store.Runs({});
  ASSERT_EQ(runs.size(), 3u);
  // Addresses keep the case they were stored with; only site matching ignores case.
  EXPECT_EQ(runs[0].ranked, (std::vector<std::string>{"http://Shop.Example.com/a", "http://other.test/"}));
  EXPECT_EQ(runs[0].engine, "google");
  EXPECT_EQ(runs[0].outcome, "complete");
  // runs[1] is the shoes run at 200, not the hats run at 150, so runs come grouped by phrase
  // before time; its ranks 3 and 1 are read back sorted, with an empty string at rank 2.
  EXPECT_EQ(runs[1].ranked, (std::vector<std::string>{"http://other.test/", "", "http://shop.example.com/a"}));
  EXPECT_EQ(runs[1].pages, 1);
  EXPECT_EQ(runs[2].phrase, "hats");
  // The moved run without results is given the outcome "empty", the others "complete".
  EXPECT_EQ(runs[2].outcome, "empty");
  // Rows come for each run, shoes at 100 and 200, then hats; shop.example.com counts for
  // example.com, so the second shoes run has rank 3 after 1, while the hats row, a different
  // phrase, does not take a shoes rank as its previous.
  const auto history = store.History(Ask({}, 0, {"example.com"}));
  ASSERT_EQ(history.size(), 3u);
  EXPECT_EQ(history[0].rank, 1);
  EXPECT_EQ(history[1].rank, 3);
  EXPECT_EQ(history[1].previous, 1);
  // New runs go on after the moved ones, and the file now opens as the current layout.
  store.Record(Search("shoes", 300, {{1, "http://shop.example.com/a"}}));
  sqlite3_stmt* version = nullptr;
  sqlite3_prepare_v2(store.Handle(), "PRAGMA user_version", -1, &version, nullptr);
  sqlite3_step(version);
  // Recording into a moved file leaves the current schema version in the file.
  EXPECT_EQ(sqlite3_column_int(version, 0), rankhistory::kSchemaVersion);
  sqlite3_finalize(version);
  // Two moved shoes runs and the new one, read through a fresh Open.
  EXPECT_EQ(Store::Open(Path()).Runs(Ask("shoes")).size(), 3u);
}

// Three files Open must refuse: bytes sqlite does not take for a database, a database without the
// rank tables, and a file whose user_version is above what the store knows; each message starts
// with the path and ": ".
TEST_F(RankHistory, RefusesFilesItCannotUseAndNamesThem) {
  const std::string damaged = Path("damaged.sqlite");
  filetest::Write(damaged, std::string(4096, '\x5a'));
  const std::string foreign = Path("foreign.sqlite");
  Sql(foreign, "CREATE TABLE notes(text TEXT);");
  const std::string newer = Path("newer.sqlite");
  Sql(newer, "PRAGMA user_version = 99;");
  struct Case {
    std::string path;
    const char* reason;
  };
  const Case cases[] = {
      {damaged, "file is not a database"},
      {foreign, "not a rank history"},
      {newer, "newer version of this program"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      // The result is discarded; only whether Open throws matters.
      Store::Open(c.path);
      ADD_FAILURE() << "opened";
    } catch (const rankhistory::Error& e) {
      EXPECT_NE(std::string(e.what()).find(c.path + ": "), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << e.what();
    }
  }
  // The damaged file is left as it was for the user to look at.
  EXPECT_EQ(filetest::Read(damaged), std::string(4096, '\x5a'));
}

TEST_F(RankHistory, LockedFileFailsWithItsNameAndKeepsWhatItHad) {
  Store store = Store::Open(Path());
  store.Record(Search("shoes", 100, {{1, "http://a.test/"}}));
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(Path().c_str(), &other), SQLITE_OK);
  // EXCLUSIVE takes its lock at once rather than at the first write, so the store's next Record
  // meets it.
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  try {
    store.Record(Search("shoes", 200, {{1, "http://a.test/"}}));
    ADD_FAILURE() << "recorded into a locked file";
  } catch (const rankhistory::Error& e) {
    // The message is exactly the path, a colon and sqlite's text, with nothing added.
    EXPECT_EQ(std::string(e.what()), Path() + ": database is locked");
  }
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  // Still one run: the refused Record left nothing behind, and once the lock is gone the same run
  // records normally.
  EXPECT_EQ(store.Runs({}).size(), 1u);
  store.Record(Search("shoes", 200, {{1, "http://a.test/"}}));
  EXPECT_EQ(store.Runs({}).size(), 2u);
}

// For each run of "p", a site's rank is the best rank of any result whose host is the site or lies
// under it, and previous is the same site's rank in the phrase's run before.
TEST_F(RankHistory, RanksAndChangesAcrossRuns) {
  Store store = Store::Open(Path());
  // Site "mine.test" across six runs of one phrase, a second site and a second phrase between.
  store.Record(Search("p", 10, {{1, "http://x.test/"}, {3, "http://mine.test/a"}}));
  // A run of another phrase between them, so the run at 20 still compares with the run at 10.
  store.Record(Search("q", 15, {{2, "http://mine.test/"}}));
  // Counts for mine.test: scheme and host are matched regardless of case and the trailing dot is
  // dropped.
  store.Record(Search("p", 20, {{1, "https://WWW.Mine.Test./b"}, {2, "http://other.test/"}}));
  // notmine.test does not count: the site must be the whole host or follow a dot.
  store.Record(Search("p", 30, {{1, "http://x.test/"}, {12, "http://notmine.test/"}}));
  // Both count, blog.mine.test with its port cut off; the better rank, 4, is kept, and with
  // nothing at 30 it is "new", not a move from 1.
  store.Record(Search("p", 40, {{4, "http://blog.mine.test:8080/"}, {5, "http://mine.test/"}}));
  // The user part before "@" is not part of the host, so ranks 2 and 4 both count and 2 is kept.
  store.Record(Search("p", 50, {{2, "http://mine.test/c"}, {4, "http://user@mine.test/"}}));
  store.Record(Search("p", 60, {{2, "http://mine.test/"}, {7, "http://other.test/"}}));
  struct Row {
    std::int64_t time;
    const char* site;
    std::optional<int> rank, previous;
    const char* change;
  };
  // Each run gives one row per asked site, in the order asked, even when the site had no rank then
  // or before; that case reads as an empty change.
  const Row expected[] = {
      {10, "mine.test", 3, {}, "new"},        {10, "other.test", {}, {}, ""},
      {20, "mine.test", 1, 3, "up 2"},        {20, "other.test", 2, {}, "new"},
      {30, "mine.test", {}, 1, "lost"},       {30, "other.test", {}, 2, "lost"},
      {40, "mine.test", 4, {}, "new"},        {40, "other.test", {}, {}, ""},
      {50, "mine.test", 2, 4, "up 2"},        {50, "other.test", {}, {}, ""},
      {60, "mine.test", 2, 2, "same"},        {60, "other.test", 7, {}, "new"},
  };
  // Both site lists, the query's and the expected table's, must keep the same order for the
  // row-by-row comparison.
  const auto rows = store.History(Ask("p", 0, {"mine.test", "other.test"}));
  ASSERT_EQ(rows.size(), std::size(expected));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rows[i].time, expected[i].time);
    EXPECT_EQ(rows[i].phrase, "p");
    EXPECT_EQ(rows[i].site, expected[i].site);
    EXPECT_EQ(rows[i].rank, expected[i].rank);
    EXPECT_EQ(rows[i].previous, expected[i].previous);
    EXPECT_EQ(rankhistory::MoveText(rows[i].previous, rows[i].rank), expected[i].change);
  }
  // A later window still compares with the run before it.
  const auto late = store.History(Ask("p", 55, {"mine.test"}));
  ASSERT_EQ(late.size(), 1u);
  EXPECT_EQ(late[0].previous, 2);
  // A higher rank number is further down, so 3 to 9 is "down 6".
  EXPECT_EQ(rankhistory::MoveOf(std::optional<int>(3), std::optional<int>(9)), rankhistory::Move::Down);
  EXPECT_EQ(rankhistory::MoveText(3, 9), "down 6");
}

// Times print as UTC text, absent ranks as an empty field or null, and the change comes from
// previous and rank: 3 after 5 is "up 2".
TEST_F(RankHistory, TablesAsCsvAndJson) {
  const std::vector<rankhistory::SiteRank> rows = {
      {1, 1765830009, "web design", "a.test", 3, 5},
      {2, 1765916409, "\"quoted\", with comma", "a.test", {}, 3},
      {3, 1765916409, "line\nbreak", "b.test", 1, {}},
  };
  // CSV quotes a field holding a quote, comma or line break and doubles its quotes; each row ends
  // with CRLF, and the previous rank appears only through the change.
  EXPECT_EQ(rankhistory::HistoryCsv(rows),
            "time,phrase,site,rank,change\r\n"
            "2025-12-15T20:20:09Z,web design,a.test,3,up 2\r\n"
            "2025-12-16T20:20:09Z,\"\"\"quoted\"\", with comma\",a.test,,lost\r\n"
            "2025-12-16T20:20:09Z,\"line\nbreak\",b.test,1,new\r\n");
  EXPECT_EQ(rankhistory::HistoryJson(rows),
            "[{\"time\":\"2025-12-15T20:20:09Z\",\"phrase\":\"web design\",\"site\":\"a.test\","
            "\"rank\":3,\"previous\":5,\"change\":\"up 2\"},"
            "{\"time\":\"2025-12-16T20:20:09Z\",\"phrase\":\"\\\"quoted\\\", with comma\","
            "\"site\":\"a.test\",\"rank\":null,\"previous\":3,\"change\":\"lost\"},"
            "{\"time\":\"2025-12-16T20:20:09Z\",\"phrase\":\"line\\u000abreak\",\"site\":\"b.test\","
            "\"rank\":1,\"previous\":null,\"change\":\"new\"}]\n");
}

// Checks host cutting, site matching, typed-site normalising and time parsing against the cases
// each function must agree on.
TEST(RankHistoryText, HostsSitesAndTimes) {
  struct HostCase {
    const char* address;
    const char* host;
  };
  // Hosts are lowercased without user part, port or trailing dot; a bracketed address keeps its
  // brackets, and a scheme other than http or https, or no scheme, gives an empty host.
  for (const HostCase& c : std::initializer_list<HostCase>{
           {"http://Example.COM/a", "example.com"},
           {"HTTPS://user:pw@www.example.com:8443/x", "www.example.com"},
           {"http://example.com.?q", "example.com"},
           {"http://[::1]:80/", "[::1]"},
           {"ftp://example.com/", ""},
           {"/relative", ""}}) {
    SCOPED_TRACE(c.address);
    EXPECT_EQ(rankhistory::HostOf(c.address), c.host);
  }
  struct SiteCase {
    const char* site;
    const char* host;
    bool holds;
  };
  // A site holds its own host and hosts under it, never a longer name without a dot boundary, nor
  // a parent of itself.
  for (const SiteCase& c : std::initializer_list<SiteCase>{{"example.com", "example.com", true},
                                                            {"example.com", "www.example.com", true},
                                                            {"example.com", "badexample.com", false},
                                                            {"www.example.com", "example.com", false},
                                                            {"example.com", "example.com.evil", false}}) {
    SCOPED_TRACE(std::string(c.site) + " " + c.host);
    EXPECT_EQ(rankhistory::SiteHolds(c.site, c.host), c.holds);
  }
  struct TypedCase {
    const char* typed;
    const char* site;
  };
  for (const TypedCase& c : std::initializer_list<TypedCase>{{"  Example.com ", "example.com"},
                                                              {"https://www.Example.com/path", "www.example.com"},
                                                              {"example.com:8080", "example.com"},
                                                              {"", ""},
                                                              {"not a host", ""},
                                                              {"http://", ""}}) {
    SCOPED_TRACE(c.typed);
    EXPECT_EQ(rankhistory::NormalSite(c.typed), c.site);
  }
  struct TimeCase {
    const char* text;
    std::optional<std::int64_t> time;
  };
  // Times are UTC: the minutes case lies 70800 seconds, 19 h 40 min, after the date alone;
  // impossible dates, trailing text and other formats give nothing.
  for (const TimeCase& c : std::initializer_list<TimeCase>{{"2026-12-15", 1797292800},
                                                            {"2026-12-15T19:40", 1797363600},
                                                            {"2026-12-15T19:40:09Z", 1797363609},
                                                            {"2026-02-30", {}},
                                                            {"2026-12-15x", {}},
                                                            {"15.12.2026", {}},
                                                            {"yesterday", {}}}) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(rankhistory::ParseTime(c.text), c.time);
  }
  EXPECT_EQ(rankhistory::TimeText(1797363609), "2026-12-15T19:40:09Z");
}

// An absolute XDG_DATA_HOME is used; a relative one is ignored for HOME/.local/share, so the test
// needs HOME set.
TEST(RankHistoryPath, FollowsTheDataHome) {
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::string keep = saved ? saved : "";
  ::setenv("XDG_DATA_HOME", "/data/home", 1);
  EXPECT_EQ(rankhistory::DefaultDatabasePath(), "/data/home/webmaster/serpmeta.sqlite");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  EXPECT_EQ(rankhistory::DefaultDatabasePath(),
            std::string(std::getenv("HOME")) + "/.local/share/webmaster/serpmeta.sqlite");
  // Restores the variable, unsetting it if it was unset, so later tests see the original
  // environment.
  if (saved) ::setenv("XDG_DATA_HOME", keep.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");
}

// Compares History with the plain reading in SlowHistory.h over 400 random runs; the fixed seed
// makes a failure repeat.
TEST_F(RankHistory, HistoryMatchesThePlainReading) {
  Store store = Store::Open(Path());
  std::mt19937 random(20261215);
  // Subdomains, a look-alike (ab.test) and an uppercase variant test the dot-boundary and case
  // rules.
  const std::vector<std::string> hosts = {"a.test", "www.a.test", "blog.a.test", "b.test",
                                          "ab.test", "c.test", "x.b.test", "A.TEST"};
  std::vector<NewRun> runs;
  for (int k = 0; k < 400; ++k) {
    // Seven phrases and times from 1000 to 1499, so runs of a phrase often share a time and their
    // order rests on the tie-break.
    NewRun run = Search("phrase " + std::to_string(random() % 7), 1000 + random() % 500, {});
    const int count = int(random() % 25);
    for (int r = 0; r < count; ++r)
      if (random() % 4)
        run.results.emplace_back(r + 1, "http://" + hosts[random() % hosts.size()] + "/" +
                                            std::to_string(random() % 5));
    runs.push_back(run);
  }
  store.RecordAll(runs);
  for (const Query& query :
       {Ask({}, 0, {"a.test", "b.test", "www.a.test"}),
        Ask("phrase 3", 1200, {"a.test", "c.test"}),
        Ask({}, 0, {"nowhere.test"})}) {
    const auto fast = store.History(query);
    EXPECT_EQ(fast, slowhistory::History(store.Handle(), query));
    // Rows come even for runs without a rank, so the nowhere.test query must not come back empty.
    EXPECT_FALSE(fast.empty());
  }
}

}  // namespace
