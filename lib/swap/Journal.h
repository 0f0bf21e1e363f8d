// The undo journal: for each run that rewrote files, the original bytes and permissions of every
// file it rewrote and a hash of what it wrote, so that the run can be undone for the files that
// still hold what it wrote.
//
// One folder per run under the journal folder, named by its UTC time so that names sort as
// runs follow each other, holding the originals one after the other in "originals" and a record
// "run" written last: the run's folder is built under a hidden name and renamed into place only
// when its record is complete and on the disk, so that a run cut short leaves nothing undo would
// trust. The originals are not waited for one by one (a run of many files would take markedly
// longer): the record holds the hash of each, and undo puts back only a copy that still hashes
// to it. The last 20 runs are kept, at most 500 MB of them (the newest run is always kept).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FileIo.h"
#include "Sha256.h"
#include "Swap.h"

namespace swapcore {

inline constexpr std::size_t kJournalRuns = 20;
inline constexpr std::uint64_t kJournalBytes = 500'000'000;

// $XDG_DATA_HOME/webmaster/swap-journal/, or ~/.local/share/webmaster/swap-journal/.
std::string DefaultJournalFolder();

// No run to undo, a name that is no run, or a run undone before.
class JournalError : public std::runtime_error {
 public:
  JournalError(const std::string& message, bool unknownRun)
      : std::runtime_error(message), unknownRun_(unknownRun) {}
  bool UnknownRun() const { return unknownRun_; }

 private:
  bool unknownRun_;
};

struct JournalEntry {
  std::string path;    // as the run reported it
  std::string target;  // the file rewritten, an absolute path (a link's target)
  mode_t mode = 0;     // its permission bits before the run
  Digest written{};    // SHA-256 of the content the run wrote
  Digest original{};   // and of the original, kept in the run's folder
  std::uint64_t offset = 0, length = 0;  // where in the run's file of originals
};

struct JournalRun {
  std::string id;    // the run's folder name
  std::string time;  // UTC, "2026-12-15 17:10:00"
  std::string root, find;
  std::vector<JournalEntry> files;
  bool undone = false;
};

// One writing run's journal. Keep is called for each file before its new content is renamed
// into place, Rewritten once it is; Finish records the files that were rewritten.
class JournalRecorder {
 public:
  // Creates the journal folder when needed. Throws fileio::FileError naming it.
  JournalRecorder(std::string journalFolder, std::string root, std::string find);
  JournalRecorder(const JournalRecorder&) = delete;
  JournalRecorder& operator=(const JournalRecorder&) = delete;
  ~JournalRecorder();  // a run not finished leaves nothing

  // The original bytes, read from fd (from its start, whatever its position), or given. May be
  // called from any thread. Throws fileio::FileError naming the journal's copy.
  void Keep(const std::string& path, const std::string& target, int fd, const struct stat& st,
            const Digest& written);
  void Keep(const std::string& path, const std::string& target, std::string_view original,
            mode_t mode, const Digest& written);
  void Rewritten(const std::string& path);
  // Records the run when it rewrote a file, then drops the oldest runs past the limits. Returns
  // the run's id, or "" when it rewrote nothing.
  std::string Finish();

 private:
  std::string folder_, root_, find_, id_, partial_, packName_;
  std::mutex mutex_;
  fileio::Fd pack_;             // the originals, one after the other
  std::uint64_t packed_ = 0;    // their length so far
  std::map<std::string, JournalEntry> kept_;  // by path
  std::vector<std::string> rewritten_;
  bool finished_ = false;
};

// The runs recorded, oldest first. A folder without a complete record is no run.
std::vector<JournalRun> ListRuns(const std::string& journalFolder);

struct UndoReport {
  JournalRun run;
  std::vector<std::string> restored;                         // targets
  std::vector<std::pair<std::string, std::string>> skipped;  // target and why
};

// Puts back the originals of a run (the last one when id is empty) through the atomic rewrite,
// with their permissions, for each file that still holds what the run wrote; the others are
// skipped with the reason. The run is then marked undone. Throws JournalError, or
// fileio::FileError when the journal itself cannot be read or marked.
UndoReport Undo(const std::string& journalFolder, const std::string& id = {});

// The root folder as a journal records it: resolved when it can be.
std::string JournalRoot(const std::string& root);

// Run with every file it rewrites kept in journal (a dry run keeps none); the caller finishes
// the journal. A file whose original cannot be kept ends the run there, unwritten.
RunOutcome RunWithJournal(const RunOptions& options, const RunEvents& events,
                          JournalRecorder& journal);
// The same with a journal of its own under journalFolder, finished after the run; id receives
// the run's id, "" when it rewrote nothing. Throws FileError when the journal cannot be made or
// recorded.
RunOutcome RunWithJournal(const RunOptions& options, const RunEvents& events,
                          const std::string& journalFolder, std::string* id = nullptr);

}  // namespace swapcore
