#include "FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>

#include "FileIo.h"

namespace filesearch {
namespace {

// Local time for many file times: the zone's offset is looked up once per hour of UTC time
// and the calendar worked out by arithmetic, instead of a full zone conversion per time.
class LocalClock {
 public:
  SYSTEMTIME Convert(const statx_timestamp& ts) {
    const std::int64_t seconds = ts.tv_sec;
    SYSTEMTIME st{};
    st.wMilliseconds = static_cast<std::uint16_t>(ts.tv_nsec / 1000000);
    long offset = 0;
    if (!OffsetFor(seconds, offset)) {
      const time_t t = static_cast<time_t>(seconds);
      tm local{};
      localtime_r(&t, &local);
      st.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
      st.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
      st.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
      st.wDay = static_cast<std::uint16_t>(local.tm_mday);
      st.wHour = static_cast<std::uint16_t>(local.tm_hour);
      st.wMinute = static_cast<std::uint16_t>(local.tm_min);
      st.wSecond = static_cast<std::uint16_t>(local.tm_sec);
      return st;
    }
    const std::int64_t local = seconds + offset;
    std::int64_t days = local / 86400, rest = local % 86400;
    if (rest < 0) {
      rest += 86400;
      --days;
    }
    st.wHour = static_cast<std::uint16_t>(rest / 3600);
    st.wMinute = static_cast<std::uint16_t>(rest / 60 % 60);
    st.wSecond = static_cast<std::uint16_t>(rest % 60);
    st.wDayOfWeek = static_cast<std::uint16_t>(((days % 7) + 11) % 7);  // 1970-01-01: Thursday
    // Days to the proleptic Gregorian calendar, in eras of 400 years starting in March.
    const std::int64_t z = days + 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    st.wDay = static_cast<std::uint16_t>(doy - (153 * mp + 2) / 5 + 1);
    st.wMonth = static_cast<std::uint16_t>(month);
    st.wYear = static_cast<std::uint16_t>(yoe + era * 400 + (month <= 2));
    return st;
  }

 private:
  struct Hour {
    std::int64_t hour = INT64_MIN;
    long offset = 0;
    bool steady = false;  // one offset for the whole hour
  };

  static long OffsetAt(std::int64_t seconds) {
    const time_t t = static_cast<time_t>(seconds);
    tm local{};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
  }

  bool OffsetFor(std::int64_t seconds, long& offset) {
    std::int64_t hour = seconds / 3600;
    if (seconds % 3600 < 0) --hour;
    for (const Hour& h : cache_)
      if (h.hour == hour) {
        offset = h.offset;
        return h.steady;
      }
    Hour& h = cache_[next_++ % std::size(cache_)];
    h.hour = hour;
    h.offset = OffsetAt(hour * 3600);
    h.steady = OffsetAt(hour * 3600 + 3599) == h.offset;
    offset = h.offset;
    return h.steady;
  }

  Hour cache_[4];
  unsigned next_ = 0;
};

std::uint32_t TypeBits(mode_t mode) {
  if (S_ISDIR(mode)) return faDirectory;
  if (S_ISREG(mode)) return faArchive;
  if (S_ISLNK(mode)) return 0;
  return faSysFile;
}

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// The folder being listed. It stays open until the next one is, so that a child of it (the
// usual next folder in a deep, narrow tree) opens from its descriptor whatever the length of
// its path; the walk never holds more than one folder open.
class Folder {
 public:
  ~Folder() { Close(); }
  Folder() = default;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The root may itself be a link to a folder (the user named it); every folder below is
  // opened without following links, so a link swapped in after listing leads nowhere.
  // parentOpen: this folder is a child of the folder open now, named name.
  bool Open(const std::string& path, bool isRoot, bool parentOpen, const char* name) {
    const int last = isRoot ? 0 : O_NOFOLLOW;
    int fd;
    if (parentOpen && fd_ >= 0)
      fd = openat(fd_, name, kFolderFlags | last);
    else
      fd = fileio::OpenFolderFd(path, last);
    const int error = errno;
    Close();
    fd_ = fd;
    errno = error;
    return fd_ >= 0;
  }
  int Fd() const { return fd_; }

