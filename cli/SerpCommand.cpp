// webmaster serp: the ranked result addresses of a search's two result pages. It runs in the Qt
// module (see QtModule.h).
#include <string>

#include "Cli.h"
#include "QtModule.h"
#include "Serp.h"

namespace cli {

CommandTable SerpTable() {
  return {
      .usage = "webmaster serp PHRASE [--host H] [--timeout SECONDS] [--page FILE --page FILE] "
               "[--json]",
      .description =
          "Lists the result addresses of the two result pages of a search for PHRASE, ranked as\n"
          "the search tool ranks them: from 1 on the first page and from 11 on the second, or on\n"
          "from the first page's last rank when it gave more than ten. A link counts as a result\n"
          "when it holds \"http://\" or \"https://\", holds neither \"google\" nor \"search?q=\"\n"
          "and does not begin with \"/\" (case-sensitive); duplicates are kept. Character\n"
          "references in a link (\"&amp;\") are decoded, as a browser follows it.\n"
          "The pages are loaded from the search host by the browser engine, which runs their\n"
          "scripts; with --page twice, two stored pages stand for them instead.\n"
          "\n"
          "Examples:\n"
          "  webmaster serp \"web design\" --host 127.0.0.1:8080\n"
          "  webmaster serp \"web design\" --page p1.html --page p2.html --json",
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
          },
      .arguments = {{"PHRASE", "The searched words.", 1, 1}},
  };
}

int RunSerp(const ParsedArgs& args) { return RunInQtModule("serp", args); }

}  // namespace cli
