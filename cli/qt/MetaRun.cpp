// webmaster meta, run in the Qt module: pages are fetched by Qt's network client.
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrl>

#include <string>
#include <vector>

#include "Cli.h"
#include "QtCommands.h"
#include "QtText.h"
#include "TextImport.h"
#include "Fetch.h"
#include "PageFetch.h"
#include "Serp.h"

namespace cli {

namespace {

bool IsWebAddress(const std::string& arg) {
  const QString text = DecodeArgument(arg);
  return text.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
         text.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
}

[[noreturn]] void FetchFailed(const std::string& reason) {
  throw Failure(std::string(serp::kMetaFailureText) + " (" + reason + ")");
}

// The page's body as UTF-8, fetched the way the inspector fetches it.
std::string Fetch(const std::string& address) {
  const QUrl url(DecodeArgument(address), QUrl::StrictMode);
  // Every fetch failure goes through FetchFailed, so each message starts with kMetaFailureText
  // followed by the reason in parentheses.
  if (!url.isValid()) FetchFailed(address + ": " + Local(url.errorString()));
  QNetworkAccessManager http;
  pagefetch::SetUpClient(http);
  const pagefetch::Page page = pagefetch::Finish(pagefetch::Get(http, url, serp::kFetchTimeoutMs));
  if (!page.ok) FetchFailed(address + ": " + Local(page.error));
  const QByteArray& body = page.body;
  const QByteArray& contentType = page.contentType;
  // The body is turned into UTF-8 using the Content-Type header, so both sources reach
  // ExtractMetaTags as UTF-8.
  return density::DecodeFetchedBody(std::string_view(body.constData(), body.size()),
                                    std::string_view(contentType.constData(), contentType.size()));
}

}  // namespace

int RunMetaWithQt(const ParsedArgs& args) {
  const std::string source = args.Positional(0);
  std::string page;
  if (IsWebAddress(source)) {
    page = Fetch(source);
  } else {
    std::string name;
    page = textstats::ToUtf8(ReadInput(source, name));
  }
  // Tags are taken from the lowercased page, so they print in lowercase.
  const std::vector<std::string> tags = serp::ExtractMetaTags(serp::LowerAscii(page)).tags;
  // A page without any meta tag fails like a page that cannot be fetched.
  if (tags.empty()) FetchFailed("no tag holds \"meta\"");

  std::string out;
  if (args.IsSet("json")) {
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
    // Each span is printed as [position, length] and counts into box, not into a single tag.
    for (const serp::Span& span : serp::KeywordSpans(box, args.Value("keywords"))) {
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
      // AppendPrintable is used only in the plain output; the JSON output escapes its strings
      // instead.
      AppendPrintable(out, serp::MetaBoxText({tag}));
      out += '\n';
    }
  }
  Print(out);
  return 0;
}

}  // namespace cli
