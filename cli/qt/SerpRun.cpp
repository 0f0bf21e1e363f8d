// webmaster serp, run in the Qt module: the result pages are loaded by the browser helper, or a
// SearXNG instance's answers fetched by Qt's network client; a completed run is recorded in the
// rank history on request.
#include <QCoreApplication>
#include <QDir>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QProcessEnvironment>
#include <QUrl>

#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "PageFetch.h"
#include "QtCommands.h"
#include "QtText.h"
#include "RankHistory.h"
#include "Serp.h"

namespace cli {

namespace {

// The bodies of the two result pages, loaded one after the other by the browser engine's own
// process; a page without a body stands for a page without results. A page that cannot be
// loaded ends the run, as it ends the window's.
std::array<std::optional<std::string>, 2> LoadResultPages(const std::array<std::string, 2>& addresses,
                                                          int timeoutSeconds) {
  const QString program =
      QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(BROWSE_PROGRAM));
  QProcess browse;
  // What the engine says on its error channel is noise here; failures come on the output.
  browse.setStandardErrorFile(QProcess::nullDevice());
  // The pages are never shown, so the engine needs no display.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  browse.setProcessEnvironment(environment);
  const QStringList args = {QString::number(timeoutSeconds * 1000),
                            QString::fromStdString(addresses[0]),
                            QString::fromStdString(addresses[1])};
  browse.start(program, args, QIODevice::ReadOnly);
  if (!browse.waitForStarted())
    throw Failure("cannot start " + Local(program) + ": " + Local(browse.errorString()));
  // Two page loads with their waits, the engine's start and a margin.
  if (!browse.waitForFinished((2 * timeoutSeconds + 60) * 1000)) {
    browse.kill();
    browse.waitForFinished();
    throw Failure(std::string(serp::kUnableToConnect) + " (the browser engine did not finish)");
  }
  const QByteArray out = browse.readAllStandardOutput();
  if (browse.exitStatus() != QProcess::NormalExit || browse.exitCode() != 0)
    throw Failure(std::string(serp::kUnableToConnect) + " (the browser engine stopped: " +
                  Local(browse.errorString()) + ")");
  std::array<std::optional<std::string>, 2> pages;
  qsizetype at = 0;
  for (std::optional<std::string>& page : pages) {
    const qsizetype eol = out.indexOf('\n', at);
    if (eol < 0) throw Failure(std::string(serp::kUnableToConnect) + " (no answer from the browser engine)");
    const QByteArray head = out.mid(at, eol - at);
    at = eol + 1;
    if (head.startsWith("FAIL ")) throw Failure(std::string(serp::kUnableToConnect) + " (" + head.mid(5).toStdString() + ")");
    if (head == "NOBODY") {
      page = std::string();
      continue;
    }
    bool ok = false;
    const qsizetype size = head.startsWith("OK ") ? head.mid(3).toLongLong(&ok) : -1;
    if (!ok || size < 0 || at + size > out.size())
      throw Failure(std::string(serp::kUnableToConnect) + " (a broken answer from the browser engine)");
    page = out.mid(at, size).toStdString();
    at += size;
  }
  return pages;
}

// The body of one SearXNG answer; an address that cannot be fetched, or an HTTP error, ends the
// run as a page the browser engine cannot load ends it.
std::string FetchSearxngPage(QNetworkAccessManager& http, const std::string& address,
                             int timeoutSeconds) {
  const QUrl url(DecodeArgument(address), QUrl::StrictMode);
  if (!url.isValid())
    throw Failure(std::string(serp::kUnableToConnect) + " (" + address + ": " +
                  Local(url.errorString()) + ")");
  const pagefetch::Page page = pagefetch::Finish(pagefetch::Get(http, url, timeoutSeconds * 1000));
  if (!page.ok)
    throw Failure(std::string(serp::kUnableToConnect) + " (could not load " + address + ": " +
                  Local(page.error) + ")");
  return page.body.toStdString();
}

// The result links of one SearXNG answer; anything else ends the run, named by where it came
// from.
std::vector<std::string> SearxngLinks(const std::string& body, const std::string& source,
                                      bool fromFile) {
  std::optional<std::vector<std::string>> links = serp::SearxngResultLinks(body);
  if (!links) {
    const std::string reason = source + ": not a SearXNG JSON answer";
    if (fromFile) throw Failure(reason);
    throw Failure(std::string(serp::kUnableToConnect) + " (" + reason + ")");
  }
  return std::move(*links);
}

struct RankedLink {
  int rank = 0;
  std::string address;
};

// Keeps a completed run in the rank history: the file --db names, or the default one.
void RecordRun(const ParsedArgs& args, serp::Engine engine, const std::string& host,
               const std::vector<RankedLink>& ranked) {
  rankhistory::NewRun run;
  run.phrase = args.Positionals()[0];
  run.time = static_cast<std::int64_t>(std::time(nullptr));
  run.host = host;
  run.engine = serp::EngineName(engine);
  run.pages = 2;
  run.outcome = ranked.empty() ? "empty" : "complete";
  run.results.reserve(ranked.size());
  for (const RankedLink& link : ranked) run.results.emplace_back(link.rank, link.address);
  const std::string path =
      args.IsSet("db") ? args.Value("db") : rankhistory::DefaultDatabasePath();
  rankhistory::Store::Open(path).Record(run);
}

}  // namespace

