// webmaster density: the word list the keyword-density tool shows for a page, and its report.
#include <malloc.h>

#include <string>
#include <vector>

#include "Cli.h"
#include "Density.h"
#include "ExeMod.h"
#include "Report.h"
#include "Settings.h"

namespace cli {

namespace {

// Words come from the page and may hold anything a quoted field can (blanks, line breaks,
// escape sequences): control characters (C0, DEL and C1) are shown as \xNN and a backslash
// doubled, as in the listing of `webmaster links`.
void AppendPrintable(std::string& out, std::string_view value) {
  static const char kHex[] = "0123456789ABCDEF";
  auto escape = [&](unsigned char c) {
    out += "\\x";
    out += kHex[c >> 4];
    out += kHex[c & 15];
  };
  for (std::size_t i = 0; i < value.size(); ++i) {
    const auto c = static_cast<unsigned char>(value[i]);
    if (c < 0x20 || c == 0x7F) {
      escape(c);
    } else if (c == 0xC2 && i + 1 < value.size() &&
               static_cast<unsigned char>(value[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(value[i + 1]) <= 0x9F) {
      escape(static_cast<unsigned char>(value[++i]));
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += value[i];
    }
  }
}

std::size_t ListSize(const density::Rows& rows) {
  std::size_t size = 64;
  for (const density::Row& row : rows) size += row.word.size() + 24;
  return size;
}

std::string Json(const std::string& title, const density::Rows& rows) {
  std::string out;
  out.reserve(ListSize(rows) + title.size() * 2);
  out += "{\"title\":";
  AppendJsonString(out, title);
  out += ",\"words\":[";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    out += i ? ",[" : "[";
    AppendJsonString(out, rows[i].word);
    out += ',';
    out += std::to_string(rows[i].count);
    out += ']';
  }
  out += "]}\n";
  return out;
}

std::string Listing(const density::Rows& rows) {
  std::string out;
  out.reserve(ListSize(rows));
  for (const density::Row& row : rows) {
    out += std::to_string(row.count);
    out += '\t';
    AppendPrintable(out, row.word);
    out += '\n';
  }
  return out;
}

}  // namespace

int RunDensity(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Counts the words of the HTML page FILE (standard input without FILE) as the\n"
      "keyword-density tool does when a page is loaded and Begin pressed once: punctuation\n"
      "becomes blanks, the title is added as a last line, the page is turned into text and\n"
      "its words are lower-cased and counted, common words left out. Words are listed most\n"
      "frequent first, words of equal count in the order they first appear. Text that is not\n"
      "valid UTF-8 is read as Windows-1252."));
  const QCommandLineOption json(
      QStringLiteral("json"),
      QStringLiteral("Print {\"title\":T,\"words\":[[WORD,COUNT],...]} instead of COUNT<TAB>WORD "
                     "lines."));
  const QCommandLineOption common(
      QStringLiteral("common"),
      QStringLiteral("Leave out the words of FILE, one a line, as common.dat holds them "
                     "(default: a, and, when, then, the, in, is, you, your, for, to)."),
      QStringLiteral("FILE"));
  const QCommandLineOption report(QStringLiteral("report"),
                                  QStringLiteral("Also write the list as an HTML report to OUT."),
                                  QStringLiteral("OUT"));
  const QCommandLineOption address(
      QStringLiteral("address"),
      QStringLiteral("The page's address in the report (default: FILE as given)."),
      QStringLiteral("TEXT"));
  parser.addOptions({json, common, report, address});
  parser.addPositionalArgument(QStringLiteral("FILE"),
                               QStringLiteral("The HTML page; - for standard input."),
                               QStringLiteral("[FILE]"));
  if (!ParseCommand(parser,
                    QStringLiteral("webmaster density [FILE] [--json] [--common FILE] "
                                   "[--report OUT [--address TEXT]]"),
                    args, 0, 1))
    return 0;
  if (parser.isSet(address) && !parser.isSet(report)) throw UsageError("--address needs --report");
  const QString file = parser.positionalArguments().value(0);
  const bool pageFromInput = file.isEmpty() || file == QLatin1String("-");
  if (parser.isSet(report) && parser.value(report).isEmpty())
    throw UsageError("--report needs a file name");

  // The common words are read first, so that a missing list is reported before a long scan.
  std::vector<std::string> commonWords;
  if (parser.isSet(common)) {
    const QString commonFile = parser.value(common);
    if (commonFile.isEmpty()) throw UsageError("--common needs a file name");
    if (commonFile == QLatin1String("-") && pageFromInput)
      throw UsageError("the page and the common words cannot both come from standard input");
    std::string name;
    commonWords = density::ParseCommonWords(ReadInput(commonFile, name));
  } else {
    commonWords = density::DesignCommonWords();
  }

  std::string name;
  std::string bytes = ReadInput(file, name);
  // The link parser splits the page into one string per line while it finds the title.
  PrepareHeapFor(bytes.size() * 2);
  density::Page page = density::LoadPage(std::move(bytes));
  // What the link parser freed stays in the heap in small pieces; handing it back before the
  // scan keeps it out of the peak (about the page's size on huge pages).
  if (page.source.size() >= (std::size_t(4) << 20)) malloc_trim(0);
  density::Scan(page, commonWords);

  // The report is written before anything is printed, so a failure leaves no half result.
  if (parser.isSet(report)) {
    const std::string where = parser.isSet(address) ? Local(parser.value(address))
                              : pageFromInput       ? ""
                                                    : Local(file);
    runtime::SystemPlatform().WriteFile(Local(parser.value(report)),
                                        density::BuildReport(page.title, where, page.rows), false);
  }
  Print(parser.isSet(json) ? Json(page.title, page.rows) : Listing(page.rows));
  return 0;
}

}  // namespace cli
