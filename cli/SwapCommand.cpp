// webmaster swap: the find-and-replace run of the batch replace window over a folder tree.
#include <cstdio>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Cli.h"
#include "FileIo.h"
#include "Journal.h"
#include "Matcher.h"
#include "Preview.h"
#include "Swap.h"
#include "UnifiedDiff.h"

namespace cli {

namespace {

// The text of --NAME or the bytes of --NAME-file, exactly one of the two.
std::string TextOption(const ParsedArgs& args, const std::string& name) {
  // Comparing the two IsSet results refuses both options at once and neither option alike, because
  // both cases make the results equal.
  const std::string file = name + "-file";
  if (args.IsSet(name) == args.IsSet(file))
    throw UsageError("give one of --" + name + " and --" + file);
  if (args.IsSet(name)) return args.Value(name);
  std::string source;
  // The file's bytes come from ReadInput. Emptiness is not checked here, so a --find-file of zero
  // bytes reaches the caller's empty-text check.
  return ReadInput(args.Value(file), source);
}

// Plain output is the file's full path, Path followed by Name, on its own line. JSON writes one
// object per line with the creation date as day/month/year without zero padding, such as 5/3/2024.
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

// Writes straight to standard error, one line per file, bypassing the buffered standard output.
void PrintSkipped(const std::string& path, const std::string& reason) {
  std::string line = "webmaster: ";
  AppendPrintable(line, path);
  line += ": skipped: ";
  AppendPrintable(line, reason);
  std::fprintf(stderr, "%s\n", line.c_str());
}

// Each kept run becomes one line: either a JSON object, or id, time with " UTC", a file count with
// "file" for exactly one and "files" otherwise, root, find text, and "undone" when it was undone.
int ListJournal(const std::string& folder, bool json) {
  std::string out;
  for (const swapcore::JournalRun& run : swapcore::ListRuns(folder)) {
    if (json) {
      out += "{\"run\":" + JsonString(run.id) + ",\"time\":" + JsonString(run.time) +
             ",\"root\":" + JsonString(run.root) + ",\"find\":" + JsonString(run.find) +
             ",\"files\":" + std::to_string(run.files.size()) +
             ",\"undone\":" + (run.undone ? "true" : "false") + "}\n";
      continue;
    }
    out += run.id + '\t' + run.time + " UTC\t" + std::to_string(run.files.size()) +
           (run.files.size() == 1 ? " file\t" : " files\t");
    AppendPrintable(out, run.root);
    out += '\t';
    AppendPrintable(out, run.find);
    if (run.undone) out += "\tundone";
    out += '\n';
  }
  Print(out);
  return 0;
}

int UndoRun(const std::string& folder, const std::string& id, bool json) {
  swapcore::UndoReport report;
  try {
    report = swapcore::Undo(folder, id);
  } catch (const swapcore::JournalError& e) {
    // A journal error that names an unknown run becomes a usage error, and any other becomes a
    // failure.
    if (e.UnknownRun()) throw UsageError(e.what());
    throw Failure(e.what());
  }
  std::string out;
  for (const std::string& path : report.restored) {
    if (json) {
      out += "{\"path\":" + JsonString(path) + ",\"restored\":true}\n";
    } else {
      out += "restored ";
      AppendPrintable(out, path);
      out += '\n';
    }
  }
  // Skipped files go into out as JSON lines. In plain mode they go to standard error at once, so
  // they appear before the buffered restored lines.
  for (const auto& [path, reason] : report.skipped) {
    if (json) out += "{\"path\":" + JsonString(path) + ",\"skipped\":" + JsonString(reason) + "}\n";
    else PrintSkipped(path, reason);
  }
  // The summary line is written only in plain mode.
  if (!json)
    out += "run " + report.run.id + ": " + std::to_string(report.restored.size()) + " restored, " +
           std::to_string(report.skipped.size()) + " skipped\n";
  Print(out);
  // Any file left unrestored makes the whole undo fail with kExitFailure, even when other files
  // were put back.
  return report.skipped.empty() ? 0 : kExitFailure;
}

}  // namespace

CommandTable SwapTable() {
  return {
      .usage = "webmaster swap ROOT (--find TEXT | --find-file F) (--replace TEXT | --replace-file F) "
               "[--mask M]... [--no-subfolders] [--regex] [--ignore-case] [--word] [--legacy] "
               "[--skip-binary] [--dry-run | --diff] [--json];  webmaster swap --journal [--json];  "
               "webmaster swap --undo [RUN] [--json]",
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
          "With --regex, --ignore-case, --word or --legacy the files are read whole and every\n"
          "match is replaced once, left to right (a replacement is never searched again). A\n"
          "pattern or replacement that cannot be used is a wrong use, refused before any file is\n"
          "read: 'webmaster: PATTERN: ERROR at offset N'. Every run that writes keeps, in\n"
          "$XDG_DATA_HOME/webmaster/swap-journal/ (default ~/.local/share/webmaster/swap-journal/),\n"
          "the original bytes and permissions of each file it rewrote, for the last 20 runs and\n"
          "at most 500 MB: --undo puts them back for the files that still hold what the run\n"
          "wrote and names the others ('webmaster: PATH: skipped: REASON', exit status 1); a run\n"
          "is undone once. When the journal cannot be kept, the run goes on without it and says\n"
          "so.\n"
          "\n"
          "Examples:\n"
          "  webmaster swap site --find-file old.txt --replace-file new.txt --dry-run\n"
          "  webmaster swap site --find 2023 --replace 2024 --mask '*.html'\n"
          "  webmaster swap site --regex --find 'href=\"http://([^/\"]+)' --replace 'href=\"https://$1' --diff\n"
          "  webmaster swap --undo",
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
              {.longName = "regex",
               .description =
                   "The text to find is a PCRE2 regular expression (UTF-8; bytes that are not UTF-8 "
                   "never match it, \\R matches any line break); the replacement may use $1 or ${1}, "
                   "${name}, and $$ for a $. Any other $ is refused."},
              {.longName = "ignore-case",
               .description = "Letters match in either case (Unicode case folding)."},
              {.longName = "word",
               .description = "Whole words only: no letter, digit or _ right before or after a "
                              "match."},
              {.longName = "legacy",
               .description = "In a file that is not UTF-8, also match the texts as their "
                              "Windows-1252 bytes (when every character has one), and write the "
                              "replacement so."},
              {.longName = "skip-binary",
               .description = "Leave alone a file with a NUL byte in its first 8 KB (reported as "
                              "skipped)."},
              {.longName = "dry-run",
               .description = "List the files that hold the text; write none."},
              {.longName = "diff",
               .description = "Print, for every file that would change, the unified diff "
                              "diff -u would print (a/PATH, b/PATH inside ROOT); write none."},
              {.longName = "journal",
               .description = "List the runs kept for --undo: run, time, files, folder, text "
                              "found."},
              {.longName = "undo",
               .description = "Put back the files of the last run, or of the run given as the "
                              "argument."},
              {.longName = "json",
               .description = "One JSON object a line: {\"name\",\"path\",\"created\":\"d/m/yyyy\","
                              "\"size\",\"replacements\"}, or {\"path\",\"skipped\"} for a file "
                              "left alone."},
          },
      .arguments = {{"ROOT", "The folder to search (with --undo: RUN, the run to undo).", 0, 1}},
  };
}

