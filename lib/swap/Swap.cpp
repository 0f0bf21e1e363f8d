#include "Swap.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "ExeMod.h"

namespace swapcore {

namespace {

// A text is read as a sequence of tokens: a byte that is neither CR nor LF, or one line break
// (CR LF, lone CR, lone LF). Two line breaks are equal whatever their bytes, so a comparison
// of tokens is a comparison of the texts with every line break read as CR LF.
using Token = std::uint16_t;
constexpr Token kBreakCrLf = 256, kBreakLf = 257, kBreakCr = 258;

constexpr bool IsBreak(Token t) { return t >= kBreakCrLf; }
constexpr bool SameToken(Token a, Token b) { return a == b || (IsBreak(a) && IsBreak(b)); }

// The token at byte i of text, and the number of bytes it takes.
inline Token TokenAt(std::string_view text, std::size_t i, std::size_t& length) {
  const char c = text[i];
  length = 1;
  if (c == '\r') {
    if (i + 1 < text.size() && text[i + 1] == '\n') {
      length = 2;
      return kBreakCrLf;
    }
    return kBreakCr;
  }
  if (c == '\n') return kBreakLf;
  return static_cast<unsigned char>(c);
}

std::vector<Token> Tokens(std::string_view text, Token lineBreak = 0) {
  std::vector<Token> out;
  out.reserve(text.size());
  for (std::size_t i = 0, n; i < text.size(); i += n) {
    const Token t = TokenAt(text, i, n);
    out.push_back(lineBreak && IsBreak(t) ? lineBreak : t);
  }
  return out;
}

void AppendToken(std::string& out, Token t) {
  switch (t) {
    case kBreakCrLf: out += "\r\n"; break;
    case kBreakLf: out += '\n'; break;
    case kBreakCr: out += '\r'; break;
    default: out += static_cast<char>(t);
  }
}

// The style of a file's line breaks: that of its first one, CR LF when it has none.
Token BreakStyle(std::string_view file) {
  const std::size_t i = file.find_first_of("\r\n");
  if (i == std::string_view::npos) return kBreakCrLf;
  std::size_t n;
  return TokenAt(file, i, n);
}

std::vector<std::uint32_t> FailureTable(const std::vector<Token>& pattern) {
  std::vector<std::uint32_t> fail(pattern.size() + 1, 0);
  std::uint32_t k = 0;
  for (std::size_t i = 1; i < pattern.size(); ++i) {
    while (k && !SameToken(pattern[i], pattern[k])) k = fail[k];
    if (SameToken(pattern[i], pattern[k])) ++k;
    fail[i + 1] = k;
  }
  return fail;
}

// Matching state after one more token, for a pattern of at least one token.
inline std::uint32_t Step(const std::vector<Token>& pattern, const std::vector<std::uint32_t>& fail,
                          std::uint32_t state, Token t) {
  if (state == pattern.size()) state = fail[state];
  while (state && !SameToken(pattern[state], t)) state = fail[state];
  return SameToken(pattern[state], t) ? state + 1 : 0;
}

bool Contains(const std::vector<Token>& text, const std::vector<Token>& pattern) {
  const auto fail = FailureTable(pattern);
  std::uint32_t state = 0;
  for (Token t : text)
    if ((state = Step(pattern, fail, state, t)) == pattern.size()) return true;
  return false;
}

// The search for the find text in a file's own bytes. The find text's first run of plain bytes
// is located with memmem (the whole search when the text has no line break), the rest compared
// token by token.
class Finder {
 public:
  explicit Finder(const std::vector<Token>& pattern) : pattern_(pattern) {
    while (head_.size() < pattern.size() && !IsBreak(pattern[head_.size()]))
      head_ += static_cast<char>(pattern[head_.size()]);
  }

