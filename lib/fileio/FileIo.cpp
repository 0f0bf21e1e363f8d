/*
 * Implements the suite's file reads and atomic rewrites on POSIX descriptors. ReadWhole reads a
 * regular file into one buffer sized from fstat and falls back to 1 MiB pieces for other inputs or
 * for a file that grows during the read. A rewrite opens the target's folder (in pieces when the
 * path is too long), creates a temporary file beside the target, and must then be driven through
 * Write, Seal, Sync and Finish in that order; Finish renames the temporary file over the target.
 * RewriteSet syncs all of its files before renaming any. Three atomic values, set through
 * testing::FailAt and ClearFailures, make the write, sync and rename steps fail on demand.
 */
#include "FileIo.h"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace fileio {

namespace {

// Zero means no injected failure; any other value is the errno that the matching step reports,
// read afresh on each call.
std::atomic<int> failWrite{0}, failSync{0}, failRename{0};

// With an empty operation the middle part is left out: ("a.txt", "", "denied") gives "a.txt:
// denied", and ("a.txt", "cannot be written", "denied") gives "a.txt: cannot be written: denied".
std::string Joined(const std::string& file, const std::string& operation, const std::string& reason) {
  return file + ": " + (operation.empty() ? reason : operation + ": " + reason);
}

}  // namespace

FileError::FileError(std::string file, std::string operation, std::string reason)
    : std::runtime_error(Joined(file, operation, reason)),
      file_(std::move(file)),
      operation_(std::move(operation)),
      reason_(std::move(reason)) {}

std::string Reason(int error) { return std::strerror(error); }
// Errors thrown through Fail carry no operation, so their message is just "FILE: REASON".
void Fail(const std::string& file, const std::string& reason) { throw FileError(file, {}, reason); }
void FailErrno(const std::string& file, int error) { Fail(file, Reason(error)); }

// Any error from closing the old descriptor is ignored here; Close is the call that reports one.
void Fd::Reset(int fd) {
  if (fd_ >= 0) close(fd_);
  fd_ = fd;
}

// The descriptor counts as gone even when close fails, so no second close is tried on it.
int Fd::Close() {
  if (fd_ < 0) return 0;
  const int rc = close(fd_);
  fd_ = -1;
  return rc == 0 ? 0 : errno;
}

