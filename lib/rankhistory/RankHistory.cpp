#include "RankHistory.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <sys/stat.h>
#include <unordered_map>

namespace rankhistory {

namespace {

// The tables both a new file and the move from version 1 make.
constexpr char kAddressesTable[] = R"(
CREATE TABLE addresses(
  id INTEGER PRIMARY KEY,
  address TEXT NOT NULL UNIQUE,
  host TEXT NOT NULL);
)";
// ranks holds the run's address ids as a JSON array written by RanksText and read by ReadRanks and
// the results view.
constexpr char kRunsTable[] = R"(
CREATE TABLE runs(
  id INTEGER PRIMARY KEY,
  phrase INTEGER NOT NULL REFERENCES phrases(id),
  time INTEGER NOT NULL,
  host TEXT NOT NULL,
  engine TEXT NOT NULL,
  pages INTEGER NOT NULL,
  outcome TEXT NOT NULL,
  ranks TEXT NOT NULL);
)";
// The (phrase, time) index matches the phrase filter and the ordering that EachRun uses.
constexpr char kRunsIndexAndSites[] = R"(
CREATE INDEX runs_by_phrase ON runs(phrase, time);
CREATE TABLE sites(id INTEGER PRIMARY KEY, host TEXT NOT NULL UNIQUE);
)";
// json_each keys are zero-based array indexes, so adding 1 gives the rank, and value 0 marks an
// empty rank and is skipped. For example, ranks "[12,0,7]" yields (run, 1, address 12) and (run,
// 3, address 7).
constexpr char kResultsView[] = R"(
CREATE VIEW results(run, rank, address) AS
  SELECT runs.id, CAST(slot.key AS INTEGER) + 1, addresses.address
  FROM runs, json_each(runs.ranks) AS slot JOIN addresses ON addresses.id = slot.value
  WHERE slot.value > 0;
)";

// The phrases table comes first because runs references phrases(id).
std::string Schema() {
  return std::string(R"(
CREATE TABLE phrases(
  id INTEGER PRIMARY KEY,
  phrase TEXT NOT NULL UNIQUE,
  tracked INTEGER NOT NULL DEFAULT 0);
)") + kAddressesTable + kRunsTable + kRunsIndexAndSites + kResultsView;
}

// Version 1 kept a row per rank; its results move into the arrays of version 2 (the view takes
// the results table's name once the rows are moved).
std::string FromVersion1() {
  // The addresses get an empty host here, and Open fills it in afterwards. The new runs start with
  // ranks '[]' and outcome 'complete' only when the old run had result rows. The old results table
  // stays until Open has built the arrays from it.
  return std::string("ALTER TABLE phrases ADD COLUMN tracked INTEGER NOT NULL DEFAULT 0;") +
         kAddressesTable +
         "INSERT INTO addresses(address, host) SELECT DISTINCT address, '' FROM results ORDER BY "
         "address;\nALTER TABLE runs RENAME TO runs_1;" +
         kRunsTable + R"(
INSERT INTO runs(id, phrase, time, host, engine, pages, outcome, ranks)
  SELECT id, phrase, time, host, 'google', pages,
         CASE WHEN EXISTS (SELECT 1 FROM results WHERE results.run = runs_1.id)
              THEN 'complete' ELSE 'empty' END,
         '[]'
  FROM runs_1;
DROP TABLE runs_1;
)" + kRunsIndexAndSites;
}

// Owns one prepared statement and finalizes it in the destructor. Copying is deleted, so the
// statement is finalized exactly once. Bind indexes are 1-based, as SQLite numbers parameters.
class Statement {
 public:
  Statement(sqlite3* db, const std::string& path, std::string_view sql) : path_(path) {
    if (sqlite3_prepare_v2(db, sql.data(), int(sql.size()), &stmt_, nullptr) != SQLITE_OK)
      throw Error(path + ": " + sqlite3_errmsg(db));
  }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  ~Statement() { sqlite3_finalize(stmt_); }