  // The first occurrence that starts at a token boundary at or after from (itself a boundary):
  // its start, and in end the byte after it. npos when there is none.
  std::size_t Find(std::string_view text, std::size_t from, std::size_t& end) const {
    while (from < text.size()) {
      std::size_t at;
      if (!head_.empty()) {
        const void* hit = memmem(text.data() + from, text.size() - from, head_.data(), head_.size());
        if (!hit) return std::string_view::npos;
        at = static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
      } else {
        at = text.find_first_of("\r\n", from);
        if (at == std::string_view::npos) return at;
        // The LF of a CR LF is not where a line break starts.
        if (at > from && text[at] == '\n' && text[at - 1] == '\r') {
          from = at + 1;
          continue;
        }
      }
      if (MatchesAt(text, at, end)) return at;
      from = at + 1;
    }
    return std::string_view::npos;
  }

 private:
  bool MatchesAt(std::string_view text, std::size_t at, std::size_t& end) const {
    std::size_t i = at + head_.size();
    for (std::size_t k = head_.size(); k < pattern_.size(); ++k) {
      if (i >= text.size()) return false;
      std::size_t n;
      if (!SameToken(TokenAt(text, i, n), pattern_[k])) return false;
      i += n;
    }
    end = i;
    return true;
  }

  const std::vector<Token>& pattern_;
  std::string head_;
};

// More replacements than a file of this size can take without a replacement feeding the next
// is a run that would not end (or not in any useful time): a run that shrinks the text makes at
// most one replacement per byte, one without new occurrences at most one per find text.
std::size_t ReplacementBound(std::size_t fileSize) { return 2 * fileSize + (std::size_t(1) << 20); }

[[noreturn]] void Runaway(std::size_t bound) {
  throw RunawayReplace("the replacement keeps forming new occurrences of the text to find (more "
                       "than " + std::to_string(bound) + " replacements)");
}

}  // namespace

Replaced ReplaceAll(std::string_view file, std::string_view find, std::string_view replace) {
  Replaced result;
  if (find.empty()) return result;
  const std::vector<Token> pattern = Tokens(find);
  const Finder finder(pattern);
  std::size_t end = 0;
  const std::size_t first = finder.Find(file, 0, end);
  if (first == std::string_view::npos) return result;

  const Token style = BreakStyle(file);
  const std::vector<Token> replacement = Tokens(replace, style);
  const std::size_t bound = ReplacementBound(file.size());

  if (Contains(replacement, pattern)) {
    // Repeating the search would never end: each occurrence present before the run is
    // replaced once, left to right.
    std::string written;
    for (const Token t : replacement) AppendToken(written, t);
    std::string& out = result.bytes;
    out.reserve(file.size() + written.size());
    std::size_t from = 0;
    for (std::size_t at = first; at != std::string_view::npos; at = finder.Find(file, from, end)) {
      out.append(file.substr(from, at - from));
      out += written;
      from = end;
      if (++result.count > bound) Runaway(bound);
    }
    out.append(file.substr(from));
    return result;
  }

  // The loop that searches again from the start after every replacement, in one pass: the
  // text before the scan position holds no occurrence, so the scan only ever resumes in front
  // of the replacement, where the matching state stored with each kept token picks it up. The
  // replacement is fed back as input, since it may complete new occurrences.
  const std::vector<std::uint32_t> fail = FailureTable(pattern);
  std::vector<Token> kept;
  std::vector<std::uint32_t> states;
  std::vector<Token> pending;  // input in front of the file's rest, last token first
  kept.reserve(file.size() + replacement.size());
  states.reserve(file.size() + replacement.size());
  std::uint32_t state = 0;
  std::size_t i = 0;
  for (;;) {
    Token t;
    if (!pending.empty()) {
      t = pending.back();
      pending.pop_back();
    } else if (i < file.size()) {
      std::size_t n;
      t = TokenAt(file, i, n);
      i += n;
    } else {
      break;
    }
    state = Step(pattern, fail, state, t);
    kept.push_back(t);
    states.push_back(state);
    if (state != pattern.size()) continue;
    if (++result.count > bound) Runaway(bound);
    kept.resize(kept.size() - pattern.size());
    states.resize(kept.size());
    state = states.empty() ? 0 : states.back();
    pending.insert(pending.end(), replacement.rbegin(), replacement.rend());
  }
  result.bytes.reserve(kept.size() + kept.size() / 16);
  for (const Token t : kept) AppendToken(result.bytes, t);
  return result;
}

namespace {

std::string Reason() { return std::strerror(errno); }

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw runtime::FileError(path + ": " + reason);
}

std::string ReadAll(int fd, std::size_t sizeHint, const std::string& path) {
  std::string data(sizeHint + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t n = read(fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(path, Reason());
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The name every temporary file of a rewrite carries until it is renamed over its file.
constexpr std::string_view kTempPrefix = ".swap-";
constexpr std::size_t kTempNameLength = kTempPrefix.size() + 6;

// A file read and replaced whose new content waits in a temporary file beside it (or beside
// the target of a link) for the rename that puts it in place.
struct Prepared {
  std::string path;  // as reported
  FileResult result;
  std::string target, temp;
  int fd = -1;  // the temporary file, while its content is not yet on the disk
  std::size_t bytes = 0;
  dev_t device = 0;
  ino_t inode = 0;  // the temporary file's, the file's own once renamed

  Prepared() = default;
  Prepared(const Prepared&) = delete;
  Prepared& operator=(const Prepared&) = delete;
  Prepared(Prepared&& o) noexcept { *this = std::move(o); }
  Prepared& operator=(Prepared&& o) noexcept {
    std::swap(path, o.path);
    result = o.result;
    std::swap(target, o.target);
    std::swap(temp, o.temp);
    std::swap(fd, o.fd);
    bytes = o.bytes;
    device = o.device;
    inode = o.inode;
    return *this;
  }
  ~Prepared() { Discard(); }

  bool Pending() const { return !temp.empty(); }

  void Discard() {
    if (fd >= 0) close(fd);
    fd = -1;
    if (!temp.empty()) unlink(temp.c_str());
    temp.clear();
  }

  // Waits until the new content is on the disk, then renames it over the file.
  void Commit() {
    if (Pending()) Finish(fsync(fd) == 0 ? 0 : errno);
  }

  // Renames the new content over the file, once syncing it ended with syncError.
  void Finish(int syncError) {
    if (!Pending()) return;
    const int f = fd;
    fd = -1;
    if (close(f) != 0 && !syncError) syncError = errno;
    if (!syncError && rename(temp.c_str(), target.c_str()) != 0) syncError = errno;
    if (syncError) {
      Discard();
      Fail(path, std::string("cannot be written: ") + std::strerror(syncError));
    }
    temp.clear();
  }
};

// Closes a descriptor on every way out.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// Writes data into a new temporary file beside target, with target's permissions and, where
// the system allows, its owner, and starts moving it to the disk.
void WriteTemporary(Prepared& p, const struct stat& st, std::string_view data) {
  std::string temp = FolderOf(p.target) + std::string(kTempPrefix) + "XXXXXX";
  const int fd = mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) Fail(p.path, "cannot be written: " + Reason());
  p.fd = fd;
  p.temp = temp;
  auto fail = [&](const std::string& reason) {
    p.Discard();
    Fail(p.path, "cannot be written: " + reason);
  };
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(Reason());
    }
    done += static_cast<std::size_t>(n);
  }
  // The owner first: a change of owner clears the set-user and set-group bits.
  if (fchown(fd, st.st_uid, st.st_gid) != 0) {
    // Not allowed for someone else's file or group: it becomes the writer's, like any copy.
  }
  struct stat written;
  if (fchmod(fd, st.st_mode & 07777) != 0 || fstat(fd, &written) != 0) fail(Reason());
  p.bytes = data.size();
  p.device = written.st_dev;
  p.inode = written.st_ino;
  // Written out now, so that the wait in Commit finds it mostly done, and one flush of the
  // file system's journal serves many files.
  sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

// Reads the file and replaces; when something was replaced and write is set, its new content
// goes into a temporary file that Commit renames over it.
using FileIds = std::set<std::pair<dev_t, ino_t>>;

bool IsTemporaryName(std::string_view path) {
  const std::string_view name = path.substr(path.rfind('/') + 1);
  return name.size() == kTempNameLength && name.starts_with(kTempPrefix);
}

// skip: files already rewritten in this run; a listing read while files are replaced in its
// folder may show their new entries, and the temporary files of rewrites, which are skipped.
Prepared Prepare(const std::string& path, std::string_view find, std::string_view replace,
                 bool write, const FileIds* skip = nullptr) {
  Prepared p;
  p.path = path;
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) {
    if (skip && errno == ENOENT && IsTemporaryName(path)) return p;
    Fail(path, Reason());
  }
  p.target = path;
  if (S_ISLNK(st.st_mode)) {
    // A link to a file: its target is read and rewritten, the link stays as it is.
    char resolved[PATH_MAX];
    if (!realpath(path.c_str(), resolved)) Fail(path, Reason());
    p.target = resolved;
    if (stat(p.target.c_str(), &st) != 0) Fail(path, Reason());
  }
  if (!S_ISREG(st.st_mode)) {
    p.result.regular = false;
    return p;
  }
  // Opened without following a link and without waiting: should something other than the
  // regular file checked above have taken its place, the open fails or returns at once, and
  // the check below turns it away unread.
  Descriptor in;
  in.fd = open(p.target.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
  if (in.fd < 0) Fail(path, Reason());
  if (fstat(in.fd, &st) != 0) Fail(path, Reason());
  if (!S_ISREG(st.st_mode)) {
    p.result.regular = false;
    return p;
  }
  if (skip && skip->count({st.st_dev, st.st_ino})) return p;
  const std::string bytes = ReadAll(in.fd, static_cast<std::size_t>(st.st_size), path);
  Replaced replaced = ReplaceAll(bytes, find, replace);
  p.result.replacements = replaced.count;
  if (replaced.count == 0 || !write) return p;
  // Read-only is the owner's write bit, which even the superuser respects here; anyone else
  // also needs the right to write the file.
  if ((st.st_mode & S_IWUSR) == 0) Fail(path, "cannot be written: the file is read-only");
  if (access(p.target.c_str(), W_OK) != 0) Fail(path, "cannot be written: " + Reason());
  WriteTemporary(p, st, replaced.bytes);
  return p;
}


// Rewrites waiting for their content to reach the disk. Worker threads sync the temporary files
// in groups (one flush of the file system's journal then serves many files) while the run reads
// the next files; a thread of its own renames them in the order they were found and reports
// each file's row after its rename. When a rewrite fails, the ones after it are dropped, so a
// run that ends at a failing file has every file before it rewritten and none after it.
class CommitQueue {
 public:
  explicit CommitQueue(const std::function<void(const Row&)>& onRow) : onRow_(onRow) {}
  CommitQueue(const CommitQueue&) = delete;
  CommitQueue& operator=(const CommitQueue&) = delete;

  ~CommitQueue() {
    {
      std::lock_guard lock(mutex_);
      quit_ = true;
    }
    changed_.notify_all();
    work_.notify_all();
    if (committer_.joinable()) committer_.join();  // drops what is left
    for (std::thread& t : workers_) t.join();
  }

  // Takes a prepared rewrite; waits while too much waits. Throws the error of an earlier file.
  void Add(Prepared p, const filesearch::TFileInformations& file) {
    std::unique_lock lock(mutex_);
    ThrowFailure();
    if (!committer_.joinable()) {
      committer_ = std::thread([this] { Commit(); });
      for (unsigned i = 0; i < kWorkers; ++i) workers_.emplace_back([this] { Work(); });
    }
    bytes_ += p.bytes;
    entries_.push_back(Entry{std::move(p), file, Clock::now()});
    ++unsubmitted_;
    changed_.notify_all();
    changed_.wait(lock, [&] {
      return failure_ || (entries_.size() <= kMaxFiles && bytes_ <= kMaxBytes);
    });
    ThrowFailure();
  }

  // Waits until every rewrite is in place; throws the error of the first one that failed.
  void Finish() {
    std::unique_lock lock(mutex_);
    flushAll_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return failure_ || entries_.empty(); });
    flushAll_ = false;
    ThrowFailure();
  }

