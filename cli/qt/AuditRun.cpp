// webmaster audit, run in the Qt module: the crawl needs Qt's network client and event loop.
#include <unistd.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstdio>
#include <string>

#include "Audit.h"
#include "Cli.h"
#include "Density.h"
#include "FileIo.h"
#include "QtCommands.h"
#include "QtText.h"

namespace cli {

namespace {

// An absent option returns fallback unchecked, so max-depth's -1 passes through only then; a given
// value must parse as a whole number of at least least. For example, --max-depth 0 is accepted but
// --jobs 0 is rejected.
int Whole(const ParsedArgs& args, const char* name, int fallback, int least) {
  if (!args.IsSet(name)) return fallback;
  bool ok = false;
  const int value = DecodeArgument(args.Value(name)).toInt(&ok);
  if (!ok || value < least)
    throw UsageError(std::string("--") + name + " takes a whole number from " + std::to_string(least));
  return value;
}

// Progress for a person watching: one line on standard error, rewritten a few times a second.
class ProgressLine {
 public:
  // Progress is drawn only when standard error is a terminal, so redirected runs get no control
  // sequences.
  ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) { clock_.start(); }
  ~ProgressLine() {
    // Erases the last drawn line, so output after the audit starts on a clean line.
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  void Show(const sitecheck::Progress& p) {
    // The first line is drawn at once, then at most one every 200 ms; updates in between are
    // dropped.
    if (!shown_ || (drawn_ && clock_.elapsed() < 200)) return;
    clock_.restart();
    drawn_ = true;
    std::string current;
    AppendPrintable(current, p.current.substr(0, 60));
    // "\r\033[K" returns to column 0 and clears the line, so each update overwrites the previous
    // one.
    std::fprintf(stderr, "\r\033[K%d pages, %d waiting: %s", p.done, p.queued, current.c_str());
    std::fflush(stderr);
  }

 private:
  bool shown_;
  bool drawn_ = false;
  QElapsedTimer clock_;
};

// A missing key yields an undefined QJsonValue, so these helpers give "", 0 or an empty list
// rather than failing.
std::string Text(const QJsonValue& value) { return value.toString().toStdString(); }

std::vector<sitecheck::Count> Counts(const QJsonValue& value) {
  std::vector<sitecheck::Count> counts;
  for (const QJsonValue& c : value.toArray())
    counts.push_back({Text(c["text"]), c["count"].toInteger(), c["density"].toDouble()});
  return counts;
}

std::vector<std::string> Texts(const QJsonValue& value) {
  std::vector<std::string> texts;
  for (const QJsonValue& t : value.toArray()) texts.push_back(Text(t));
  return texts;
}

// An audit as its JSON lines hold it (the command's --json, or the lines that join the parts of
// a site audited apart), for its listing and report files.
sitecheck::SiteReport ReadJsonLines(const std::string& text, const std::string& name) {
  sitecheck::SiteReport site;
  bool summarized = false;
  std::size_t number = 0;
  // Splits on '\n' and keeps a last line without one. number counts blank lines too, so error
  // messages give the real line in the file.
  for (std::size_t from = 0; from < text.size();) {
    std::size_t end = text.find('\n', from);
    if (end == std::string::npos) end = text.size();
    // fromRawData copies nothing; the line only borrows text, which outlives each pass of the
    // loop.
    const QByteArray line = QByteArray::fromRawData(text.data() + from, qsizetype(end - from));
    from = end + 1;
    ++number;
    if (line.trimmed().isEmpty()) continue;
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(line, &error).object();
    // Anything but a non-empty object is rejected, so "[]", "{}" and broken JSON all fail with the
    // line's number.
    if (error.error != QJsonParseError::NoError || object.isEmpty())
      throw Failure(name + ": line " + std::to_string(number) + ": not an audit's JSON line");
    // The summary may sit on any line. Scalars and lists from a later summary replace earlier
    // ones, while the maps merge by key.
    if (object.contains("summary")) {
      const QJsonObject s = object["summary"].toObject();
      site.start = Text(s["start"]);
      site.folder = s["folder"].toBool();
      for (const QJsonValue& b : s["brokenLinks"].toArray())
        site.brokenLinks[Text(b["target"])] = Texts(b["pages"]);
      for (const QJsonValue& r : s["redirects"].toArray()) site.redirects[Text(r["from"])] = Text(r["to"]);
      for (const QJsonValue& d : s["duplicateTitles"].toArray())
        site.duplicateTitles[Text(d["title"])] = Texts(d["pages"]);
      for (const QJsonValue& d : s["duplicateDescriptions"].toArray())
        site.duplicateDescriptions[Text(d["description"])] = Texts(d["pages"]);
      site.orphans = Texts(s["orphans"]);
      site.words = Counts(s["words"]);
      site.pairs = Counts(s["pairs"]);
      site.triples = Counts(s["triples"]);
      const QJsonObject statuses = s["statusCounts"].toObject();
      for (auto it = statuses.begin(); it != statuses.end(); ++it)
        site.statusCounts[it.key().toInt()] = it.value().toInt();
      site.seconds = s["seconds"].toDouble();
      summarized = true;
      continue;
    }
    sitecheck::PageReport page;
    page.address = Text(object["address"]);
    page.depth = object["depth"].toInt();
    page.status = object["status"].toInt();
    page.error = Text(object["error"]);
    page.redirect = Text(object["redirect"]);
    page.bytes = object["bytes"].toInteger();
    page.facts.title = Text(object["title"]);
    page.facts.description = Text(object["description"]);
    page.facts.keywords = Text(object["keywords"]);
    page.facts.h1Count = object["h1"].toInt();
    page.facts.wordCount = object["words"].toInteger();
    page.facts.imagesWithoutAlt = object["imagesWithoutAlt"].toInt();
    page.facts.words = Counts(object["topWords"]);
    page.facts.pairs = Counts(object["topPairs"]);
    page.facts.triples = Counts(object["topTriples"]);
    for (const QJsonValue& l : object["links"].toArray()) {
      sitecheck::LinkStatus link;
      link.target = Text(l["target"]);
      page.linksOut.push_back(link.target);
      // A link without a status is kept only in the page's linksOut and does not enter site.links.
      if (!l.toObject().contains("status")) continue;
      link.internal = l["internal"].toBool();
      link.status = l["status"].toInt();
      link.error = Text(l["error"]);
      link.redirect = Text(l["redirect"]);
      link.skipped = l.toObject().contains("skipped");
      link.skipReason = Text(l["skipped"]);
      // emplace keeps the first record of a target; later records of the same target are ignored.
      site.links.emplace(link.target, std::move(link));
    }
    page.problems = Texts(object["problems"]);
    site.pages.push_back(std::move(page));
  }
  // Page lines without a summary line are rejected as an incomplete audit.
  if (!summarized) throw Failure(name + ": no summary line: not a whole audit's JSON lines");
  return site;
}

}  // namespace

int RunAuditWithQt(const ParsedArgs& args) {
  // --from rebuilds the report from JSON lines and writes the same outputs as a live crawl, with
  // the same broken-link exit status.
  if (args.IsSet("from")) {
    if (!args.Positionals().empty() || args.IsSet("pages"))
      throw UsageError("--from reads an audit instead of making one: no START or --pages");
    std::string name;
    const sitecheck::SiteReport site = ReadJsonLines(ReadInput(args.Value("from"), name), name);
    if (args.IsSet("json"))
      sitecheck::WriteJsonLines(site, [](std::string_view text) { Print(text); });
    else
      Print(sitecheck::Listing(site));
    if (args.IsSet("csv")) sitecheck::WriteCsv(site, args.Value("csv"));
    if (args.IsSet("report")) fileio::WriteAtomically(args.Value("report"), sitecheck::HtmlReport(site));
    for (const auto& [target, link] : site.links)
      if (link.Broken()) return kExitFailure;
    return 0;
  }
  if (args.Positionals().empty()) throw UsageError("missing argument");
  sitecheck::Options options;
  options.start = args.Positional(0);
  options.maxPages = Whole(args, "max-pages", sitecheck::kDefaultMaxPages, 1);
  options.maxDepth = Whole(args, "max-depth", -1, 0);
  options.jobs = Whole(args, "jobs", sitecheck::kDefaultJobs, 1);
  options.delayMs = Whole(args, "delay", 0, 0);
  if (args.IsSet("timeout")) {
    bool ok = false;
    const double seconds = DecodeArgument(args.Value("timeout")).toDouble(&ok);
    // !(seconds > 0) also rejects NaN. The result is rounded to milliseconds with a floor of 1:
    // 0.0004 s rounds to 0 and becomes 1.
    if (!ok || !(seconds > 0) || seconds > 3600)
      throw UsageError("--timeout takes a number of seconds above 0, up to 3600");
    options.timeoutMs = std::max(1, int(std::lround(seconds * 1000)));
  }
  options.external = !args.IsSet("no-external");
  if (args.IsSet("pages")) {
    const std::string list = args.Value("pages");
    if (list.empty()) throw UsageError("--pages needs a file name");
    std::string name;
    const std::string text = ReadInput(list, name);
    for (std::size_t from = 0; from < text.size();) {
      std::size_t end = text.find('\n', from);
      if (end == std::string::npos) end = text.size();
      std::string_view line(text.data() + from, end - from);
      while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
      while (!line.empty() && static_cast<unsigned char>(line.front()) <= ' ') line.remove_prefix(1);
      if (!line.empty()) options.pages.emplace_back(line);
      from = end + 1;
    }
    if (options.pages.empty()) throw Failure(name + ": lists no page");
  }
  options.commonWords = density::DesignCommonWords();

  InterruptGuard guard;
  ProgressLine line;
  sitecheck::SiteReport site;
  {
    // The callback returns false once an interrupt arrives, which asks Audit to stop; the partial
    // report is still printed and written below.
    site = sitecheck::Audit(options, [&](const sitecheck::Progress& p) {
      line.Show(p);
      return !guard.Interrupted();
    });
  }
  // A --pages run always prints JSON lines, the form ReadJsonLines reads back.
  if (args.IsSet("json") || args.IsSet("pages"))
    sitecheck::WriteJsonLines(site, [](std::string_view text) { Print(text); });
  else
    Print(sitecheck::Listing(site));
  if (args.IsSet("csv")) sitecheck::WriteCsv(site, args.Value("csv"));
  if (args.IsSet("report")) fileio::WriteAtomically(args.Value("report"), sitecheck::HtmlReport(site));
  // An interrupted run exits with the guard's status before any broken-link check.
  if (guard.Interrupted()) return guard.ExitStatus();
  for (const auto& [target, link] : site.links)
    if (link.Broken()) return kExitFailure;
  return 0;
}

}  // namespace cli
