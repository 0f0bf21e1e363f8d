// webmaster serp: the ranked result addresses of a search's two result pages.
#include <string>
#include <vector>

#include "Cli.h"
#include "Serp.h"

namespace cli {

int RunSerp(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Lists the result addresses of the two result pages of a search for PHRASE, ranked as\n"
      "the search tool ranks them: from 1 on the first page and from 11 on the second. A link\n"
      "counts as a result when it holds \"http://\" or \"https://\", holds neither \"google\"\n"
      "nor \"search?q=\" and does not begin with \"/\" (case-sensitive); duplicates are kept.\n"
      "For now the pages come from files: loading them from the search host needs the\n"
      "browser engine, which this build does not have yet."));
  const QCommandLineOption json(
      QStringLiteral("json"),
      QStringLiteral("Print [{\"rank\":R,\"url\":U},...] instead of RANK<TAB>ADDRESS lines."));
  const QCommandLineOption host(
      QStringLiteral("host"),
      QStringLiteral("The search host to ask (default: %1); not used with stored pages.")
          .arg(QLatin1String(serp::kDefaultHost)),
      QStringLiteral("H"));
  const QCommandLineOption page(
      QStringLiteral("page"),
      QStringLiteral("A stored result page, given twice: the first stands for page 1, the "
                     "second for page 2; - for standard input."),
      QStringLiteral("FILE"));
  parser.addOptions({json, host, page});
  parser.addPositionalArgument(QStringLiteral("PHRASE"), QStringLiteral("The searched words."));
  if (!ParseCommand(parser,
                    QStringLiteral("webmaster serp PHRASE --page FILE --page FILE [--host H] "
                                   "[--json]"),
                    args, 1, 1))
    return 0;
  if (parser.positionalArguments().value(0).isEmpty()) throw UsageError(serp::kNoKeyword);
  const QStringList pages = parser.values(page);
  if (pages.isEmpty())
    throw UsageError(
        "loading result pages needs the browser engine, which this build does not have yet; "
        "give two stored pages with --page FILE --page FILE");
  if (pages.size() != 2) throw UsageError("--page must be given twice, for page 1 and page 2");
  if (pages[0] == QLatin1String("-") && pages[1] == QLatin1String("-"))
    throw UsageError("the two pages cannot both come from standard input");

  std::string out = parser.isSet(json) ? "[" : "";
  bool first = true;
  for (int index = 0; index < 2; ++index) {
    std::string name;
    const std::vector<std::string> links = serp::ResultLinksOfPage(ReadInput(pages[index], name));
    for (std::size_t i = 0; i < links.size(); ++i) {
      const std::string rank = std::to_string(serp::RankOf(index, i));
      if (parser.isSet(json)) {
        out += first ? "{\"rank\":" : ",{\"rank\":";
        out += rank;
        out += ",\"url\":";
        out += JsonString(links[i]);
        out += '}';
      } else {
        out += rank;
        out += '\t';
        AppendPrintable(out, links[i]);
        out += '\n';
      }
      first = false;
    }
  }
  if (parser.isSet(json)) out += "]\n";
  Print(out);
  return 0;
}

}  // namespace cli
