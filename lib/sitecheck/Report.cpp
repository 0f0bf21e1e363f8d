/*
 * Turns a finished SiteReport into four outputs: a terminal listing, JSON lines (one object per
 * page, then a summary object), a folder of five CSV files, and a single HTML page with its own
 * style and sorting script. Every value from a crawled site passes through one escaping helper
 * before it is written: Utf8 alone for CSV, AppendJson for JSON, Printable for the terminal, Html
 * for the page. Each of those helpers first re-reads text that is not UTF-8 as Windows-1252.
 * Broken-link reasons for all four outputs come from Reason, so they read the same everywhere.
 */
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <functional>
#include <thread>

#include "Audit.h"
#include "CsvRow.h"
#include "Escape.h"
#include "FileIo.h"
#include "TextImport.h"

namespace sitecheck {

namespace {

// Every value of a report came from outside: bytes that are not UTF-8 are read as
// Windows-1252, as the windows show them.
std::string Utf8(std::string_view text) {
  // Valid UTF-8 is returned as is; otherwise the whole value is converted, including the bytes
  // that were already ASCII.
  if (textstats::IsValidUtf8(text)) return std::string(text);
  return textstats::Windows1252ToUtf8(text);
}

void AppendJson(std::string& out, std::string_view value) {
  std::string decoded;
  // decoded owns the converted text that value then views, so it must be declared outside the if
  // and live through the loop; bytes of 0x80 and above are valid UTF-8 by now and are copied below
  // unchanged.
  if (!textstats::IsValidUtf8(value)) value = decoded = textstats::Windows1252ToUtf8(value);
  out += '"';
  for (const char c : value) {
    // The unsigned copy matters: as a plain char, a byte such as 0xC3 can be negative and would
    // pass the b < 0x20 test.
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\u%04x", b);
      out += hex;
    } else {
      out += c;
    }
  }
  out += '"';
}

// A value for the terminal: control characters shown as \xNN so that a page cannot drive it.
std::string Printable(std::string_view value) {
  std::string out;
  // Converting first means only UTF-8 bytes reach the test, and the terminal's escape byte 0x1B is
  // printed as the text \x1B.
  for (const char c : Utf8(value)) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", b);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

std::string Html(std::string_view value) { return html::EscapeText(Utf8(value)); }

// Two decimals, with no scaling: a density of 3.14159 prints as "3.14". The listing and the HTML
// header add the "%" themselves.
std::string Percent(double density) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", density);
  return text;
}

// Why a link is broken, in a few words: its error, or its status.
std::string Reason(const SiteReport& site, const std::string& target) {
  // A target missing from site.links gives an empty reason. An error text wins over the status,
  // and a status of 0 with no error reads "no answer".
  const auto it = site.links.find(target);
  if (it == site.links.end()) return {};
  if (!it->second.error.empty()) return it->second.error;
  return it->second.status ? std::to_string(it->second.status) : std::string("no answer");
}

std::string StatusName(int status) { return status ? std::to_string(status) : "no answer"; }

std::size_t BrokenCount(const SiteReport& site) { return site.brokenLinks.size(); }

// Holds a pointer to the caller's vector, not a copy, so it is valid only while the vectors passed
// to CountLists live.
struct CountList {
  const char* kind;   // "word", "pair", "triple"
  const char* title;  // section title
  const std::vector<Count>* rows;
};

// The order word, pair, triple fixes the order of the listing sections, the CSV rows and the HTML
// table rows alike.
std::vector<CountList> CountLists(const std::vector<Count>& words, const std::vector<Count>& pairs,
                                  const std::vector<Count>& triples) {
  return {{"word", "words", &words}, {"pair", "two-word phrases", &pairs},
          {"triple", "three-word phrases", &triples}};
}

void AppendCounts(std::string& out, const std::vector<Count>& counts) {
  out += '[';
  for (std::size_t k = 0; k < counts.size(); ++k) {
    if (k) out += ',';
    out += "{\"text\":";
    AppendJson(out, counts[k].text);
    out += ",\"count\":" + std::to_string(counts[k].count);
    out += ",\"density\":" + Percent(counts[k].density) + '}';
  }
  out += ']';
}

void AppendTexts(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t k = 0; k < texts.size(); ++k) {
    if (k) out += ',';
    AppendJson(out, texts[k]);
  }
  out += ']';
}

