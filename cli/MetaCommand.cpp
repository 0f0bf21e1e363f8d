// webmaster meta: the meta tags of a page as the search tool's inspector shows them, and the
// places where the searched words occur in them. It runs in the Qt module (see QtModule.h).
#include "Cli.h"
#include "QtModule.h"

namespace cli {

CommandTable MetaTable() {
  return {
      .usage = "webmaster meta [URL|FILE] [--keywords PHRASE] [--json]",
      .description =
          "Shows the meta tags of a page as the search tool's inspector does: the page is\n"
          "lower-cased (A to Z only) and every tag holding \"meta\" is cut out, in page order, until\n"
          "\"meta\" occurs nowhere in the rest. A web address (http or https) is fetched, redirects\n"
          "followed, giving up after 5 s without data; anything else is a file (standard input\n"
          "without one). Text that is not valid UTF-8 is read as Windows-1252.\n"
          "\n"
          "Examples:\n"
          "  webmaster meta https://example.com --keywords \"web design\"\n"
          "  webmaster meta page.html --json",
      .options =
          {
              {.longName = "json",
               .description = "Print {\"tags\":[...],\"highlights\":[[POS,LEN],...]} instead of "
                              "one tag a line; POS and LEN count bytes of the UTF-8 tags joined "
                              "by line feeds."},
              {.longName = "keywords",
               .valueName = "PHRASE",
               .description = "The searched words whose places are coloured (blank-separated, a "
                              "quoted part one keyword; case-sensitive, so only lower case can "
                              "match)."},
          },
      .arguments = {{"PAGE", "A web address or an HTML file; - for standard input.", 0, 1}},
  };
}

int RunMeta(const ParsedArgs& args) { return RunInQtModule("meta", args); }

}  // namespace cli
