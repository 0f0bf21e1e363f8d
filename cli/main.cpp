// webmaster: the suite's tools for scripts and batch use, one subcommand per job.
#include <QCoreApplication>

#include <cstdio>
#include <exception>

#include "Cli.h"
#include "ExeMod.h"

namespace {

struct Subcommand {
  const char* name;
  const char* summary;
  int (*run)(const QStringList& args);
};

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
};

QString Description() {
  QString text = QStringLiteral("Tools for web site builders.\n\nCommands:\n");
  for (const Subcommand& c : kSubcommands)
    text += QStringLiteral("  %1  %2\n").arg(QString::fromLatin1(c.name), -8).arg(c.summary);
  text += QStringLiteral("\nRun 'webmaster COMMAND --help' for the options of a command.");
  return text;
}

int Usage(const std::string& message, const QString& command) {
  std::fprintf(stderr, "webmaster: %s\n", message.c_str());
  if (command.isEmpty())
    std::fprintf(stderr, "Usage: webmaster COMMAND [OPTIONS] [ARGUMENTS]; see 'webmaster --help'.\n");
  else
    std::fprintf(stderr, "See 'webmaster %s --help'.\n", qPrintable(command));
  return cli::kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("webmaster"));
  QCoreApplication::setApplicationVersion(QStringLiteral(WEBMASTER_VERSION));

  QCommandLineParser parser;
  parser.setApplicationDescription(Description());
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help."));
  parser.addOption(help);
  const QCommandLineOption version = parser.addVersionOption();
  parser.addPositionalArgument(QStringLiteral("COMMAND"), QStringLiteral("The command to run."),
                               QStringLiteral("COMMAND [ARGUMENTS]"));
  // Everything after the command's name belongs to the command.
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
  if (!parser.parse(QCoreApplication::arguments()))
    return Usage(cli::Local(parser.errorText()), {});
  if (parser.isSet(help)) {
    QString text = parser.helpText();
    text.replace(0, text.indexOf('\n'), QStringLiteral("Usage: webmaster [options] COMMAND [ARGUMENTS]"));
    std::fputs(qPrintable(text), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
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
    } catch (const runtime::FileError& e) {
      std::fprintf(stderr, "webmaster: %s\n", e.what());
      return cli::kExitFailure;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "webmaster: %s\n", e.what());
      return cli::kExitFailure;
    }
  }
  return Usage("unknown command '" + cli::Local(name) + "'", {});
}
