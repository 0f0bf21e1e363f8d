// webmaster density: the word list the keyword-density tool shows for a page, and its report.
#include <malloc.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Cli.h"
#include "Density.h"
#include "FileIo.h"
#include "Report.h"
#include "Settings.h"

namespace cli {

namespace {

// The most pages --json-lines accepts: 1 << 24, that is 16,777,216.
constexpr int kMaxFiles = 1 << 24;

// A first guess at the output's size, used only to reserve memory: 64 bytes, plus each word and 24
// bytes for its count and punctuation. For example, 100 rows of 6-byte words give 64 + 100 × 30 =
// 3,064 bytes.
std::size_t ListSize(const density::Rows& rows) {
  std::size_t size = 64;
  for (const density::Row& row : rows) size += row.word.size() + 24;
  return size;
}

// With --phrase, each row also carries its density: the count's share of the words counted,
// in per cent. Without it the rows are as they always were, so callers that read them before
// phrases existed read the same bytes.
struct Listed {
  // A reference, not a copy: a Listed must not outlive the rows it names.
  const density::Rows& rows;
  int phrase = 0;  // 0 when --phrase was not given
  // Read only when phrase is nonzero.
  std::int64_t wordsCounted = 0;
};

// Builds the --json object: the title, then phrase and wordsCounted only when phrase is nonzero,
// then the rows. With --phrase 1, phrase is 1, not 0, so the density fields appear even though
// words are counted as without the option.
std::string Json(const std::string& title, const Listed& list) {
  const density::Rows& rows = list.rows;
  std::string out;
  // The title's size is counted twice, since escaping can lengthen it.
  out.reserve(ListSize(rows) + title.size() * 2);
  out += "{\"title\":";
  AppendJsonString(out, title);
  if (list.phrase) {
    out += ",\"phrase\":";
    out += std::to_string(list.phrase);
    out += ",\"wordsCounted\":";
    out += std::to_string(list.wordsCounted);
  }
  out += ",\"words\":[";
  // Each row is [WORD,COUNT], or [WORD,COUNT,DENSITY] with a phrase; a comma comes before every
  // row but the first.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out += i ? ",[" : "[";
    AppendJsonString(out, rows[i].word);
    out += ',';
    out += std::to_string(rows[i].count);
    if (list.phrase) {
      out += ',';
      out += density::DensityText(rows[i].count, list.wordsCounted);
    }
    out += ']';
  }
  out += "]}\n";
  return out;
}

// Tab-separated lines: the count, then the density when phrase is nonzero, then the word made
// printable for the terminal.
std::string Listing(const Listed& list) {
  std::string out;
  out.reserve(ListSize(list.rows));
  for (const density::Row& row : list.rows) {
    out += std::to_string(row.count);
    out += '\t';
    if (list.phrase) {
      out += density::DensityText(row.count, list.wordsCounted);
      out += '\t';
    }
    AppendPrintable(out, row.word);
    out += '\n';
  }
  return out;
}

// Accepts exactly one digit from kMinPhraseWords to kMaxPhraseWords: "2" gives 2, while "02", "2 "
// or an empty value is a usage error.
int PhraseWords(const std::string& text) {
  if (text.size() == 1 && text[0] >= '0' + density::kMinPhraseWords &&
      text[0] <= '0' + density::kMaxPhraseWords)
    return text[0] - '0';
  throw UsageError("--phrase takes 1, 2 or 3: '" + text + "'");
}

}  // namespace

CommandTable DensityTable() {
  return {
      .usage = "webmaster density [FILE] [--phrase N] [--json] [--common FILE]\n"
               "                         [--report OUT [--address TEXT]]\n"
               "       webmaster density --json-lines FILE... [--phrase N] [--common FILE]",
      .description =
          "Counts the words of the HTML page FILE (standard input without FILE) as the\n"
          "keyword-density tool does when a page is loaded and Begin pressed once: punctuation\n"
          "becomes blanks, the title is added as a last line, the page is turned into text and\n"
          "its words are lower-cased and counted, common words left out. Words are listed most\n"
          "frequent first, words of equal count in the order they first appear. Text that is not\n"
          "valid UTF-8 is read as Windows-1252.\n"
          "\n"
          "With --phrase N, phrases of N consecutive words are counted instead, joined by one\n"
          "blank; a phrase that begins or ends with a common word is left out (\"bread and\n"
          "butter\" stays, \"of the\" goes). Each row then shows its density too: its count\n"
          "as a share of every word of the page, common words included, in per cent.\n"
          "\n"
          "Examples:\n"
          "  webmaster density page.html --json\n"
          "  webmaster density page.html --phrase 2 | head\n"
          "  webmaster density page.html --report density.html --address https://example.com/\n"
          "  webmaster density --json-lines site/*.html --phrase 2 > pages.jsonl",
      .options =
          {
              {.longName = "phrase",
               .valueName = "N",
               .description = "Count phrases of N words, 1, 2 or 3 (1 counts words as without "
                              "the option), and print COUNT<TAB>DENSITY<TAB>PHRASE lines; "
                              "DENSITY is per cent with two decimals (12.50)."},
              {.longName = "json",
               .description = "Print {\"title\":T,\"words\":[[WORD,COUNT],...]} instead of "
                              "COUNT<TAB>WORD lines; with --phrase the object also holds phrase "
                              "(N) and wordsCounted, and each row its density as a third "
                              "value."},
              {.longName = "json-lines",
               .description = "Count every FILE given and print a line for each, in order: "
                              "{\"file\":F,\"title\":T,\"wordsCounted\":N,\"words\":[[WORD,"
                              "COUNT],...]} (with --phrase also phrase); a file that cannot be "
                              "read gives {\"file\":F,\"error\":REASON} and exit status 1."},
              {.longName = "common",
               .valueName = "FILE",
               .description = "Leave out the words of FILE, one a line, as common.dat holds them "
                              "(default: a, and, when, then, the, in, is, you, your, for, to)."},
              {.longName = "report",
               .valueName = "OUT",
               .description = "Also write the list as an HTML report to OUT."},
              {.longName = "address",
               .valueName = "TEXT",
               .description = "The page's address in the report (default: FILE as given)."},
          },
      .arguments = {{"FILE", "The HTML page; - for standard input.", 0, kMaxFiles}},
  };
}