  Statement& Bind(int index, std::int64_t value) {
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
  }
  Statement& Bind(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the viewed string may be gone before Step
    // runs.
    sqlite3_bind_text(stmt_, index, value.data(), int(value.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // True while there is a row.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Any result other than a row or done throws, with the connection's message.
    throw Error(path_ + ": " + sqlite3_errmsg(sqlite3_db_handle(stmt_)));
  }
  void Reset() {
    sqlite3_reset(stmt_);
    // Clearing the bindings means a parameter left unbound on the next use is NULL rather than the
    // previous value.
    sqlite3_clear_bindings(stmt_);
  }
  std::int64_t Int(int column) const { return sqlite3_column_int64(stmt_, column); }
  // The view points into SQLite's memory and is valid only until the next Step, Reset or finalize,
  // so callers copy it before stepping again. NULL gives an empty view.
  std::string_view Text(int column) const {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return text ? std::string_view(text, std::size_t(sqlite3_column_bytes(stmt_, column)))
                : std::string_view();
  }

 private:
  std::string path_;
  sqlite3_stmt* stmt_ = nullptr;
};

void Execute(sqlite3* db, const std::string& path, const char* sql) {
  char* message = nullptr;
  // sqlite3_exec runs every statement in the text, which is how the multi-statement schema strings
  // run in one call. The message belongs to SQLite and is freed with sqlite3_free.
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string reason = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw Error(path + ": " + reason);
  }
}

// Commits at the end of a scope, or rolls back when it is left by an exception.
class Transaction {
 public:
  Transaction(sqlite3* db, const std::string& path) : db_(db), path_(path) {
    // IMMEDIATE takes the write lock at the start, so another writer is met here, under the busy
    // timeout set in Open, rather than at the first write.
    Execute(db_, path_, "BEGIN IMMEDIATE");
  }
  void Commit() {
    Execute(db_, path_, "COMMIT");
    done_ = true;
  }
  ~Transaction() {
    // This runs when Commit was never reached or when COMMIT itself threw, since done_ is set only
    // after a successful COMMIT.
    if (!done_) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  }

 private:
  sqlite3* db_;
  // Held by reference, so the string passed in must outlive the Transaction; callers pass path or
  // path_.
  const std::string& path_;
  bool done_ = false;
};

// Examples: "/a/b" gives "/a", "/a" gives "/", and "a" gives "", meaning there is no folder to
// make.
std::string ParentFolder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {};
  return path.substr(0, slash == 0 ? 1 : slash);
}

// Recurses to make missing parents first and stops at an existing path or an empty one. EEXIST is
// accepted in case the folder appeared between stat and mkdir.
void MakeFolders(const std::string& folder) {
  if (folder.empty()) return;
  struct stat info {};
  if (stat(folder.c_str(), &info) == 0) return;
  MakeFolders(ParentFolder(folder));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    throw Error(folder + ": cannot make the folder: " + std::strerror(errno));
}

// Works on ASCII only, with no locale involved; bytes of 0x80 and above are left as they are.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string LowerText(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// Only text is lowered, so prefix must already be lower-case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (Lower(text[i]) != prefix[i]) return false;
  return true;
}

// The host part of an address after its "scheme://": up to the path, query or fragment,
// without user and port, lower-cased and without a trailing dot.
std::string HostPart(std::string_view rest) {
  rest = rest.substr(0, rest.find_first_of("/?#"));
  if (const std::size_t at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  // A bracketed IPv6 host keeps its brackets, because its colons are not a port; a host with no
  // closing bracket becomes empty.
  if (!rest.empty() && rest.front() == '[') {
    const std::size_t close = rest.find(']');
    rest = close == std::string_view::npos ? std::string_view() : rest.substr(0, close + 1);
  } else {
    rest = rest.substr(0, rest.find(':'));
  }
  while (!rest.empty() && rest.back() == '.') rest.remove_suffix(1);
  return LowerText(rest);
}

// The ranks array of a run as JSON: "[12,0,7]".
std::string RanksText(const std::vector<std::int64_t>& ids) {
  std::string out = "[";
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) out += ',';
    out += std::to_string(ids[i]);
  }
  out += ']';
  return out;
}

// Reads the arrays this file writes; anything else in one (edited by hand) is skipped.
void ReadRanks(std::string_view text, std::vector<std::int64_t>& ids) {
  // Each run of digits becomes one id, and every other character is skipped. A number too large
  // for int64 becomes 0, an empty rank, and parsing goes on after its digits.
  ids.clear();
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    if (*p >= '0' && *p <= '9') {
      std::int64_t value = 0;
      const auto [next, ec] = std::from_chars(p, end, value);
      ids.push_back(ec == std::errc() ? value : 0);
      p = next;
    } else {
      ++p;
    }
  }
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  for (const char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (u < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[u >> 4];
      out += kHex[u & 15];
    } else {
      out += c;
    }
  }
  out += '"';
}

