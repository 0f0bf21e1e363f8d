// webmaster: the suite's tools for scripts and batch use, one subcommand per job.
#include <QCoreApplication>
#include <QProcess>

#include <cstdio>
#include <exception>

#include "Cli.h"
#include "FileIo.h"

namespace {

struct Subcommand {
  const char* name;
  const char* summary;
  int (*run)(const QStringList& args);
};

int RunCompletion(const QStringList& args);

// Every subcommand: its name, the line --help shows for it, and the function that runs it.
constexpr Subcommand kSubcommands[] = {
    {"count", "Count the characters, blanks and words of a text file", cli::RunCount},
    {"brand", "Write a branded copy of a program, or show a program's branding", cli::RunBrand},
    {"links", "List the title, meta values and link targets of an HTML page", cli::RunLinks},
    {"text", "Write the plain text of an HTML page", cli::RunText},
    {"density", "Count the words of an HTML page by frequency", cli::RunDensity},
    {"find", "List the entries of a folder tree matching name masks, breadth-first", cli::RunFind},
    {"swap", "Replace a block of text in every matching file of a folder tree", cli::RunSwap},
    {"bodytag", "Compose an HTML body tag, or write it into HTML files", cli::RunBodytag},
    {"serp", "List the ranked result addresses of the first two result pages of a search", cli::RunSerp},
    {"meta", "Show the meta tags of a page and where the searched words occur", cli::RunMeta},
    {"mailform", "Write the PHP script and pages of a download-by-e-mail form", cli::RunMailform},
    {"snippet", "Print one of the fifteen page snippets, filled in from its panel's inputs", cli::RunSnippet},
    {"completion", "Print the bash completion script of this command", RunCompletion},
};

QString Description() {
  QString text = QStringLiteral("Tools for web site builders.\n\nCommands:\n");
  for (const Subcommand& c : kSubcommands)
    text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(c.name), -10).arg(c.summary);
  text += QStringLiteral("\nRun 'webmaster COMMAND --help' for the options of a command.");
  return text;
}

// The options the command takes before a subcommand.
struct TopOptions {
  QCommandLineOption help{{QStringLiteral("h"), QStringLiteral("help")},
                          QStringLiteral("Show this help.")};
  QCommandLineOption version{{QStringLiteral("v"), QStringLiteral("version")},
                             QStringLiteral("Displays version information.")};
};

void SetUpTopParser(QCommandLineParser& parser, const TopOptions& options) {
  parser.setApplicationDescription(Description());
  parser.addOptions({options.help, options.version});
  parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("The command to run."),
                               QStringLiteral("COMMAND [ARGUMENTS]"));
  // Everything after the command's name belongs to the command.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
}

// The subcommands' option names, each asked of the subcommand's own parser through a run of
// this program, so that the script cannot drift from what the subcommands accept.
QStringList SubcommandOptions(const char* name) {
  QProcess self;
  self.start(QCoreApplication::applicationFilePath(),
             {QString::fromLatin1(name), QStringLiteral("--list-options")});
  if (!self.waitForFinished(30000) || self.exitStatus() != QProcess::NormalExit ||
      self.exitCode() != 0)
    throw cli::Failure(std::string("cannot list the options of '") + name + "': " +
                       self.readAllStandardError().trimmed().toStdString());
  return QString::fromUtf8(self.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

int RunCompletion(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Prints a bash script that completes the names of webmaster's commands and each\n"
      "command's options, and file names elsewhere. Installed, it sits in\n"
      "share/bash-completion/completions/webmaster and bash loads it on first use; to load it\n"
      "into the shell at hand: source <(webmaster completion bash)\n"
      "\n"
      "Example:\n"
      "  webmaster completion bash > ~/.local/share/bash-completion/completions/webmaster"));
  parser.addPositionalArgument(QStringLiteral("SHELL"), QStringLiteral("The shell: bash."));
  if (!cli::ParseCommand(parser, QStringLiteral("webmaster completion bash"), args, 1, 1)) return 0;
  const QString shell = parser.positionalArguments().constFirst();
  if (shell != QLatin1String("bash"))
    throw cli::UsageError("unknown shell '" + cli::Local(shell) + "'; bash is the one supported");

  QCommandLineParser top;
  const TopOptions topOptions;
  SetUpTopParser(top, topOptions);
  QStringList names;
  for (const Subcommand& c : kSubcommands) names += QString::fromLatin1(c.name);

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
      "        options='" + cli::Local(cli::OptionNames(top).join(' ')) + "'\n"
      "      else\n"
      "        COMPREPLY=($(compgen -W '" + cli::Local(names.join(' ')) + "' -- \"$cur\"))\n"
      "        return\n"
      "      fi ;;\n";
  for (const Subcommand& c : kSubcommands)
    script += std::string("    ") + c.name + ") options='" +
              cli::Local(SubcommandOptions(c.name).join(' ')) + "' ;;\n";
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

int Usage(const std::string& message, const QString& command) {
  std::fprintf(stderr, "webmaster: %s\n", message.c_str());
  if (command.isEmpty())
    std::fprintf(stderr, "Usage: webmaster COMMAND [OPTIONS] [ARGUMENTS]; see 'webmaster --help'.\n");
  else
    std::fprintf(stderr, "See 'webmaster %s --help'.\n", cli::Local(command).c_str());
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("webmaster"));
  QCoreApplication::setApplicationVersion(QStringLiteral(WEBMASTER_VERSION));

  QCommandLineParser parser;
  const TopOptions options;
  SetUpTopParser(parser, options);
  // Arguments are taken as bytes, not as the locale's text (see DecodeArgument).
  if (!parser.parse(cli::DecodeArguments(argc, argv)))
    return Usage(cli::Local(parser.errorText()), {});
  if (parser.isSet(options.help)) {
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: webmaster [options] COMMAND [ARGUMENTS]"));
    std::fputs(qPrintable(text), stdout);
    return 0;
  }
  if (parser.isSet(options.version)) {
    std::printf("webmaster %s\n", WEBMASTER_VERSION);
    return 0;
  }
  QStringList args = parser.positionalArguments();
  if (args.isEmpty()) return Usage("missing command", {});
  const QString name = args.takeFirst();
  for (const Subcommand& c : kSubcommands) {
    if (name != QLatin1String(c.name)) continue;
    try {
      int status = c.run(args);
      cli::FlushOutput();
      return status;
    } catch (const cli::UsageError& e) {
      return Usage(e.what(), name);
    } catch (const cli::Failure& e) {
      std::fprintf(stderr, "webmaster: %s\n", e.what());
      return cli::kExitFailure;
    } catch (const fileio::FileError& e) {
      std::fprintf(stderr, "webmaster: %s\n", e.what());
      return cli::kExitFailure;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "webmaster: %s\n", e.what());
      return cli::kExitFailure;
    }
  }
  return Usage("unknown command '" + cli::Local(name) + "'", {});
}