int RunSerpWithQt(const ParsedArgs& args) {
  if (args.Positional(0).empty()) throw UsageError(serp::kNoKeyword);
  const std::string& phrase = args.Positionals()[0];
  serp::Engine engine = serp::Engine::Google;
  if (args.IsSet("engine")) {
    const std::optional<serp::Engine> given = serp::ParseEngine(args.Value("engine"));
    if (!given) throw UsageError("--engine takes google or searxng: '" + args.Value("engine") + "'");
    engine = *given;
  }
  const std::vector<std::string>& pages = args.Values("page");
  std::array<std::optional<std::string>, 2> bodies;
  std::array<std::string, 2> sources;  // where each body came from, for messages
  std::string host = "file";
  if (pages.empty()) {
    serp::SearchHost where;
    if (args.IsSet("host")) {
      const std::optional<serp::SearchHost> given = serp::ParseSearchHost(args.Value("host"));
      if (!given)
        throw UsageError("--host takes a host name with an optional :PORT, or an http:// or "
                         "https:// address without a path: '" + args.Value("host") + "'");
      where = *given;
    } else if (engine == serp::Engine::Searxng) {
      throw UsageError("--engine searxng asks the SearXNG instance that --host names");
    }
    int seconds = kDefaultSerpTimeoutSeconds;
    if (args.IsSet("timeout")) {
      bool ok = false;
      seconds = DecodeArgument(args.Value("timeout")).toInt(&ok);
      if (!ok || seconds <= 0 || seconds > 3600)
        throw UsageError("--timeout takes a whole number of seconds from 1 to 3600");
    }
    host = where.scheme + "://" + where.host;
    if (engine == serp::Engine::Google) {
      bodies = LoadResultPages(serp::ResultPageAddresses(where.scheme, where.host, phrase),
                               seconds);
    } else {
      QNetworkAccessManager http;
      pagefetch::SetUpClient(http);
      // Page 2 is asked only once page 1 was an answer.
      for (int index = 0; index < 2; ++index) {
        sources[index] = serp::SearxngPageAddress(where.scheme, where.host, phrase, index + 1);
        bodies[index] = FetchSearxngPage(http, sources[index], seconds);
        SearxngLinks(*bodies[index], sources[index], false);
      }
    }
  } else {
    if (pages.size() != 2) throw UsageError("--page must be given twice, for page 1 and page 2");
    if (pages[0] == "-" && pages[1] == "-")
      throw UsageError("the two pages cannot both come from standard input");
    for (int index = 0; index < 2; ++index) {
      bodies[index] = ReadInput(pages[index], sources[index]);
    }
  }

  std::vector<RankedLink> ranked;
  if (engine == serp::Engine::Google) {
    std::size_t firstPageCount = 0;
    for (int index = 0; index < 2; ++index) {
      const std::vector<std::string> links = serp::ResultLinksOfPage(std::move(*bodies[index]));
      if (index == 0) firstPageCount = links.size();
      for (std::size_t i = 0; i < links.size(); ++i)
        ranked.push_back({serp::RankOf(index, i, firstPageCount), links[i]});
    }
  } else {
    // SearXNG gives no fixed number of results a page: the ranks go on over both pages.
    for (int index = 0; index < 2; ++index)
      for (std::string& link : SearxngLinks(*bodies[index], sources[index], !pages.empty()))
        ranked.push_back({static_cast<int>(ranked.size()) + 1, std::move(link)});
  }

  std::string out = args.IsSet("json") ? "[" : "";
  bool first = true;
  for (const RankedLink& link : ranked) {
    const std::string rank = std::to_string(link.rank);
    if (args.IsSet("json")) {
      out += first ? "{\"rank\":" : ",{\"rank\":";
      out += rank;
      out += ",\"url\":";
      out += JsonString(link.address);
      out += '}';
    } else {
      out += rank;
      out += '\t';
      AppendPrintable(out, link.address);
      out += '\n';
    }
    first = false;
  }
  if (args.IsSet("json")) out += "]\n";
  Print(out);
  if (args.IsSet("record")) {
    // The results stay printed whatever becomes of the record.
    FlushOutput();
    RecordRun(args, engine, host, ranked);
  }
  return 0;
}

}  // namespace cli
