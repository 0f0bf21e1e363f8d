// A whole-site audit: a folder of HTML files or a web site crawled breadth-first from its start,
// every link found checked once, and for each page and for the site the facts and problems a
// webmaster looks for first. Two halves meet here: the crawl (Crawl.cpp: fetching, robots.txt,
// the queue, link checks) and the pages' facts, the site's rules and the reports (Facts.cpp,
// Rules.cpp, Report.cpp), which need no network.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Density.h"

namespace sitecheck {

inline constexpr char kUserAgent[] = "webmaster-audit";
inline constexpr int kDefaultMaxPages = 10000;
inline constexpr int kDefaultJobs = 8;
inline constexpr std::int64_t kMaxPageBytes = 10 * 1024 * 1024;
inline constexpr int kDefaultTimeoutMs = 5000;
inline constexpr std::size_t kTitleLimit = 60;         // characters
inline constexpr std::size_t kDescriptionLimit = 160;  // characters
inline constexpr std::size_t kTopCount = 10;
inline constexpr std::size_t kPhrasesPerPage = 50;

// ---- One page's facts, from its bytes alone ----------------------------------------------

enum class LinkKind { Anchor, Image, Frame };

struct FoundLink {
  std::string target;  // as written in the page, character references decoded
  LinkKind kind = LinkKind::Anchor;
  bool operator==(const FoundLink&) const = default;
};

struct Count {
  std::string text;     // a word, or two or three words joined by one blank
  std::int64_t count = 0;
  double density = 0;   // count / words counted, in per cent
  bool operator==(const Count&) const = default;
};

struct PageFacts {
  std::string title;        // as the link parser finds it, references decoded, blanks trimmed
  std::string description;  // the first meta description (so decoded and trimmed)
  std::string keywords;     // the first meta keywords (or keyword)
  int h1Count = 0;
  std::int64_t wordCount = 0;  // words of the page's text (common words included)
  int imagesWithoutAlt = 0;    // img tags with no alt attribute at all
  std::vector<std::string> anchors;  // id and name values: what a #fragment may point at
  std::vector<FoundLink> links;      // anchors, then images, then frames, each in page order;
                                     // duplicates kept; emptied by the crawl once they are
                                     // resolved into the page's linksOut
  // The most frequent words and two- and three-word phrases (common words left out), at most
  // kTopCount each, most frequent first.
  std::vector<Count> words, pairs, triples;
  // Every word of the page with its count and its kPhrasesPerPage most frequent pairs and
  // triples (common words left out, most frequent first), from which the site's lists are
  // summed; Tally moves them into the site's sums.
  density::Rows allWords, allPairs, allTriples;
};

// The facts of a page; bytes are the page as served (any encoding the density tool reads).
PageFacts Examine(std::string bytes, const std::vector<std::string>& commonWords);

// ---- The crawl's results ----------------------------------------------------------------

// How one link target fared, checked once however many pages hold it.
struct LinkStatus {
  std::string target;    // absolute address (fragment kept) or, in a folder, the file path
  bool internal = true;  // on the start's host, or inside the folder
  int status = 0;        // HTTP status of the final answer; in a folder 200 (found) or 404
  std::string error;     // why there was no usable answer: "timed out", "connection refused",
                         // "missing fragment #x", "more than 10 MB"; empty when fine
  std::string redirect;  // where a redirect led (the last address), empty when none
  bool skipped = false;  // not checked: robots.txt disallows it, or --no-external
  std::string skipReason;
  bool Broken() const { return !skipped && (!error.empty() || status >= 400 || status == 0); }
  bool operator==(const LinkStatus&) const = default;
};

struct PageReport {
  std::string address;   // the page's address, or its path relative to the folder
  int depth = 0;         // clicks from the start
  int status = 0;
  std::string error;
  std::string redirect;
  std::int64_t bytes = 0;
  PageFacts facts;
  std::vector<std::string> linksOut;    // resolved targets in page order, each once
  std::vector<std::string> problems;    // filled by Summarize: "title missing", ...
};

// Rows summed by their text. The crawl adds some thousand rows of every page on one thread, so
// the table is an open-addressing one whose slots hold a piece of the hash and the row's place:
// a lookup touches one small slot and, almost always, only the row it is after.
class RowSums {
 public:
  // Adds count to the row of text, made when new (text is taken when it is).
  void Add(std::string&& text, std::int64_t count) { Add(std::move(text), count, HashOf(text)); }
  // The same with text's HashOf worked out already, so that a caller adding many rows can ask
  // for the next row's slot (Prefetch) while this one is added: a site's phrase sums outgrow
  // the cache, and waiting for their slots is most of the adding.
  void Add(std::string&& text, std::int64_t count, std::uint64_t hash);
  void Prefetch(std::uint64_t hash) const {
    if (!slots_.empty()) __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }
  static std::uint64_t HashOf(std::string_view text);
  std::size_t Size() const { return rows_.size(); }
  // In order of first addition.
  const density::Rows& Rows() const { return rows_; }
  // Drops the rows counted once.
  void DropSingles();

