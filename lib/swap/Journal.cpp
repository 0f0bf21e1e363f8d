/*
 * Saves, before a find-and-replace run rewrites files, the bytes of each file into a single file
 * of originals inside a hidden partial folder, and lets a later Undo put them back. RunWithJournal
 * hooks the run: beforeRewrite calls Keep, which appends the original and records its offset,
 * length and hash, and onRow calls Rewritten. Finish then writes a text record that names only
 * files both kept and rewritten, renames the partial folder to the run's id and prunes old runs.
 * ListRuns and ReadRecord read those records back. Undo restores a file only when it still hashes
 * to what the run wrote and its saved copy still hashes to the original.
 */
#include "Journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <sstream>

#include "FileIo.h"

namespace swapcore {

namespace fs = std::filesystem;

namespace {

// Name of the text record inside a run folder; a folder without a readable one is not listed as a
// run.
constexpr char kRecord[] = "run";
// Marker file in a run folder: its presence makes ReadRecord set undone, so Undo refuses that run
// again.
constexpr char kUndone[] = "undone";
constexpr char kPartial[] = ".partial-";
constexpr char kOriginals[] = "originals";
// ReadRecord refuses any record whose first line differs from this exactly.
constexpr char kFormat[] = "webmaster-swap-journal 1";

// Any bytes on one line of the record: blanks, controls, "%" and bytes past ASCII as %XX.
std::string Encoded(std::string_view text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (const unsigned char c : text) {
    // Escaping every byte up to space, from 0x7F up, and '%' leaves no space or line break in a
    // value, so ReadRecord can split fields on single spaces; e.g. a space becomes "%20" and '%'
    // becomes "%25".
    if (c <= ' ' || c == '%' || c >= 0x7F) {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// Reverses Encoded. Only uppercase hex digits are read, as Encoded writes them; false on a bad or
// cut-off escape.
bool Decoded(std::string_view text, std::string& out) {
  out.clear();
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters: for "a%4" (size 3) at i = 1, i + 2 = 3 is not below 3,
    // so the text is refused.
    if (i + 2 >= text.size()) return false;
    const int hi = digit(text[i + 1]), lo = digit(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  return true;
}

// Exactly 64 lowercase hex digits, two per byte ("a0" gives 160); any uppercase digit or other
// length is refused.
bool ParseDigest(std::string_view hex, Digest& out) {
  if (hex.size() != 64) return false;
  for (std::size_t i = 0; i < 32; ++i) {
    unsigned value = 0;
    for (std::size_t k = 0; k < 2; ++k) {
      const char c = hex[2 * i + k];
      const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (d < 0) return false;
      value = value * 16 + static_cast<unsigned>(d);
    }
    out[i] = static_cast<std::uint8_t>(value);
  }
  return true;
}

// The current time in UTC, formatted into a 64-byte buffer.
std::string Now(const char* format) {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, format, &tm);
  return buf;
}

// Id shaped "YYYYmmdd-HHMMSS-uuuuuu-pid": the fixed-width time comes first, so sorting ids as
// strings sorts runs by start time. The microseconds and process id keep two runs in one second
// apart.
std::string NewId() {
  const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::system_clock::now().time_since_epoch()).count() % 1000000;
  char tail[32];
  std::snprintf(tail, sizeof tail, "-%06lld-%d", static_cast<long long>(micros), static_cast<int>(getpid()));
  return Now("%Y%m%d-%H%M%S") + tail;
}

// Flushes the folder's entries after the rename in Finish; a folder that cannot be opened is
// passed over.
void SyncFolder(const std::string& folder) {
  const fileio::Fd fd(open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Valid()) fsync(fd.Get());
}

// Appends to the run's file of originals what fd holds, from its start; their hash.
Digest Append(int pack, const std::string& packName, int fd, const std::string& source,
              std::uint64_t& length) {
  // pread from offset 0 leaves fd's own position untouched. length ends as the count of bytes
  // copied, which Keep adds to packed_ to give the next original's offset.
  Sha256 hash;
  std::string buf(1 << 20, '\0');
  length = 0;
  for (;;) {
    const ssize_t n = pread(fd, buf.data(), buf.size(), static_cast<off_t>(length));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileio::FailErrno(source, errno);
    if (n == 0) break;
    std::string_view piece(buf.data(), static_cast<std::size_t>(n));
    hash.Update(piece);
    // write may take only part of a piece, so the rest is written until the piece is empty.
    while (!piece.empty()) {
      const ssize_t w = write(pack, piece.data(), piece.size());
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) throw fileio::FileError(packName, fileio::kCannotWrite, fileio::Reason(errno));
      piece.remove_prefix(static_cast<std::size_t>(w));
    }
    length += static_cast<std::uint64_t>(n);
  }
  return hash.Finish();
}

// The hash of length bytes of fd from offset.
Digest HashOf(int fd, const std::string& name, std::uint64_t offset, std::uint64_t length) {
  // At an early end of file the hash covers fewer bytes than length, so it cannot match a stored
  // digest and the entry is skipped by Undo.
  Sha256 hash;
  std::string buf(1 << 20, '\0');
  for (std::uint64_t done = 0; done < length;) {
    const ssize_t n = pread(fd, buf.data(), std::min<std::uint64_t>(buf.size(), length - done),
                            static_cast<off_t>(offset + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) fileio::FailErrno(name, errno);
    if (n == 0) break;
    hash.Update(std::string_view(buf.data(), static_cast<std::size_t>(n)));
    done += static_cast<std::uint64_t>(n);
  }
  return hash.Finish();
}

// False for a missing record, a wrong first line, a bad escape or digest, or a file count that
// differs from the file lines; unknown keys are ignored.
bool ReadRecord(const fs::path& folder, JournalRun& run) {
  std::string text;
  try {
    text = fileio::ReadFile((folder / kRecord).string());
  } catch (const fileio::FileError&) {
    return false;
  }
  std::istringstream in(text);
  std::string line;
  if (!std::getline(in, line) || line != kFormat) return false;
  run.id = folder.filename().string();
  std::size_t count = 0;
  bool haveCount = false;
  while (std::getline(in, line)) {
    const std::size_t space = line.find(' ');
    const std::string key = line.substr(0, space);
    const std::string value = space == std::string::npos ? std::string() : line.substr(space + 1);
    std::string decoded;
    if (key == "time") {
      if (!Decoded(value, run.time)) return false;
    } else if (key == "root") {
      if (!Decoded(value, run.root)) return false;
    } else if (key == "find") {
      if (!Decoded(value, run.find)) return false;
    } else if (key == "files") {
      // Checked only at the end against the file lines read, so a record cut short after some
      // lines is refused.
      count = std::strtoull(value.c_str(), nullptr, 10);
      haveCount = true;
    } else if (key == "file") {
      std::istringstream fields(value);
      std::string mode, written, original, target, path;
      JournalEntry e;
      // Seven space-separated fields in this order: octal mode, written digest, original digest,
      // offset, length, encoded target, encoded path.
      if (!(fields >> mode >> written >> original >> e.offset >> e.length >> target >> path))
        return false;
      e.mode = static_cast<mode_t>(std::strtoul(mode.c_str(), nullptr, 8));
      if (!ParseDigest(written, e.written) || !ParseDigest(original, e.original) ||
          !Decoded(target, e.target) || !Decoded(path, e.path))
        return false;
      run.files.push_back(std::move(e));
    }
  }
  if (!haveCount || count != run.files.size()) return false;
  run.undone = fs::exists(folder / kUndone);
  return true;
}

// Adds up the sizes of the regular files directly inside the folder, with errors ignored.
std::uint64_t SizeOf(const fs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.is_regular_file(ec)) total += e.file_size(ec);
  return total;
}

// Removes partial folders older than a day, then whole runs from the oldest id up. It stops once
// at most kJournalRuns remain within kJournalBytes, or on reaching keep, which is never removed.
// With two runs more than kJournalRuns and the bytes under the limit, the two oldest go.
void Prune(const std::string& journal, const std::string& keep) {
  std::vector<std::string> runs;
  std::error_code ec;
  const auto dayAgo = fs::file_time_type::clock::now() - std::chrono::hours(24);
  for (const auto& e : fs::directory_iterator(journal, ec)) {
    const std::string name = e.path().filename().string();
    // Partial folders begin with '.', so they are tested before the hidden-entry rule below would
    // skip them.
    if (name.rfind(kPartial, 0) == 0) {
      // What a run cut short left behind.
      if (e.last_write_time(ec) < dayAgo) fs::remove_all(e.path(), ec);
    } else if (e.is_directory(ec) && name[0] != '.') {
      runs.push_back(name);
    }
  }
  std::sort(runs.begin(), runs.end());
  std::uint64_t total = 0;
  std::vector<std::uint64_t> sizes;
  for (const std::string& r : runs) total += sizes.emplace_back(SizeOf(fs::path(journal) / r));
  for (std::size_t i = 0; i < runs.size() && runs[i] != keep; ++i) {
    if (runs.size() - i <= kJournalRuns && total <= kJournalBytes) break;
    fs::remove_all(fs::path(journal) / runs[i], ec);
    total -= sizes[i];
  }
}

}  // namespace

std::string DefaultJournalFolder() {
  const char* data = std::getenv("XDG_DATA_HOME");
  std::string base;
  // XDG_DATA_HOME counts only when it is an absolute path; otherwise HOME/.local/share is used,
  // giving "/.local/share" when HOME is unset.
  if (data && *data == '/') {
    base = data;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.local/share";
  }
  return base + "/webmaster/swap-journal/";
}

JournalRecorder::JournalRecorder(std::string journalFolder, std::string root, std::string find)
    : folder_(std::move(journalFolder)), root_(std::move(root)), find_(std::move(find)) {
  while (folder_.size() > 1 && folder_.back() == '/') folder_.pop_back();
  std::error_code ec;
  fs::create_directories(folder_, ec);
  if (ec) fileio::Fail(folder_, ec.message());
  id_ = NewId();
  partial_ = folder_ + "/" + kPartial + id_;
  // mkdir fails if the folder exists, so two recorders never share one partial folder.
  if (mkdir(partial_.c_str(), 0700) != 0) fileio::FailErrno(partial_, errno);
  packName_ = partial_ + "/" + kOriginals;
  pack_ = fileio::Fd(open(packName_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!pack_.Valid()) {
    const int error = errno;
    // The just-made empty folder is removed so a failed start leaves nothing behind.
    rmdir(partial_.c_str());
    fileio::FailErrno(packName_, error);
  }
}

// Without a successful Finish, including one that found nothing rewritten, the partial folder and
// every saved original are deleted.
JournalRecorder::~JournalRecorder() {
  if (finished_) return;
  pack_.Reset();
  std::error_code ec;
  fs::remove_all(partial_, ec);
}

void JournalRecorder::Keep(const std::string& path, const std::string& target, int fd,
                           const struct stat& st, const Digest& written) {
  // Calls are serialized under one mutex, so each original is appended whole and its offset is the
  // packed_ it started at.
  std::lock_guard lock(mutex_);
  // Mode is kept as permission bits only; the offset is the current end of the file of originals.
  JournalEntry e{path, target, st.st_mode & 07777, written, {}, packed_, 0};
  try {
    e.original = Append(pack_.Get(), packName_, fd, path, e.length);
  } catch (...) {
    // What was appended of it is cut off again, so that the next original starts at packed_.
    if (ftruncate(pack_.Get(), static_cast<off_t>(packed_)) != 0 ||
        lseek(pack_.Get(), static_cast<off_t>(packed_), SEEK_SET) < 0)
      pack_.Reset();
    throw;
  }
  packed_ += e.length;
  // A second Keep of the same path replaces its entry; the earlier copy stays in the file of
  // originals, unnamed.
  kept_[path] = std::move(e);
}

// Same as the other Keep, but the original is already in memory and its hash comes from Sha256Of.
void JournalRecorder::Keep(const std::string& path, const std::string& target,
                           std::string_view original, mode_t mode, const Digest& written) {
  std::lock_guard lock(mutex_);
  for (std::string_view rest = original; !rest.empty();) {
    const ssize_t n = write(pack_.Get(), rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int error = errno;
      if (ftruncate(pack_.Get(), static_cast<off_t>(packed_)) != 0 ||
          lseek(pack_.Get(), static_cast<off_t>(packed_), SEEK_SET) < 0)
        pack_.Reset();
      throw fileio::FileError(packName_, fileio::kCannotWrite, fileio::Reason(error));
    }
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
  kept_[path] = JournalEntry{path, target, mode & 07777, written, Sha256Of(original), packed_,
                             original.size()};
  packed_ += original.size();
}

// Finish writes file lines in this order and keeps only paths that also have a kept entry.
void JournalRecorder::Rewritten(const std::string& path) {
  std::lock_guard lock(mutex_);
  rewritten_.push_back(path);
}

std::string JournalRecorder::Finish() {
  std::lock_guard lock(mutex_);
  // Nothing was rewritten: no record is written, finished_ stays false, and the destructor deletes
  // the partial folder.
  if (rewritten_.empty()) return {};
  // Close can report a write error that surfaced late; it is raised before any record points into
  // the data.
  if (const int error = pack_.Close()) throw fileio::FileError(packName_, fileio::kCannotWrite, fileio::Reason(error));
  std::string record = std::string(kFormat) + "\n";
  record += "time " + Encoded(Now("%Y-%m-%d %H:%M:%S")) + "\n";
  record += "root " + Encoded(root_) + "\n";
  record += "find " + Encoded(find_) + "\n";
  // Originals of files whose rewrite failed stay in the file of originals, unnamed.
  std::size_t count = 0;
  std::string files;
  for (const std::string& path : rewritten_) {
    const auto it = kept_.find(path);
    if (it == kept_.end()) continue;
    const JournalEntry& e = it->second;
    char mode[16];
    std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(e.mode));
    files += "file " + std::string(mode) + " " + Hex(e.written) + " " + Hex(e.original) + " " +
             std::to_string(e.offset) + " " + std::to_string(e.length) + " " + Encoded(e.target) +
             " " + Encoded(e.path) + "\n";
    ++count;
  }
  record += "files " + std::to_string(count) + "\n" + files;
  // The record is complete inside the partial folder before the rename, so a listed run always has
  // its whole record.
  fileio::WriteAtomically(partial_ + "/" + kRecord, record);
  const std::string final = folder_ + "/" + id_;
  if (rename(partial_.c_str(), final.c_str()) != 0) fileio::FailErrno(final, errno);
  finished_ = true;
  SyncFolder(folder_);
  // Pruning runs after the rename with the new id as keep, so the new run is never pruned.
  Prune(folder_, id_);
  return id_;
}

std::vector<JournalRun> ListRuns(const std::string& journalFolder) {
  std::vector<JournalRun> runs;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(journalFolder, ec)) {
    const std::string name = e.path().filename().string();
    JournalRun run;
    // Hidden entries, partial folders among them, and folders with unreadable records are left out
    // without error.
    if (name[0] != '.' && e.is_directory(ec) && ReadRecord(e.path(), run)) runs.push_back(std::move(run));
  }
  std::sort(runs.begin(), runs.end(), [](const JournalRun& a, const JournalRun& b) { return a.id < b.id; });
  return runs;
}

UndoReport Undo(const std::string& journalFolder, const std::string& id) {
  const std::vector<JournalRun> runs = ListRuns(journalFolder);
  if (runs.empty()) throw JournalError("no run to undo in " + journalFolder, false);
  // An empty id takes the last run after sorting by id, the newest.
  const auto it = id.empty() ? runs.end() - 1
                             : std::find_if(runs.begin(), runs.end(),
                                            [&](const JournalRun& r) { return r.id == id; });
  if (it == runs.end()) throw JournalError(id + ": no such run in " + journalFolder, true);
  if (it->undone) throw JournalError("run " + it->id + " was already undone", false);
  UndoReport report;
  report.run = *it;
  const fs::path folder = fs::path(journalFolder) / it->id;
  const std::string pack = (folder / kOriginals).string();
  const fileio::Fd originals(open(pack.c_str(), O_RDONLY | O_CLOEXEC));
  for (const JournalEntry& e : it->files) {
    try {
      struct stat st;
      // O_NONBLOCK keeps opening a FIFO from hanging; the S_ISREG test below then refuses it.
      const fileio::Fd in(open(e.target.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
      if (!in.Valid()) fileio::FailErrno(e.target, errno);
      if (fstat(in.Get(), &st) != 0) fileio::FailErrno(e.target, errno);
      if (!S_ISREG(st.st_mode)) fileio::Fail(e.target, "it is not a regular file");
      // A target whose content differs from what the run wrote is skipped rather than overwritten.
      if (HashOf(in.Get(), e.target, 0, static_cast<std::uint64_t>(st.st_size)) != e.written) {
        report.skipped.emplace_back(e.target, "it changed since the run");
        continue;
      }
      // When the file of originals cannot be opened, every entry is skipped with this reason.
      if (!originals.Valid() || HashOf(originals.Get(), pack, e.offset, e.length) != e.original) {
        // A copy that did not reach the disk before a crash, say.
        report.skipped.emplace_back(e.target, "the journal's copy of it is damaged (" + pack + ")");
        continue;
      }
      const fileio::Fd dir = fileio::OpenFolder(fileio::FolderOf(e.target));
      const std::string leaf = fileio::LeafOf(e.target);
      fileio::CheckWritable(st, dir.Get(), leaf, e.target);
      fileio::Rewrite::Keep keep = fileio::Rewrite::Keep::Of(st);
      // Ownership and other kept attributes come from the file as it is now, but permissions come
      // from the record.
      keep.mode = e.mode;
      fileio::Rewrite out(dir.Get(), leaf, e.target, keep);
      std::string buf(1 << 20, '\0');
      for (std::uint64_t done = 0; done < e.length;) {
        const ssize_t n = pread(originals.Get(), buf.data(), std::min<std::uint64_t>(buf.size(), e.length - done),
                                static_cast<off_t>(e.offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) fileio::FailErrno(pack, errno);
        if (n == 0) fileio::Fail(pack, "it ends before the original of " + e.target);
        out.Write(std::string_view(buf.data(), static_cast<std::size_t>(n)));
        done += static_cast<std::uint64_t>(n);
      }
      out.Seal();
      out.Commit();
      report.restored.push_back(e.target);
    } catch (const fileio::FileError& x) {
      // Each file's failure becomes a skip, so one bad target does not stop the others.
      report.skipped.emplace_back(e.target, x.Reason().empty() ? x.what() : x.Reason());
    }
  }
  // The marker is written even when every file was skipped, so a run can be undone only once.
  fileio::WriteAtomically((folder / kUndone).string(),
                          Now("%Y-%m-%d %H:%M:%S") + " restored " + std::to_string(report.restored.size()) +
                              " skipped " + std::to_string(report.skipped.size()) + "\n");
  return report;
}

RunOutcome RunWithJournal(const RunOptions& options, const RunEvents& events,
                          JournalRecorder& journal) {
  // A dry run rewrites nothing, so it gets no journal.
  if (options.dryRun) return Run(options, events);
  RunEvents recorded = events;
  recorded.beforeRewrite = [&](const std::string& path, const std::string& target, int fd,
                               const struct stat& st, const Digest& written) {
    // The original is saved before the caller's hook runs; the record is matched by path.
    journal.Keep(path, target, fd, st, written);
    if (events.beforeRewrite) events.beforeRewrite(path, target, fd, st, written);
  };
  recorded.onRow = [&](const Row& row) {
    // Finish looks this path up among Keep's paths, so only a matching path is written to the
    // record.
    journal.Rewritten(row.file.Path + row.file.Name);
    if (events.onRow) events.onRow(row);
  };
  return Run(options, recorded);
}

std::string JournalRoot(const std::string& root) {
  try {
    return fileio::ResolvedFolder(root);
  } catch (const fileio::FileError&) {
    // The unresolved root is recorded as given.
    return root;  // the run reports the folder it cannot open
  }
}

RunOutcome RunWithJournal(const RunOptions& options, const RunEvents& events,
                          const std::string& journalFolder, std::string* id) {
  if (id) id->clear();
  if (options.dryRun) return Run(options, events);
  // Constructing the recorder already creates the partial folder; an exception from the run skips
  // Finish, and the destructor removes that folder.
  JournalRecorder journal(journalFolder, JournalRoot(options.root), options.find);
  const RunOutcome outcome = RunWithJournal(options, events, journal);
  // Finish returns "" when nothing was rewritten, so *id stays empty then.
  const std::string done = journal.Finish();
  if (id) *id = done;
  return outcome;
}

}  // namespace swapcore
