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
#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <utility>

#include "FileIo.h"

namespace swapcore {

namespace {

// A text is read as a sequence of tokens: a byte that is neither CR nor LF, or one line break
// (CR LF, lone CR, lone LF). Two line breaks are equal whatever their bytes, so a comparison
// of tokens is a comparison of the texts with every line break read as CR LF.
using Token = std::uint16_t;
constexpr Token kBreakCrLf = 256, kBreakLf = 257, kBreakCr = 258;

constexpr bool IsBreak(Token t) { return t >= kBreakCrLf; }
constexpr bool SameToken(Token a, Token b) { return a == b || (IsBreak(a) && IsBreak(b)); }

// Buffers a thread keeps from file to file: a run over a folder of large files would otherwise
// touch fresh memory for each of them. Two may be in use at once: the piece being read and the
// unchanged beginning being copied to the new file.
enum class Scratch { Piece, Copy };
char* ScratchBuffer(Scratch which, std::size_t size) {
  struct Buffer {
    std::unique_ptr<char[]> bytes;
    std::size_t size = 0;
  };
  thread_local Buffer buffers[2];
  Buffer& b = buffers[static_cast<int>(which)];
  if (b.size < size) {
    b.bytes.reset();  // given back before the larger one is made
    b.bytes.reset(new char[size]);
    b.size = size;
  }
  return b.bytes.get();
}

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

// More replacements than a file of this size can take without a replacement feeding the next
// is a run that would not end (or not in any useful time): a run that shrinks the text makes at
// most one replacement per byte, one without new occurrences at most one per find text.
std::size_t ReplacementBound(std::uint64_t fileSize) {
  return 2 * static_cast<std::size_t>(fileSize) + (std::size_t(1) << 20);
}

[[noreturn]] void Runaway(std::size_t bound) {
  throw RunawayReplace("the replacement keeps forming new occurrences of the text to find (more "
                       "than " + std::to_string(bound) + " replacements)");
}

// A file's bytes in pieces, in order, and at any offset for the second looks the run needs.
class Reader {
 public:
  virtual ~Reader() = default;
  virtual std::size_t Read(char* buf, std::size_t cap) = 0;  // 0 at the end
  virtual std::size_t ReadAt(char* buf, std::size_t cap, std::uint64_t offset) = 0;
  virtual void Rewind() = 0;
  virtual std::uint64_t Size() const = 0;
};

class ViewReader : public Reader {
 public:
  explicit ViewReader(std::string_view text) : text_(text) {}
  std::size_t Read(char* buf, std::size_t cap) override {
    const std::size_t n = ReadAt(buf, cap, pos_);
    pos_ += n;
    return n;
  }
  std::size_t ReadAt(char* buf, std::size_t cap, std::uint64_t offset) override {
    if (offset >= text_.size()) return 0;
    const std::size_t n = std::min<std::size_t>(cap, text_.size() - offset);
    std::memcpy(buf, text_.data() + offset, n);
    return n;
  }
  void Rewind() override { pos_ = 0; }
  std::uint64_t Size() const override { return text_.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

// Where the new bytes go. Nothing is asked of it until the first replacement; then Begin hands
// it the length of the unchanged beginning that was not kept, which it takes from the reader.
class Output {
 public:
  virtual ~Output() = default;
  virtual void Begin(std::uint64_t unchangedPrefix) = 0;
  virtual void Write(std::string_view bytes) = 0;
};

struct WindowExceeded {};

// The first line break of the file decides how the replacement's line breaks are written.
Token BreakStyleOf(Reader& in) {
  std::string buf(std::min<std::uint64_t>(in.Size() + 1, 1 << 16), '\0');
  for (std::uint64_t at = 0;;) {
    const std::size_t n = in.ReadAt(buf.data(), buf.size(), at);
    if (n == 0) return kBreakCrLf;
    const std::size_t i = std::string_view(buf.data(), n).find_first_of("\r\n");
    if (i != std::string_view::npos) {
      // The break and the byte after it, which may lie in the next piece.
      char pair[2] = {buf[i], '\0'};
      std::size_t length = 1;
      if (i + 1 < n) {
        pair[1] = buf[i + 1];
        length = 2;
      } else {
        length += in.ReadAt(pair + 1, 1, at + n);
      }
      switch (fileio::DetectLineBreak(std::string_view(pair, length))) {
        case fileio::LineBreak::Lf: return kBreakLf;
        case fileio::LineBreak::Cr: return kBreakCr;
        case fileio::LineBreak::CrLf: return kBreakCrLf;
      }
    }
    at += n;
  }
}

// The replacement as one pass over the file: the loop that searches again from the start after
// every replacement. The text before the scan position holds no occurrence, so the scan only
// ever resumes in front of the replacement, which is fed back as input since it may complete
// new occurrences. Only the last window bytes of the result are kept for that; when a run of
// replacements reaches back further, the pass gives up (WindowExceeded) and is run again with
// everything kept. Where the replacement holds the find text itself, repeating would never end:
// each occurrence present before the run is replaced once, left to right.
class Cascade {
 public:
  Cascade(std::string_view find, std::string_view replace, std::size_t window)
      : pattern_(Tokens(find)),
        fail_(FailureTable(pattern_)),
        replace_(replace),
        // An occurrence, and the partial one in front of it, always fit in what is kept.
        window_(std::max(window, 2 * pattern_.size() + 2)) {
    for (const Token t : pattern_) {
      if (IsBreak(t)) break;
      head_ += static_cast<char>(t);
    }
    once_ = Contains(Tokens(replace), pattern_);
  }

  std::size_t Run(Reader& in, Output* out) {
    in.Rewind();
    in_ = &in;
    out_ = out;
    bound_ = ReplacementBound(in.Size());
    // A piece of at most 1 MiB, no larger than the file, never filled in advance: most files are
    // small and hold no occurrence.
    const std::uint64_t piece = std::min<std::uint64_t>(in.Size() + 2, std::uint64_t(1) << 20);
    bufSize_ = std::max<std::size_t>(static_cast<std::size_t>(piece), 4 * head_.size() + 16);
    buf_ = ScratchBuffer(Scratch::Piece, bufSize_);
    for (;;) {
      if (pending_.empty() && state_ == 0 && !head_.empty()) SkipToHead();
      Token t;
      if (!pending_.empty()) {
        t = pending_.back();
        pending_.pop_back();
      } else if (!NextToken(t)) {
        break;
      }
      Push(t);
      state_ = Step(pattern_, fail_, state_, t);
      if (state_ == pattern_.size()) Matched();
    }
    if (begun_) {
      out_->Write(kept_);
      kept_.clear();
    }
    return count_;
  }

 private:
  // Input tokens, with one byte of look-ahead across pieces for CR LF.
  void Fill() {
    if (eof_) return;
    if (pos_ > 0) {
      std::memmove(buf_, buf_ + pos_, end_ - pos_);
      end_ -= pos_;
      pos_ = 0;
    }
    const std::size_t n = in_->Read(buf_ + end_, bufSize_ - end_);
    if (n == 0) eof_ = true;
    end_ += n;
  }

  bool NextToken(Token& t) {
    if (end_ - pos_ < 2 && !eof_) Fill();
    if (pos_ == end_) return false;
    std::size_t n;
    t = TokenAt(std::string_view(buf_ + pos_, end_ - pos_), 0, n);
    pos_ += n;
    return true;
  }

  // Nothing in front of the find text's first plain bytes can start an occurrence: it is kept
  // as it stands, without a token-by-token look.
  void SkipToHead() {
    for (;;) {
      if (end_ - pos_ < bufSize_ / 2 && !eof_) Fill();
      const std::string_view rest(buf_ + pos_, end_ - pos_);
      const void* hit = memmem(rest.data(), rest.size(), head_.data(), head_.size());
      std::size_t stop;
      if (hit) {
        stop = static_cast<std::size_t>(static_cast<const char*>(hit) - rest.data());
      } else if (eof_) {
        stop = rest.size();
      } else {
        stop = rest.size() - std::min(rest.size(), head_.size());
        // A CR whose LF may lie in the next piece is left for the token reader.
        if (stop > 0 && rest[stop - 1] == '\r') --stop;
      }
      if (stop > 0) {
        if (rest[0] == '\n') MarkLoneLf();
        kept_.append(rest.substr(0, stop));
        pos_ += stop;
        Trim();
      }
      if (hit || eof_ || stop == 0) return;
    }
  }

  void MarkLoneLf() {
    if (!kept_.empty() && kept_.back() == '\r') splits_.push_back(keptBase_ + kept_.size());
  }

  void Push(Token t) {
    switch (t) {
      case kBreakCrLf: kept_ += "\r\n"; break;
      case kBreakLf:
        MarkLoneLf();
        kept_ += '\n';
        break;
      case kBreakCr: kept_ += '\r'; break;
      default: kept_ += static_cast<char>(t);
    }
    if (kept_.size() > 2 * window_ + 2) Trim();
  }

  bool IsSplit(std::uint64_t at) const {
    return std::binary_search(splits_.begin() + static_cast<std::ptrdiff_t>(splitsFrom_),
                              splits_.end(), at);
  }

  // The token at byte i of kept_ and its length.
  Token KeptTokenAt(std::size_t i, std::size_t& n) const {
    Token t = TokenAt(kept_, i, n);
    if (t == kBreakCrLf && IsSplit(keptBase_ + i + 1)) {
      t = kBreakCr;
      n = 1;
    }
    return t;
  }

  // The start of the token that ends at byte i of kept_.
  std::size_t TokenStartBefore(std::size_t i) const {
    if (i >= 2 && kept_[i - 1] == '\n' && kept_[i - 2] == '\r' && !IsSplit(keptBase_ + i - 1))
      return i - 2;
    return i - 1;
  }

  // Gives the output what lies before the window.
  void Trim() {
    if (kept_.size() <= 2 * window_ + 2) return;
    std::size_t cut = kept_.size() - window_;
    if (kept_[cut] == '\n' && kept_[cut - 1] == '\r' && !IsSplit(keptBase_ + cut)) --cut;
    if (begun_) out_->Write(std::string_view(kept_).substr(0, cut));
    kept_.erase(0, cut);
    keptBase_ += cut;
    while (splitsFrom_ < splits_.size() && splits_[splitsFrom_] < keptBase_) ++splitsFrom_;
    if (splitsFrom_ > 4096 && splitsFrom_ * 2 > splits_.size()) {
      splits_.erase(splits_.begin(), splits_.begin() + static_cast<std::ptrdiff_t>(splitsFrom_));
      splitsFrom_ = 0;
    }
  }

  void Matched() {
    if (++count_ > bound_) Runaway(bound_);
    if (count_ == 1) {
      // The replacement's line breaks follow the file's first one, wherever it is.
      replacement_ = Tokens(replace_, BreakStyleOf(*in_));
      for (const Token t : replacement_) AppendToken(written_, t);
      if (out_) {
        out_->Begin(keptBase_);
        begun_ = true;
      }
    }
    std::size_t end = kept_.size();
    for (std::size_t k = 0; k < pattern_.size(); ++k) end = TokenStartBefore(end);
    kept_.resize(end);
    while (splits_.size() > splitsFrom_ && splits_.back() >= keptBase_ + end) splits_.pop_back();
    if (once_) {
      // Nothing before the replacement or in it takes part in a later occurrence.
      if (!written_.empty() && written_[0] == '\n') MarkLoneLf();
      kept_ += written_;
      state_ = 0;
      Trim();
      return;
    }
    // The matching state in front of the replacement, from the tokens a partial occurrence can
    // span.
    std::size_t from = kept_.size(), tokens = 0;
    while (tokens + 1 < pattern_.size() && from > 0) {
      from = TokenStartBefore(from);
      ++tokens;
    }
    if (tokens + 1 < pattern_.size() && keptBase_ > 0) throw WindowExceeded{};
    state_ = 0;
    for (std::size_t i = from, n; i < kept_.size(); i += n)
      state_ = Step(pattern_, fail_, state_, KeptTokenAt(i, n));
    pending_.insert(pending_.end(), replacement_.rbegin(), replacement_.rend());
  }

  const std::vector<Token> pattern_;
  const std::vector<std::uint32_t> fail_;
  const std::string replace_;
  const std::size_t window_;
  std::string head_;
  bool once_ = false;

  Reader* in_ = nullptr;
  Output* out_ = nullptr;
  bool begun_ = false;
  std::size_t count_ = 0, bound_ = 0;
  std::uint32_t state_ = 0;
  std::vector<Token> replacement_;
  std::string written_;
  std::string kept_;                   // the end of the result so far
  std::uint64_t keptBase_ = 0;         // where kept_ starts in the result
  std::vector<std::uint64_t> splits_;  // an LF right after a CR that is a token of its own
  std::size_t splitsFrom_ = 0;
  std::vector<Token> pending_;  // input in front of the file's rest, last token first
  char* buf_ = nullptr;  // the thread's Scratch::Piece
  std::size_t bufSize_ = 0;
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
};

// The count of the whole file, and its new bytes through out when given.
std::size_t ReplaceStream(Reader& in, Output* out, std::string_view find, std::string_view replace,
                          std::size_t window) {
  try {
    return Cascade(find, replace, window).Run(in, out);
  } catch (const WindowExceeded&) {
    return Cascade(find, replace, std::numeric_limits<std::size_t>::max() / 4).Run(in, out);
  }
}

class StringOutput : public Output {
 public:
  StringOutput(Reader& in, std::string& out) : in_(in), out_(out) {}
  void Begin(std::uint64_t prefix) override {
    out_.assign(prefix, '\0');
    in_.ReadAt(out_.data(), prefix, 0);
  }
  void Write(std::string_view bytes) override { out_.append(bytes); }

 private:
  Reader& in_;
  std::string& out_;
};

}  // namespace

Replaced ReplaceAll(std::string_view file, std::string_view find, std::string_view replace,
                    std::size_t window) {
  Replaced result;
  if (find.empty()) return result;
  ViewReader in(file);
  StringOutput out(in, result.bytes);
  result.count = ReplaceStream(in, &out, find, replace, window);
  if (result.count == 0) result.bytes.clear();
  return result;
}

namespace {

std::string Reason() { return std::strerror(errno); }

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw fileio::FileError(path, {}, reason);
}

class FdReader : public Reader {
 public:
  FdReader(int fd, std::uint64_t size, const std::string& path) : fd_(fd), size_(size), path_(path) {}
  std::size_t Read(char* buf, std::size_t cap) override {
    const std::size_t n = ReadAt(buf, cap, pos_);
    pos_ += n;
    return n;
  }
  std::size_t ReadAt(char* buf, std::size_t cap, std::uint64_t offset) override {
    for (;;) {
      const ssize_t n = pread(fd_, buf, cap, static_cast<off_t>(offset));
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) Fail(path_, Reason());
    }
  }
  void Rewind() override { pos_ = 0; }
  std::uint64_t Size() const override { return size_; }