 private:
  void Close() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
};

// One entry of the current folder, its data read from the file system only when a test or
// the record needs it. The record is the run's one reused buffer, so that a name or a folder
// path costs no allocation per entry.
class Entry {
 public:
  Entry(int dirFd, const char* name, unsigned char type, LocalClock& clock,
        TFileInformations& record)
      : dirFd_(dirFd), name_(name), type_(type), clock_(clock), info_(record) {}

  const char* Name() const { return name_; }

  // A real folder, not a link to one: the walk descends only into these.
  bool IsFolder() {
    if (type_ == DT_UNKNOWN) {
      struct statx sx {};
      if (statx(dirFd_, name_, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_TYPE, &sx) == 0)
        type_ = DtOf(sx.stx_mode);
    }
    return type_ == DT_DIR;
  }

  // The bits known without a stat; read-only needs one, and a link needs its target.
  bool TypeKnown() { return IsFolder() || (type_ != DT_LNK && type_ != DT_UNKNOWN); }
  std::uint32_t CheapBits() {
    std::uint32_t bits = name_[0] == '.' ? faHidden : 0;
    if (!TypeKnown()) return bits;
    if (type_ == DT_DIR) return bits | faDirectory;
    if (type_ == DT_REG) return bits | faArchive;
    return bits | faSysFile;
  }

  TFileInformations& Info() {
    if (!filled_) Fill();
    return info_;
  }
  // Only what the listing gave, unless a test has already read the rest.
  TFileInformations& Listed() {
    if (!filled_) FromListing();
    return info_;
  }
  // Removed between the listing and the reading of its data.
  bool Gone() const { return gone_; }

 private:
  static unsigned char DtOf(mode_t mode) {
    if (S_ISDIR(mode)) return DT_DIR;
    if (S_ISREG(mode)) return DT_REG;
    if (S_ISLNK(mode)) return DT_LNK;
    if (S_ISFIFO(mode)) return DT_FIFO;
    if (S_ISSOCK(mode)) return DT_SOCK;
    if (S_ISCHR(mode)) return DT_CHR;
    if (S_ISBLK(mode)) return DT_BLK;
    return DT_UNKNOWN;
  }

  void FromListing() {
    info_.Name = name_;
    info_.Attr = CheapBits();
    info_.Size = 0;
    info_.FullSize = 0;
    info_.CreationTime = info_.LastAccessTime = info_.LastWriteTime = SYSTEMTIME{};
  }