  // Throws the error of a rewrite that failed, so that the run ends there.
  void Check() {
    std::lock_guard lock(mutex_);
    ThrowFailure();
  }

  void Report(const Row& row) {
    std::lock_guard lock(rowMutex_);
    if (onRow_) onRow_(row);
  }

 private:
  using Clock = std::chrono::steady_clock;
  enum class State : std::uint8_t { Waiting, Queued, Syncing, Synced };
  struct Entry {
    Prepared p;
    filesearch::TFileInformations file;
    Clock::time_point added;
    State state = State::Waiting;
    int syncError = 0;
  };
  static constexpr unsigned kWorkers = 8, kGroup = 32;
  static constexpr std::size_t kMaxFiles = 256, kMaxBytes = std::size_t(32) << 20;
  // How long a rewrite waits for others to join its group, so that rows keep coming when the
  // run slows down.
  static constexpr auto kGroupDelay = std::chrono::milliseconds(10);

  void ThrowFailure() const {
    if (failure_) throw runtime::FileError(*failure_);
  }

  // Hands the waiting rewrites to the workers.
  void Submit() {
    for (auto e = entries_.end() - static_cast<std::ptrdiff_t>(unsubmitted_); e != entries_.end(); ++e) {
      e->state = State::Queued;
      jobs_.push_back(&*e);
    }
    unsubmitted_ = 0;
    work_.notify_all();
  }

