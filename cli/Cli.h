// Shared parts of the webmaster command: its errors, argument parsing and JSON output.
#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <signal.h>

#include <stdexcept>
#include <string>
#include <string_view>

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

// Parses the arguments that follow a subcommand's name. Prints the subcommand's help and
// returns false for --help; raises UsageError for unknown options or a wrong number of
// arguments (minPositional..maxPositional). For the single argument --list-options it prints
// OptionNames one a line and returns false: the shell completion is written from them.
bool ParseCommand(QCommandLineParser& parser, const QString& usage, const QStringList& args,
                  int minPositional, int maxPositional);

// The names of parser's options as a command line writes them (-o, --output), in help order.
QStringList OptionNames(const QCommandLineParser& parser);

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
std::string ReadInput(const QString& file, std::string& name);

// Writes to standard output; a failed write is reported as a Failure.
void Print(std::string_view text);
void FlushOutput();

// Arguments are bytes. DecodeArgument keeps valid UTF-8 as its text and turns each byte of a
// sequence that is not valid UTF-8 into a lone surrogate, U+DC80 plus the byte; Local writes
// text back as UTF-8 and those surrogates as their bytes. So a name or a text that is not UTF-8
// reaches the file system and the files exactly as given.
QString DecodeArgument(std::string_view bytes);
QStringList DecodeArguments(int argc, char** argv);
std::string Local(const QString& s);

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

// The subcommands; args are the arguments after the subcommand's name.
int RunCount(const QStringList& args);
int RunBrand(const QStringList& args);
int RunLinks(const QStringList& args);
int RunText(const QStringList& args);
int RunDensity(const QStringList& args);
int RunFind(const QStringList& args);
int RunSwap(const QStringList& args);
int RunBodytag(const QStringList& args);
int RunSerp(const QStringList& args);
int RunMeta(const QStringList& args);
int RunMailform(const QStringList& args);
int RunSnippet(const QStringList& args);

}  // namespace cli
