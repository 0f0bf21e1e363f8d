// webmaster serp, run in the Qt module: the result pages are loaded by the browser helper.
#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QProcessEnvironment>

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "QtCommands.h"
#include "QtText.h"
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

}  // namespace

int RunSerpWithQt(const ParsedArgs& args) {
  if (args.Positional(0).empty()) throw UsageError(serp::kNoKeyword);
  const std::vector<std::string>& pages = args.Values("page");
  std::array<std::optional<std::string>, 2> bodies;
  if (pages.empty()) {
    serp::SearchHost where;
    if (args.IsSet("host")) {
      const std::optional<serp::SearchHost> given = serp::ParseSearchHost(args.Value("host"));
      if (!given)
        throw UsageError("--host takes a host name with an optional :PORT, or an http:// or "
                         "https:// address without a path: '" + args.Value("host") + "'");
      where = *given;
    }
    int seconds = kDefaultSerpTimeoutSeconds;
    if (args.IsSet("timeout")) {
      bool ok = false;
      seconds = DecodeArgument(args.Value("timeout")).toInt(&ok);
      if (!ok || seconds <= 0 || seconds > 3600)
        throw UsageError("--timeout takes a whole number of seconds from 1 to 3600");
    }
    bodies = LoadResultPages(
        serp::ResultPageAddresses(where.scheme, where.host, args.Positionals()[0]), seconds);
  } else {
    if (pages.size() != 2) throw UsageError("--page must be given twice, for page 1 and page 2");
    if (pages[0] == "-" && pages[1] == "-")
      throw UsageError("the two pages cannot both come from standard input");
    for (int index = 0; index < 2; ++index) {
      std::string name;
      bodies[index] = ReadInput(pages[index], name);
    }
  }

  std::string out = args.IsSet("json") ? "[" : "";
  bool first = true;
  std::size_t firstPageCount = 0;
  for (int index = 0; index < 2; ++index) {
    const std::vector<std::string> links = serp::ResultLinksOfPage(std::move(*bodies[index]));
    if (index == 0) firstPageCount = links.size();
    for (std::size_t i = 0; i < links.size(); ++i) {
      const std::string rank = std::to_string(serp::RankOf(index, i, firstPageCount));
      if (args.IsSet("json")) {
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
  if (args.IsSet("json")) out += "]\n";
  Print(out);
  return 0;
}

}  // namespace cli