void AppendJsonRank(std::string& out, const std::optional<int>& rank) {
  // An absent rank is written as JSON null.
  out += rank ? std::to_string(*rank) : std::string("null");
}

}  // namespace

std::string DefaultDatabasePath() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string folder;
  // XDG_DATA_HOME is used only when it is absolute. Otherwise the folder is HOME/.local/share, or
  // ./.local/share when HOME is unset or empty.
  if (data && data[0] == '/') {
    folder = data;
  } else {
    const char* home = std::getenv("HOME");
    folder = std::string(home && home[0] ? home : ".") + "/.local/share";
  }
  return folder + "/webmaster/" + kDatabaseName;
}

std::string HostOf(std::string_view address) {
  for (std::string_view scheme : {"http://", "https://"})
    if (StartsWithIgnoringCase(address, scheme)) return HostPart(address.substr(scheme.size()));
  return {};
}

bool SiteHolds(std::string_view site, std::string_view host) {
  if (site.empty() || host.size() < site.size()) return false;
  if (LowerText(host.substr(host.size() - site.size())) != LowerText(site)) return false;
  return host.size() == site.size() || host[host.size() - site.size() - 1] == '.';
}

std::string NormalSite(std::string_view typed) {
  while (!typed.empty() && (typed.front() == ' ' || typed.front() == '\t')) typed.remove_prefix(1);
  while (!typed.empty() && (typed.back() == ' ' || typed.back() == '\t')) typed.remove_suffix(1);
  if (const std::size_t scheme = typed.find("://"); scheme != std::string_view::npos)
    typed.remove_prefix(scheme + 3);
  std::string host = HostPart(typed);
  // A leading dot, or any character other than letters, digits, '-', '.', '_' or a byte of 0x80
  // and above, rejects the site.
  if (host.empty() || host.front() == '.') return {};
  for (const char c : host)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '_' ||
          static_cast<unsigned char>(c) >= 0x80))
      return {};
  return host;
}

Move MoveOf(std::optional<int> before, std::optional<int> now) {
  if (!before && !now) return Move::None;
  if (!before) return Move::New;
  if (!now) return Move::Lost;
  // A smaller rank number is a better place, so a lower number means Up.
  if (*now < *before) return Move::Up;
  if (*now > *before) return Move::Down;
  return Move::Same;
}

std::string MoveText(std::optional<int> before, std::optional<int> now) {
  switch (MoveOf(before, now)) {
    case Move::None: return {};
    case Move::Same: return "same";
    // Both ranks are present for Up and Down. For example, before 7 and now 3 gives "up 4".
    case Move::Up: return "up " + std::to_string(*before - *now);
    case Move::Down: return "down " + std::to_string(*now - *before);
    case Move::New: return "new";
    case Move::Lost: return "lost";
  }
  return {};
}

std::string TimeText(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm parts{};
  gmtime_r(&t, &parts);
  char text[32];
  // The time is formatted in UTC; 0, for example, gives "1970-01-01T00:00:00Z".
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
  return text;
}

