// webmaster meta: the meta tags of a page as the search tool's inspector shows them, and the
// places where the searched words occur in them.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <string>
#include <vector>

#include "Cli.h"
#include "TextImport.h"
#include "Fetch.h"
#include "PageFetch.h"
#include "Serp.h"

namespace cli {

namespace {

bool IsWebAddress(const QString& arg) {
  return arg.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         arg.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

[[noreturn]] void FetchFailed(const std::string& reason) {
  throw Failure(std::string(serp::kMetaFailureText) + " (" + reason + ")");
}

// The page's body as UTF-8, fetched the way the inspector fetches it.
std::string Fetch(const QString& address) {
  const QUrl url(address, QUrl::StrictMode);
  if (!url.isValid()) FetchFailed(Local(address) + ": " + Local(url.errorString()));
  QNetworkAccessManager http;
  pagefetch::SetUpClient(http);
  const pagefetch::Page page = pagefetch::Finish(pagefetch::Get(http, url, serp::kFetchTimeoutMs));
  if (!page.ok) FetchFailed(Local(address) + ": " + Local(page.error));
  const QByteArray& body = page.body;
  const QByteArray& contentType = page.contentType;
  return density::DecodeFetchedBody(std::string_view(body.constData(), body.size()),
                                    std::string_view(contentType.constData(), contentType.size()));
}

}  // namespace

int RunMeta(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Shows the meta tags of a page as the search tool's inspector does: the page is\n"
      "lower-cased (A to Z only) and every tag holding \"meta\" is cut out, in page order, until\n"
      "\"meta\" occurs nowhere in the rest. A web address (http or https) is fetched, redirects\n"
      "followed, giving up after 5 s without data; anything else is a file (standard input\n"
      "without one). Text that is not valid UTF-8 is read as Windows-1252.\n"
      "\n"
      "Examples:\n"
      "  webmaster meta https://example.com --keywords \"web design\"\n"
      "  webmaster meta page.html --json"));
  const QCommandLineOption json(
      QStringLiteral("json"),
      QStringLiteral("Print {\"tags\":[...],\"highlights\":[[POS,LEN],...]} instead of one tag "
                     "a line; POS and LEN count bytes of the UTF-8 tags joined by line feeds."));
  const QCommandLineOption keywords(
      QStringLiteral("keywords"),
      QStringLiteral("The searched words whose places are coloured (blank-separated, a quoted "
                     "part one keyword; case-sensitive, so only lower case can match)."),
      QStringLiteral("PHRASE"));
  parser.addOptions({json, keywords});
  parser.addPositionalArgument(QStringLiteral("PAGE"),
                               QStringLiteral("A web address or an HTML file; - for standard input."),
                               QStringLiteral("[URL|FILE]"));
  if (!ParseCommand(parser, QStringLiteral("webmaster meta [URL|FILE] [--keywords PHRASE] [--json]"),
                    args, 0, 1))
    return 0;
  const QString source = parser.positionalArguments().value(0);
  std::string page;
  if (IsWebAddress(source)) {
    page = Fetch(source);
  } else {
    std::string name;
    page = textstats::ToUtf8(ReadInput(source, name));
  }
  const std::vector<std::string> tags = serp::ExtractMetaTags(serp::LowerAscii(page)).tags;
  if (tags.empty()) FetchFailed("no tag holds \"meta\"");

  std::string out;
  if (parser.isSet(json)) {
    // Each tag as the box shows it, and the box itself: those texts joined by line breaks.
    std::string box;
    out += "{\"tags\":[";
    for (std::size_t i = 0; i < tags.size(); ++i) {
      const std::string shown = serp::MetaBoxText({tags[i]});
      if (i) {
        out += ',';
        box += '\n';
      }
      AppendJsonString(out, shown);
      box += shown;
    }
    out += "],\"highlights\":[";
    bool first = true;
    for (const serp::Span& span : serp::KeywordSpans(box, Local(parser.value(keywords)))) {
      out += first ? "[" : ",[";
      out += std::to_string(span.position);
      out += ',';
      out += std::to_string(span.length);
      out += ']';
      first = false;
    }
    out += "]}\n";
  } else {
    for (const std::string& tag : tags) {
      AppendPrintable(out, serp::MetaBoxText({tag}));
      out += '\n';
    }
  }
  Print(out);
  return 0;
}

}  // namespace cli
