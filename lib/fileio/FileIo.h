// The suite's one way to read and rewrite files: errors that name the file, owned descriptors,
// whole-file reads with a size limit, atomic rewrites through a temporary file beside the
// target, and line-break styles.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fileio {

// what(): "FILE: REASON", or "FILE: OPERATION: REASON" when an operation is named.
class FileError : public std::runtime_error {
 public:
  // A message composed by the caller, which already names the file.
  explicit FileError(const std::string& message) : std::runtime_error(message) {}
  FileError(std::string file, std::string operation, std::string reason);
  const std::string& File() const { return file_; }
  const std::string& Operation() const { return operation_; }
  const std::string& Reason() const { return reason_; }

 private:
  std::string file_, operation_, reason_;
};

inline constexpr char kCannotWrite[] = "cannot be written";

// The system's reason for an errno value.
std::string Reason(int error);
[[noreturn]] void Fail(const std::string& file, const std::string& reason);
[[noreturn]] void FailErrno(const std::string& file, int error);

// An owned descriptor, closed when it goes.
class Fd {
 public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.Release()) {}
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) Reset(o.Release());
    return *this;
  }
  ~Fd() { Reset(); }
  int Get() const { return fd_; }
  bool Valid() const { return fd_ >= 0; }
  int Release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void Reset(int fd = -1);
  // Closes now; returns 0 or the errno value of a failed close.
  int Close();

 private:
  int fd_ = -1;
};

inline constexpr std::size_t kNoLimit = std::numeric_limits<std::size_t>::max();
// What a command reads of one page or text at most: far past any real page, short of what an
// endless input would make the program allocate.
inline constexpr std::size_t kInputLimit = std::size_t(1) << 30;

// "1 GiB", "512 MiB", "300 bytes".
std::string SizeText(std::size_t bytes);

// Everything the descriptor gives, up to limit bytes; name is what errors call it. A folder is
// refused with the system's reason for reading one.
std::string ReadWhole(int fd, const std::string& name, std::size_t limit = kNoLimit);
// The whole file at path (a link is followed).
std::string ReadWhole(const std::string& path, std::size_t limit = kNoLimit);

// The bytes of a regular file (a link is followed), whole. Opened without waiting, so that a
// FIFO put in a file's place is refused ("it is not a regular file") instead of blocking; a
// folder is refused as "it is a folder". st receives the file's status. Errors name display.
std::string ReadRegular(const std::string& path, const std::string& display, struct stat& st,
                        std::size_t limit = kNoLimit);

// The whole regular file at path, for reading files the suite keeps or is given (errors name
// path).
std::string ReadFile(const std::string& path, std::size_t limit = kNoLimit);

// Opens a folder for use as the base of *at() calls, also when its path is longer than the
// system takes in one call (in pieces that each fit, every piece from the descriptor of the one
// before). Throws FileError naming the folder.
Fd OpenFolder(const std::string& path);
// The same without exceptions: the descriptor, or -1 with errno set. lastFlags (O_NOFOLLOW, say)
// go with the last piece.
int OpenFolderFd(const std::string& path, int lastFlags = 0);
// The folder part of path ("" for a bare name) and its last part.
std::string FolderOf(const std::string& path);
std::string LeafOf(const std::string& path);

// The path a descriptor stands for, links resolved; empty when the system cannot tell.
std::string PathOf(int fd);
// The resolved path of a folder, without a final '/' (but "/" itself). Throws FileError.
std::string ResolvedFolder(const std::string& path);
// Whether target (resolved) lies inside root (resolved, as ResolvedFolder gives it).
bool Inside(const std::string& root, const std::string& target);

// Where a link met in a run over the folder root leads: the resolved target, or why the run
// leaves the link alone (it leads outside root, to no file, or round in a loop). A link may lead
// anywhere its owner likes; only what lies inside the folder is written. Other failures throw
// FileError naming display.
struct LinkTarget {
  std::string path;
  std::string leftAlone;  // empty when the link may be followed
};
LinkTarget FollowLink(int dirFd, const std::string& name, const std::string& display,
                      const std::string& root);