// The std::map is walked in key order, so the entries come out sorted by the duplicated value,
// each as {key: value, "pages": [...]}.
void AppendPageLists(std::string& out, const std::map<std::string, std::vector<std::string>>& map,
                     const char* key) {
  out += '[';
  bool first = true;
  for (const auto& [value, pages] : map) {
    if (!first) out += ',';
    first = false;
    out += "{\"";
    out += key;
    out += "\":";
    AppendJson(out, value);
    out += ",\"pages\":";
    AppendTexts(out, pages);
    out += '}';
  }
  out += ']';
}

}  // namespace

// Words are shown only for status 200, and each problem is indented under its page. Sections
// follow, then a one-line status summary.
std::string Listing(const SiteReport& site) {
  std::string out = "Audit of " + Printable(site.start) + ": " + std::to_string(site.pages.size()) +
                    " pages, " + std::to_string(site.links.size()) + " link targets\n";

  out += "\nPages\n";
  for (const PageReport& page : site.pages) {
    out += "  " + StatusName(page.status) + "  " + Printable(page.address);
    if (!page.redirect.empty()) out += " -> " + Printable(page.redirect);
    if (!page.facts.title.empty()) out += "  \"" + Printable(page.facts.title) + '"';
    if (page.status == 200) out += "  (" + std::to_string(page.facts.wordCount) + " words)";
    out += '\n';
    for (const std::string& problem : page.problems) out += "      " + Printable(problem) + '\n';
  }

  // Writes a blank line and the title, plus "  none" when the section is empty, so each section's
  // heading appears even with nothing in it.
  const auto section = [&](const char* title, bool empty) {
    out += '\n';
    out += title;
    out += '\n';
    if (empty) out += "  none\n";
  };
  section("Broken links", site.brokenLinks.empty());
  for (const auto& [target, pages] : site.brokenLinks) {
    out += "  " + Printable(target) + "  (" + Printable(Reason(site, target)) + ")\n";
    for (const std::string& page : pages) out += "      " + Printable(page) + '\n';
  }
  section("Redirects", site.redirects.empty());
  for (const auto& [from, to] : site.redirects)
    out += "  " + Printable(from) + " -> " + Printable(to) + '\n';
  // Pairs of title and map pointer let both duplicate sections share one body without copying the
  // maps.
  for (const auto& [title, map] :
       {std::pair{"Duplicate titles", &site.duplicateTitles},
        std::pair{"Duplicate descriptions", &site.duplicateDescriptions}}) {
    section(title, map->empty());
    for (const auto& [value, pages] : *map) {
      out += "  \"" + Printable(value) + "\"\n";
      for (const std::string& page : pages) out += "      " + Printable(page) + '\n';
    }
  }
  // Orphan pages are only listed when site.folder is set; otherwise the section is left out
  // entirely.
  if (site.folder) {
    section("Orphan pages", site.orphans.empty());
    for (const std::string& page : site.orphans) out += "  " + Printable(page) + '\n';
  }
  for (const CountList& list : CountLists(site.words, site.pairs, site.triples)) {
    // Gives titles such as "Site two-word phrases". The temporary string lives until the end of
    // the full expression, so c_str stays valid through the call.
    section((std::string("Site ") + list.title).c_str(), list.rows->empty());
    for (const Count& c : *list.rows)
      out += "  " + Printable(c.text) + "  " + std::to_string(c.count) + "  " +
             Percent(c.density) + "%\n";
  }

  // statusCounts is ordered by status, so the line reads for example "Status: 200: 40, 404: 2; 1
  // broken links".
  out += "\nStatus:";
  bool first = true;
  for (const auto& [status, count] : site.statusCounts) {
    out += first ? " " : ", ";
    first = false;
    out += StatusName(status) + ": " + std::to_string(count);
  }
  // This counts distinct broken targets, not the pages that link to them.
  out += "; " + std::to_string(BrokenCount(site)) + " broken links\n";
  return out;
}

