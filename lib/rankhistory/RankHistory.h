// Where pages ranked for a phrase over time: every completed search run kept in an SQLite file,
// the user's own sites and tracked phrases beside them, and for each run the best rank of each
// site with its change since the run before.
//
// Layout (schema version 2, PRAGMA user_version):
//   phrases(id, phrase UNIQUE, tracked)          tracked: listed in the window's tracking tab
//   addresses(id, address UNIQUE, host)          host: lower-cased, without port, for matching
//   runs(id, phrase, time, host, engine, pages, outcome, ranks)
//       time: seconds since 1970 (UTC); ranks: a JSON array of address ids where the element
//       at index i holds rank i + 1 and 0 stands for a rank nobody holds
//   sites(host)                                  the user's own sites
//   results (view): run, rank, address           one row per ranked address, from runs.ranks
// Keeping a run's ranks as one array rather than a row per rank keeps a year of daily runs of a
// thousand phrases near 50 MB instead of over 100 MB, and reads a run in one step.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "CsvRow.h"

struct sqlite3;

namespace rankhistory {

inline constexpr int kSchemaVersion = 2;
inline constexpr char kDatabaseName[] = "serpmeta.sqlite";

// A database that cannot be opened, read or written; what() names the file and the reason.
class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// $XDG_DATA_HOME/webmaster/serpmeta.sqlite, or ~/.local/share/webmaster/serpmeta.sqlite when
// XDG_DATA_HOME is unset or not absolute.
std::string DefaultDatabasePath();

// The host of an http or https address, lower-cased, without user, port or a trailing dot;
// empty for anything else.
std::string HostOf(std::string_view address);
// A site (a host name the user typed, any case, "www." kept) holds a result when the result's
// host is the site or one of its subdomains: "example.com" holds "www.example.com".
bool SiteHolds(std::string_view site, std::string_view host);
// A site as it is kept: trimmed, lower-cased, a scheme, path or port dropped ("https://Example.com/x"
// becomes "example.com"); empty when nothing usable is left.
std::string NormalSite(std::string_view typed);

struct NewRun {
  std::string phrase;
  std::int64_t time = 0;   // seconds since 1970, UTC
  std::string host;        // the search host as asked, "http://www.google.com"
  std::string engine;      // "google" or "searxng"
  int pages = 0;           // result pages loaded
  std::string outcome;     // "complete", or "empty" when no page gave a result
  std::vector<std::pair<int, std::string>> results;  // rank and address, any order
};

struct Run {
  std::int64_t id = 0;
  std::string phrase;
  std::int64_t time = 0;
  std::string host;
  std::string engine;
  int pages = 0;
  std::string outcome;
  // Index i holds the address at rank i + 1; empty where no address holds that rank.
  std::vector<std::string> ranked;
  bool operator==(const Run&) const = default;
};

enum class Move { None, Same, Up, Down, New, Lost };
// The change of a site's rank from the run before (nothing: not ranked there) to this run.
Move MoveOf(std::optional<int> before, std::optional<int> now);
// "same", "up N", "down N", "new", "lost", or "" when ranked in neither run.
std::string MoveText(std::optional<int> before, std::optional<int> now);

// One site's place in one run.
struct SiteRank {
  std::int64_t run = 0;
  std::int64_t time = 0;
  std::string phrase;
  std::string site;
  std::optional<int> rank;      // the best (lowest) rank of the site's results
  std::optional<int> previous;  // the same in the phrase's run before, if any
  bool operator==(const SiteRank&) const = default;
};

struct Query {
  std::optional<std::string> phrase;  // one phrase, or every phrase
  std::int64_t since = 0;             // runs at or after this time
  std::vector<std::string> sites;     // normal sites (NormalSite)
};

// "2026-12-15T19:40:09Z".
std::string TimeText(std::int64_t time);
// A day "YYYY-MM-DD" (midnight UTC) or a time "YYYY-MM-DDTHH:MM[:SS][Z]", as seconds since 1970.
std::optional<std::int64_t> ParseTime(std::string_view text);

// Rows as comma-separated values with a header line (fields quoted where they need it, CRLF
// line ends as such files have them).
using fields::CsvRow;
// time,phrase,site,rank,change (rank empty when not ranked).
std::string HistoryCsv(const std::vector<SiteRank>& rows);
std::string HistoryCsvHeader();
std::string HistoryCsvLine(const SiteRank& row);
// [{"time":...,"phrase":...,"site":...,"rank":N|null,"previous":N|null,"change":...},...]
std::string HistoryJson(const std::vector<SiteRank>& rows);
// One object of that array.
void AppendHistoryJson(std::string& out, const SiteRank& row);

class Store {
 public:
  // Opens the file, making it and its folder when missing and moving an older layout forward.
  // Throws Error for a file that is not such a database, is newer than this program knows, or
  // cannot be read or written.
  static Store Open(const std::string& path);
  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  const std::string& Path() const { return path_; }

  // Keeps a completed run; returns its id.
  std::int64_t Record(const NewRun& run);
  // Keeps many runs in one transaction (a whole file's worth of imports or a benchmark's year).
  void RecordAll(const std::vector<NewRun>& runs);

  std::vector<std::string> Sites();
  void SetSites(const std::vector<std::string>& sites);
  std::vector<std::string> TrackedPhrases();
  void SetTrackedPhrases(const std::vector<std::string>& phrases);
  // Every phrase that has a run, in the order first searched.
  std::vector<std::string> Phrases();

  // Runs in time order (phrases in the order first searched when all are asked).
  std::vector<Run> Runs(const Query& query);
  // For each run and each site of the query, in run order then site order: the site's best rank
  // and the one of the phrase's run before.
  std::vector<SiteRank> History(const Query& query);
  // The same rows handed over one at a time, for a caller that prints rather than keeps them.
  void EachHistoryRow(const Query& query, const std::function<void(const SiteRank&)>& take);

  sqlite3* Handle() { return db_; }

 private:
  Store(std::string path, sqlite3* db);
  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace rankhistory
