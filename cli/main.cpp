// webmaster: the suite's tools for scripts and batch use, one subcommand per job.
#include <algorithm>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "Cli.h"
#include "FileIo.h"

namespace {

// One row of the dispatch table. main matches the command word against name, table() builds the
// description ParseCommand parses the remaining words with, and run gets the result.
struct Subcommand {
  const char* name;
  const char* summary;
  cli::CommandTable (*table)();
  int (*run)(const cli::ParsedArgs& args);
};

// Declared ahead because kSubcommands points to them while RunCompletion in turn reads
// kSubcommands.
cli::CommandTable CompletionTable();
int RunCompletion(const cli::ParsedArgs& args);

// Every subcommand: its name, the line --help shows for it, its table and its run.
constexpr Subcommand kSubcommands[] = {
    {"count", "Count the characters, blanks and words of a text file", cli::CountTable,
     cli::RunCount},
    {"brand", "Write a branded copy of a program, or show a program's branding", cli::BrandTable,
     cli::RunBrand},
    {"links", "List the title, meta values and link targets of an HTML page", cli::LinksTable,
     cli::RunLinks},
    {"text", "Write the plain text of an HTML page", cli::TextTable, cli::RunText},
    {"density", "Count the words of an HTML page by frequency", cli::DensityTable,
     cli::RunDensity},
    {"find", "List the entries of a folder tree matching name masks, breadth-first",
     cli::FindTable, cli::RunFind},
    {"swap", "Replace a block of text in every matching file of a folder tree", cli::SwapTable,
     cli::RunSwap},
    {"bodytag", "Compose an HTML body tag, or write it into HTML files", cli::BodytagTable,
     cli::RunBodytag},
    {"serp", "List the ranked result addresses of the first two result pages of a search",
     cli::SerpTable, cli::RunSerp},
    {"serp-history", "Show how sites ranked for searched phrases over the recorded runs",
     cli::SerpHistoryTable, cli::RunSerpHistory},
    {"meta", "Show the meta tags of a page and where the searched words occur", cli::MetaTable,
     cli::RunMeta},
    {"mailform", "Write the PHP script and pages of a download-by-e-mail form",
     cli::MailformTable, cli::RunMailform},
    {"snippet", "Print one of the fifteen page snippets, filled in from its panel's inputs",
     cli::SnippetTable, cli::RunSnippet},
    {"audit", "Check a whole site's links and pages, a folder or a web site", cli::AuditTable,
     cli::RunAudit},
    {"completion", "Print the bash completion script of this command", CompletionTable,
     RunCompletion},
};

// The options the command takes before a subcommand.
cli::CommandTable TopTable() {
  std::string description = "Tools for web site builders.\n\nCommands:\n";
  int width = 0;
  // The width is the length of the longest name, "serp-history" at 12 characters, so "count" is
  // padded with 7 spaces and every summary starts in the same column.
  for (const Subcommand& c : kSubcommands) width = std::max(width, int(std::strlen(c.name)));
  for (const Subcommand& c : kSubcommands) {
    char line[160];
    std::snprintf(line, sizeof line, "  %-*s  %s\n", width, c.name, c.summary);
    description += line;
  }
  description += "\nRun 'webmaster COMMAND --help' for the options of a command.";
  // COMMAND may be absent here so that --help or --version parse alone; main itself reports a
  // missing command.
  return {
      .usage = "webmaster [options] COMMAND [ARGUMENTS]",
      .description = description,
      .options = {cli::HelpOption(),
                  {.shortName = 'v',
                   .longName = "version",
                   .description = "Displays version information."}},
      .arguments = {{"COMMAND", "The command to run.", 0, 1}},
      .argumentsEndOptions = true,
  };
}

cli::CommandTable CompletionTable() {
  // SHELL is required once, and RunCompletion then accepts only the value bash.
  return {
      .usage = "webmaster completion bash",
      .description =
          "Prints a bash script that completes the names of webmaster's commands and each\n"
          "command's options, and file names elsewhere. Installed, it sits in\n"
          "share/bash-completion/completions/webmaster and bash loads it on first use; to load it\n"
          "into the shell at hand: source <(webmaster completion bash)\n"
          "\n"
          "Example:\n"
          "  webmaster completion bash > ~/.local/share/bash-completion/completions/webmaster",
      .arguments = {{"SHELL", "The shell: bash.", 1, 1}},
  };
}

// Joins words with single spaces for bash word lists: {"count", "brand"} gives "count brand", and
// an empty list gives an empty string.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += (text.empty() ? "" : " ") + w;
  return text;
}