namespace {

// Writes one JSON object and a newline per page. links is the index built once by WriteJsonLines
// and shared by both threads, which only read it.
void AppendPageLine(std::string& out, const PageReport& page,
                    const std::unordered_map<std::string_view, const LinkStatus*>& links) {
  const PageFacts& f = page.facts;
  out += "{\"address\":";
  AppendJson(out, page.address);
  out += ",\"depth\":" + std::to_string(page.depth);
  out += ",\"status\":" + std::to_string(page.status);
  out += ",\"error\":";
  AppendJson(out, page.error);
  out += ",\"redirect\":";
  AppendJson(out, page.redirect);
  out += ",\"bytes\":" + std::to_string(page.bytes);
  out += ",\"title\":";
  AppendJson(out, f.title);
  out += ",\"description\":";
  AppendJson(out, f.description);
  out += ",\"keywords\":";
  AppendJson(out, f.keywords);
  out += ",\"h1\":" + std::to_string(f.h1Count);
  out += ",\"words\":" + std::to_string(f.wordCount);
  out += ",\"imagesWithoutAlt\":" + std::to_string(f.imagesWithoutAlt);
  out += ",\"topWords\":";
  AppendCounts(out, f.words);
  out += ",\"topPairs\":";
  AppendCounts(out, f.pairs);
  out += ",\"topTriples\":";
  AppendCounts(out, f.triples);
  out += ",\"links\":[";
  for (std::size_t k = 0; k < page.linksOut.size(); ++k) {
    if (k) out += ',';
    const std::string& target = page.linksOut[k];
    out += "{\"target\":";
    AppendJson(out, target);
    // A target absent from the index gets only its "target" key. Otherwise status and internal
    // always follow, and error, redirect and skipped appear only when set.
    const auto it = links.find(target);
    if (it != links.end()) {
      const LinkStatus& link = *it->second;
      out += ",\"status\":" + std::to_string(link.status);
      out += link.internal ? ",\"internal\":true" : ",\"internal\":false";
      if (!link.error.empty()) {
        out += ",\"error\":";
        AppendJson(out, link.error);
      }
      if (!link.redirect.empty()) {
        out += ",\"redirect\":";
        AppendJson(out, link.redirect);
      }
      if (link.skipped) {
        out += ",\"skipped\":";
        AppendJson(out, link.skipReason);
      }
      out += link.Broken() ? ",\"broken\":true" : ",\"broken\":false";
    }
    out += '}';
  }
  out += "],\"problems\":";
  AppendTexts(out, page.problems);
  out += "}\n";
}

// The last line, {"summary":{...}}: site-wide lists in the same order as the listing, then status
// counts, seconds and, for a page list, the raw sums.
std::string SummaryLine(const SiteReport& site) {
  std::string out;
  out += "{\"summary\":{\"start\":";
  AppendJson(out, site.start);
  out += site.folder ? ",\"folder\":true" : ",\"folder\":false";
  out += ",\"pages\":" + std::to_string(site.pages.size());
  out += ",\"linkTargets\":" + std::to_string(site.links.size());
  out += ",\"brokenLinks\":[";
  bool first = true;
  for (const auto& [target, pages] : site.brokenLinks) {
    if (!first) out += ',';
    first = false;
    out += "{\"target\":";
    AppendJson(out, target);
    out += ",\"reason\":";
    AppendJson(out, Reason(site, target));
    out += ",\"pages\":";
    AppendTexts(out, pages);
    out += '}';
  }
  out += "],\"redirects\":[";
  first = true;
  for (const auto& [from, to] : site.redirects) {
    if (!first) out += ',';
    first = false;
    out += "{\"from\":";
    AppendJson(out, from);
    out += ",\"to\":";
    AppendJson(out, to);
    out += '}';
  }
  out += "],\"duplicateTitles\":";
  AppendPageLists(out, site.duplicateTitles, "title");
  out += ",\"duplicateDescriptions\":";
  AppendPageLists(out, site.duplicateDescriptions, "description");
  out += ",\"orphans\":";
  AppendTexts(out, site.orphans);
  out += ",\"words\":";
  AppendCounts(out, site.words);
  out += ",\"pairs\":";
  AppendCounts(out, site.pairs);
  out += ",\"triples\":";
  AppendCounts(out, site.triples);
  out += ",\"statusCounts\":{";
  first = true;
  for (const auto& [status, count] : site.statusCounts) {
    if (!first) out += ',';
    first = false;
    // JSON object keys must be strings, so statuses are quoted: {"200":40,"0":3}.
    out += '"' + std::to_string(status) + "\":" + std::to_string(count);
  }
  char seconds[32];
  // Three decimals, for example 12.3456 becomes "12.346".
  std::snprintf(seconds, sizeof seconds, "%.3f", site.seconds);
  out += "},\"seconds\":";
  out += seconds;
  // Only for a page-list audit. The sums are written as [word, count] pairs. The loop leaves a
  // comma after each of the three arrays, and "wordsCounted" follows that comma, so the object
  // stays valid.
  if (site.pageList) {
    // The part's complete sums, so that the parts of a site audited apart add up exactly.
    out += ",\"sums\":{";
    for (const auto& [name, sums] : {std::pair{"words", &site.sums.words},
                                     std::pair{"pairs", &site.sums.pairs},
                                     std::pair{"triples", &site.sums.triples}}) {
      out += '"';
      out += name;
      out += "\":[";
      bool firstRow = true;
      for (const density::Row& row : sums->Rows()) {
        if (!firstRow) out += ',';
        firstRow = false;
        out += '[';
        AppendJson(out, row.word);
        out += ',' + std::to_string(row.count) + ']';
      }
      out += "],";
    }
    // Adds wordCount over every page of this report, in 64 bits so a large site's total fits.
    std::int64_t words = 0;
    for (const PageReport& page : site.pages) words += page.facts.wordCount;
    out += "\"wordsCounted\":" + std::to_string(words);
    out += site.sums.pruned ? ",\"pruned\":true}" : ",\"pruned\":false}";
  }
  out += "}}\n";
  return out;
}

}  // namespace