namespace {

// --json-lines: many pages, a line each, one page held at a time.
int JsonLinesOfFiles(const std::vector<std::string>& files, const std::vector<std::string>& common,
                     int phrase) {
  // A file that cannot be read sets exit status 1 and the loop moves on, so every file given still
  // gets its line.
  int status = 0;
  for (const std::string& file : files) {
    std::string line = "{\"file\":";
    AppendJsonString(line, file);
    std::string bytes;
    try {
      bytes = fileio::ReadFile(file);
    } catch (const fileio::FileError& e) {
      line += ",\"error\":";
      // The line holds the error's bare reason when it has one, and otherwise its whole message.
      AppendJsonString(line, e.Reason().empty() ? std::string(e.what()) : e.Reason());
      line += "}\n";
      Print(line);
      status = 1;
      continue;
    }
    std::string title;
    std::int64_t wordsCounted = 0;
    // Without --phrase the scan counts single words (1), while phrase stays 0 for the output.
    const density::Rows rows =
        density::ScanLoadedPhrases(std::move(bytes), common, phrase ? phrase : 1, title, &wordsCounted);
    // The object of --json, opened up for the file's name and the words counted.
    std::string object = Json(title, Listed{rows, phrase, wordsCounted});
    // The comma follows "file":F. wordsCounted is added here only without --phrase, because Json
    // already holds it when phrase is nonzero.
    line += ',';
    if (!phrase) {
      line += "\"wordsCounted\":";
      line += std::to_string(wordsCounted);
      line += ',';
    }
    // The object's opening brace is skipped so that its fields join the line. Without --phrase the
    // result is {"file":F,"wordsCounted":N,"title":T,"words":[...]}, and the newline comes from
    // the end of Json.
    line.append(object, 1, std::string::npos);
    Print(line);
  }
  return status;
}

}  // namespace

// Every check of the arguments comes before any file is read, so a wrong use never starts a scan.
int RunDensity(const ParsedArgs& args) {
  const bool jsonLines = args.IsSet("json-lines");
  // Only --json-lines takes more than one FILE.
  if (!jsonLines && args.Positionals().size() > 1)
    throw UsageError("unexpected argument '" + args.Positionals()[1] + "'");
  if (jsonLines && (args.IsSet("json") || args.IsSet("report") || args.IsSet("address")))
    throw UsageError("--json-lines goes with --phrase and --common only");
  if (jsonLines && args.Positionals().empty()) throw UsageError("--json-lines needs files");
  if (args.IsSet("address") && !args.IsSet("report")) throw UsageError("--address needs --report");
  // An empty first positional and - both mean the page comes from standard input.
  const std::string file = args.Positional(0);
  const bool pageFromInput = file.empty() || file == "-";
  if (args.IsSet("report") && args.Value("report").empty())
    throw UsageError("--report needs a file name");
  // Zero when --phrase is absent; PhraseWords refuses anything but one digit in range.
  const int phrase = args.IsSet("phrase") ? PhraseWords(args.Value("phrase")) : 0;

  // The common words are read first, so that a missing list is reported before a long scan.
  std::vector<std::string> commonWords;
  if (args.IsSet("common")) {
    const std::string commonFile = args.Value("common");
    if (commonFile.empty()) throw UsageError("--common needs a file name");
    // Standard input can feed only one of the two reads.
    if (commonFile == "-" && pageFromInput)
      throw UsageError("the page and the common words cannot both come from standard input");
    std::string name;
    commonWords = density::ParseCommonWords(ReadInput(commonFile, name));
  } else {
    commonWords = density::DesignCommonWords();
  }

  // --json-lines never reaches the report or the single-page output below.
  if (jsonLines) return JsonLinesOfFiles(args.Positionals(), commonWords, phrase);

  // Buffers of a page's size pass one after the other (the title's copy, the roomier source);
  // a fixed threshold keeps each in a mapping of its own, given back when freed, instead of
  // leaving freed ones in the heap beside the next.
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  std::string name;
  std::string title;
  std::int64_t wordsCounted = 0;
  // The page that was read is moved into the scan, which fills title and wordsCounted.
  const density::Rows rows = density::ScanLoadedPhrases(
      ReadInput(file, name), commonWords, phrase ? phrase : 1, title, &wordsCounted);
  // The report is written before anything is printed, so a failure leaves no half result.
  if (args.IsSet("report")) {
    // The report's address is --address; otherwise empty for a page from standard input, otherwise
    // FILE as given.
    const std::string where = args.IsSet("address") ? args.Value("address")
                              : pageFromInput         ? ""
                                                      : file;
    // Only phrases of more than one word give the report the words counted; without --phrase, or
    // with --phrase 1, it gets -1.
    fileio::WriteAtomically(args.Value("report"), density::BuildReport(title, where, rows, {}, phrase > 1 ? wordsCounted : -1), false);
  }
  const Listed list{rows, phrase, wordsCounted};
  // The list is printed in one call, after the report has been written.
  Print(args.IsSet("json") ? Json(title, list) : Listing(list));
  return 0;
}

}  // namespace cli