  void Fill() {
    filled_ = true;
    constexpr unsigned kWanted = STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME |
                                 STATX_CTIME | STATX_BTIME;
    struct statx sx {};
    // A link reports its target; a dangling link reports itself.
    int rc = statx(dirFd_, name_, AT_NO_AUTOMOUNT, kWanted, &sx);
    if (rc != 0) rc = statx(dirFd_, name_, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &sx);
    if (rc != 0) {
      gone_ = errno == ENOENT;
      FromListing();
      return;
    }
    info_.Name = name_;
    std::uint32_t attr = name_[0] == '.' ? faHidden : 0;
    attr |= TypeBits(sx.stx_mode);
    if (!(sx.stx_mode & S_IWUSR) && !S_ISLNK(sx.stx_mode)) attr |= faReadOnly;
    info_.Attr = attr;
    info_.FullSize = static_cast<std::int64_t>(sx.stx_size);
    info_.Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(sx.stx_size));
    info_.CreationTime = clock_.Convert((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
    info_.LastAccessTime = clock_.Convert(sx.stx_atime);
    info_.LastWriteTime = clock_.Convert(sx.stx_mtime);
  }

  int dirFd_;
  const char* name_;
  unsigned char type_;
  LocalClock& clock_;
  TFileInformations& info_;
  bool filled_ = false;
  bool gone_ = false;
};

bool DayPasses(TDateFilterKind kind, const TDate& day, const TDate& first, const TDate& second) {
  switch (kind) {
    case dfkBetween:
      return first <= day && day <= second;
    case dfkBefore:
      return day < first;
    case dfkAfter:
      return day > first;
    case dfkSame:
      return day == first;
  }
  return false;
}

bool AnyMatches(const std::vector<TMask>& masks, std::string_view name) {
  for (const TMask& m : masks)
    if (m.Matches(name)) return true;
  return false;
}

}  // namespace

TDate Today() {
  const time_t now = time(nullptr);
  tm local{};
  localtime_r(&now, &local);
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

namespace {

// The settings of one run in the form the tests use.
struct Tests {
  explicit Tests(const TFileSearch& search) : s(search) {
    for (const std::string& m : s.Masks) {
      masks.emplace_back(m);
      starDotStar |= m == "*.*";
    }
    for (const std::string& m : s.Excluded) excluded.emplace_back(m);
    if (s.LookForReadOnly) wanted |= faReadOnly;
    if (s.LookForHidden) wanted |= faHidden;
    if (s.LookForSystem) wanted |= faSysFile;
    if (s.LookForDirectory) wanted |= faDirectory;
    if (s.LookForArchive) wanted |= faArchive;
  }

  // The attribute test, settled from the listing where it can be: read-only and links need
  // the entry's data.
  bool AttributesPass(Entry& entry) const {
    if (entry.TypeKnown()) {
      if ((entry.CheapBits() & wanted) || (s.LookForAnyFile && !entry.IsFolder())) return true;
      return s.LookForReadOnly && (entry.Info().Attr & wanted);
    }
    const std::uint32_t attr = entry.Info().Attr;
    return (attr & wanted) || (s.LookForAnyFile && !(attr & faDirectory));
  }

  bool DatePasses(const TFileInformations& info) const {
    const TDate days[3] = {DayOf(info.CreationTime), DayOf(info.LastWriteTime),
                           DayOf(info.LastAccessTime)};
    const TDateFilterAccessKind picks[3] = {dfakCreatedFiles, dfakModifiedFiles, dfakOpenedFiles};
    for (int k = 0; k < 3; ++k)
      if ((s.DateAccess == dfakAnyFiles || s.DateAccess == picks[k]) &&
          DayPasses(s.DateKind, days[k], s.FirstDate, s.SecondDate))
        return true;
    return false;
  }

  // The whole size is compared: a file of 4 GiB and a few bytes is not a small file.
  bool SizePasses(std::int64_t size) const {
    return s.SizeKind == sfkSmallerOrEqualTo ? size <= s.SizeLimit : size >= s.SizeLimit;
  }

  bool Accepts(Entry& entry, bool& directory) const {
    if (!AttributesPass(entry)) return false;
    if (s.DateFilterOn && !DatePasses(entry.Info())) return false;
    if (s.SizeFilterOn && !SizePasses(entry.Info().FullSize)) return false;
    if (AnyMatches(excluded, entry.Name())) return false;
    directory = entry.TypeKnown() ? entry.IsFolder() : (entry.Info().Attr & faDirectory) != 0;
    return AnyMatches(masks, entry.Name()) || (directory && starDotStar);
  }

  const TFileSearch& s;
  std::vector<TMask> masks, excluded;
  bool starDotStar = false;
  std::uint32_t wanted = 0;
};

}  // namespace

bool TFileSearch::Execute() {
  CheckMasks(Masks);
  CheckMasks(Excluded);
  const auto start = std::chrono::steady_clock::now();
  TStatistics stats;
  bool ok = true;
  FailedFolder.clear();
  FailedError = 0;
  const Tests tests(*this);
  // A folder waiting to be listed: its path, and where its name starts in it. parent counts
  // the folders listed before the one that holds it.
  struct Queued {
    std::string path;
    std::size_t nameAt = 0;
    std::uint64_t parent = 0;
  };
  std::deque<Queued> queue;
  std::vector<char> buffer(1 << 16);
  LocalClock clock;
  TFileInformations record;
  Folder listing;
  std::uint64_t listed = 0;  // folders opened so far

  Queued next{RootPath};
  for (bool isRoot = true;; isRoot = false) {
    std::string folder = std::move(next.path);
    if (ChangeFolder) ChangeFolder(folder);
    if (folder.empty()) {
      ok = false;
      FailedError = EINVAL;
      break;
    }
    const bool fromParent = !isRoot && next.parent == listed;
    if (!listing.Open(folder, isRoot, fromParent, folder.c_str() + next.nameAt)) {
      ok = false;
      FailedError = errno;
      FailedFolder = folder;
      break;
    }
    ++listed;
    const bool slashAdded = folder.back() != '/';
    if (slashAdded) folder += '/';
    record.Path = folder;
    bool folderHasFiles = false;

    // The whole listing is read before any entry is handled: a handler that rewrites a file
    // through a new one renamed over it must not make the file turn up again further on.
    std::size_t size = 0;
    for (;;) {
      if (buffer.size() - size < 32768) buffer.resize(buffer.size() * 2);
      const ssize_t got = getdents64(listing.Fd(), buffer.data() + size, buffer.size() - size);
      if (got < 0) {
        // A listing that breaks off part-way is as unusable as one that never started.
        ok = false;
        FailedError = errno;
        FailedFolder = folder.substr(0, folder.size() - slashAdded);
        break;
      }
      if (got == 0) break;
      size += static_cast<std::size_t>(got);
    }
    if (!ok) break;

    for (std::size_t at = 0; at < size;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + at);
      at += d->d_reclen;
      const char* n = d->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;

      Entry entry(listing.Fd(), n, d->d_type, clock, record);
      if (IncludeSubfolders && entry.IsFolder()) queue.push_back({folder + n, folder.size(), listed});
      bool directory = false;
      if (!tests.Accepts(entry, directory)) continue;

      TFileInformations& info = ReadDetails ? entry.Info() : entry.Listed();
      // A file a handler replaced or removed since the listing is not reported.
      if (entry.Gone()) continue;
      if (AcceptFile && !AcceptFile(info)) continue;
      if (directory) {
        ++stats.DirectoriesFound;
      } else {
        ++stats.FilesFound;
        if (!folderHasFiles) ++stats.FoldersWithFiles;
        folderHasFiles = true;
      }
      if (FileFound) {
        info.DirFd = listing.Fd();
        FileFound(info);
        info.DirFd = -1;
      }
    }
    if (queue.empty()) break;
    next = std::move(queue.front());
    queue.pop_front();
  }

  stats.ElapsedMs = static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                  std::chrono::steady_clock::now() - start)
                                                  .count());
  if (Statistics) Statistics(stats);
  return ok;
}

