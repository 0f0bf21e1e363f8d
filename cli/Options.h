// The options and arguments of webmaster and its subcommands, each declared once in a table that
// parses the command line, prints the help and lists the names for the shell completion.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

struct OptionRow {
  char shortName = 0;       // 0 when the option has none
  std::string longName{};   // how the code asks for the option
  std::string valueName{};  // empty for an option without a value
  std::string description{};
  bool repeatable = false;  // every value is kept; otherwise the last given counts
};

struct ArgumentRow {
  std::string name{};       // under "Arguments:"
  std::string description{};
  int min = 0, max = 1;
};

struct CommandTable {
  std::string usage{};      // after "Usage: "
  std::string description{};  // as printed, line breaks and examples included
  std::vector<OptionRow> options{};     // --help is added where the table has none
  std::vector<ArgumentRow> arguments{};
  // Everything after the first argument is an argument too (the command in front of a
  // subcommand's own options).
  bool argumentsEndOptions = false;
};

class ParsedArgs {
 public:
  bool IsSet(std::string_view longName) const;
  // The last value given; empty when the option was not given.
  std::string Value(std::string_view longName) const;
  // Every value given, in order; only for repeatable options.
  const std::vector<std::string>& Values(std::string_view longName) const;
  const std::vector<std::string>& Positionals() const { return positionals_; }
  // The argument at index, empty when there is none.
  std::string Positional(std::size_t index) const;

 private:
  friend std::optional<ParsedArgs> ParseArguments(const CommandTable&,
                                                  const std::vector<std::string>&, std::string&);
  struct Found {
    bool set = false;
    std::vector<std::string> values;
  };
  const Found& Find(std::string_view longName) const;

  std::vector<OptionRow> rows_;    // with --help
  std::vector<Found> found_;       // one for each of rows_
  std::vector<std::string> positionals_;
};

// -h, --help, which every table has: at its end unless the table places it.
inline OptionRow HelpOption() { return {'h', "help", "", "Show this help."}; }
std::vector<OptionRow> WithHelp(const std::vector<OptionRow>& options);

// Parses args against table. On a wrong use returns nothing and sets error to the message
// ("Unknown option 'x'.", "Missing value after '--find'.", ...); the number of arguments is not
// checked here.
std::optional<ParsedArgs> ParseArguments(const CommandTable& table,
                                         const std::vector<std::string>& args, std::string& error);

// The help: the usage line, the description, the options and the arguments in aligned columns.
std::string HelpText(const CommandTable& table);

// The option names as a command line writes them (-o, --output), in help order.
std::vector<std::string> OptionNames(const CommandTable& table);

// Parses a subcommand's arguments: prints the help and returns nothing for --help; raises
// UsageError for a wrong use, a wrong number of arguments among them.
std::optional<ParsedArgs> ParseCommand(const CommandTable& table,
                                       const std::vector<std::string>& args);

}  // namespace cli
