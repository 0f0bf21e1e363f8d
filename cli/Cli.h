// Shared parts of the webmaster command: its errors, its subcommands and JSON output.
#pragma once

#include <signal.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "Options.h"

namespace cli {

// Wrong use of the command: exit status 2 with a usage hint.
class UsageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};
// A file that cannot be read or written, or is not what the command needs: exit status 1.
// The text names the file and the reason.
class Failure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

// A JSON string literal for bytes: valid UTF-8 is kept, anything else is decoded as
// Windows-1252, the way a window shows such text; control characters are escaped.
std::string JsonString(std::string_view bytes);

// Appends the JSON string literal of text that is valid UTF-8 (see JsonString).
void AppendJsonString(std::string& out, std::string_view utf8);

// Appends text from a page for a terminal: control characters (C0, DEL and C1) are shown as \xNN
// and a backslash doubled, so that nothing a page holds can drive the terminal.
void AppendPrintable(std::string& out, std::string_view value);

// The whole content of FILE, or of standard input when file is empty or "-"; name is set to
// the name messages use for it. Errors are fileio::FileError naming it and the reason (a page
// or text larger than fileio::kInputLimit among them).
std::string ReadInput(const std::string& file, std::string& name);

// Writes to standard output; a failed write is reported as a Failure.
void Print(std::string_view text);
void FlushOutput();

// The folder of the running program, without a final slash; modules and helpers sit there.
std::string ProgramFolder();

// While it lives, SIGINT and SIGTERM only mark the command as interrupted: a command that asks
// between files ends cleanly, prints what it has done and exits with ExitStatus. A second
// signal ends the process at once, as without the guard.
class InterruptGuard {
 public:
  InterruptGuard();
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  bool Interrupted() const { return Signal() != 0; }
  int Signal() const;                             // 0 while none came
  int ExitStatus() const { return 128 + Signal(); }  // 130 for SIGINT, 143 for SIGTERM

 private:
  struct sigaction savedInterrupt_ {}, savedTerminate_ {};
};

// Where serp --record and serp-history keep the rank history unless --db names a file, as the
// help says it (rankhistory::DefaultDatabasePath gives it).
inline constexpr char kHistoryFileHelp[] =
    "$XDG_DATA_HOME/webmaster/serpmeta.sqlite, or ~/.local/share/webmaster/serpmeta.sqlite";

// The subcommands: each one's table of options and arguments, and its run over the parsed
// arguments.
CommandTable CountTable();
int RunCount(const ParsedArgs& args);
CommandTable BrandTable();
int RunBrand(const ParsedArgs& args);
CommandTable LinksTable();
int RunLinks(const ParsedArgs& args);
CommandTable TextTable();
int RunText(const ParsedArgs& args);
CommandTable DensityTable();
int RunDensity(const ParsedArgs& args);
CommandTable FindTable();
int RunFind(const ParsedArgs& args);
CommandTable SwapTable();
int RunSwap(const ParsedArgs& args);
CommandTable BodytagTable();
int RunBodytag(const ParsedArgs& args);
CommandTable SerpTable();
int RunSerp(const ParsedArgs& args);
CommandTable SerpHistoryTable();
int RunSerpHistory(const ParsedArgs& args);
CommandTable MetaTable();
int RunMeta(const ParsedArgs& args);
CommandTable MailformTable();
int RunMailform(const ParsedArgs& args);
CommandTable SnippetTable();
int RunSnippet(const ParsedArgs& args);
CommandTable AuditTable();
int RunAudit(const ParsedArgs& args);

}  // namespace cli
