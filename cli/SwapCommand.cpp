// webmaster swap: the find-and-replace run of the batch replace window over a folder tree.
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "Cli.h"
#include "Swap.h"

namespace cli {

namespace {

// The text of --NAME or the bytes of --NAME-file, exactly one of the two.
std::string TextOption(const QCommandLineParser& parser, const QCommandLineOption& text,
                       const QCommandLineOption& file, const char* name) {
  if (parser.isSet(text) == parser.isSet(file))
    throw UsageError(std::string("give one of --") + name + " and --" + name + "-file");
  if (parser.isSet(text)) return Local(parser.value(text));
  std::string source;
  return ReadInput(parser.value(file), source);
}

void AppendRow(std::string& out, const swapcore::Row& row, bool json) {
  const filesearch::TFileInformations& f = row.file;
  if (!json) {
    AppendPrintable(out, f.Path + f.Name);
    out += '\n';
    return;
  }
  const filesearch::SYSTEMTIME& c = f.CreationTime;
  out += "{\"name\":" + JsonString(f.Name) + ",\"path\":" + JsonString(f.Path + f.Name) +
         ",\"created\":\"" + std::to_string(c.wDay) + '/' + std::to_string(c.wMonth) + '/' +
         std::to_string(c.wYear) + "\",\"size\":" + std::to_string(f.FullSize) +
         ",\"replacements\":" + std::to_string(row.replacements) + "}\n";
}

}  // namespace

int RunSwap(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Replaces a block of text by another in every file under ROOT whose name matches a\n"
      "mask, as the batch replace window does, and lists each file that held the block.\n"
      "Files are matched and rewritten byte for byte; a line break in the texts matches any\n"
      "line break of a file (CR LF, LF or CR) and is written in the file's own style. Files\n"
      "without the block are never written; a rewrite goes through a temporary file beside\n"
      "the file, keeping its permissions. A link whose target lies outside ROOT, and a link\n"
      "that leads nowhere, are left alone and reported on standard error as\n"
      "'webmaster: PATH: skipped: REASON' (with --json: {\"path\",\"skipped\":REASON} on\n"
      "standard output). Arguments are taken as bytes: a text or a name that is not UTF-8 is\n"
      "matched as given. Exit status 1 when a folder could not be listed (its name and the\n"
      "reason follow the search error) or a file could not be read or written; the run stops\n"
      "at that file. 2 for a wrong use such as an invalid mask, refused before any file is\n"
      "read. SIGINT or SIGTERM stops the run after the file in hand: the files listed are\n"
      "rewritten, no other file is touched, and the exit status is 130 or 143.\n"
      "\n"
      "Examples:\n"
      "  webmaster swap site --find-file old.txt --replace-file new.txt --dry-run\n"
      "  webmaster swap site --find 2023 --replace 2024 --mask '*.html'"));
  const QCommandLineOption find(QStringLiteral("find"), QStringLiteral("The text to find."),
                                QStringLiteral("TEXT"));
  const QCommandLineOption findFile(QStringLiteral("find-file"),
                                    QStringLiteral("The text to find: the bytes of FILE, a final "
                                                   "line break included."),
                                    QStringLiteral("FILE"));
  const QCommandLineOption replace(QStringLiteral("replace"),
                                   QStringLiteral("The replacement text."), QStringLiteral("TEXT"));
  const QCommandLineOption replaceFile(QStringLiteral("replace-file"),
                                       QStringLiteral("The replacement: the bytes of FILE."),
                                       QStringLiteral("FILE"));
  const QCommandLineOption mask(QStringLiteral("mask"),
                                QStringLiteral("A file name mask; may be repeated (default: "
                                               "*.txt, *.html, *.htm, *.shtml)."),
                                QStringLiteral("M"));
  const QCommandLineOption noSubfolders(QStringLiteral("no-subfolders"),
                                        QStringLiteral("Only the files directly in ROOT."));
  const QCommandLineOption dryRun(QStringLiteral("dry-run"),
                                  QStringLiteral("List the files that hold the text; write none."));
  const QCommandLineOption json(
      QStringLiteral("json"),
      QStringLiteral("One JSON object a line: {\"name\",\"path\",\"created\":\"d/m/yyyy\","
                     "\"size\",\"replacements\"}, or {\"path\",\"skipped\"} for a file left "
                     "alone."));
  parser.addOptions({find, findFile, replace, replaceFile, mask, noSubfolders, dryRun, json});
  parser.addPositionalArgument(QStringLiteral("ROOT"), QStringLiteral("The folder to search."));
  if (!ParseCommand(parser,
                    QStringLiteral("webmaster swap ROOT (--find TEXT | --find-file F) "
                                   "(--replace TEXT | --replace-file F) [--mask M]... "
                                   "[--no-subfolders] [--dry-run] [--json]"),
                    args, 1, 1))
    return 0;

  swapcore::RunOptions options;
  options.find = TextOption(parser, find, findFile, "find");
  options.replace = TextOption(parser, replace, replaceFile, "replace");
  if (options.find.empty()) throw UsageError("the text to find is empty");
  options.masks = {"*.txt", "*.html", "*.htm", "*.shtml"};
  if (parser.isSet(mask)) {
    options.masks.clear();
    for (const QString& m : parser.values(mask)) options.masks.push_back(Local(m));
  }
  // A bad mask is a wrong use, as for find: refused before any file is read.
  try {
    filesearch::CheckMasks(options.masks);
  } catch (const filesearch::EMaskException& e) {
    throw UsageError(e.what());
  }
  options.includeSubfolders = !parser.isSet(noSubfolders);
  options.dryRun = parser.isSet(dryRun);

  // The window's checks, with its messages.
  const std::string root = Local(parser.positionalArguments()[0]);
  if (swapcore::IsRefusedRoot(root)) {
    std::fprintf(stderr, "webmaster: %s\n", swapcore::kPathBetter);
    return kExitUsage;
  }
  options.root = swapcore::TrimBlanksAndControls(root);
  if (options.root.empty()) {
    std::fprintf(stderr, "webmaster: %s\n", swapcore::kNoPathname);
    return kExitUsage;
  }

  const bool asJson = parser.isSet(json);
  // Rows come from the run's committing thread, skipped files from the walk's.
  std::mutex outLock;
  std::string out;
  auto flushSome = [&] {
    if (out.size() < (1 << 16)) return;
    Print(out);
    out.clear();
  };
  swapcore::RunEvents events;
  events.onRow = [&](const swapcore::Row& row) {
    const std::lock_guard<std::mutex> hold(outLock);
    AppendRow(out, row, asJson);
    flushSome();
  };
  events.onSkipped = [&](const std::string& path, const std::string& reason) {
    const std::lock_guard<std::mutex> hold(outLock);
    if (asJson) {
      out += "{\"path\":" + JsonString(path) + ",\"skipped\":" + JsonString(reason) + "}\n";
      flushSome();
      return;
    }
    std::string line = "webmaster: ";
    AppendPrintable(line, path);
    line += ": skipped: ";
    AppendPrintable(line, reason);
    std::fprintf(stderr, "%s\n", line.c_str());
  };
  const InterruptGuard interrupt;
  events.stopRequested = [&] { return interrupt.Interrupted(); };

  const swapcore::RunOutcome outcome = swapcore::Run(options, events);
  Print(out);
  FlushOutput();
  if (outcome.fileError) std::fprintf(stderr, "webmaster: %s\n", outcome.fileError->c_str());
  if (interrupt.Interrupted()) {
    std::fprintf(stderr, "webmaster: interrupted\n");
    return interrupt.ExitStatus();
  }
  if (outcome.fileError) return kExitFailure;
  if (!outcome.walkOk) {
    std::fprintf(stderr, "webmaster: %s\n", swapcore::kSearchError);
    std::string where = "webmaster: ";
    AppendPrintable(where, filesearch::ListingFailure(outcome.failedFolder, outcome.failedError));
    std::fprintf(stderr, "%s\n", where.c_str());
    return kExitFailure;
  }
  return 0;
}

}  // namespace cli
