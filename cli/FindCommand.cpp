// webmaster find: the batch search's walk over a folder tree, one accepted entry per line.
#include <cstdio>
#include <string>
#include <vector>

#include "Cli.h"
#include "FileSearch.h"

namespace cli {

namespace {

using filesearch::SYSTEMTIME;
using filesearch::TFileInformations;

struct AttributeName {
  const char* name;
  filesearch::TOptionsKind option;
  std::uint32_t bit;
};
constexpr AttributeName kAttributes[] = {
    {"readonly", filesearch::okLookForReadOnlyFile, filesearch::faReadOnly},
    {"hidden", filesearch::okLookForHiddenFile, filesearch::faHidden},
    {"system", filesearch::okLookForSystemFile, filesearch::faSysFile},
    {"directory", filesearch::okLookForDirectory, filesearch::faDirectory},
    {"archive", filesearch::okLookForArchiveFile, filesearch::faArchive},
};

filesearch::TOptions AttributeOptions(const QStringList& values) {
  filesearch::TOptions options = 0;
  for (const QString& value : values) {
    for (const QString& item : value.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const std::string word = Local(item.trimmed().toLower());
      bool known = false;
      for (const AttributeName& a : kAttributes) {
        if (word != a.name) continue;
        options |= filesearch::Bit(a.option);
        known = true;
      }
      if (word == "any") {
        options |= filesearch::Bit(filesearch::okLookForAnyFile);
        known = true;
      }
      if (!known) throw UsageError("unknown attribute '" + word + "' in --attributes");
    }
  }
  return options;
}

void AppendTime(std::string& out, const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "\"%04u-%02u-%02uT%02u:%02u:%02u.%03u\"", t.wYear, t.wMonth,
                t.wDay, t.wHour, t.wMinute, t.wSecond, t.wMilliseconds);
  out += text;
}

void AppendJsonLine(std::string& out, const TFileInformations& f) {
  out += "{\"name\":";
  out += JsonString(f.Name);
  out += ",\"path\":";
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

int RunFind(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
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
      "  webmaster find site --attributes readonly,hidden --json"));
  const QCommandLineOption mask(QStringLiteral("mask"),
                                QStringLiteral("A name mask; repeat for more (default: *.*)."),
                                QStringLiteral("M"));
  const QCommandLineOption exclude(QStringLiteral("exclude"),
                                   QStringLiteral("Leave out names matching M; repeatable."),
                                   QStringLiteral("M"));
  const QCommandLineOption noSubfolders(QStringLiteral("no-subfolders"),
                                        QStringLiteral("List ROOT only."));
  const QCommandLineOption attributes(
      QStringLiteral("attributes"),
      QStringLiteral("Entries having one of these, comma-separated: readonly (owner may not "
                     "write), hidden (name begins with a dot), system (FIFO, device, socket), "
                     "directory, archive (regular file), any (every entry but folders). "
                     "Default: all six."),
      QStringLiteral("LIST"));
  const QCommandLineOption json(
      QStringLiteral("json"),
      QStringLiteral("One JSON object a line: name, path, attributes, size, created, accessed, "
                     "modified (local time); then {\"statistics\":{...}}."));
  parser.addOptions({mask, exclude, noSubfolders, attributes, json});
  parser.addPositionalArgument(QStringLiteral("ROOT"), QStringLiteral("The folder to search."),
                               QStringLiteral("[ROOT]"));
  if (!ParseCommand(parser,
                    QStringLiteral("webmaster find [ROOT] [--mask M]... [--exclude M]... "
                                   "[--no-subfolders] [--attributes LIST] [--json]"),
                    args, 0, 1))
    return 0;

  filesearch::TFileFinder finder;
  if (!parser.positionalArguments().isEmpty()) {
    const std::string root = Local(parser.positionalArguments().first());
    if (root.empty()) throw UsageError("ROOT is empty");
    finder.SetRootPath(root);
  }
  if (parser.isSet(mask)) {
    finder.FileNames.clear();
    for (const QString& m : parser.values(mask)) finder.FileNames.push_back(Local(m));
  }
  for (const QString& m : parser.values(exclude)) finder.ExcludedFiles.push_back(Local(m));
  // A bad mask is a wrong use: refused before anything is listed.
  try {
    filesearch::CheckMasks(finder.FileNames);
    filesearch::CheckMasks(finder.ExcludedFiles);
  } catch (const filesearch::EMaskException& e) {
    throw UsageError(e.what());
  }
  filesearch::TOptions options =
      parser.isSet(attributes)
          ? AttributeOptions(parser.values(attributes))
          : filesearch::TOptions(filesearch::kAllOptions &
                                 ~filesearch::Bit(filesearch::okIncludeSubfolder));
  if (!parser.isSet(noSubfolders)) options |= filesearch::Bit(filesearch::okIncludeSubfolder);
  finder.SearchOptions = options;

  const bool asJson = parser.isSet(json);
  // A plain listing shows names only: their sizes and times are not read.
  finder.ReadDetails = asJson;
  std::string out, folder, shownFolder;
  out.reserve(1 << 16);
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
    if (out.size() >= (1 << 16) - 512) {
      Print(out);
      out.clear();
    }
  };
  finder.OnStatistics = [&](const filesearch::TStatistics& s) {
    if (!asJson) return;
    out += "{\"statistics\":{\"filesFound\":" + std::to_string(s.FilesFound) +
           ",\"foldersWithFiles\":" + std::to_string(s.FoldersWithFiles) +
           ",\"directoriesFound\":" + std::to_string(s.DirectoriesFound) +
           ",\"elapsedMs\":" + std::to_string(s.ElapsedMs) + "}}\n";
  };
  const bool ok = finder.Execute();
  Print(out);
  if (!ok) {
    FlushOutput();
    throw Failure(filesearch::ListingFailure(finder.FailedFolder(), finder.FailedError()));
  }
  return 0;
}

}  // namespace cli