void WriteJsonLines(const SiteReport& site, const std::function<void(std::string_view)>& write) {
  const auto links = IndexLinks(site);
  // Blocks of page lines are written two at a time, the second by a thread of its own, and
  // handed on in order, so that a large site's lines are never all held at once.
  constexpr std::size_t kBlock = 512;
  // Trace with n = 1200 and kBlock = 512. In the first round the helper fills second with pages
  // 512–1023 while this thread fills first with 0–511. In the second round, from = 1024 and middle
  // = end = 1200, so no helper starts and second stays empty.
  const std::size_t n = site.pages.size();
  std::string first, second;
  for (std::size_t from = 0; from < n; from += 2 * kBlock) {
    const std::size_t middle = std::min(n, from + kBlock), end = std::min(n, from + 2 * kBlock);
    // Each thread appends only to its own string and only reads site and links, so the two never
    // write the same data.
    std::thread helper;
    if (middle < end)
      helper = std::thread([&] {
        for (std::size_t k = middle; k < end; ++k) AppendPageLine(second, site.pages[k], links);
      });
    for (std::size_t k = from; k < middle; ++k) AppendPageLine(first, site.pages[k], links);
    // The join must come before the writes, so that second is complete and is written after first.
    // A std::thread still joinable when destroyed would end the program.
    if (helper.joinable()) helper.join();
    write(first);
    // An empty second, as in a last short round, is still passed to write as an empty view.
    write(second);
    first.clear();
    second.clear();
  }
  // The summary always comes last, after every page line.
  write(SummaryLine(site));
}

// Unlike WriteJsonLines, this holds every line in one string at once.
std::string JsonLines(const SiteReport& site) {
  std::string out;
  WriteJsonLines(site, [&out](std::string_view text) { out += text; });
  return out;
}


