// The subcommands that run inside the Qt module, over the arguments the command parsed.
#pragma once

#include "Options.h"
#include "QtModule.h"

namespace cli {

int RunSerpWithQt(const ParsedArgs& args);
int RunMetaWithQt(const ParsedArgs& args);
int RunAuditWithQt(const ParsedArgs& args);

}  // namespace cli
