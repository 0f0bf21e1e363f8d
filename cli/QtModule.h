// The call into webmaster_qt, the module that holds the subcommands needing Qt (serp starts the
// browser helper, meta fetches pages). The command loads it from beside itself only for them,
// so that every other subcommand starts without loading Qt.
#pragma once

#include "Options.h"

namespace cli {

inline constexpr int kDefaultSerpTimeoutSeconds = 30;

// Plain data: the command carries a C++ runtime of its own (see CMakeLists.txt), so nothing
// that one allocates is freed by the other.
struct ModuleAnswer {
  int status = 0;
  bool wrongUse = false;  // message is a wrong use, reported with the usage hint
  char message[8192] = "";  // shown after "webmaster: " when not empty
};

// The module's entry point: runs command ("serp", "meta" or "audit") over its parsed arguments, which it
// only reads. Nothing thrown crosses it; errors come back in answer.
using ModuleEntry = void (*)(const char* command, const ParsedArgs& args, ModuleAnswer& answer);
inline constexpr char kModuleEntry[] = "WebmasterRunQtCommand";

// Loads the module and runs command in it; errors are raised as UsageError or Failure.
int RunInQtModule(const char* command, const ParsedArgs& args);

}  // namespace cli
