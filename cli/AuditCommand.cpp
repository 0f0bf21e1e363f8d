// webmaster audit: a whole site checked, a folder of HTML files or a web site crawled from its
// start. It runs in the Qt module (see QtModule.h).
#include <string>

#include "Audit.h"
#include "Cli.h"
#include "QtModule.h"

namespace cli {

// Describes the audit command for the shared command-line parser and runs it. AuditTable fills a
// CommandTable with the usage text, the long help, the options and the positional START. RunAudit
// passes the already parsed arguments, under the name "audit", to RunInQtModule and returns what
// that returns. Nothing in this file reads or checks an option's value: the table only tells the
// parser which options exist and which take a value, and all of the work happens behind
// RunInQtModule. The defaults in the help come from the sitecheck constants, so the text follows
// them when they change.
CommandTable AuditTable() {
  // The designated initializers must keep the order in which CommandTable declares usage,
  // description, options and arguments, or the code does not compile. The timeout default is
  // kDefaultTimeoutMs divided by 1000 in whole numbers, so a default of 2500 ms would be shown as
  // 2 even though fractions are accepted. START is given the numbers 0 and 1 where brand's PROGRAM
  // has 1 and 1, which matches the --from form of the usage taking no START.
  return {
      .usage = "webmaster audit START [--max-pages N] [--max-depth N] [--jobs N] [--delay MS] "
               "[--timeout SECONDS] [--no-external] [--json] [--csv DIR] [--report FILE]\n"
               "                       [--pages FILE]\n"
               "       webmaster audit --from FILE [--json] [--csv DIR] [--report FILE]",
      .description =
          "Audits a whole site: START is a folder of HTML files or an http:// or https:// address.\n"
          "A web site is crawled breadth-first from START on START's host, as its robots.txt allows\n"
          "the agent \"webmaster-audit\"; a folder from its index.html, and then every page of it\n"
          "that no link reaches (listed as orphans). Every link found is checked once: the site's\n"
          "pages by fetching them, other addresses by HEAD (GET when HEAD fails), a folder's files by\n"
          "looking them up, #fragments against the ids and names of the page they point into.\n"
          "For each page: status, redirect, title, description and keywords problems, h1 count,\n"
          "words, images without alt, top words and phrases, links with their status; for the site:\n"
          "broken links with the pages holding them, redirects, duplicate titles and descriptions,\n"
          "orphans, site-wide words and phrases. A page is read up to 10 MB.\n"
          "Exit status: 0 when no broken link was found, 1 when some were or the audit failed,\n"
          "2 for a wrong use; SIGINT or SIGTERM stops the crawl, prints what was found and exits 130\n"
          "or 143.\n"
          "\n"
          "With --pages FILE nothing is crawled: exactly the pages FILE lists are audited and printed\n"
          "as JSON lines, the summary holding the part's complete word and phrase sums, so that the\n"
          "parts of a large site audited on many machines add up (webmaster-dask does that).\n"
          "With --from FILE an audit's JSON lines (--json's, or the joined parts') are read back\n"
          "for the listing, the CSV tables or the report.\n"
          "\n"
          "Examples:\n"
          "  webmaster audit site/ --report audit.html\n"
          "  webmaster audit https://example.com --max-pages 500 --jobs 16 --json > audit.jsonl",
      .options =
          {
              {.longName = "max-pages",
               .valueName = "N",
               .description = "Audit at most N pages (default: " +
                              std::to_string(sitecheck::kDefaultMaxPages) + ")."},
              {.longName = "max-depth",
               .valueName = "N",
               .description = "Follow links at most N clicks from START; links on the last "
                              "pages are still checked, and a folder's pages past the limit are "
                              "not audited as orphans (default: no limit)."},
              {.longName = "jobs",
               .valueName = "N",
               .description = "Requests under way at once (default: " +
                              std::to_string(sitecheck::kDefaultJobs) + ")."},
              {.longName = "delay",
               .valueName = "MS",
               .description = "Milliseconds between two requests to one host (default: 0)."},
              {.longName = "timeout",
               .valueName = "SECONDS",
               .description = "Give a request up after this long without data (default: " +
                              std::to_string(sitecheck::kDefaultTimeoutMs / 1000) +
                              "; fractions allowed)."},
              {.longName = "no-external",
               .description = "Do not check links that leave the site."},
              {.longName = "json",
               .description = "Print one JSON object per page, then one summary object, each "
                              "on a line of its own."},
              {.longName = "csv",
               .valueName = "DIR",
               .description = "Also write the tables as CSV files into DIR (pages.csv, "
                              "links.csv, broken.csv, problems.csv, words.csv)."},
              {.longName = "report",
               .valueName = "FILE",
               .description = "Also write a self-contained HTML report to FILE."},
              {.longName = "pages",
               .valueName = "FILE",
               .description = "Audit exactly the pages FILE lists, one a line (paths relative to "
                              "the folder START, or addresses on START's host; - for standard "
                              "input), without crawling, and print JSON lines."},
              {.longName = "from",
               .valueName = "FILE",
               .description = "Read an audit's JSON lines from FILE (- for standard input) "
                              "instead of auditing a site."},
          },
      .arguments = {{"START", "A folder of HTML files, or an http:// or https:// address.", 0, 1}},
  };
}

// Only the command name and the parsed arguments cross into the Qt module. Conflicts such as
// --from given together with START are not checked on this side, and the returned number is passed
// on unchanged.
int RunAudit(const ParsedArgs& args) { return RunInQtModule("audit", args); }

}  // namespace cli