void WriteCsv(const SiteReport& site, const std::string& folder) {
  std::error_code error;
  // Existing folders are not an error. A failure is passed to fileio::FailErrno with its error
  // number.
  std::filesystem::create_directories(folder, error);
  if (error) fileio::FailErrno(folder, error.value());

  std::string pages = fields::CsvRow({"address", "depth", "status", "error", "redirect", "bytes",
                                      "title", "description", "keywords", "h1", "words",
                                      "images_without_alt", "problems"});
  std::string problems = fields::CsvRow({"page", "problem"});
  for (const PageReport& page : site.pages) {
    const PageFacts& f = page.facts;
    std::string joined;
    // The problems are joined with "; " for the single column in pages.csv, and each one also gets
    // its own row in problems.csv.
    for (const std::string& problem : page.problems) {
      if (!joined.empty()) joined += "; ";
      joined += problem;
      problems += fields::CsvRow({Utf8(page.address), Utf8(problem)});
    }
    pages += fields::CsvRow({Utf8(page.address), std::to_string(page.depth),
                             std::to_string(page.status), Utf8(page.error), Utf8(page.redirect),
                             std::to_string(page.bytes), Utf8(f.title), Utf8(f.description),
                             Utf8(f.keywords), std::to_string(f.h1Count),
                             std::to_string(f.wordCount), std::to_string(f.imagesWithoutAlt),
                             Utf8(joined)});
  }

  std::string links = fields::CsvRow(
      {"target", "internal", "status", "error", "redirect", "skipped", "broken"});
  // links.csv has one row per target, in site.links' iteration order.
  for (const auto& [target, link] : site.links)
    links += fields::CsvRow({Utf8(target), link.internal ? "yes" : "no",
                             std::to_string(link.status), Utf8(link.error), Utf8(link.redirect),
                             link.skipped ? Utf8(link.skipReason.empty() ? "yes" : link.skipReason)
                                          : "",
                             link.Broken() ? "yes" : "no"});

  std::string broken = fields::CsvRow({"target", "reason", "page"});
  // broken.csv has one row per pair of target and linking page, with the reason repeated on each
  // row.
  for (const auto& [target, holders] : site.brokenLinks)
    for (const std::string& page : holders)
      broken += fields::CsvRow({Utf8(target), Utf8(Reason(site, target)), Utf8(page)});

  std::string words = fields::CsvRow({"kind", "text", "count", "density"});
  for (const CountList& list : CountLists(site.words, site.pairs, site.triples))
    for (const Count& c : *list.rows)
      words += fields::CsvRow({list.kind, Utf8(c.text), std::to_string(c.count),
                               Percent(c.density)});

  // "out" becomes "out/pages.csv", and "out/" is kept as given. An empty folder gives bare file
  // names.
  const std::string base = folder.empty() || folder.back() == '/' ? folder : folder + '/';
  // All five texts are built before this point and added to one set, which is committed once.
  fileio::RewriteSet set;
  set.Add(base + "pages.csv", pages);
  set.Add(base + "links.csv", links);
  set.Add(base + "broken.csv", broken);
  set.Add(base + "problems.csv", problems);
  set.Add(base + "words.csv", words);
  set.Commit();
}