int RunCompletion(const cli::ParsedArgs& args) {
  // front() relies on the table requiring exactly one SHELL positional.
  const std::string& shell = args.Positionals().front();
  if (shell != "bash")
    throw cli::UsageError("unknown shell '" + shell + "'; bash is the one supported");

  std::vector<std::string> names;
  // The command names come from kSubcommands, so a row added to the table is completed with no
  // other change.
  for (const Subcommand& c : kSubcommands) names.push_back(c.name);
  // The script takes the first word before the cursor that does not start with '-' as the command;
  // with none yet, it offers top-level options for a word starting with '-' and otherwise the
  // command names.
  std::string script =
      "# bash completion for webmaster, written by 'webmaster completion bash'\n"
      "_webmaster() {\n"
      "  local cur=${COMP_WORDS[COMP_CWORD]} command= options i\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    [[ ${COMP_WORDS[i]} == -* ]] || { command=${COMP_WORDS[i]}; break; }\n"
      "  done\n"
      "  case $command in\n"
      "    '')\n"
      "      if [[ $cur == -* ]]; then\n"
      "        options='" + Joined(cli::OptionNames(TopTable())) + "'\n"
      "      else\n"
      "        COMPREPLY=($(compgen -W '" + Joined(names) + "' -- \"$cur\"))\n"
      "        return\n"
      "      fi ;;\n";
  // One case branch per subcommand, listing the options its own table declares.
  for (const Subcommand& c : kSubcommands)
    script += std::string("    ") + c.name + ") options='" + Joined(cli::OptionNames(c.table())) +
              "' ;;\n";
  // An unknown command word returns with no replies, and the complete options below then fall back
  // to bash's default completion.
  script +=
      "    *) return ;;\n"
      "  esac\n"
      "  # Anything but an option is left to bash's own completion of file names.\n"
      "  [[ $cur == -* ]] && COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "  return 0\n"
      "}\n"
      "complete -o bashdefault -o default -F _webmaster webmaster\n";
  cli::Print(script);
  return 0;
}

// Reports wrong use on standard error with a hint: the general usage line when command is empty,
// otherwise that subcommand's --help.
int Usage(const std::string& message, const std::string& command) {
  std::fprintf(stderr, "webmaster: %s\n", message.c_str());
  if (command.empty())
    std::fprintf(stderr, "Usage: webmaster COMMAND [OPTIONS] [ARGUMENTS]; see 'webmaster --help'.\n");
  else
    std::fprintf(stderr, "See 'webmaster %s --help'.\n", command.c_str());
  return cli::kExitUsage;
}

int RunSubcommand(const Subcommand& c, const std::vector<std::string>& args) {
  try {
    // When ParseCommand gives back no arguments, run is not called and the status is 0.
    const std::optional<cli::ParsedArgs> parsed = cli::ParseCommand(c.table(), args);
    const int status = parsed ? c.run(*parsed) : 0;
    // The flush sits inside the try, so anything it throws is reported the same way as the run's
    // own failures.
    cli::FlushOutput();
    return status;
  } catch (const cli::UsageError& e) {
    // Wrong use inside a subcommand points to that subcommand's --help rather than the top-level
    // one.
    return Usage(e.what(), c.name);
  } catch (const std::exception& e) {
    // Failures, file errors and anything else: the text names what and why.
    std::fprintf(stderr, "webmaster: %s\n", e.what());
    return cli::kExitFailure;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The user's language and character set for the system's error texts; no other part of the
  // locale changes what the command prints, and each costs files read at every start.
  std::setlocale(LC_CTYPE, "");
  std::setlocale(LC_MESSAGES, "");
  // Arguments are bytes and stay bytes: names and texts reach the files exactly as given.
  const std::vector<std::string> all(argv + (argc > 0 ? 1 : argc), argv + argc);
  const cli::CommandTable top = TopTable();
  std::string error;
  // Top-level parse errors come back as text in error rather than as an exception.
  const std::optional<cli::ParsedArgs> parsed = cli::ParseArguments(top, all, error);
  if (!parsed) return Usage(error, {});
  try {
    // Help is printed and flushed inside a try, so an output failure becomes a message and
    // kExitFailure.
    if (parsed->IsSet("help")) {
      cli::Print(cli::HelpText(top));
      cli::FlushOutput();
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "webmaster: %s\n", e.what());
    return cli::kExitFailure;
  }
  if (parsed->IsSet("version")) {
    std::printf("webmaster %s\n", WEBMASTER_VERSION);
    return 0;
  }
  // The first positional names the subcommand; the words after it go on unparsed to that
  // subcommand's own table.
  std::vector<std::string> args = parsed->Positionals();
  if (args.empty()) return Usage("missing command", {});
  const std::string name = args.front();
  args.erase(args.begin());
  // Names are distinct, so at most one row matches.
  for (const Subcommand& c : kSubcommands)
    if (name == c.name) return RunSubcommand(c, args);
  return Usage("unknown command '" + name + "'", {});
}
