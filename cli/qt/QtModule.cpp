// The entry point of webmaster_qt: the application object the Qt calls need, and the command run
// inside it with everything it throws turned into an answer.
#include <QCoreApplication>

#include <cstring>
#include <exception>

#include "Cli.h"
#include "QtCommands.h"

extern "C" __attribute__((visibility("default"))) void WebmasterRunQtCommand(
    const char* command, const cli::ParsedArgs& args, cli::ModuleAnswer& answer) {
  int argc = 1;
  char name[] = "webmaster";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("webmaster"));
  QCoreApplication::setApplicationVersion(QStringLiteral(WEBMASTER_VERSION));
  try {
    answer.status = std::strcmp(command, "serp") == 0 ? cli::RunSerpWithQt(args)
                                                      : cli::RunMetaWithQt(args);
    cli::FlushOutput();
  } catch (const cli::UsageError& e) {
    answer.status = cli::kExitUsage;
    answer.wrongUse = true;
    answer.message = e.what();
  } catch (const std::exception& e) {
    answer.status = cli::kExitFailure;
    answer.message = e.what();
  }
}
