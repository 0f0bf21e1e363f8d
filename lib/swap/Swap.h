// The find-and-replace run: every file the search reports that holds a block of text gets it
// replaced, byte-exactly, through a temporary file and a rename.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "FileSearch.h"
#include "Matcher.h"
#include "Sha256.h"

namespace swapcore {

// Messages of the checks and of a failed walk, exactly as the window shows them.
inline constexpr char kNoFilename[] = "You must enter a filename !";
inline constexpr char kPathBetter[] = "Please specify path better";
inline constexpr char kNoPathname[] = "You must enter a pathname !";
inline constexpr char kSearchError[] = "Error during the search operation !";

// Blanks and control characters (codes 0..32) cut from both ends.
std::string TrimBlanksAndControls(std::string_view text);
// The file system root "/", also with blanks around it, is refused.
bool IsRefusedRoot(std::string_view pathAsTyped);

// Raised when a replacement keeps forming new occurrences past a generous bound.
class RunawayReplace : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Replaced {
  std::string bytes;      // the file's new bytes (meaningful when count > 0)
  std::size_t count = 0;  // replacements made; 0 = no occurrence, file untouched
};

// The replacement over a file's bytes. A line break (CR LF, LF or CR) in find matches any one
// line break of the file; a line break in replace is written in the file's style (its first
// line break; CR LF when it has none). An empty find never occurs. window: how much of the
// result is kept for replacements that reach back into it; past that the pass starts again
// keeping everything (small windows are for tests).
inline constexpr std::size_t kReplaceWindow = std::size_t(1) << 20;
Replaced ReplaceAll(std::string_view file, std::string_view find, std::string_view replace,
                    std::size_t window = kReplaceWindow);

struct FileResult {
  bool regular = true;           // false: FIFO, device or socket, never opened
  std::size_t replacements = 0;  // 0: the file keeps its bytes and its times
};
// Reads the file, replaces, and when something was replaced and write is set rewrites it
// through a temporary file in its folder and a rename, keeping its permissions (a link keeps
// being a link: its target is rewritten). Throws fileio::FileError naming the file and reason.
FileResult SwapFile(const std::string& path, std::string_view find, std::string_view replace,
                    bool write);

struct RunOptions {
  std::string root;                 // as typed, already trimmed by the caller
  std::vector<std::string> masks;   // the window's list
  bool includeSubfolders = true;
  std::string find, replace;
  bool dryRun = false;
  // Off unless asked for. match: the find text as a pattern, case, whole words, Windows-1252
  // (Matcher.h), compiled before any file is read (PatternError). skipBinary: a file with a NUL
  // byte in its first 8 KB is left alone and reported through onSkipped.
  MatchOptions match;
  bool skipBinary = false;
};

inline constexpr char kBinarySkipped[] = "it holds a NUL byte in its first 8 KB (a binary file)";

// A file that holds the text, with its old and new bytes.
struct FileContent {
  std::string path;    // as reported
  std::string target;  // the file that is rewritten: absolute, a link's target
  std::size_t replacements = 0;
  std::string_view before, after;
  mode_t mode = 0;
};

struct Row {
  filesearch::TFileInformations file;
  std::size_t replacements = 0;
};

struct RunEvents {
  std::function<void(const std::string& folder)> onFolder;
  // One per file that held the text, once its rewrite is in place. Rewrites wait for the disk
  // in groups, so rows come from a thread of the run's own, a little after their files were
  // read: one at a time, in the order found, and all before Run returns.
  std::function<void(const Row&)> onRow;
  std::function<bool()> stopRequested;     // asked between files
  // A file the run leaves alone and why: a link that leads outside the root folder, a dangling
  // link. Called from the run's own thread, in the order found; the run goes on.
  std::function<void(const std::string& path, const std::string& reason)> onSkipped;
  // With it, each file that holds the text is read whole (up to the file layer's limit) and
  // handed over with its new bytes before anything is written: a preview. From the run's own
  // thread.
  std::function<void(const FileContent&)> onContent;
  // Each file's new content is in its temporary file and about to be renamed into place: fd
  // reads the original bytes, st is the original's status, written the SHA-256 of the new
  // content (an undo journal keeps them). A FileError thrown ends the run at that file, which
  // keeps its bytes. From the run's own thread.
  std::function<void(const std::string& path, const std::string& target, int fd,
                     const struct stat& st, const Digest& written)>
      beforeRewrite;
};

struct RunOutcome {
  bool walkOk = true;                    // false: a folder could not be listed
  std::string failedFolder;              // which one (when walkOk is false)
  int failedError = 0;                   // and why, an errno value
  bool stopped = false;                  // the caller asked to stop
  std::optional<std::string> fileError;  // the file that ended the run, and why
  filesearch::TStatistics stats;
};

// One run: the search with the window's settings (okLookForAnyFile, plus okIncludeSubfolder
// when asked; FilterKind empty) and each reported file swapped. A file that cannot be read or
// written, or whose replacement runs away, ends the run (fileError); an invalid mask is thrown
// as filesearch::EMaskException before any file is read.
RunOutcome Run(const RunOptions& options, const RunEvents& events);

}  // namespace swapcore
