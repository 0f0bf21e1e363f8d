// webmaster serp: the ranked result addresses of a search's two result pages, kept in the rank
// history on request. It runs in the Qt module (see QtModule.h).
#include <optional>
#include <string>

#include "Cli.h"
#include "QtModule.h"
#include "Serp.h"

namespace cli {

// --page is the only repeatable option here, so both stored pages are kept for Values, while for
// any other option given twice the last value counts. The help's defaults come from
// serp::kDefaultHost and kDefaultSerpTimeoutSeconds.
CommandTable SerpTable() {
  return {
      .usage = "webmaster serp PHRASE [--host H] [--engine google|searxng] [--timeout SECONDS] "
               "[--page FILE --page FILE] [--json] [--record [--db FILE]]",
      .description =
          "Lists the result addresses of the two result pages of a search for PHRASE, ranked as\n"
          "the search tool ranks them: from 1 on the first page and from 11 on the second, or on\n"
          "from the first page's last rank when it gave more than ten. A link counts as a result\n"
          "when it holds \"http://\" or \"https://\", holds neither \"google\" nor \"search?q=\"\n"
          "and does not begin with \"/\" (case-sensitive); duplicates are kept. Character\n"
          "references in a link (\"&amp;\") are decoded, as a browser follows it.\n"
          "The pages are loaded from the search host by the browser engine, which runs their\n"
          "scripts; with --page twice, two stored pages stand for them instead.\n"
          "With --engine searxng the host is a SearXNG instance, asked for result pages 1 and 2\n"
          "through its JSON interface (/search?q=PHRASE&format=json&pageno=N); the results are\n"
          "ranked 1, 2, ... over both pages in the answers' order (stored pages hold the JSON).\n"
          "With --record a completed run is kept in the rank history (the results are printed\n"
          "first), which webmaster serp-history and the serpmeta window read.\n"
          "\n"
          "Examples:\n"
          "  webmaster serp \"web design\" --host 127.0.0.1:8080\n"
          "  webmaster serp \"web design\" --page p1.html --page p2.html --json\n"
          "  webmaster serp \"web design\" --engine searxng --host https://searx.example.org --record",
      .options =
          {
              {.longName = "json",
               .description =
                   "Print [{\"rank\":R,\"url\":U},...] instead of RANK<TAB>ADDRESS lines."},
              {.longName = "host",
               .valueName = "H",
               .description = std::string("The search host to ask: a host name with an optional "
                                          ":PORT, or an address beginning with http:// or "
                                          "https:// (default: http://") +
                              serp::kDefaultHost + ")."},
              {.longName = "page",
               .valueName = "FILE",
               .description = "A stored result page, given twice: the first stands for page 1, "
                              "the second for page 2; - for standard input.",
               .repeatable = true},
              {.longName = "timeout",
               .valueName = "SECONDS",
               .description = "Seconds to wait for each result page (default: " +
                              std::to_string(kDefaultSerpTimeoutSeconds) + ")."},
              {.longName = "engine",
               .valueName = "NAME",
               .description = "Who answers: google (the host's result pages, loaded by the "
                              "browser engine; the default) or searxng (a SearXNG instance at "
                              "the host, asked for JSON; needs --host or --page)."},
              {.longName = "record",
               .description = "Keep the completed run in the rank history (see webmaster "
                              "serp-history)."},
              {.longName = "db",
               .valueName = "FILE",
               .description = std::string("The rank history file to record into, with --record "
                                          "(default: ") +
                              kHistoryFileHelp + ")."},
          },
      .arguments = {{"PHRASE", "The searched words.", 1, 1}},
  };
}

// Because these checks run before RunInQtModule, a misuse such as --db without --record is
// reported as a usage error even where webmaster_qt cannot be loaded, which would otherwise fail
// first.
int RunSerp(const ParsedArgs& args) {
  // Wrong uses that need no Qt are told before the module is loaded.
  if (args.IsSet("db") && !args.IsSet("record"))
    throw UsageError("--db names the file that --record writes; give --record too");
  // Reached only with --record as well; an empty value, as from --db=, is refused here rather than
  // passed on.
  if (args.IsSet("db") && args.Value("db").empty()) throw UsageError("--db takes a file name");
  // Without --engine the default engine is used; only a given name is parsed and checked.
  if (args.IsSet("engine")) {
    // ParseEngine gives nothing for a name it does not know, e.g. --engine bing.
    const std::optional<serp::Engine> engine = serp::ParseEngine(args.Value("engine"));
    if (!engine)
      throw UsageError("--engine takes google or searxng: '" + args.Value("engine") + "'");
    // Google has serp::kDefaultHost to fall back on and a SearXNG instance has none, so searxng
    // needs --host or stored pages. Values is allowed here since --page is repeatable; it would
    // raise logic_error otherwise.
    if (*engine == serp::Engine::Searxng && !args.IsSet("host") && args.Values("page").empty())
      throw UsageError("--engine searxng asks the SearXNG instance that --host names");
  }
  // The parsed arguments go to the module unchanged; --timeout is not checked here and is passed
  // on as given.
  return RunInQtModule("serp", args);
}

}  // namespace cli