namespace {

// The n and w classes match Cell's kinds. The aria-sort arrows show the direction that kScript
// sets on the clicked header.
constexpr char kStyle[] = R"(
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; }
h1 { font-size: 1.5em; } h2 { font-size: 1.2em; margin-top: 1.6em; }
table { border-collapse: collapse; margin: .5em 0; }
th, td { border: 1px solid #ccc; padding: .25em .5em; text-align: left; vertical-align: top; }
td { max-width: 40em; overflow-wrap: break-word; }
td.w { max-width: 24em; overflow-wrap: anywhere; }
td.n { text-align: right; }
th { background: #eee; cursor: pointer; user-select: none; white-space: nowrap; }
th[aria-sort=ascending]::after { content: " \25B2"; }
th[aria-sort=descending]::after { content: " \25BC"; }
.bad { color: #a00; }
svg text { font: 12px system-ui, sans-serif; }
)";

// A click on a header sorts its table by that column; again, the other way. Columns marked as
// numbers compare as numbers.
constexpr char kScript[] = R"(
document.querySelectorAll('table.sortable th').forEach(function (th) {
  th.addEventListener('click', function () {
    var body = th.closest('table').tBodies[0];
    var index = Array.prototype.indexOf.call(th.parentNode.children, th);
    var numeric = th.dataset.type === 'number';
    var ascending = th.getAttribute('aria-sort') !== 'ascending';
    th.parentNode.querySelectorAll('th').forEach(function (h) { h.removeAttribute('aria-sort'); });
    th.setAttribute('aria-sort', ascending ? 'ascending' : 'descending');
    var rows = Array.prototype.slice.call(body.rows);
    rows.sort(function (a, b) {
      var x = a.cells[index].textContent, y = b.cells[index].textContent;
      var c = numeric ? (parseFloat(x) || 0) - (parseFloat(y) || 0) : x.localeCompare(y);
      return ascending ? c : -c;
    });
    rows.forEach(function (row) { body.appendChild(row); });
  });
});
)";

// number marks the header data-type="number", so kScript compares that column with parseFloat,
// where text that does not parse counts as 0.
struct Column {
  const char* name;
  bool number = false;
};

// Writes the heading, opens a table with the sortable class that kScript hooks, writes the header
// row and opens tbody. The caller must close it with "</tbody></table>". id and title are written
// without escaping; every caller here passes literals.
void OpenTable(std::string& out, const char* id, const char* title,
               std::initializer_list<Column> columns) {
  out += "<h2>";
  out += title;
  out += "</h2>\n<table class=\"sortable\" id=\"";
  out += id;
  out += "\"><thead><tr>";
  for (const Column& c : columns) {
    out += c.number ? "<th data-type=\"number\">" : "<th>";
    out += c.name;
    out += "</th>";
  }
  out += "</tr></thead><tbody>\n";
}

// A number is set right; a long text (title, description) may break anywhere.
enum class CellKind { Text, Number, LongText };

// Every value is escaped through Html, including numbers, so no page text can add markup.
void Cell(std::string& out, std::string_view value, CellKind kind = CellKind::Text) {
  out += kind == CellKind::Number     ? "<td class=\"n\">"
         : kind == CellKind::LongText ? "<td class=\"w\">"
                                      : "<td>";
  out += Html(value);
  out += "</td>";
}

// The status codes as bars, drawn in the page itself.
void StatusChart(std::string& out, const std::map<int, int>& counts) {
  // most starts at 1, so an empty map or all-zero counts never divide by zero.
  int most = 1;
  for (const auto& [status, count] : counts) most = std::max(most, count);
  constexpr int kBarWidth = 64, kGap = 16, kHeight = 160, kTop = 20, kBottom = 24;
  // At least one slot is made even with no statuses. With 3 statuses: 3 × 80 + 16 = 256 pixels.
  const int width = std::max<int>(1, int(counts.size())) * (kBarWidth + kGap) + kGap;
  out += "<svg id=\"status-chart\" role=\"img\" aria-label=\"Status codes\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(kHeight + kTop + kBottom) +
         "\">\n";
  int x = kGap;
  for (const auto& [status, count] : counts) {
    // Bar heights are scaled to the largest count. With most = 40, a count of 40 gives 160 and a
    // count of 2 gives 8. At least 1 pixel is kept, so that small counts stay visible.
    const int h = std::max(1, count * kHeight / most);
    const int y = kTop + kHeight - h;
    // Red for no answer or 400 and above, amber for 300–399, green below.
    const char* colour = status == 0 || status >= 400 ? "#c44" : status >= 300 ? "#d90" : "#4a4";
    out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
           std::to_string(kBarWidth) + "\" height=\"" + std::to_string(h) + "\" fill=\"" + colour +
           "\"><title>" + StatusName(status) + ": " + std::to_string(count) + "</title></rect>";
    // The count sits 4 pixels above the bar's top. The status name sits below the shared baseline,
    // at kTop + kHeight + 16.
    out += "<text x=\"" + std::to_string(x + kBarWidth / 2) + "\" y=\"" + std::to_string(y - 4) +
           "\" text-anchor=\"middle\">" + std::to_string(count) + "</text>";
    out += "<text x=\"" + std::to_string(x + kBarWidth / 2) + "\" y=\"" +
           std::to_string(kTop + kHeight + 16) + "\" text-anchor=\"middle\">" +
           StatusName(status) + "</text>\n";
    x += kBarWidth + kGap;
  }
  out += "</svg>\n";
}

}  // namespace

