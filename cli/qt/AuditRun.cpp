// webmaster audit, run in the Qt module: the crawl needs Qt's network client and event loop.
#include <unistd.h>

#include <QElapsedTimer>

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
  ProgressLine() : shown_(isatty(STDERR_FILENO) == 1) { clock_.start(); }
  ~ProgressLine() {
    if (drawn_) std::fputs("\r\033[K", stderr);
  }
  void Show(const sitecheck::Progress& p) {
    if (!shown_ || (drawn_ && clock_.elapsed() < 200)) return;
    clock_.restart();
    drawn_ = true;
    std::string current;
    AppendPrintable(current, p.current.substr(0, 60));
    std::fprintf(stderr, "\r\033[K%d pages, %d waiting: %s", p.done, p.queued, current.c_str());
    std::fflush(stderr);
  }

 private:
  bool shown_;
  bool drawn_ = false;
  QElapsedTimer clock_;
};

}  // namespace

int RunAuditWithQt(const ParsedArgs& args) {
  sitecheck::Options options;
  options.start = args.Positional(0);
  options.maxPages = Whole(args, "max-pages", sitecheck::kDefaultMaxPages, 1);
  options.maxDepth = Whole(args, "max-depth", -1, 0);
  options.jobs = Whole(args, "jobs", sitecheck::kDefaultJobs, 1);
  options.delayMs = Whole(args, "delay", 0, 0);
  if (args.IsSet("timeout")) {
    bool ok = false;
    const double seconds = DecodeArgument(args.Value("timeout")).toDouble(&ok);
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
    site = sitecheck::Audit(options, [&](const sitecheck::Progress& p) {
      line.Show(p);
      return !guard.Interrupted();
    });
  }
  if (args.IsSet("json") || args.IsSet("pages"))
    sitecheck::WriteJsonLines(site, [](std::string_view text) { Print(text); });
  else
    Print(sitecheck::Listing(site));
  if (args.IsSet("csv")) sitecheck::WriteCsv(site, args.Value("csv"));
  if (args.IsSet("report")) fileio::WriteAtomically(args.Value("report"), sitecheck::HtmlReport(site));
  if (guard.Interrupted()) return guard.ExitStatus();
  for (const auto& [target, link] : site.links)
    if (link.Broken()) return kExitFailure;
  return 0;
}

}  // namespace cli