 private:
  struct Slot {
    std::uint32_t tag = 0;    // high bits of the hash
    std::uint32_t place = 0;  // row number + 1; 0 for an empty slot
  };
  void Grow();
  std::vector<Slot> slots_;
  density::Rows rows_;
};

struct SiteReport {
  std::string start;
  bool folder = false;
  // Audited from a list of pages: one part of a site, whose orphans only the whole site shows
  // (left empty), and whose JSON summary holds its complete sums for joining the parts.
  bool pageList = false;
  std::vector<PageReport> pages;                     // in crawl order
  std::map<std::string, LinkStatus> links;           // by target
  // Filled by Summarize:
  std::map<std::string, std::vector<std::string>> brokenLinks;  // target → pages holding it
  std::map<std::string, std::string> redirects;                  // target → where it led
  std::map<std::string, std::vector<std::string>> duplicateTitles;
  std::map<std::string, std::vector<std::string>> duplicateDescriptions;
  std::vector<std::string> orphans;  // folder pages no page links to
  std::vector<Count> words, pairs, triples;  // site-wide
  std::map<int, int> statusCounts;           // pages and checked links by status (0: no answer)
  double seconds = 0;
  // The pages' words and phrases summed so far (see Tally).
  struct WordSums {
    RowSums words, pairs, triples;
    bool pruned = false;  // rows seen once were dropped to bound memory (see Tally)
  } sums;
};

// Adds a page's word rows and its kPhrasesPerPage most frequent pairs and triples to the site's
// sums and empties them in the page, so that a crawl of many pages keeps one table instead of
// every page's rows. Site-wide words are exact; site-wide phrases are the sums of each page's
// most frequent ones: every page's full phrase rows made the sums cost more than examining the
// pages and hold millions of phrases seen once. The crawl calls it
// as each page is stored (on one thread); Summarize tallies any page that still holds rows.
void Tally(SiteReport& site, PageFacts& facts);

// The site's links by target, for the many lookups of a report; valid while site.links is.
std::unordered_map<std::string_view, const LinkStatus*> IndexLinks(const SiteReport& site);

// The page rules and the site's tables, worked out from pages and links (no network).
void Summarize(SiteReport& site);

// ---- Reports ----------------------------------------------------------------------------

// The readable listing (the command's default output).
std::string Listing(const SiteReport& site);
// One JSON object per page, then one summary object, each on its own line.
std::string JsonLines(const SiteReport& site);
// The same lines handed to write a block at a time, for a caller that prints them as they come.
void WriteJsonLines(const SiteReport& site, const std::function<void(std::string_view)>& write);
// The tables as CSV files in a folder: pages.csv, links.csv, broken.csv, problems.csv,
// words.csv; throws fileio::FileError.
void WriteCsv(const SiteReport& site, const std::string& folder);
// One self-contained HTML file: no outside script or style, every value escaped, sortable
// tables and a bar chart of status codes.
std::string HtmlReport(const SiteReport& site);

// ---- The crawl --------------------------------------------------------------------------

struct Options {
  std::string start;  // a folder, or an http:// or https:// address
  int maxPages = kDefaultMaxPages;
  int maxDepth = -1;  // -1: no limit
  int jobs = kDefaultJobs;
  int delayMs = 0;    // pause between two requests to one host
  int timeoutMs = kDefaultTimeoutMs;
  bool external = true;  // check links that leave the site
  std::string userAgent = kUserAgent;
  std::vector<std::string> commonWords;  // left out of the words and phrases
  // When not empty, exactly these pages are audited and nothing is crawled: paths relative to
  // the folder, or addresses on start's host. Links on them are checked as in a crawl; the
  // site's other pages only by their existence or a HEAD.
  std::vector<std::string> pages;
};

struct Progress {
  int done = 0;
  int queued = 0;
  std::string current;
};

// Runs the whole audit and returns it summarized (library sitecheck_crawl: plain http through
// the crawl's own kept-alive connections, https through Qt's network client; it needs a
// QCoreApplication and runs its own event loop on the calling thread, which may be a worker
// thread). progress is called now and then on that thread; returning false from
// it stops the crawl (what was done is kept). Throws std::runtime_error for a start that cannot
// be used (no such folder, not an address).
SiteReport Audit(const Options& options, const std::function<bool(const Progress&)>& progress = {});

}  // namespace sitecheck
