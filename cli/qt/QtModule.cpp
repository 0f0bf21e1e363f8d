// The entry point of webmaster_qt: the application object the Qt calls need, and the command run
// inside it with everything it throws turned into an answer.
#include <QCoreApplication>

#include <algorithm>
#include <cstring>
#include <exception>
#include <string_view>

#include "Cli.h"
#include "QtCommands.h"

namespace {

void Answer(cli::ModuleAnswer& answer, int status, std::string_view message) {
  answer.status = status;
  const std::size_t n = std::min(message.size(), sizeof answer.message - 1);
  message.copy(answer.message, n);
  answer.message[n] = '\0';
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void WebmasterRunQtCommand(
    const char* command, const cli::ParsedArgs& args, cli::ModuleAnswer& answer) {
  int argc = 1;
  char name[] = "webmaster";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("webmaster"));
  QCoreApplication::setApplicationVersion(QStringLiteral(WEBMASTER_VERSION));
  try {
    answer.status = std::strcmp(command, "serp") == 0    ? cli::RunSerpWithQt(args)
                    : std::strcmp(command, "audit") == 0 ? cli::RunAuditWithQt(args)
                                                         : cli::RunMetaWithQt(args);
    cli::FlushOutput();
  } catch (const cli::UsageError& e) {
    answer.wrongUse = true;
    Answer(answer, cli::kExitUsage, e.what());
  } catch (const std::exception& e) {
    Answer(answer, cli::kExitFailure, e.what());
  }
}
