// The rank history read the plain way, for comparison: every run's results through the results
// view, one query per run, each address's host cut out with a regular expression.
#pragma once

#include <sqlite3.h>

#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "RankHistory.h"

namespace slowhistory {

// Matches http or https in any case, skips a user part up to "@" and takes the host up to "/",
// "?", "#" or ":"; trailing dots go and the rest is lowercased.
inline std::string Host(const std::string& address) {
  static const std::regex pattern(R"(^[hH][tT][tT][pP][sS]?://(?:[^/?#@]*@)?([^/?#:]*))");
  std::smatch match;
  if (!std::regex_search(address, match, pattern)) return {};
  std::string host = match[1];
  while (!host.empty() && host.back() == '.') host.pop_back();
  for (char& c : host) c = char(std::tolower(static_cast<unsigned char>(c)));
  return host;
}

inline bool Holds(const std::string& site, const std::string& host) {
  return host == site ||
         (host.size() > site.size() && host.compare(host.size() - site.size(), site.size(), site) == 0 &&
          host[host.size() - site.size() - 1] == '.');
}

// Walks every run by phrase id, time and id, takes each asked site's lowest rank in the run, and
// carries per phrase the last run's ranks as previous; rows come only for runs that pass the
// phrase and time filter.
inline std::vector<rankhistory::SiteRank> History(sqlite3* db, const rankhistory::Query& query) {
  std::vector<rankhistory::SiteRank> out;
  sqlite3_stmt* runs = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT runs.id, phrases.phrase, runs.time FROM runs JOIN phrases ON "
                     "phrases.id = runs.phrase ORDER BY runs.phrase, runs.time, runs.id",
                     -1, &runs, nullptr);
  sqlite3_stmt* results = nullptr;
  sqlite3_prepare_v2(db, "SELECT rank, address FROM results WHERE run = ? ORDER BY rank", -1,
                     &results, nullptr);
  std::map<std::string, std::vector<std::optional<int>>> previous;
  while (sqlite3_step(runs) == SQLITE_ROW) {
    const std::int64_t run = sqlite3_column_int64(runs, 0);
    const std::string phrase = reinterpret_cast<const char*>(sqlite3_column_text(runs, 1));
    const std::int64_t time = sqlite3_column_int64(runs, 2);
    std::vector<std::optional<int>> best(query.sites.size());
    sqlite3_bind_int64(results, 1, run);
    while (sqlite3_step(results) == SQLITE_ROW) {
      const int rank = sqlite3_column_int(results, 0);
      const std::string host = Host(reinterpret_cast<const char*>(sqlite3_column_text(results, 1)));
      for (std::size_t s = 0; s < query.sites.size(); ++s)
        if (Holds(query.sites[s], host) && (!best[s] || rank < *best[s])) best[s] = rank;
    }
    // Resetting lets the one statement be bound to the next run.
    sqlite3_reset(results);
    // A phrase's first run creates its entry with one absent rank per site.
    auto& before = previous.try_emplace(phrase, query.sites.size()).first->second;
    if ((!query.phrase || *query.phrase == phrase) && time >= query.since)
      for (std::size_t s = 0; s < query.sites.size(); ++s)
        out.push_back({run, time, phrase, query.sites[s], best[s], before[s]});
    // Updated after the rows and for filtered-out runs too, so a window's first row compares with
    // the run before it.
    before = best;
  }
  sqlite3_finalize(results);
  sqlite3_finalize(runs);
  return out;
}

}  // namespace slowhistory