 private:
  int fd_;
  std::uint64_t size_;
  std::uint64_t pos_ = 0;
  const std::string& path_;
};

// A file read and replaced whose new content waits in a temporary file beside it (or beside
// the target of a link) for the rename that puts it in place.
struct Prepared {
  std::string path;  // as reported
  FileResult result;
  std::string skipped;  // why the file was left alone, when it was
  dev_t device = 0;
  ino_t inode = 0;  // the file's own
  fileio::Rewrite rewrite;

  bool Pending() const { return rewrite.Pending(); }
  void Commit() { rewrite.Commit(); }
};

// The new bytes of a file go to a temporary file beside it, made at the first replacement: the
// read-only refusal comes first, and files without the text get no temporary file at all.
class RewriteOutput : public Output {
 public:
  RewriteOutput(Prepared& p, Reader& in, int dirFd, const std::string& name, const struct stat& st,
                Sha256* hash)
      : p_(p), in_(in), dirFd_(dirFd), name_(name), st_(st), hash_(hash) {}
  void Begin(std::uint64_t prefix) override {
    fileio::CheckWritable(st_, dirFd_, name_, p_.path);
    p_.rewrite = fileio::Rewrite(dirFd_, name_, p_.path,
                                 fileio::Rewrite::Keep::Of(st_));
    const std::size_t size = std::min<std::uint64_t>(prefix, std::uint64_t(1) << 20);
    char* buf = ScratchBuffer(Scratch::Copy, size);
    for (std::uint64_t at = 0; at < prefix;) {
      const std::size_t n = in_.ReadAt(buf, std::min<std::uint64_t>(size, prefix - at), at);
      if (n == 0) Fail(p_.path, "the file became shorter while it was read");
      Write(std::string_view(buf, n));
      at += n;
    }
  }
  void Write(std::string_view bytes) override {
    p_.rewrite.Write(bytes);
    if (hash_) hash_->Update(bytes);
  }