std::string HtmlReport(const SiteReport& site) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      // Nothing from outside: the page's own style and script only.
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'; script-src 'unsafe-inline'\">\n"
      "<title>Site audit of " +
      Html(site.start) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  // The number of broken links here is distinct targets, the same number as in the listing's last
  // line.
  out += "<h1>Site audit of " + Html(site.start) + "</h1>\n<p>" +
         std::to_string(site.pages.size()) + " pages, " + std::to_string(site.links.size()) +
         " link targets, " + std::to_string(site.brokenLinks.size()) + " broken links.</p>\n";

  out += "<h2>Status codes</h2>\n";
  StatusChart(out, site.statusCounts);

  // The Problems column shows only each page's count; the texts are in the Problems table below.
  OpenTable(out, "pages", "Pages",
            {{"Address"}, {"Status", true}, {"Title"}, {"Description"}, {"Words", true},
             {"H1", true}, {"Images without alt", true}, {"Problems", true}});
  for (const PageReport& page : site.pages) {
    out += "<tr>";
    Cell(out, page.address);
    Cell(out, std::to_string(page.status), CellKind::Number);
    Cell(out, page.facts.title, CellKind::LongText);
    Cell(out, page.facts.description, CellKind::LongText);
    Cell(out, std::to_string(page.facts.wordCount), CellKind::Number);
    Cell(out, std::to_string(page.facts.h1Count), CellKind::Number);
    Cell(out, std::to_string(page.facts.imagesWithoutAlt), CellKind::Number);
    Cell(out, std::to_string(page.problems.size()), CellKind::Number);
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";

  OpenTable(out, "broken", "Broken links", {{"Target"}, {"Reason"}, {"Pages", true}, {"Found on"}});
  for (const auto& [target, pages] : site.brokenLinks) {
    std::string holders;
    // The linking pages are joined with ", " into one long-text cell.
    for (const std::string& page : pages) holders += (holders.empty() ? "" : ", ") + page;
    // The bad class colours the whole row red.
    out += "<tr class=\"bad\">";
    Cell(out, target);
    Cell(out, Reason(site, target));
    Cell(out, std::to_string(pages.size()), CellKind::Number);
    Cell(out, holders, CellKind::LongText);
    out += "</tr>\n";
  }
  out += "</tbody></table>\n";

  OpenTable(out, "problems", "Problems", {{"Page"}, {"Problem"}});
  for (const PageReport& page : site.pages)
    for (const std::string& problem : page.problems) {
      out += "<tr>";
      Cell(out, page.address);
      Cell(out, problem);
      out += "</tr>\n";
    }
  out += "</tbody></table>\n";

  // Redirects and orphans get a table only when there is something to show. The other tables
  // always appear, even with no rows.
  if (!site.redirects.empty()) {
    OpenTable(out, "redirects", "Redirects", {{"From"}, {"To"}});
    for (const auto& [from, to] : site.redirects) {
      out += "<tr>";
      Cell(out, from);
      Cell(out, to);
      out += "</tr>\n";
    }
    out += "</tbody></table>\n";
  }
  if (site.folder && !site.orphans.empty()) {
    OpenTable(out, "orphans", "Orphan pages", {{"Page"}});
    for (const std::string& page : site.orphans) {
      out += "<tr>";
      Cell(out, page);
      out += "</tr>\n";
    }
    out += "</tbody></table>\n";
  }

  OpenTable(out, "words", "Words and phrases",
            {{"Kind"}, {"Text"}, {"Count", true}, {"Density %", true}});
  for (const CountList& list : CountLists(site.words, site.pairs, site.triples))
    for (const Count& c : *list.rows) {
      out += "<tr>";
      Cell(out, list.kind);
      Cell(out, c.text);
      Cell(out, std::to_string(c.count), CellKind::Number);
      Cell(out, Percent(c.density), CellKind::Number);
      out += "</tr>\n";
    }
  out += "</tbody></table>\n";

  // The script comes after every table, so querySelectorAll finds all their headers when it runs.
  out += "<script>";
  out += kScript;
  out += "</script>\n</body>\n</html>\n";
  return out;
}

}  // namespace sitecheck