  void Commit() {
    std::unique_lock lock(mutex_);
    for (;;) {
      if (quit_ || failure_) break;
      if (unsubmitted_ && (unsubmitted_ >= kGroup || flushAll_ ||
                           Clock::now() - entries_[entries_.size() - unsubmitted_].added >= kGroupDelay))
        Submit();
      if (entries_.empty() || entries_.front().state != State::Synced) {
        changed_.wait_for(lock, kGroupDelay);
        continue;
      }
      Entry& e = entries_.front();
      lock.unlock();
      std::optional<std::string> error;
      try {
        e.p.Finish(e.syncError);
        Report(Row{e.file, e.p.result.replacements});
      } catch (const std::exception& x) {
        error = x.what();
      }
      lock.lock();
      if (error) failure_ = error;
      bytes_ -= e.p.bytes;
      entries_.pop_front();
      changed_.notify_all();
    }
    // The rest is dropped: nothing more is handed to the workers, and no temporary file goes
    // while a worker still syncs it.
    jobs_.clear();
    changed_.wait(lock, [&] {
      for (const Entry& e : entries_)
        if (e.state == State::Syncing) return false;
      return true;
    });
    entries_.clear();
    unsubmitted_ = 0;
    bytes_ = 0;
    changed_.notify_all();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      work_.wait(lock, [&] { return quit_ || !jobs_.empty(); });
      if (jobs_.empty()) return;
      Entry* e = jobs_.front();
      jobs_.pop_front();
      e->state = State::Syncing;
      const int fd = e->p.fd;
      lock.unlock();
      const int error = fsync(fd) == 0 ? 0 : errno;
      lock.lock();
      e->syncError = error;
      e->state = State::Synced;
      changed_.notify_all();
    }
  }

  const std::function<void(const Row&)>& onRow_;
  std::mutex rowMutex_;  // rows come from the committing thread, or the run's own in a dry run
  std::mutex mutex_;
  std::condition_variable changed_, work_;
  std::deque<Entry> entries_;  // in the order found; a deque keeps them in place for the workers
  std::size_t unsubmitted_ = 0;  // the last entries, not yet handed to the workers
  std::size_t bytes_ = 0;
  std::deque<Entry*> jobs_;
  std::optional<std::string> failure_;
  bool flushAll_ = false, quit_ = false;
  std::thread committer_;
  std::vector<std::thread> workers_;
};

}  // namespace