std::optional<std::int64_t> ParseTime(std::string_view text) {
  // Reads a fixed-width field of digits at a fixed position in text. It gives nothing when the
  // field runs past the end, holds a non-digit, or falls outside low..high.
  auto number = [&](std::size_t at, std::size_t length, int low, int high) -> std::optional<int> {
    if (at + length > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + length; ++i) {
      if (text[i] < '0' || text[i] > '9') return std::nullopt;
      value = value * 10 + (text[i] - '0');
    }
    if (value < low || value > high) return std::nullopt;
    return value;
  };
  const auto year = number(0, 4, 1970, 9999);
  const auto month = number(5, 2, 1, 12);
  const auto day = number(8, 2, 1, 31);
  // The day field at 8..9 already proves the text has at least 10 characters before the dashes are
  // checked.
  if (!year || !month || !day || text.size() < 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  std::tm parts{};
  parts.tm_year = *year - 1900;
  parts.tm_mon = *month - 1;
  parts.tm_mday = *day;
  std::string_view rest = text.substr(10);
  if (!rest.empty()) {
    if (rest.front() != 'T' && rest.front() != ' ') return std::nullopt;
    // The positions below are taken in text, not in rest. After a trailing 'Z' is dropped, rest
    // must be 6 characters ("THH:MM") or 9 ("THH:MM:SS").
    if (rest.back() == 'Z') rest.remove_suffix(1);
    const std::size_t base = 11;
    const auto hour = number(base, 2, 0, 23);
    const auto minute = number(base + 3, 2, 0, 59);
    if (!hour || !minute || text[base + 2] != ':') return std::nullopt;
    parts.tm_hour = *hour;
    parts.tm_min = *minute;
    if (rest.size() == 6) {
      // "THH:MM"
    } else if (rest.size() == 9 && text[base + 5] == ':') {
      // A second value of 60 is accepted, and timegm folds it into the next minute.
      const auto second = number(base + 6, 2, 0, 60);
      if (!second) return std::nullopt;
      parts.tm_sec = *second;
    } else {
      return std::nullopt;
    }
  }
  const std::time_t t = timegm(&parts);
  // timegm folds a day past the month's end into the next month; such a date is not a date.
  std::tm back{};
  gmtime_r(&t, &back);
  // For example, "2025-02-30" comes back from timegm as March 2; 2 differs from 30, so the date is
  // rejected.
  if (back.tm_mday != *day) return std::nullopt;
  return std::int64_t(t);
}

std::string HistoryCsvHeader() { return CsvRow({"time", "phrase", "site", "rank", "change"}); }

std::string HistoryCsvLine(const SiteRank& row) {
  return CsvRow({TimeText(row.time), row.phrase, row.site,
                 row.rank ? std::to_string(*row.rank) : std::string(),
                 MoveText(row.previous, row.rank)});
}

std::string HistoryCsv(const std::vector<SiteRank>& rows) {
  std::string out = HistoryCsvHeader();
  for (const SiteRank& row : rows) out += HistoryCsvLine(row);
  return out;
}

void AppendHistoryJson(std::string& out, const SiteRank& row) {
  out += "{\"time\":";
  AppendJsonString(out, TimeText(row.time));
  out += ",\"phrase\":";
  AppendJsonString(out, row.phrase);
  out += ",\"site\":";
  AppendJsonString(out, row.site);
  out += ",\"rank\":";
  AppendJsonRank(out, row.rank);
  out += ",\"previous\":";
  AppendJsonRank(out, row.previous);
  out += ",\"change\":";
  AppendJsonString(out, MoveText(row.previous, row.rank));
  out += '}';
}

std::string HistoryJson(const std::vector<SiteRank>& rows) {
  std::string out = "[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) out += ',';
    AppendHistoryJson(out, rows[i]);
  }
  // The array ends with a newline after the closing bracket.
  out += "]\n";
  return out;
}

