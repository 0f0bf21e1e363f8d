/*
 * Loads the Qt module from the program's folder at run time, calls its entry point and turns its
 * answer into a status or an exception.
 */
#include "QtModule.h"

#include <dlfcn.h>

#include "Cli.h"

namespace cli {

int RunInQtModule(const char* command, const ParsedArgs& args) {
  const std::string module = ProgramFolder() + "/" + QT_MODULE;
  void* handle = dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  const auto entry =
      handle ? reinterpret_cast<ModuleEntry>(dlsym(handle, kModuleEntry)) : nullptr;
  if (!entry) {
    const char* why = dlerror();
    throw Failure(std::string("cannot run '") + command + "' without " + module + " (" +
                  (why ? why : "no entry point") + ")");
  }
  ModuleAnswer answer;
  entry(command, args, answer);
  if (answer.wrongUse) throw UsageError(answer.message);
  // A non-empty message fails the run; status counts only when message is empty.
  if (answer.message[0] != '\0') throw Failure(answer.message);
  return answer.status;
}

}  // namespace cli