std::string TrimBlanksAndControls(std::string_view text) {
  auto blank = [](char c) { return static_cast<unsigned char>(c) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

bool IsRefusedRoot(std::string_view pathAsTyped) {
  const std::string path = TrimBlanksAndControls(pathAsTyped);
  if (path.empty()) return false;
  // "/", "//", "/." and "/.." all name the root, whatever the current folder.
  bool onlyRoot = path.front() == '/';
  for (std::size_t i = 0; onlyRoot && i < path.size();) {
    const std::size_t next = std::min(path.find('/', i), path.size());
    const std::string_view part = std::string_view(path).substr(i, next - i);
    onlyRoot = part.empty() || part == "." || part == "..";
    i = next + 1;
  }
  if (onlyRoot) return true;
  // So does a relative path climbing up to it, or a link to it.
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) && std::strcmp(resolved, "/") == 0;
}

FileResult SwapFile(const std::string& path, std::string_view find, std::string_view replace,
                    bool write) {
  Prepared p = Prepare(path, find, replace, write);
  p.Commit();
  return p.result;
}

RunOutcome Run(const RunOptions& options, const RunEvents& events) {
  RunOutcome outcome;
  filesearch::TFileFinder finder;
  finder.SetRootPath(options.root);
  finder.FileNames = options.masks;
  finder.SearchOptions = filesearch::Bit(filesearch::okLookForAnyFile);
  if (options.includeSubfolders)
    finder.SearchOptions |= filesearch::Bit(filesearch::okIncludeSubfolder);
  finder.FilterKind = 0;
  finder.OnAcceptFile = [](const filesearch::TFileInformations&) { return true; };
  finder.OnChangeFolder = [&](const std::string& folder) {
    if (events.onFolder) events.onFolder(folder);
  };
  finder.OnStatistics = [&](const filesearch::TStatistics& stats) { outcome.stats = stats; };

  CommitQueue commits(events.onRow);
  FileIds rewritten;
  struct Stop {};
  finder.OnFileFound = [&](const filesearch::TFileInformations& file) {
    if (events.stopRequested && events.stopRequested()) throw Stop{};
    commits.Check();
    const std::string path = file.Path + file.Name;
    Prepared p;
    try {
      p = Prepare(path, options.find, options.replace, !options.dryRun, &rewritten);
    } catch (const RunawayReplace& e) {
      commits.Finish();
      Fail(path, e.what());
    } catch (const runtime::FileError&) {
      commits.Finish();
      throw;
    }
    if (p.result.replacements == 0) return;
    if (!p.Pending()) {
      commits.Report(Row{file, p.result.replacements});
      return;
    }
    rewritten.insert({p.device, p.inode});
    commits.Add(std::move(p), file);
  };
  try {
    outcome.walkOk = finder.Execute();
    commits.Finish();
  } catch (const Stop&) {
    outcome.stopped = true;
    try {
      commits.Finish();
    } catch (const runtime::FileError& e) {
      outcome.fileError = e.what();
    }
  } catch (const runtime::FileError& e) {
    outcome.fileError = e.what();
  } catch (...) {
    // Another failure (an invalid mask) ends the run too; what was done before it stands.
    try {
      commits.Finish();
    } catch (const runtime::FileError&) {
    }
    throw;
  }
  return outcome;
}

}  // namespace swapcore
