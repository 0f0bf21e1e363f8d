// webmaster serp-history: the rank history that serp --record and the serpmeta window keep, read
// back as the places of the user's sites over time, or as the runs' ranked addresses.
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "RankHistory.h"

namespace cli {

namespace {

// The time of a row as text; rows of one run follow each other, so the last one is kept.
class TimeTexts {
 public:
  // Formats only when the time differs from the last call's, so consecutive rows of one run share
  // one TimeText call: times 100, 100, 200 are formatted twice. The reference stays valid until a
  // call with another time overwrites text_.
  const std::string& Of(std::int64_t time) {
    if (!known_ || time != time_) {
      text_ = rankhistory::TimeText(time);
      time_ = time;
      known_ = true;
    }
    return text_;
  }

 private:
  // False until the first call, so the first time is always formatted, even a time of 0 that
  // equals the initial time_.
  bool known_ = false;
  std::int64_t time_ = 0;
  std::string text_;
};

// Output printed a piece at a time, so that a year of every phrase is not held twice.
constexpr std::size_t kPrintPiece = 1 << 20;
// Flushes only once the buffer holds at least kPrintPiece bytes (1 << 20, that is 1,048,576).
// Callers invoke it before appending a row, so a piece can exceed that by one row, and the extra
// 4096 bytes the callers reserve leave room for it.
void PrintPiece(std::string& out) {
  if (out.size() < kPrintPiece) return;
  Print(out);
  out.clear();
}

// The sites' rows as they are read: TIME<TAB>PHRASE<TAB>SITE<TAB>RANK<TAB>CHANGE lines, comma-
// separated values or a JSON array.
void PrintSiteRows(rankhistory::Store& store, const rankhistory::Query& query, bool json, bool csv) {
  std::string out;
  out.reserve(kPrintPiece + 4096);
  TimeTexts times;
  // The opening bracket and the CSV header go into the first piece. Pieces are printed in order,
  // so a flush in the middle of the array still leaves the whole output well formed.
  if (json) out += '[';
  if (csv) out += rankhistory::HistoryCsvHeader();
  bool first = true;
  store.EachHistoryRow(query, [&](const rankhistory::SiteRank& row) {
    PrintPiece(out);
    if (json) {
      // first drops the comma before the first object only. It is cleared after every row in all
      // three formats but is read only for JSON.
      if (!first) out += ',';
      rankhistory::AppendHistoryJson(out, row);
    } else if (csv) {
      out += rankhistory::HistoryCsvLine(row);
    } else {
      out += times.Of(row.time);
      out += '\t';
      AppendPrintable(out, row.phrase);
      out += '\t';
      AppendPrintable(out, row.site);
      out += '\t';
      // An empty rank prints "-", and rank 3 prints "3".
      out += row.rank ? std::to_string(*row.rank) : std::string("-");
      out += '\t';
      // MoveText compares the previous run's rank with this one's to give the CHANGE column.
      out += rankhistory::MoveText(row.previous, row.rank);
      out += '\n';
    }
    first = false;
  });
  // With no rows, JSON prints "[]", CSV prints only its header and the tab format prints nothing.
  if (json) out += "]\n";
  Print(out);
}

// The runs' ranked addresses: TIME<TAB>PHRASE<TAB>RANK<TAB>ADDRESS lines, comma-separated values
// (time,phrase,rank,address) or a JSON array of the runs.
void PrintRunLines(const std::vector<rankhistory::Run>& runs, bool json, bool csv) {
  std::string out;
  out.reserve(kPrintPiece + 4096);
  TimeTexts times;
  if (json) {
    out += '[';
    for (std::size_t r = 0; r < runs.size(); ++r) {
      // In JSON the buffer is checked once per run, before its object, so a run's whole results
      // array lands in one piece.
      PrintPiece(out);
      const rankhistory::Run& run = runs[r];
      if (r) out += ',';
      out += "{\"time\":";
      out += JsonString(times.Of(run.time));
      out += ",\"phrase\":";
      out += JsonString(run.phrase);
      out += ",\"host\":";
      out += JsonString(run.host);
      out += ",\"engine\":";
      out += JsonString(run.engine);
      out += ",\"outcome\":";
      out += JsonString(run.outcome);
      out += ",\"results\":[";
      bool first = true;
      for (std::size_t i = 0; i < run.ranked.size(); ++i) {
        // Empty addresses are skipped, but the rank is the index plus one, so gaps stay visible:
        // ranked {"a", "", "c"} gives ranks 1 and 3.
        if (run.ranked[i].empty()) continue;
        out += first ? "{\"rank\":" : ",{\"rank\":";
        out += std::to_string(i + 1);
        out += ",\"url\":";
        out += JsonString(run.ranked[i]);
        out += '}';
        first = false;
      }
      out += "]}";
    }
    out += "]\n";
    Print(out);
    return;
  }
  if (csv) out += rankhistory::CsvRow({"time", "phrase", "rank", "address"});
  for (const rankhistory::Run& run : runs) {
    PrintPiece(out);
    // Taken once per run and reused for each of its addresses.
    const std::string& time = times.Of(run.time);
    for (std::size_t i = 0; i < run.ranked.size(); ++i) {
      if (run.ranked[i].empty()) continue;
      if (csv) {
        out += rankhistory::CsvRow({time, run.phrase, std::to_string(i + 1), run.ranked[i]});
        continue;
      }
      out += time;
      out += '\t';
      AppendPrintable(out, run.phrase);
      out += '\t';
      out += std::to_string(i + 1);
      out += '\t';
      AppendPrintable(out, run.ranked[i]);
      out += '\n';
    }
  }
  Print(out);
}

}  // namespace

CommandTable SerpHistoryTable() {
  return {
      .usage = "webmaster serp-history [PHRASE] [--site HOST]... [--since DATE] [--json | --csv] "
               "[--db FILE]",
      .description =
          "Reads the rank history that webmaster serp --record and the serpmeta window keep.\n"
          "For each recorded run of PHRASE (or of every phrase), and each site, it prints the\n"
          "site's best rank in that run and the change since the phrase's run before:\n"
          "TIME<TAB>PHRASE<TAB>SITE<TAB>RANK<TAB>CHANGE, RANK \"-\" where the site is not among\n"
          "the results, CHANGE \"same\", \"up N\", \"down N\", \"new\" or \"lost\". A site holds its\n"
          "subdomains' results too. The sites are those given with --site, or else the user's\n"
          "sites kept in the history (the serpmeta window's); without any, the runs' ranked\n"
          "addresses are listed instead: TIME<TAB>PHRASE<TAB>RANK<TAB>ADDRESS. Times are UTC.\n"
          "\n"
          "Examples:\n"
          "  webmaster serp-history \"web design\" --site example.com\n"
          "  webmaster serp-history --site example.com --site shop.example.org --since 2026-01-01 --csv\n"
          "  webmaster serp-history \"web design\" --json --db ranks.sqlite",
      .options =
          {
              {.longName = "site",
               .valueName = "HOST",
               .description = "A site whose places to show: a host name (\"example.com\"; an "
                              "address is cut to its host), given once for each site.",
               .repeatable = true},
              {.longName = "since",
               .valueName = "DATE",
               .description = "Only runs at or after DATE: YYYY-MM-DD (midnight UTC) or "
                              "YYYY-MM-DDTHH:MM[:SS][Z]."},
              {.longName = "json",
               .description = "Print a JSON array of objects: the sites' rows (time, phrase, "
                              "site, rank, previous, change; a rank null where not ranked), or "
                              "without sites the runs (time, phrase, host, engine, outcome, "
                              "results: [{rank, url}, ...])."},
              {.longName = "csv",
               .description = "Print comma-separated values with a header line: "
                              "time,phrase,site,rank,change, or without sites "
                              "time,phrase,rank,address."},
              {.longName = "db",
               .valueName = "FILE",
               .description = std::string("The rank history file (default: ") +
                              kHistoryFileHelp + ")."},
          },
      .arguments = {{"PHRASE", "Only the runs of this phrase (as searched).", 0, 1}},
  };
}

// Builds a Query from the phrase, --site and --since, and checks that the history file exists. It
// then prints site rows when any site is known, and the runs' addresses otherwise.
int RunSerpHistory(const ParsedArgs& args) {
  const bool json = args.IsSet("json");
  const bool csv = args.IsSet("csv");
  if (json && csv) throw UsageError("give one of --json and --csv");
  rankhistory::Query query;
  if (!args.Positionals().empty()) {
    // A phrase that is given but empty is refused rather than treated as no phrase, which would
    // widen the query to every phrase.
    if (args.Positional(0).empty()) throw UsageError("the phrase is empty");
    query.phrase = args.Positional(0);
  }
  for (const std::string& typed : args.Values("site")) {
    // An empty result from NormalSite marks input it cannot reduce to a host, and the typed text
    // is quoted in the error.
    std::string site = rankhistory::NormalSite(typed);
    if (site.empty()) throw UsageError("--site takes a host name: '" + typed + "'");
    query.sites.push_back(std::move(site));
  }
  if (args.IsSet("since")) {
    const std::optional<std::int64_t> since = rankhistory::ParseTime(args.Value("since"));
    if (!since)
      throw UsageError("--since takes a day YYYY-MM-DD or a time YYYY-MM-DDTHH:MM[:SS][Z]: '" +
                       args.Value("since") + "'");
    query.since = *since;
  }
  // An explicit empty --db is refused instead of falling back to the default path.
  if (args.IsSet("db") && args.Value("db").empty()) throw UsageError("--db takes a file name");
  const std::string path = args.IsSet("db") ? args.Value("db") : rankhistory::DefaultDatabasePath();

  // Reading never makes a history: a file that is not there has nothing to show.
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) {
    // errno is read straight after stat fails. A missing file gets the hint to record first, and
    // any other error gets its strerror text.
    if (errno == ENOENT)
      throw Failure(path + ": no rank history here yet (record one with webmaster serp --record)");
    throw Failure(path + ": " + std::strerror(errno));
  }

  rankhistory::Store store = rankhistory::Store::Open(path);
  // Without --site, the sites kept in the store are used. The output switches to the runs' ranked
  // addresses only if that list is empty too.
  if (query.sites.empty()) query.sites = store.Sites();
  if (query.sites.empty()) {
    PrintRunLines(store.Runs(query), json, csv);
    return 0;
  }
  PrintSiteRows(store, query, json, csv);
  return 0;
}

}  // namespace cli
