/*
 * Parses a subcommand's arguments against its CommandTable, and prints the same table as help and
 * as completion names. ParseArguments keeps the rows with --help added in ParsedArgs::rows_, and
 * stores in found_, at the same index, whether each option was seen and what values it got; Find,
 * IsSet and Value look them up by long name. ParseCommand wraps the parse, answers --help and
 * counts the positionals, while HelpText lays out NamesColumn strings through WrapEntry in one
 * shared width.
 */
#include "Options.h"

#include <algorithm>
#include <stdexcept>

#include "Cli.h"

namespace cli {

namespace {

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The index in options of the option called name, short or long: either is accepted after one
// dash or two, as the help's readers have always been able to write them.
std::optional<std::size_t> OptionIndex(const std::vector<OptionRow>& options,
                                       std::string_view name) {
  // The first matching row wins; a one-character name also matches a row's shortName, so "h" finds
  // -h, while longer names match long names only.
  for (std::size_t i = 0; i < options.size(); ++i) {
    const OptionRow& o = options[i];
    if ((name.size() == 1 && o.shortName == name[0]) || o.longName == name) return i;
  }
  return std::nullopt;
}

// Gives e.g. "-o, --output <FILE>" for {'o', "output", "FILE"}; a one-letter long name is written
// with a single dash.
std::string NamesColumn(const OptionRow& o) {
  std::string names;
  if (o.shortName) names = std::string("-") + o.shortName + ", ";
  names += (o.longName.size() == 1 ? "-" : "--") + o.longName;
  if (!o.valueName.empty()) names += " <" + o.valueName + ">";
  return names;
}

// One entry of the help: names in a column of width, the description wrapped beside them
// within 79 columns at blanks and at its own line breaks, and names too long for the column
// continued below.
std::string WrapEntry(const std::string& names, std::size_t width, const std::string& text) {
  std::string out;
  std::size_t nameIndex = 0;
  auto nextNameSection = [&] {
    std::string section = names.substr(std::min(nameIndex, names.size()), width);
    nameIndex += section.size();
    return section;
  };
  // Columns left for the text after the two-blank indent, the names column and one blank; with
  // width 19 that is 79 - 22 = 57.
  const long max = 79 - long(2 + width + 1);
  const long len = long(text.size());
  long lineStart = 0, lastBreakable = -1, x = 0;
  for (long i = 0; i < len; ++i) {
    ++x;
    const char c = text[std::size_t(i)];
    if (IsSpace(c)) lastBreakable = i;
    long breakAt = -1, nextLineStart = -1;
    // Past max the line is cut at its last blank, which is dropped; a line without a blank is cut
    // hard once max characters are counted, and the text's last character flushes whatever
    // remains.
    if (x > max && lastBreakable != -1) {
      breakAt = lastBreakable;
      nextLineStart = lastBreakable + 1;
    } else if ((x > max - 1 && lastBreakable == -1) || i == len - 1) {
      breakAt = i + 1;
      nextLineStart = breakAt;
    } else if (c == '\n') {
      breakAt = i;
      nextLineStart = i + 1;
    }
    if (breakAt == -1) continue;
    // Each printed line takes the next width characters of the names, so a names string wider than
    // the column continues on the following lines; once it is used up the column is only blank
    // padding.
    std::string column = nextNameSection();
    column.resize(std::max(column.size(), width), ' ');
    out += "  " + column + ' ';
    out.append(text, std::size_t(lineStart), std::size_t(breakAt - lineStart));
    out += '\n';
    x = 0;
    lastBreakable = -1;
    lineStart = nextLineStart;
    // One more blank is skipped, such as the indent after a line feed or a blank right after a
    // hard cut.
    if (lineStart < len && IsSpace(text[std::size_t(lineStart)])) ++lineStart;
    // The first character of a line is not counted against its width.
    i = lineStart;
  }
  while (nameIndex < names.size()) out += "  " + nextNameSection() + '\n';
  return out;
}

}  // namespace

std::vector<OptionRow> WithHelp(const std::vector<OptionRow>& options) {
  std::vector<OptionRow> all = options;
  if (!OptionIndex(all, "help")) all.push_back(HelpOption());
  return all;
}

// Looks up by long name only; a name missing from the table is a programming error, raised as
// logic_error rather than UsageError.
const ParsedArgs::Found& ParsedArgs::Find(std::string_view longName) const {
  for (std::size_t i = 0; i < rows_.size(); ++i)
    if (rows_[i].longName == longName) return found_[i];
  throw std::logic_error("no option --" + std::string(longName) + " in the table");
}

bool ParsedArgs::IsSet(std::string_view longName) const { return Find(longName).set; }

std::string ParsedArgs::Value(std::string_view longName) const {
  const Found& f = Find(longName);
  return f.values.empty() ? std::string() : f.values.back();
}

const std::vector<std::string>& ParsedArgs::Values(std::string_view longName) const {
  const Found& f = Find(longName);
  // found_ runs parallel to rows_, so the Found's offset in found_ is its row's index.
  if (!rows_[std::size_t(&f - found_.data())].repeatable)
    throw std::logic_error("--" + std::string(longName) + " is not repeatable");
  return f.values;
}

std::string ParsedArgs::Positional(std::size_t index) const {
  return index < positionals_.size() ? positionals_[index] : std::string();
}

std::optional<ParsedArgs> ParseArguments(const CommandTable& table,
                                         const std::vector<std::string>& args,
                                         std::string& error) {
  ParsedArgs parsed;
  parsed.rows_ = WithHelp(table.options);
  parsed.found_.resize(parsed.rows_.size());
  const std::vector<OptionRow>& options = parsed.rows_;
  // A wrong value is reported before unknown names; of several, the last.
  std::string valueError;
  std::vector<std::string> unknown;

  // Marks a known option as set at once, even if its value later proves missing; unknown names are
  // collected so that all of them are reported together.
  auto found = [&](std::string_view name) -> std::optional<std::size_t> {
    const std::optional<std::size_t> index = OptionIndex(options, name);
    if (index)
      parsed.found_[*index].set = true;
    else
      unknown.emplace_back(name);
    return index;
  };
  std::size_t at = 0;
  // The value of the option at index, after '=' in the argument or else the next argument.
  auto takeValue = [&](std::size_t index, const std::string& argument) {
    const std::size_t assign = argument.find('=');
    if (options[index].valueName.empty()) {
      if (assign != std::string::npos)
        valueError = "Unexpected value after '" + argument.substr(0, assign) + "'.";
      return;
    }
    // "--limit=5" gives "5" and "--item=" an empty value; without '=' the next argument is taken
    // whatever it looks like, so "--url --item" makes "--item" the URL.
    if (assign != std::string::npos) {
      parsed.found_[index].values.push_back(argument.substr(assign + 1));
    } else if (++at < args.size()) {
      parsed.found_[index].values.push_back(args[at]);
    } else {
      valueError = "Missing value after '" + argument + "'.";
    }
  };

  bool onlyArguments = false;
  for (; at < args.size(); ++at) {
    const std::string& argument = args[at];
    if (onlyArguments || argument == "-") {
      parsed.positionals_.push_back(argument);
    } else if (argument.starts_with("--")) {
      if (argument.size() == 2) {
        onlyArguments = true;
        continue;
      }
      // The name ends before the first '='; without one, find gives npos and npos - 2 runs past
      // the end, taking the rest. "--limit=5" gives "limit", and "--h" finds -h.
      const std::string name = argument.substr(2, argument.find('=') - 2);
      if (const auto index = found(name)) takeValue(*index, argument);
    } else if (argument.starts_with('-')) {
      // Letters after one dash are short options; the first that takes a value takes the rest
      // of the argument (after an optional '=') or else the next argument.
      std::optional<std::size_t> last;
      bool valueFound = false;
      // For "-vo=out", v is a flag and o takes a value, so the '=' is skipped and o gets "out"; in
      // "-vo", o is last and takeValue takes the next argument. Unknown letters are collected and
      // skipped.
      for (std::size_t pos = 1; pos < argument.size(); ++pos) {
        last = found(std::string_view(argument).substr(pos, 1));
        if (!last) continue;
        if (!options[*last].valueName.empty()) {
          if (pos + 1 < argument.size()) {
            if (argument[pos + 1] == '=') ++pos;
            parsed.found_[*last].values.push_back(argument.substr(pos + 1));
            valueFound = true;
          }
          break;
        }
        // A flag followed by '=' ends the cluster; takeValue below then reports the unexpected
        // value.
        if (pos + 1 < argument.size() && argument[pos + 1] == '=') break;
      }
      if (last && !valueFound) takeValue(*last, argument);
    } else {
      parsed.positionals_.push_back(argument);
      // With argumentsEndOptions the first positional turns option parsing off, so a subcommand's
      // own options after its name stay positionals.
      if (table.argumentsEndOptions) onlyArguments = true;
    }
  }

  // valueError holds the last value error and wins over unknown names, which are listed without
  // dashes: "--foo -q" gives "Unknown options: foo, q."
  if (!valueError.empty()) {
    error = valueError;
  } else if (unknown.size() == 1) {
    error = "Unknown option '" + unknown.front() + "'.";
  } else if (!unknown.empty()) {
    error = "Unknown options: ";
    for (std::size_t i = 0; i < unknown.size(); ++i) error += (i ? ", " : "") + unknown[i];
    error += '.';
  }
  if (!error.empty()) return std::nullopt;
  return parsed;
}

std::string HelpText(const CommandTable& table) {
  const std::vector<OptionRow> options = WithHelp(table.options);
  std::string text = "Usage: " + table.usage + '\n';
  if (!table.description.empty()) text += table.description + '\n';
  text += "\nOptions:\n";
  std::vector<std::string> names;
  std::size_t widest = 0;
  for (const OptionRow& o : options) {
    names.push_back(NamesColumn(o));
    widest = std::max(widest, names.back().size());
  }
  // Options and arguments share one width, the widest name plus one but at most 50, so their
  // descriptions line up; if "--expire-hours <N>" (18) is the widest, the width is 19.
  const std::size_t width = std::min<std::size_t>(50, widest + 1);
  for (std::size_t i = 0; i < options.size(); ++i)
    text += WrapEntry(names[i], width, options[i].description);
  if (!table.arguments.empty()) {
    text += "\nArguments:\n";
    for (const ArgumentRow& a : table.arguments) text += WrapEntry(a.name, width, a.description);
  }
  return text;
}

std::vector<std::string> OptionNames(const CommandTable& table) {
  std::vector<std::string> names;
  for (const OptionRow& o : WithHelp(table.options)) {
    if (o.shortName) names.push_back(std::string("-") + o.shortName);
    names.push_back((o.longName.size() == 1 ? "-" : "--") + o.longName);
  }
  return names;
}

std::optional<ParsedArgs> ParseCommand(const CommandTable& table,
                                       const std::vector<std::string>& args) {
  std::string error;
  std::optional<ParsedArgs> parsed = ParseArguments(table, args, error);
  if (!parsed) throw UsageError(error);
  // Parse errors come first, so --help with an unknown option still fails; otherwise --help
  // returns before the positionals are counted, so it works without the required arguments.
  if (parsed->IsSet("help")) {
    Print(HelpText(table));
    return std::nullopt;
  }
  // The limits of all argument rows are summed; for OUT.php's single row, 1 and 1, a second
  // argument b gives "unexpected argument 'b'".
  int min = 0, max = 0;
  for (const ArgumentRow& a : table.arguments) {
    min += a.min;
    max += a.max;
  }
  const std::vector<std::string>& given = parsed->Positionals();
  if (given.size() < std::size_t(min)) throw UsageError("missing argument");
  if (given.size() > std::size_t(max))
    throw UsageError("unexpected argument '" + given[std::size_t(max)] + "'");
  return parsed;
}

}  // namespace cli