// The journal folder is found first because --journal, --undo and a writing run all use it.
// --journal and --undo return before any find or replace option is read.
int RunSwap(const ParsedArgs& args) {
  const std::string journal = swapcore::DefaultJournalFolder();
  if (args.IsSet("journal")) {
    // --journal takes no ROOT, and any argument given is named in the error.
    if (!args.Positionals().empty()) throw UsageError("unexpected argument '" + args.Positional(0) + "'");
    return ListJournal(journal, args.IsSet("json"));
  }
  if (args.IsSet("undo")) return UndoRun(journal, args.Positional(0), args.IsSet("json"));
  // A find-and-replace run needs ROOT as its first argument.
  if (args.Positionals().empty()) throw UsageError("missing argument");
  swapcore::RunOptions options;
  options.find = TextOption(args, "find");
  options.replace = TextOption(args, "replace");
  // This check comes after TextOption, so an empty --find and an empty --find-file are refused
  // alike.
  if (options.find.empty()) throw UsageError("the text to find is empty");
  options.masks = {"*.txt", "*.html", "*.htm", "*.shtml"};
  // Masks that are given replace the four defaults rather than adding to them.
  if (args.IsSet("mask")) options.masks = args.Values("mask");
  // A bad mask is a wrong use, as for find: refused before any file is read.
  try {
    filesearch::CheckMasks(options.masks);
  } catch (const filesearch::EMaskException& e) {
    throw UsageError(e.what());
  }
  options.includeSubfolders = !args.IsSet("no-subfolders");
  options.dryRun = args.IsSet("dry-run");
  options.match = {.regex = args.IsSet("regex"),
                   .ignoreCase = args.IsSet("ignore-case"),
                   .wholeWord = args.IsSet("word"),
                   .legacy = args.IsSet("legacy")};
  options.skipBinary = args.IsSet("skip-binary");
  const bool diff = args.IsSet("diff");
  // --diff forces a dry run further on, so giving --dry-run with it is refused rather than
  // ignored.
  if (diff && options.dryRun) throw UsageError("give one of --dry-run and --diff");
  // A pattern is checked here, so that its error is a wrong use: before any file is read.
  if (options.match.Any()) {
    try {
      // The Matcher is built only to see whether it throws and is discarded at once. A
      // PatternError is printed as it is and returns kExitUsage directly, rather than going
      // through UsageError.
      swapcore::Matcher(options.find, options.replace, options.match);
    } catch (const swapcore::PatternError& e) {
      std::string line = "webmaster: ";
      AppendPrintable(line, e.what());
      std::fprintf(stderr, "%s\n", line.c_str());
      return kExitUsage;
    }
  }

  // The window's checks, with its messages.
  const std::string& root = args.Positionals()[0];
  // The refused-root check sees the root as typed. Trimming comes after, and a root that trims to
  // nothing gets its own message.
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
  // Prints and empties the buffer once it holds 1 << 16 (65,536) bytes. Callers run it while
  // holding outLock.
  auto flushSome = [&] {
    if (out.size() < (1 << 16)) return;
    Print(out);
    out.clear();
  };
  swapcore::RunEvents events;
  // Each row is appended under the lock and may trigger a flush of the whole buffer.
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
    // In plain mode the skipped line goes to standard error while the lock is still held, so it
    // never runs at the same time as another callback's output.
    PrintSkipped(path, reason);
  };
  // The guard lives until RunSwap returns, covering the run and the exit-status checks after it.
  // The run polls stopRequested to stop after the file in hand.
  const InterruptGuard interrupt;
  events.stopRequested = [&] { return interrupt.Interrupted(); };

  // outcome carries the file error, the walk result and the failed folder, all checked after the
  // run.
  swapcore::RunOutcome outcome;
  if (diff) {
    // The diffs in the order found; rows are not listed.
    events.onRow = nullptr;
    events.onContent = [&](const swapcore::FileContent& c) {
      // The path and the diff are computed before the lock is taken, so only the append to out is
      // serialized.
      const std::string name = swapcore::PathInsideRoot(c.path, options.root);
      const std::string text = swapcore::UnifiedDiff(c.before, c.after, "a/" + name, "b/" + name);
      const std::lock_guard<std::mutex> hold(outLock);
      if (asJson)
        out += "{\"path\":" + JsonString(c.path) + ",\"replacements\":" +
               std::to_string(c.replacements) + ",\"diff\":" + JsonString(text) + "}\n";
      else
        out += text;
      flushSome();
    };
    // Forced so that --diff never writes a file, whatever the matcher finds.
    options.dryRun = true;
    outcome = swapcore::Run(options, events);
  } else if (options.dryRun) {
    outcome = swapcore::Run(options, events);
  } else {
    std::optional<swapcore::JournalRecorder> recorder;
    try {
      // A journal that cannot be started is reported, and the run goes on unjournaled through
      // plain Run.
      recorder.emplace(journal, swapcore::JournalRoot(options.root), options.find);
    } catch (const fileio::FileError& e) {
      std::fprintf(stderr, "webmaster: %s: the run is not journaled\n", e.what());
    }
    // With a recorder, the run goes through RunWithJournal, which is handed the recorder. Without
    // one, it goes through plain Run.
    outcome = recorder ? swapcore::RunWithJournal(options, events, *recorder)
                       : swapcore::Run(options, events);
    if (recorder) {
      try {
        // Finish comes after the run whatever its outcome. A failure here is only reported and
        // leaves the exit status to the run.
        recorder->Finish();
      } catch (const fileio::FileError& e) {
        std::fprintf(stderr, "webmaster: %s: the run is not journaled\n", e.what());
      }
    }
  }
  Print(out);
  // Standard output is written and flushed before the error messages below, so they follow the
  // listing.
  FlushOutput();
  // A file error is reported even when the run was interrupted, but the interrupt decides the exit
  // status with its own code.
  if (outcome.fileError) std::fprintf(stderr, "webmaster: %s\n", outcome.fileError->c_str());
  if (interrupt.Interrupted()) {
    std::fprintf(stderr, "webmaster: interrupted\n");
    return interrupt.ExitStatus();
  }
  // A file error exits with kExitFailure before the walk is checked, so its message is the only
  // error printed.
  if (outcome.fileError) return kExitFailure;
  // A folder that could not be listed gives two lines: the window's search error, then the folder
  // and its reason.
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