Store::Store(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {}

// The moved-from store keeps a null handle, and sqlite3_close accepts that as a no-op.
Store::Store(Store&& other) noexcept : path_(std::move(other.path_)), db_(other.db_) {
  other.db_ = nullptr;
}

Store& Store::operator=(Store&& other) noexcept {
  if (this != &other) {
    // The handle this store held is closed before it takes over the other's.
    sqlite3_close(db_);
    path_ = std::move(other.path_);
    db_ = other.db_;
    other.db_ = nullptr;
  }
  return *this;
}

Store::~Store() { sqlite3_close(db_); }

Store Store::Open(const std::string& path) {
  MakeFolders(ParentFolder(path));
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, so the message comes from the
    // handle when there is one, and the handle is closed either way.
    const std::string reason = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close(db);
    throw Error(path + ": " + reason);
  }
  // The store owns the handle from here on, so any later throw closes the database through its
  // destructor.
  Store store(path, db);
  // A run from a timer may meet the window writing; a short wait beats a failed record.
  sqlite3_busy_timeout(db, 2000);
  // SQLite leaves foreign keys off on each new connection; without this, runs.phrase would not be
  // checked against phrases.
  Execute(db, path, "PRAGMA foreign_keys = ON");

  // A new, empty file reports user_version 0.
  std::int64_t version = 0;
  {
    Statement versionQuery(db, path, "PRAGMA user_version");
    versionQuery.Step();
    version = versionQuery.Int(0);
  }
  if (version == kSchemaVersion) return store;
  if (version > kSchemaVersion)
    throw Error(path + ": made by a newer version of this program (layout " +
                std::to_string(version) + "; this one knows up to " +
                std::to_string(kSchemaVersion) + ")");

  // Every layout change and the version bump share one transaction, so a failure rolls back to the
  // old layout. The transaction is declared after the store, so it is destroyed and rolled back
  // before the handle closes.
  Transaction transaction(db, path);
  if (version == 0) {
    {
      Statement tables(db, path, "SELECT count(*) FROM sqlite_schema");
      tables.Step();
      // Version 0 with tables already present means another program's file, which is refused
      // rather than extended.
      if (tables.Int(0) != 0) throw Error(path + ": not a rank history (it holds other tables)");
    }
    Execute(db, path, Schema().c_str());
  } else {
    // Any version below kSchemaVersion other than 0 is handled as version 1.
    Execute(db, path, FromVersion1().c_str());
    // Version 1 kept addresses as text per rank; give each its host and fill the arrays.
    {
      Statement all(db, path, "SELECT id, address FROM addresses");
      Statement setHost(db, path, "UPDATE addresses SET host = ? WHERE id = ?");
      while (all.Step()) {
        // Reads addresses while updating their hosts, one row at a time, through two open
        // statements.
        setHost.Bind(1, HostOf(all.Text(1))).Bind(2, all.Int(0));
        setHost.Step();
        setHost.Reset();
      }
    }
    {
      Statement rows(db, path,
                     "SELECT results.run, results.rank, addresses.id FROM results "
                     "JOIN addresses ON addresses.address = results.address "
                     "WHERE results.rank > 0 ORDER BY results.run, results.rank");
      Statement setRanks(db, path, "UPDATE runs SET ranks = ? WHERE id = ?");
      // A run of -1 means no run has been read yet, so the first flush does nothing.
      std::int64_t run = -1;
      std::vector<std::int64_t> ids;
      auto flush = [&] {
        if (run < 0) return;
        setRanks.Bind(1, RanksText(ids)).Bind(2, run);
        setRanks.Step();
        setRanks.Reset();
      };
      while (rows.Step()) {
        if (rows.Int(0) != run) {
          flush();
          run = rows.Int(0);
          ids.clear();
        }
        const auto rank = std::size_t(rows.Int(1));
        if (ids.size() < rank) ids.resize(rank, 0);
        // Example for run 5 with rank 1 at id 12 and rank 3 at id 7: ids goes [12], then [12,0,0],
        // then [12,0,7]. A later row for the same rank replaces the earlier one, and runs with no
        // rows keep '[]'.
        ids[rank - 1] = rows.Int(2);
      }
      flush();
    }
    // The view takes the dropped table's name, so queries that use results go on working.
    Execute(db, path, (std::string("DROP TABLE results;") + kResultsView).c_str());
  }
  // The version is written inside the transaction, so it commits together with the layout it
  // describes.
  Execute(db, path, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
  transaction.Commit();
  return store;
}

std::int64_t Store::Record(const NewRun& run) {
  RecordAll({run});
  // The last insert RecordAll makes is the run row, so this is the new run's id.
  return sqlite3_last_insert_rowid(db_);
}

// All runs go in one transaction, and each statement is prepared once and reused for every run.
void Store::RecordAll(const std::vector<NewRun>& runs) {
  Transaction transaction(db_, path_);
  Statement insertPhrase(db_, path_, "INSERT OR IGNORE INTO phrases(phrase) VALUES (?)");
  Statement findPhrase(db_, path_, "SELECT id FROM phrases WHERE phrase = ?");
  Statement insertAddress(db_, path_,
                          "INSERT OR IGNORE INTO addresses(address, host) VALUES (?, ?)");
  Statement findAddress(db_, path_, "SELECT id FROM addresses WHERE address = ?");
  Statement insertRun(db_, path_,
                      "INSERT INTO runs(phrase, time, host, engine, pages, outcome, ranks) "
                      "VALUES (?, ?, ?, ?, ?, ?, ?)");
  std::unordered_map<std::string, std::int64_t> phraseIds, addressIds;
  // INSERT OR IGNORE followed by SELECT yields the id whether the key is new or already stored.
  // The per-call cache skips both statements for keys already seen, and host is bound only for
  // addresses.
  auto idOf = [](std::unordered_map<std::string, std::int64_t>& cache, Statement& insert,
                 Statement& find, const std::string& key, const std::string* host) {
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    insert.Bind(1, key);
    if (host) insert.Bind(2, *host);
    insert.Step();
    insert.Reset();
    find.Bind(1, key);
    find.Step();
    const std::int64_t id = find.Int(0);
    find.Reset();
    cache.emplace(key, id);
    return id;
  };
  std::vector<std::int64_t> ids;
  for (const NewRun& run : runs) {
    const std::int64_t phrase = idOf(phraseIds, insertPhrase, findPhrase, run.phrase, nullptr);
    ids.clear();
    for (const auto& [rank, address] : run.results) {
      if (rank <= 0) continue;
      // Example results {(3,"a"),(1,"b")}: ids grows to [0,0,a], then becomes [b,0,a]. A rank of 0
      // or below is skipped.
      if (ids.size() < std::size_t(rank)) ids.resize(std::size_t(rank), 0);
      const std::string host = HostOf(address);
      auto& slot = ids[std::size_t(rank) - 1];
      // Two addresses given one rank: the first keeps it, as the list shows it first.
      if (slot == 0) slot = idOf(addressIds, insertAddress, findAddress, address, &host);
    }
    insertRun.Bind(1, phrase)
        .Bind(2, run.time)
        .Bind(3, run.host)
        .Bind(4, run.engine)
        .Bind(5, std::int64_t(run.pages))
        .Bind(6, run.outcome)
        .Bind(7, RanksText(ids));
    insertRun.Step();
    insertRun.Reset();
  }
  transaction.Commit();
}

namespace {

std::vector<std::string> TextColumn(sqlite3* db, const std::string& path, const char* sql) {
  Statement query(db, path, sql);
  std::vector<std::string> texts;
  while (query.Step()) texts.emplace_back(query.Text(0));
  return texts;
}

}  // namespace

std::vector<std::string> Store::Sites() {
  return TextColumn(db_, path_, "SELECT host FROM sites ORDER BY id");
}

// Replaces the whole list. OR IGNORE drops a repeated site, and the new ids follow the list order,
// which Sites returns.
void Store::SetSites(const std::vector<std::string>& sites) {
  Transaction transaction(db_, path_);
  Execute(db_, path_, "DELETE FROM sites");
  Statement insert(db_, path_, "INSERT OR IGNORE INTO sites(host) VALUES (?)");
  for (const std::string& site : sites) {
    insert.Bind(1, site).Step();
    insert.Reset();
  }
  transaction.Commit();
}

std::vector<std::string> Store::TrackedPhrases() {
  // tracked holds each phrase's place in the list, and 0 means untracked.
  return TextColumn(db_, path_, "SELECT phrase FROM phrases WHERE tracked > 0 ORDER BY tracked");
}

void Store::SetTrackedPhrases(const std::vector<std::string>& phrases) {
  Transaction transaction(db_, path_);
  // All marks are cleared first, and phrases dropped from the list stay in the table because runs
  // may reference them.
  Execute(db_, path_, "UPDATE phrases SET tracked = 0 WHERE tracked <> 0");
  Statement insert(db_, path_, "INSERT OR IGNORE INTO phrases(phrase) VALUES (?)");
  // "tracked = 0" lets a phrase listed twice keep its first number. ["a","b","a"] gives a=1 and
  // b=2, and the counter still advances on the repeat.
  Statement mark(db_, path_, "UPDATE phrases SET tracked = ? WHERE phrase = ? AND tracked = 0");
  std::int64_t order = 0;
  for (const std::string& phrase : phrases) {
    insert.Bind(1, phrase).Step();
    insert.Reset();
    mark.Bind(1, ++order).Bind(2, phrase).Step();
    mark.Reset();
  }
  transaction.Commit();
}

std::vector<std::string> Store::Phrases() {
  // Phrases that were only tracked and never searched are left out, and ordering by id follows
  // first insertion.
  return TextColumn(db_, path_,
                    "SELECT phrase FROM phrases WHERE EXISTS "
                    "(SELECT 1 FROM runs WHERE runs.phrase = phrases.id) ORDER BY id");
}

namespace {

// Runs of the query in time order, by phrase; each passed to visit with its address ids.
// Runs before `since` are visited too (marked) so that the first listed run has a run before.
template <typename Visit>
void EachRun(sqlite3* db, const std::string& path, const Query& query, Visit visit) {
  std::string sql =
      "SELECT runs.id, phrases.phrase, runs.time, runs.host, runs.engine, runs.pages, "
      "runs.outcome, runs.ranks FROM runs JOIN phrases ON phrases.id = runs.phrase";
  // since is not part of the SQL, so earlier runs of each phrase still pass through, marked as not
  // listed.
  if (query.phrase) sql += " WHERE phrases.phrase = ?";
  // Ordering by the phrase id groups each phrase's runs together, time orders them, and id breaks
  // ties between runs at the same time.
  sql += " ORDER BY runs.phrase, runs.time, runs.id";
  Statement rows(db, path, sql);
  if (query.phrase) rows.Bind(1, *query.phrase);
  std::vector<std::int64_t> ids;
  while (rows.Step()) {
    ReadRanks(rows.Text(7), ids);
    visit(rows, ids, rows.Int(2) >= query.since);
  }
}

}  // namespace

std::vector<Run> Store::Runs(const Query& query) {
  std::unordered_map<std::int64_t, std::string> addresses;
  {
    // The whole address table is read once into a map, rather than looking up each id per run.
    Statement all(db_, path_, "SELECT id, address FROM addresses");
    while (all.Step()) addresses.emplace(all.Int(0), std::string(all.Text(1)));
  }
  std::vector<Run> runs;
  EachRun(db_, path_, query, [&](Statement& row, const std::vector<std::int64_t>& ids, bool listed) {
    if (!listed) return;
    Run run{row.Int(0), std::string(row.Text(1)), row.Int(2), std::string(row.Text(3)),
            std::string(row.Text(4)), int(row.Int(5)), std::string(row.Text(6)), {}};
    run.ranked.reserve(ids.size());
    for (const std::int64_t id : ids) {
      const auto found = addresses.find(id);
      // A rank of 0, or an id missing from addresses, gives an empty string in its place.
      run.ranked.push_back(id > 0 && found != addresses.end() ? found->second : std::string());
    }
    runs.push_back(std::move(run));
  });
  return runs;
}

std::vector<SiteRank> Store::History(const Query& query) {
  std::vector<SiteRank> rows;
  EachHistoryRow(query, [&rows](const SiteRank& row) { rows.push_back(row); });
  return rows;
}

void Store::EachHistoryRow(const Query& query, const std::function<void(const SiteRank&)>& take) {
  // Which sites hold each address, worked out once per address rather than once per result.
  const std::size_t siteCount = query.sites.size();
  // Maps each address id to the indexes of the query sites that hold it; addresses held by no site
  // are left out, so their lookups miss.
  std::unordered_map<std::int64_t, std::vector<std::size_t>> holders;
  if (siteCount) {
    Statement all(db_, path_, "SELECT id, host FROM addresses");
    while (all.Step()) {
      std::vector<std::size_t> held;
      for (std::size_t s = 0; s < siteCount; ++s)
        if (SiteHolds(query.sites[s], all.Text(1))) held.push_back(s);
      if (!held.empty()) holders.emplace(all.Int(0), std::move(held));
    }
  }
  std::string lastPhrase;
  // out is reused between rows, so take must copy anything it keeps, as History does.
  SiteRank out;
  std::vector<std::optional<int>> previous(siteCount);
  EachRun(db_, path_, query, [&](Statement& run, const std::vector<std::int64_t>& ids, bool listed) {
    const std::string_view phrase = run.Text(1);
    // Runs arrive grouped by phrase, so a new phrase clears the previous ranks, and its first run
    // has none.
    if (phrase != lastPhrase) {
      lastPhrase.assign(phrase);
      std::fill(previous.begin(), previous.end(), std::nullopt);
    }
    std::vector<std::optional<int>> best(siteCount);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      if (ids[i] <= 0) continue;
      const auto found = holders.find(ids[i]);
      if (found == holders.end()) continue;
      for (const std::size_t s : found->second)
        if (!best[s]) best[s] = int(i + 1);
    }
    // Runs before since produce no rows but still set previous, so the first listed run gets a
    // rank to compare with.
    if (listed) {
      out.run = run.Int(0);
      out.time = run.Int(2);
      out.phrase = lastPhrase;
      for (std::size_t s = 0; s < siteCount; ++s) {
        out.site = query.sites[s];
        out.rank = best[s];
        out.previous = previous[s];
        take(out);
      }
    }
    // This run's best ranks become the previous ranks for the phrase's next run.
    previous = std::move(best);
  });
}

}  // namespace rankhistory