std::string ListingFailure(const std::string& folder, int error) {
  return "cannot list " + folder + ": " + std::strerror(error);
}

TFileFinder::TFileFinder()
    : DateFilterFirstDate(Today()), DateFilterSecondDate(DateFilterFirstDate) {}

bool TFileFinder::Execute() {
  TFileSearch& e = engine_;
  e.IncludeSubfolders = SearchOptions & Bit(okIncludeSubfolder);
  e.LookForReadOnly = SearchOptions & Bit(okLookForReadOnlyFile);
  e.LookForHidden = SearchOptions & Bit(okLookForHiddenFile);
  e.LookForSystem = SearchOptions & Bit(okLookForSystemFile);
  e.LookForDirectory = SearchOptions & Bit(okLookForDirectory);
  e.LookForArchive = SearchOptions & Bit(okLookForArchiveFile);
  e.LookForAnyFile = SearchOptions & Bit(okLookForAnyFile);
  e.DateFilterOn = FilterKind & Bit(fkFilterOnDate);
  e.DateAccess = DateFilterFileAccess;
  e.DateKind = DateFilterKind;
  e.FirstDate = DateFilterFirstDate;
  e.SecondDate = DateFilterSecondDate;
  e.SizeFilterOn = FilterKind & Bit(fkFilterOnSize);
  e.SizeKind = SizeFilterKind;
  e.SizeLimit = SizeFilterSize;
  e.Excluded = ExcludedFiles;
  e.Masks = FileNames;
  e.ReadDetails = ReadDetails;
  // Bound per run rather than at construction, so that a copied component calls its own events.
  e.FileFound = [this](const TFileInformations& f) {
    if (OnFileFound) OnFileFound(f);
  };
  e.AcceptFile = [this](const TFileInformations& f) {
    return OnAcceptFile ? OnAcceptFile(f) : true;
  };
  e.ChangeFolder = [this](const std::string& p) {
    if (OnChangeFolder) OnChangeFolder(p);
  };
  e.Statistics = [this](const TStatistics& s) {
    if (OnStatistics) OnStatistics(s);
  };
  return e.Execute();
}

}  // namespace filesearch