// The name a rewrite's temporary file gets beside a file called name: a dot, as much of the
// name as fits, and a random tail, never past the 255 bytes a name may hold.
std::string TemporaryName(std::string_view name);
inline constexpr std::size_t kTemporaryTail = 8;  // ".~" and six random characters
bool IsTemporaryName(std::string_view name);

// The read-only refusal of a file about to be rewritten: the owner's write bit, which even the
// superuser respects here, and the right to write it. Throws FileError naming display.
void CheckWritable(const struct stat& st, int dirFd, const std::string& name,
                   const std::string& display);

// New content for the file name in the folder dirFd, written to a temporary file beside it and
// renamed over it once it is on the disk. Until then the file keeps its old bytes; a rewrite
// that is dropped removes its temporary file.
class Rewrite {
 public:
  struct Keep {
    mode_t mode = 0666;  // permission bits of the result
    bool owner = false;  // give it uid/gid where the system allows
    uid_t uid = 0;
    gid_t gid = 0;
    // The mode and owner of the file being replaced.
    static Keep Of(const struct stat& st) { return {st.st_mode & 07777, true, st.st_uid, st.st_gid}; }
  };
  Rewrite() = default;
  // operation is what errors say was being done ("cannot be written", or nothing).
  Rewrite(int dirFd, std::string name, std::string display, const Keep& keep,
          std::string operation = kCannotWrite);
  Rewrite(const Rewrite&) = delete;
  Rewrite& operator=(const Rewrite&) = delete;
  Rewrite(Rewrite&& o) noexcept;
  Rewrite& operator=(Rewrite&& o) noexcept;
  ~Rewrite() { Discard(); }

  bool Pending() const { return fd_.Valid(); }
  const std::string& Display() const { return display_; }
  void Write(std::string_view data);
  // Sets the permissions and owner and starts moving the content to the disk.
  void Seal();
  std::size_t Bytes() const { return bytes_; }
  dev_t Device() const { return device_; }
  ino_t Inode() const { return inode_; }  // the temporary file's, the file's own once renamed
  // Waits until the content is on the disk; 0 or the errno value.
  int Sync();
  // Renames the content over the file, once Sync ended with syncError. Throws FileError naming
  // display; the temporary file is gone either way.
  void Finish(int syncError);
  void Commit() { Finish(Sync()); }
  void Discard();

 private:
  [[noreturn]] void FailWrite(int error);
  Fd dir_;  // a duplicate, so the caller's folder may close first
  Fd fd_;
  std::string name_, temp_, display_, operation_;
  Keep keep_;
  std::size_t bytes_ = 0;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// The whole file at path replaced by data, atomically: mode and owner of an existing file are
// kept where allowed, a new file gets 0666 less the umask; executable adds the execute bits. A
// link at path is replaced, not followed. Throws FileError naming path.
void WriteAtomically(const std::string& path, std::string_view data, bool executable = false);

// Several files that appear together or not at all: each is written to its temporary file,
// and only when all are written are they renamed into place.
class RewriteSet {
 public:
  // mode, when given, is the result's permission bits (a secret that only its owner may read).
  void Add(const std::string& path, std::string_view data, std::optional<mode_t> mode = {});
  void Commit();

 private:
  std::vector<Rewrite> pending_;
};

enum class LineBreak : std::uint8_t { CrLf, Lf, Cr };
// The style of a text's line breaks: that of its first one, CR LF when it has none.
LineBreak DetectLineBreak(std::string_view bytes);
std::string_view LineBreakText(LineBreak style);
// Appends text with every line break (CR LF, lone CR, lone LF) written as lineBreak.
void AppendWithLineBreaks(std::string& out, std::string_view text, std::string_view lineBreak);

namespace testing {
enum class Step : std::uint8_t { Write, Sync, Rename };
// Every following rewrite step of that kind fails with error (ENOSPC, say) until cleared.
void FailAt(Step step, int error);
void ClearFailures();
}  // namespace testing

}  // namespace fileio