// Picks the largest unit that divides exactly: 3 << 30 gives "3 GiB", 1610612736 (1.5 GiB) gives
// "1536 MiB", and 1500 gives "1500 bytes".
std::string SizeText(std::size_t bytes) {
  constexpr std::size_t kMiB = std::size_t(1) << 20, kGiB = std::size_t(1) << 30;
  if (bytes >= kGiB && bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
  if (bytes >= kMiB && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

std::string ReadWhole(int fd, const std::string& name, std::size_t limit) {
  struct stat st;
  if (fstat(fd, &st) != 0) FailErrno(name, errno);
  if (S_ISDIR(st.st_mode)) FailErrno(name, EISDIR);
  auto tooLarge = [&] {
    Fail(name, "more than " + SizeText(limit) + ", the most that is read of one input");
  };
  const bool regular = S_ISREG(st.st_mode);
  // For a regular file, a size over the limit is refused before any byte is read; for other inputs
  // the limit is checked piece by piece below.
  if (regular && static_cast<std::uint64_t>(st.st_size) > limit) tooLarge();
  // Retries a read interrupted by a signal and returns 0 only at the end of input.
  auto readInto = [&](char* at, std::size_t room) {
    for (;;) {
      const ssize_t n = read(fd, at, room);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) FailErrno(name, errno);
    }
  };
  std::string data;
  if (regular) {
    // In one piece of its size, plus one byte to see its end.
    data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t used = 0;
    // A 10-byte file gets an 11-byte buffer: read gives 10, then 0, and the 10 bytes are returned.
    // If the file grew, the spare byte fills, used becomes 11, and reading carries on below with
    // those 11 bytes already held in data.
    while (std::size_t n = readInto(data.data() + used, data.size() - used)) {
      used += n;
      if (used == data.size()) break;
    }
    data.resize(used);
    if (used <= static_cast<std::size_t>(st.st_size)) return data;
  }
  // Anything else, and what a file gains while it is read, comes in pieces of 1 MiB joined once
  // at the end: a buffer doubled as it fills would hold up to twice the input and copy it each
  // time.
  constexpr std::size_t kPiece = std::size_t(1) << 20;
  std::vector<std::unique_ptr<char[]>> pieces;
  // total starts with the bytes already read so that the limit covers them; last starting at
  // kPiece makes the first pass allocate a piece.
  std::size_t total = data.size(), last = kPiece;
  for (;;) {
    if (last == kPiece) {
      pieces.emplace_back(new char[kPiece]);
      last = 0;
    }
    const std::size_t n = readInto(pieces.back().get() + last, kPiece - last);
    if (n == 0) break;
    last += n;
    total += n;
    if (total > limit) tooLarge();
  }
  data.reserve(total);
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    // Every piece but the last is full, because a new piece is allocated only once last reaches
    // kPiece.
    data.append(pieces[i].get(), i + 1 == pieces.size() ? last : kPiece);
    pieces[i].reset();  // given back as soon as it is copied
  }
  return data;
}

std::string ReadWhole(const std::string& path, std::size_t limit) {
  // Opened without O_NONBLOCK, so a FIFO or device at path is read until it ends.
  Fd in(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!in.Valid()) FailErrno(path, errno);
  return ReadWhole(in.Get(), path, limit);
}

std::string ReadRegular(const std::string& path, const std::string& display, struct stat& st,
                        std::size_t limit) {
  Fd in(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!in.Valid()) FailErrno(display, errno);
  // The status comes from the descriptor that is read, so the file checked is the file whose bytes
  // are returned.
  if (fstat(in.Get(), &st) != 0) FailErrno(display, errno);
  if (S_ISDIR(st.st_mode)) Fail(display, "it is a folder");
  if (!S_ISREG(st.st_mode)) Fail(display, "it is not a regular file");
  return ReadWhole(in.Get(), display, limit);
}

std::string ReadFile(const std::string& path, std::size_t limit) {
  struct stat st;
  return ReadRegular(path, path, st, limit);
}

// "/a/b.txt" gives "/a/", keeping the slash, and "b.txt" gives "". In LeafOf, rfind's npos plus
// one wraps to 0, so a bare name comes back whole.
std::string FolderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string LeafOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

int OpenFolderFd(const std::string& path, int lastFlags) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  // PATH_MAX counts the terminating NUL, so only a path shorter than it is opened in one call.
  if (path.size() < PATH_MAX) return open(path.c_str(), kFlags | lastFlags);
  // Opened a piece at a time, each piece relative to the folder the one before it opened.
  constexpr std::size_t kLongest = PATH_MAX - 1;
  int fd = AT_FDCWD;
  std::size_t at = 0;
  while (at < path.size()) {
    std::size_t end = path.size();
    if (end - at > kLongest) {
      // Each piece ends at the last '/' that fits. A single name longer than kLongest leaves no
      // such slash after at and fails as ENAMETOOLONG. A leading '/' stays in the first piece,
      // which therefore opens from the root and ignores AT_FDCWD.
      end = path.rfind('/', at + kLongest);
      if (end == std::string::npos || end <= at) {
        if (fd != AT_FDCWD) close(fd);
        errno = ENAMETOOLONG;
        return -1;
      }
    }
    const bool last = end == path.size();
    const int next = openat(fd, path.substr(at, end - at).c_str(), kFlags | (last ? lastFlags : 0));
    // errno is saved across close, which may overwrite it, so a failed openat reports its own
    // error.
    const int error = errno;
    if (fd != AT_FDCWD) close(fd);
    errno = error;
    if (next < 0) return -1;
    fd = next;
    // Slashes at the cut are skipped so that the next piece is a relative name under fd.
    for (at = end; at < path.size() && path[at] == '/';) ++at;
  }
  return fd;
}

Fd OpenFolder(const std::string& path) {
  // An empty folder part, as FolderOf gives for a bare name, means the current folder.
  const std::string where = path.empty() ? std::string(".") : path;
  Fd fd(OpenFolderFd(where));
  if (!fd.Valid()) FailErrno(where, errno);
  return fd;
}

