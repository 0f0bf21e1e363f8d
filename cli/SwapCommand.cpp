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
std::string TextOption(const ParsedArgs& args, const std::string& name) {
  const std::string file = name + "-file";
  if (args.IsSet(name) == args.IsSet(file))
    throw UsageError("give one of --" + name + " and --" + file);
  if (args.IsSet(name)) return args.Value(name);
  std::string source;
  return ReadInput(args.Value(file), source);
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

CommandSpec SwapSpec() {
  return {
      .usage = "webmaster swap ROOT (--find TEXT | --find-file F) (--replace TEXT | --replace-file F) "
               "[--mask M]... [--no-subfolders] [--dry-run] [--json]",
      .description =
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
          "  webmaster swap site --find 2023 --replace 2024 --mask '*.html'",
      .options =
          {
              {.longName = "find", .valueName = "TEXT", .description = "The text to find."},
              {.longName = "find-file",
               .valueName = "FILE",
               .description = "The text to find: the bytes of FILE, a final line break included."},
              {.longName = "replace", .valueName = "TEXT", .description = "The replacement text."},
              {.longName = "replace-file",
               .valueName = "FILE",
               .description = "The replacement: the bytes of FILE."},
              {.longName = "mask",
               .valueName = "M",
               .description =
                   "A file name mask; may be repeated (default: *.txt, *.html, *.htm, *.shtml).",
               .repeatable = true},
              {.longName = "no-subfolders", .description = "Only the files directly in ROOT."},
              {.longName = "dry-run",
               .description = "List the files that hold the text; write none."},
              {.longName = "json",
               .description = "One JSON object a line: {\"name\",\"path\",\"created\":\"d/m/yyyy\","
                              "\"size\",\"replacements\"}, or {\"path\",\"skipped\"} for a file "
                              "left alone."},
          },
      .arguments = {{"ROOT", "The folder to search.", 1, 1}},
  };
}

int RunSwap(const ParsedArgs& args) {
  swapcore::RunOptions options;
  options.find = TextOption(args, "find");
  options.replace = TextOption(args, "replace");
  if (options.find.empty()) throw UsageError("the text to find is empty");
  options.masks = {"*.txt", "*.html", "*.htm", "*.shtml"};
  if (args.IsSet("mask")) options.masks = args.Values("mask");
  // A bad mask is a wrong use, as for find: refused before any file is read.
  try {
    filesearch::CheckMasks(options.masks);
  } catch (const filesearch::EMaskException& e) {
    throw UsageError(e.what());
  }
  options.includeSubfolders = !args.IsSet("no-subfolders");
  options.dryRun = args.IsSet("dry-run");

  // The window's checks, with its messages.
  const std::string& root = args.Positionals()[0];
  if (swapcore::IsRefusedRoot(root)) {
    std::fprintf(stderr, "webmaster: %s\n", swapcore::kPathBetter);
    return kExitUsage;
  }
  options.root = swapcore::TrimBlanksAndControls(root);
  if (options.root.empty()) {
    std::fprintf(stderr, "webmaster: %s\n", swapcore::kNoPathname);
    return kExitUsage;
  }

  const bool asJson = args.IsSet("json");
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
