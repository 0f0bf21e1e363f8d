// webmaster find: the batch search's walk over a folder tree, one accepted entry per line.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "Cli.h"
#include "FileSearch.h"

namespace cli {

namespace {

using filesearch::SYSTEMTIME;
using filesearch::TFileInformations;

// Ties an attribute's word to the search option it selects and to the bit that marks an entry, so
// one table serves both --attributes and the JSON attribute list.
struct AttributeName {
  const char* name;
  filesearch::TOptionsKind option;
  std::uint32_t bit;
};
// The JSON attributes array follows this order, whatever the order of the entry's bits.
constexpr AttributeName kAttributes[] = {
    {"readonly", filesearch::okLookForReadOnlyFile, filesearch::faReadOnly},
    {"hidden", filesearch::okLookForHiddenFile, filesearch::faHidden},
    {"system", filesearch::okLookForSystemFile, filesearch::faSysFile},
    {"directory", filesearch::okLookForDirectory, filesearch::faDirectory},
    {"archive", filesearch::okLookForArchiveFile, filesearch::faArchive},
};

// Blanks are the space and the ASCII controls from tab through carriage return. Only ASCII letters
// are lowered, so " Hidden " becomes "hidden".
std::string TrimmedLower(std::string_view item) {
  const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!item.empty() && blank(item.front())) item.remove_prefix(1);
  while (!item.empty() && blank(item.back())) item.remove_suffix(1);
  std::string word(item);
  for (char& c : word)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return word;
}

// ORs together the options of every word of every --attributes value, so "readonly,hidden" and two
// separate values give the same result. Any unknown word is a usage error.
filesearch::TOptions AttributeOptions(const std::vector<std::string>& values) {
  filesearch::TOptions options = 0;
  for (const std::string& value : values) {
    // The loop also runs when start equals the size, so an item after the last comma is seen:
    // "hidden," yields "hidden" and an empty item, which is skipped.
    for (std::size_t start = 0; start <= value.size();) {
      std::size_t comma = value.find(',', start);
      if (comma == std::string::npos) comma = value.size();
      const std::string_view item = std::string_view(value).substr(start, comma - start);
      start = comma + 1;
      if (item.empty()) continue;
      const std::string word = TrimmedLower(item);
      bool known = false;
      for (const AttributeName& a : kAttributes) {
        if (word != a.name) continue;
        options |= filesearch::Bit(a.option);
        known = true;
      }
      // any is only an option with no bit, so it never shows in the JSON attributes.
      if (word == "any") {
        options |= filesearch::Bit(filesearch::okLookForAnyFile);
        known = true;
      }
      if (!known) throw UsageError("unknown attribute '" + word + "' in --attributes");
    }
  }
  return options;
}

// Writes a quoted YYYY-MM-DDThh:mm:ss.mmm stamp with no zone, which the help calls local time.
void AppendTime(std::string& out, const SYSTEMTIME& t) {
  // 64 bytes hold the 25 characters of the quoted stamp and its terminator, with room for wider
  // field values.
  char text[64];
  std::snprintf(text, sizeof text, "\"%04u-%02u-%02uT%02u:%02u:%02u.%03u\"", t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  out += text;
}

// One JSON object per entry, ended by a newline, with its fields in the order the help lists them.
void AppendJsonLine(std::string& out, const TFileInformations& f) {
  out += "{\"name\":";
  // JsonString is used rather than AppendJsonString because a file name need not be valid UTF-8,
  // and JsonString reads such bytes as Windows-1252.
  out += JsonString(f.Name);
  out += ",\"path\":";
  // The path is the folder path and the name joined with nothing added between them.
  out += JsonString(f.Path + f.Name);
  out += ",\"attributes\":[";
  bool first = true;
  for (const AttributeName& a : kAttributes) {
    if (!(f.Attr & a.bit)) continue;
    out += first ? "\"" : ",\"";
    out += a.name;
    out += '"';
    first = false;
  }
  out += "],\"size\":";
  out += std::to_string(f.FullSize);
  out += ",\"created\":";
  AppendTime(out, f.CreationTime);
  out += ",\"accessed\":";
  AppendTime(out, f.LastAccessTime);
  out += ",\"modified\":";
  AppendTime(out, f.LastWriteTime);
  out += "}\n";
}

}  // namespace

CommandTable FindTable() {
  return {
      .usage = "webmaster find [ROOT] [--mask M]... [--exclude M]... [--no-subfolders] "
               "[--attributes LIST] [--json]",
      .description =
          "Walks the folder ROOT (default: the current folder) breadth-first, as the batch\n"
          "find-and-replace tool searches: every entry of a folder before those of its subfolders,\n"
          "entries in the file system's order. Lists each entry whose name matches a mask, matches\n"
          "no excluded mask and has one of the chosen attributes. Masks: * any run of characters,\n"
          "? one character, [abc] [a-z] one of a set, [!abc] one outside it; letters match without\n"
          "regard to case. Folders are listed too while the masks hold *.* (the default).\n"
          "Links are never followed into folders. Exit status 1 when a folder cannot be listed\n"
          "(after the entries found before it), 2 for a wrong use such as an invalid mask.\n"
          "\n"
          "Examples:\n"
          "  webmaster find site --mask '*.htm*' --exclude 'draft*'\n"
          "  webmaster find site --attributes readonly,hidden --json",
      .options =
          {
              {.longName = "mask",
               .valueName = "M",
               .description = "A name mask; repeat for more (default: *.*).",
               .repeatable = true},
              {.longName = "exclude",
               .valueName = "M",
               .description = "Leave out names matching M; repeatable.",
               .repeatable = true},
              {.longName = "no-subfolders", .description = "List ROOT only."},
              {.longName = "attributes",
               .valueName = "LIST",
               .description =
                   "Entries having one of these, comma-separated: readonly (owner may not "
                   "write), hidden (name begins with a dot), system (FIFO, device, socket), "
                   "directory, archive (regular file), any (every entry but folders). "
                   "Default: all six.",
               .repeatable = true},
              {.longName = "json",
               .description = "One JSON object a line: name, path, attributes, size, created, "
                              "accessed, modified (local time); then {\"statistics\":{...}}."},
          },
      .arguments = {{"ROOT", "The folder to search.", 0, 1}},
  };
}

// Builds the finder from the options and runs it. What it reports is passed through the two
// callbacks into out.
int RunFind(const ParsedArgs& args) {
  filesearch::TFileFinder finder;
  if (!args.Positionals().empty()) {
    const std::string& root = args.Positionals().front();
    // An empty ROOT is refused; without ROOT the finder keeps its own root, which the help gives
    // as the current folder.
    if (root.empty()) throw UsageError("ROOT is empty");
    finder.SetRootPath(root);
  }
  // --mask replaces the default masks, and each --exclude mask is added to the finder's list.
  if (args.IsSet("mask")) finder.FileNames = args.Values("mask");
  for (const std::string& m : args.Values("exclude")) finder.ExcludedFiles.push_back(m);
  // A bad mask is a wrong use: refused before anything is listed.
  try {
    filesearch::CheckMasks(finder.FileNames);
    filesearch::CheckMasks(finder.ExcludedFiles);
  } catch (const filesearch::EMaskException& e) {
    throw UsageError(e.what());
  }
  // Without --attributes every option is taken except the subfolder one. The next step sets that
  // option unless --no-subfolders is given, so a list never needs to name it.
  filesearch::TOptions options =
      args.IsSet("attributes")
          ? AttributeOptions(args.Values("attributes"))
          : filesearch::TOptions(filesearch::kAllOptions &
                                 ~filesearch::Bit(filesearch::okIncludeSubfolder));
  if (!args.IsSet("no-subfolders")) options |= filesearch::Bit(filesearch::okIncludeSubfolder);
  finder.SearchOptions = options;

  const bool asJson = args.IsSet("json");
  // A plain listing shows names only: their sizes and times are not read.
  finder.ReadDetails = asJson;
  std::string out, folder, shownFolder;
  out.reserve(1 << 16);
  // Entries are gathered in out and printed in pieces, so a large tree is never held whole.
  finder.OnFileFound = [&](const TFileInformations& f) {
    if (asJson) {
      AppendJsonLine(out, f);
    } else {
      // Entries of one folder share its path: checked for escapes once per folder.
      if (f.Path != folder) {
        folder = f.Path;
        shownFolder.clear();
        AppendPrintable(shownFolder, folder);
      }
      out += shownFolder;
      AppendPrintable(out, f.Name);
      out += '\n';
    }
    // out is printed once it reaches 65,024 bytes (65,536 − 512), near the 65,536 reserved, so a
    // single entry seldom makes it grow.
    if (out.size() >= (1 << 16) - 512) {
      Print(out);
      out.clear();
    }
  };
  // Only JSON output gets the statistics line, which follows the entries gathered so far.
  finder.OnStatistics = [&](const filesearch::TStatistics& s) {
    if (!asJson) return;
    out += "{\"statistics\":{\"filesFound\":" + std::to_string(s.FilesFound) +
           ",\"foldersWithFiles\":" + std::to_string(s.FoldersWithFiles) +
           ",\"directoriesFound\":" + std::to_string(s.DirectoriesFound) +
           ",\"elapsedMs\":" + std::to_string(s.ElapsedMs) + "}}\n";
  };
  // Whatever was found is printed first, even when Execute fails.
  const bool ok = finder.Execute();
  Print(out);
  if (!ok) {
    // The entries are flushed before the Failure is thrown, so they reach standard output before
    // the command ends with status 1.
    FlushOutput();
    throw Failure(filesearch::ListingFailure(finder.FailedFolder(), finder.FailedError()));
  }
  return 0;
}

}  // namespace cli