 private:
  Prepared& p_;
  Reader& in_;
  int dirFd_;
  const std::string& name_;
  const struct stat& st_;
  Sha256* hash_;
};

// What a run asks beyond the plain replacement.
struct Extras {
  const Matcher* matcher = nullptr;
  bool skipBinary = false;
  const RunEvents* events = nullptr;
};

bool NulNearStart(int fd, const std::string& path) {
  char buf[8192];
  for (;;) {
    const ssize_t n = pread(fd, buf, sizeof buf, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) Fail(path, Reason());
    return std::memchr(buf, '\0', static_cast<std::size_t>(n)) != nullptr;
  }
}

using FileIds = std::set<std::pair<dev_t, ino_t>>;

// Reads the file and replaces; when something was replaced and write is set, its new content
// goes into a temporary file that Commit renames over it. dirFd and name reach the file (dirFd
// may be AT_FDCWD with name the path). skip: files already rewritten in this run; a listing
// read while files are replaced in its folder may show their new entries, and the temporary
// files of rewrites, which are skipped.
Prepared Prepare(const std::string& path, int dirFd, const std::string& name, std::string_view find,
                 std::string_view replace, bool write, const FileIds* skip = nullptr,
                 const std::string& root = "/", const Extras& extras = {}) {
  Prepared p;
  p.path = path;
  fileio::Fd pathDir;
  if (dirFd == AT_FDCWD) {
    const std::string folder = fileio::FolderOf(name);
    try {
      pathDir = fileio::OpenFolder(folder.empty() ? std::string(".") : folder);
    } catch (const fileio::FileError& e) {
      Fail(path, e.Reason());
    }
    dirFd = pathDir.Get();
  }
  const std::string base = fileio::LeafOf(name);
  struct stat st;
  if (fstatat(dirFd, base.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (skip && errno == ENOENT && fileio::IsTemporaryName(base)) return p;
    Fail(path, Reason());
  }
  fileio::Fd targetDir;
  int folder = dirFd;
  std::string leaf = base;
  if (S_ISLNK(st.st_mode)) {
    // A link to a file: its target is read and rewritten, the link stays as it is.
    fileio::LinkTarget link = fileio::FollowLink(dirFd, base, path, root);
    if (!link.leftAlone.empty()) {
      // Passed by, like anything else that is not a file of the folder.
      p.result.regular = false;
      p.skipped = std::move(link.leftAlone);
      return p;
    }
    const std::string& target = link.path;
    targetDir = fileio::OpenFolder(fileio::FolderOf(target));
    folder = targetDir.Get();
    leaf = fileio::LeafOf(target);
    if (fstatat(folder, leaf.c_str(), &st, 0) != 0) Fail(path, Reason());
  }
  if (!S_ISREG(st.st_mode)) {
    p.result.regular = false;
    return p;
  }
  // Opened without following a link and without waiting: should something other than the
  // regular file checked above have taken its place, the open fails or returns at once, and
  // the check below turns it away unread.
  const fileio::Fd in(openat(folder, leaf.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
  if (!in.Valid()) Fail(path, Reason());
  if (fstat(in.Get(), &st) != 0) Fail(path, Reason());
  if (!S_ISREG(st.st_mode)) {
    p.result.regular = false;
    return p;
  }
  if (skip && skip->count({st.st_dev, st.st_ino})) return p;
  p.device = st.st_dev;
  p.inode = st.st_ino;
  if (extras.skipBinary && NulNearStart(in.Get(), path)) {
    p.skipped = kBinarySkipped;
    return p;
  }
  const auto* onContent = extras.events && extras.events->onContent ? &extras.events->onContent : nullptr;
  const auto* beforeRewrite =
      extras.events && extras.events->beforeRewrite ? &extras.events->beforeRewrite : nullptr;
  if (extras.matcher || onContent) {
    // Read whole: a pattern needs the file at once, a preview its old and new bytes.
    const std::string before = fileio::ReadWhole(in.Get(), path, fileio::kInputLimit);
    Replaced r;
    try {
      r = extras.matcher ? extras.matcher->Replace(before) : ReplaceAll(before, find, replace);
    } catch (const MatchFailure& e) {
      Fail(path, e.what());
    }
    p.result.replacements = r.count;
    if (r.count == 0) return p;
    const std::string target = fileio::PathOf(in.Get());
    if (onContent) (*onContent)(FileContent{path, target, r.count, before, r.bytes, st.st_mode});
    if (!write) return p;
    fileio::CheckWritable(st, folder, leaf, path);
    p.rewrite = fileio::Rewrite(folder, leaf, path, fileio::Rewrite::Keep::Of(st));
    p.rewrite.Write(r.bytes);
    p.rewrite.Seal();
    if (beforeRewrite) (*beforeRewrite)(path, target, in.Get(), st, Sha256Of(r.bytes));
    return p;
  }
  Sha256 hash;
  FdReader reader(in.Get(), static_cast<std::uint64_t>(st.st_size), path);
  RewriteOutput output(p, reader, folder, leaf, st, beforeRewrite ? &hash : nullptr);
  p.result.replacements =
      ReplaceStream(reader, write ? &output : nullptr, find, replace, kReplaceWindow);
  if (p.Pending()) {
    p.rewrite.Seal();
    if (beforeRewrite) (*beforeRewrite)(path, fileio::PathOf(in.Get()), in.Get(), st, hash.Finish());
  }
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
    bytes_ += p.rewrite.Bytes();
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
    if (failure_) throw fileio::FileError(*failure_);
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
        e.p.rewrite.Finish(e.syncError);
        Report(Row{e.file, e.p.result.replacements});
      } catch (const std::exception& x) {
        error = x.what();
      }
      lock.lock();
      if (error) failure_ = error;
      bytes_ -= e.p.rewrite.Bytes();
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
      lock.unlock();
      const int error = e->p.rewrite.Sync();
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
  Prepared p = Prepare(path, AT_FDCWD, path, find, replace, write);
  if (p.Pending()) p.Commit();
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

  // A pattern that does not compile is refused before any file is read.
  std::optional<Matcher> matcher;
  if (options.match.Any()) matcher.emplace(options.find, options.replace, options.match);
  const Extras extras{matcher ? &*matcher : nullptr, options.skipBinary, &events};
  CommitQueue commits(events.onRow);
  FileIds rewritten;
  std::string root = "/";
  try {
    root = fileio::ResolvedFolder(options.root);
  } catch (const fileio::FileError&) {
    // The walk reports the folder it cannot open.
  }
  struct Stop {};
  finder.OnFileFound = [&](const filesearch::TFileInformations& file) {
    if (events.stopRequested && events.stopRequested()) throw Stop{};
    commits.Check();
    const std::string path = file.Path + file.Name;
    Prepared p;
    try {
      p = file.DirFd >= 0 ? Prepare(path, file.DirFd, file.Name, options.find, options.replace,
                                    !options.dryRun, &rewritten, root, extras)
                          : Prepare(path, AT_FDCWD, path, options.find, options.replace,
                                    !options.dryRun, &rewritten, root, extras);
    } catch (const RunawayReplace& e) {
      commits.Finish();
      Fail(path, e.what());
    } catch (const fileio::FileError&) {
      commits.Finish();
      throw;
    }
    if (!p.skipped.empty() && events.onSkipped) events.onSkipped(path, p.skipped);
    if (p.result.replacements == 0) return;
    // The same file reached again through a link is not replaced or listed twice.
    rewritten.insert({p.device, p.inode});
    if (!p.Pending()) {
      commits.Report(Row{file, p.result.replacements});
      return;
    }
    rewritten.insert({p.rewrite.Device(), p.rewrite.Inode()});
    commits.Add(std::move(p), file);
  };
  try {
    outcome.walkOk = finder.Execute();
    outcome.failedFolder = finder.FailedFolder();
    outcome.failedError = finder.FailedError();
    commits.Finish();
  } catch (const Stop&) {
    outcome.stopped = true;
    try {
      commits.Finish();
    } catch (const fileio::FileError& e) {
      outcome.fileError = e.what();
    }
  } catch (const fileio::FileError& e) {
    outcome.fileError = e.what();
  } catch (...) {
    // Another failure (an invalid mask) ends the run too; what was done before it stands.
    try {
      commits.Finish();
    } catch (const fileio::FileError&) {
    }
    throw;
  }
  return outcome;
}

}  // namespace swapcore