std::string PathOf(int fd) {
  const std::string proc = "/proc/self/fd/" + std::to_string(fd);
  std::string buf(4096, '\0');
  for (;;) {
    // readlink neither terminates nor reports truncation, so a result that fills the buffer may be
    // cut; the buffer doubles and the call is repeated. Failure returns empty with errno left by
    // readlink.
    const ssize_t n = readlink(proc.c_str(), buf.data(), buf.size());
    if (n < 0) return {};
    if (static_cast<std::size_t>(n) < buf.size()) return buf.substr(0, static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

std::string ResolvedFolder(const std::string& path) {
  const Fd folder = OpenFolder(path);
  std::string resolved = PathOf(folder.Get());
  if (resolved.empty()) FailErrno(path.empty() ? std::string(".") : path, errno);
  while (resolved.size() > 1 && resolved.back() == '/') resolved.pop_back();
  return resolved;
}

bool Inside(const std::string& root, const std::string& target) {
  // The root needs its own case: the general test would ask for a '/' after "/". Otherwise, for
  // root "/a", "/a/b" lies inside, but "/ab" does not, because the byte after the prefix must be
  // '/'.
  if (root == "/") return !target.empty() && target.front() == '/';
  return target == root || (target.starts_with(root) && target[root.size()] == '/');
}

LinkTarget FollowLink(int dirFd, const std::string& name, const std::string& display,
                      const std::string& root) {
  LinkTarget link;
  // O_PATH follows the link to its target without needing read permission, only to ask the system
  // where it ends.
  const Fd resolved(openat(dirFd, name.c_str(), O_PATH | O_CLOEXEC));
  if (!resolved.Valid()) {
    if (errno == ELOOP)
      link.leftAlone = "the link leads round in a loop";
    else if (errno == ENOENT || errno == ENOTDIR)
      link.leftAlone = "the link leads to no file";
    else
      FailErrno(display, errno);
    return link;
  }
  link.path = PathOf(resolved.Get());
  if (link.path.empty()) FailErrno(display, errno);
  if (!Inside(root, link.path)) link.leftAlone = "the link leads outside the folder, to " + link.path;
  return link;
}

std::string TemporaryName(std::string_view name) {
  static constexpr char kChars[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  constexpr std::size_t kMaxName = 255;
  // 255 - 1 - 8 leaves room for the leading dot and the tail, so the result is at most 1 + 246 + 8
  // = 255 bytes.
  std::size_t keep = std::min(name.size(), kMaxName - 1 - kTemporaryTail);
  // Cut at the start of a character, so that the name still reads in a listing.
  while (keep > 0 && keep < name.size() && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
    --keep;
  unsigned char random[6];
  // If getrandom fails, bytes are taken from the process id and a counter, so successive names in
  // one process still differ; a name that is already taken is retried by the O_EXCL loop in
  // Rewrite.
  if (getrandom(random, sizeof random, 0) != sizeof random) {
    static std::atomic<unsigned> counter{0};
    const unsigned seed = static_cast<unsigned>(getpid()) * 2654435761u + counter++;
    for (std::size_t i = 0; i < sizeof random; ++i) random[i] = static_cast<unsigned char>(seed >> (i * 5));
  }
  std::string out = ".";
  out.append(name.substr(0, keep));
  out += ".~";
  // Each random byte picks one of the 62 letters and digits; sizeof counts the terminator, hence
  // the minus one.
  for (unsigned char r : random) out += kChars[r % (sizeof kChars - 1)];
  return out;
}

bool IsTemporaryName(std::string_view name) {
  // Matches the shape TemporaryName builds: a leading dot and ".~" just before six final
  // characters, as in ".notes.txt.~aB3xYz".
  return name.size() > kTemporaryTail && name.front() == '.' &&
         name.substr(name.size() - kTemporaryTail, 2) == ".~";
}

void CheckWritable(const struct stat& st, int dirFd, const std::string& name,
                   const std::string& display) {
  // The mode bit is checked first because faccessat alone lets the superuser write a file whose
  // write bit is off.
  if ((st.st_mode & S_IWUSR) == 0)
    throw FileError(display, kCannotWrite, "the file is read-only");
  if (faccessat(dirFd, name.c_str(), W_OK, 0) != 0) throw FileError(display, kCannotWrite, Reason(errno));
}

// ---- the rewrite

Rewrite::Rewrite(int dirFd, std::string name, std::string display, const Keep& keep,
                 std::string operation)
    : name_(std::move(name)), display_(std::move(display)), operation_(std::move(operation)), keep_(keep) {
  dir_.Reset(fcntl(dirFd, F_DUPFD_CLOEXEC, 0));
  // A failure here finds temp_ still empty, so the Discard inside FailWrite removes nothing.
  if (!dir_.Valid()) FailWrite(errno);
  for (int attempt = 0;; ++attempt) {
    std::string temp = TemporaryName(name_);
    // O_EXCL never opens an existing file, so a name that is taken is retried with a fresh random
    // tail, up to 101 tries. Mode 0600 holds only until Seal sets the final bits.
    const int fd = openat(dir_.Get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      fd_.Reset(fd);
      temp_ = std::move(temp);
      return;
    }
    if (errno != EEXIST || attempt == 100) FailWrite(errno);
  }
}

// Members start out empty, so the Discard inside the assignment has nothing to close or remove.
Rewrite::Rewrite(Rewrite&& o) noexcept { *this = std::move(o); }

Rewrite& Rewrite::operator=(Rewrite&& o) noexcept {
  if (this == &o) return *this;
  // This object's own temporary file is removed before it takes over o's.
  Discard();
  dir_ = std::move(o.dir_);
  fd_ = std::move(o.fd_);
  name_ = std::move(o.name_);
  temp_ = std::move(o.temp_);
  // A moved-from string is left in an unspecified state, so it is emptied explicitly; o's
  // destructor then removes nothing.
  o.temp_.clear();
  display_ = std::move(o.display_);
  operation_ = std::move(o.operation_);
  keep_ = o.keep_;
  bytes_ = o.bytes_;
  device_ = o.device_;
  inode_ = o.inode_;
  return *this;
}

// The temporary file is removed before the throw, so a failed rewrite leaves the target with its
// old bytes.
void Rewrite::FailWrite(int error) {
  Discard();
  throw FileError(display_, operation_, Reason(error));
}

void Rewrite::Write(std::string_view data) {
  // An injected failure hits only a write that has bytes to write.
  if (const int injected = failWrite.load(); injected && !data.empty()) FailWrite(injected);
  for (std::size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd_.Get(), data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      FailWrite(errno);
    }
    done += static_cast<std::size_t>(n);
  }
  bytes_ += data.size();
}

void Rewrite::Seal() {
  // The owner first: a change of owner clears the set-user and set-group bits. Where the system
  // does not allow it, the file becomes the writer's, like any copy.
  if (keep_.owner && fchown(fd_.Get(), keep_.uid, keep_.gid) != 0) {
  }
  struct stat written;
  // The permission bits are set after the owner change so that they survive it. The device and
  // inode are those of the temporary file; the rename keeps them, so they become the file's own.
  if (fchmod(fd_.Get(), keep_.mode & 07777) != 0 || fstat(fd_.Get(), &written) != 0) FailWrite(errno);
  device_ = written.st_dev;
  inode_ = written.st_ino;
  // Written out now, so that the wait in Sync finds it mostly done, and one flush of the file
  // system's journal serves many files.
  sync_file_range(fd_.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
}

int Rewrite::Sync() {
  // An injected error is returned just as an fsync errno would be, so Finish handles both alike.
  if (const int injected = failSync.load()) return injected;
  return fsync(fd_.Get()) == 0 ? 0 : errno;
}

void Rewrite::Finish(int syncError) {
  // Pending is false after a Finish, a Discard or a failure, so a second call does nothing.
  if (!Pending()) return;
  int error = fd_.Close();
  // A sync error wins over a close error; either one stops the rename.
  if (syncError) error = syncError;
  if (!error) error = failRename.load();
  if (!error && renameat(dir_.Get(), temp_.c_str(), dir_.Get(), name_.c_str()) != 0) error = errno;
  if (error) FailWrite(error);
  // The rename has moved the temporary name away, so it is cleared before the destructor's Discard
  // could try to remove it.
  temp_.clear();
  dir_.Reset();
}

void Rewrite::Discard() {
  fd_.Reset();
  if (!temp_.empty() && dir_.Valid()) unlinkat(dir_.Get(), temp_.c_str(), 0);
  temp_.clear();
  dir_.Reset();
}

namespace {

Rewrite BeginRewrite(const std::string& path, bool executable,
                     std::optional<mode_t> mode = {}) {
  const std::string folder = FolderOf(path);
  const std::string leaf = LeafOf(path);
  Fd dir;
  try {
    dir = OpenFolder(folder);
  } catch (const FileError& e) {
    throw FileError(path, {}, e.Reason());
  }
  Rewrite::Keep keep;
  struct stat st;
  // fstatat with no flags follows a link, so the mode and owner come from the link's target, while
  // the rename later replaces the link itself.
  if (fstatat(dir.Get(), leaf.c_str(), &st, 0) == 0) {
    keep = Rewrite::Keep::Of(st);
    if (executable) keep.mode |= 0111;
  } else {
    // The umask can only be read by setting it, so it is set to 0 and restored at once. With umask
    // 022, a new file gets 0644, or 0755 when executable.
    const mode_t mask = umask(0);
    umask(mask);
    keep.mode = (executable ? 0777 : 0666) & ~mask;
  }
  // An explicit mode replaces both the kept mode and the added execute bits.
  if (mode) keep.mode = *mode;
  // Errors name no operation: a window's message already says what it was doing.
  return Rewrite(dir.Get(), leaf, path, keep, {});
}

}  // namespace

void WriteAtomically(const std::string& path, std::string_view data, bool executable) {
  Rewrite r = BeginRewrite(path, executable);
  r.Write(data);
  r.Seal();
  r.Commit();
}

void RewriteSet::Add(const std::string& path, std::string_view data, std::optional<mode_t> mode) {
  Rewrite r = BeginRewrite(path, false, mode);
  r.Write(data);
  r.Seal();
  pending_.push_back(std::move(r));
}

void RewriteSet::Commit() {
  std::vector<int> errors;
  // Every file is synced before any is renamed, so no rename happens while another file's content
  // is still on its way to the disk.
  for (Rewrite& r : pending_) errors.push_back(r.Sync());
  // pending_ is emptied before any Finish can throw, so the set is left empty either way; the
  // Rewrites still in all remove their temporary files when all is destroyed.
  std::vector<Rewrite> all = std::move(pending_);
  pending_.clear();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (errors[i]) all[i].Finish(errors[i]);  // throws; the rest are dropped with all
  // Renames run in the order the files were added.
  for (Rewrite& r : all) r.Finish(0);
}

// ---- line breaks

LineBreak DetectLineBreak(std::string_view bytes) {
  // Only the first line break decides: "a\rb\n" gives Cr, "a\r\nb" gives CrLf, and text without
  // any break gives CrLf.
  const std::size_t i = bytes.find_first_of("\r\n");
  if (i == std::string_view::npos) return LineBreak::CrLf;
  if (bytes[i] == '\n') return LineBreak::Lf;
  // A CR that is the last byte counts as a lone CR.
  return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? LineBreak::CrLf : LineBreak::Cr;
}

std::string_view LineBreakText(LineBreak style) {
  switch (style) {
    case LineBreak::Lf: return "\n";
    case LineBreak::Cr: return "\r";
    case LineBreak::CrLf: break;
  }
  // Reached for CrLf and for any value outside the enumeration.
  return "\r\n";
}

void AppendWithLineBreaks(std::string& out, std::string_view text, std::string_view lineBreak) {
  // Text after the last break is copied as it stands: "a\r\nb\rc" with "\n" gives "a\nb\nc".
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t at = text.find_first_of("\r\n", i);
    if (at == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, at - i));
    out += lineBreak;
    // CR LF is consumed as one break, so it never turns into two.
    i = at + (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1);
  }
}

namespace testing {
void FailAt(Step step, int error) {
  switch (step) {
    // The value holds for every later step of that kind until ClearFailures sets all three back to
    // 0.
    case Step::Write: failWrite = error; break;
    case Step::Sync: failSync = error; break;
    case Step::Rename: failRename = error; break;
  }
}
void ClearFailures() { failWrite = failSync = failRename = 0; }
}  // namespace testing

}  // namespace fileio
