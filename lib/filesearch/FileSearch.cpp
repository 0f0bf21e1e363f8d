#include "FileSearch.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>

namespace filesearch {
namespace {

SYSTEMTIME ToLocal(const statx_timestamp& ts) {
  const time_t seconds = static_cast<time_t>(ts.tv_sec);
  tm local{};
  localtime_r(&seconds, &local);
  SYSTEMTIME st{};
  st.wYear = static_cast<std::uint16_t>(local.tm_year + 1900);
  st.wMonth = static_cast<std::uint16_t>(local.tm_mon + 1);
  st.wDayOfWeek = static_cast<std::uint16_t>(local.tm_wday);
  st.wDay = static_cast<std::uint16_t>(local.tm_mday);
  st.wHour = static_cast<std::uint16_t>(local.tm_hour);
  st.wMinute = static_cast<std::uint16_t>(local.tm_min);
  st.wSecond = static_cast<std::uint16_t>(local.tm_sec);
  st.wMilliseconds = static_cast<std::uint16_t>(ts.tv_nsec / 1000000);
  return st;
}

std::uint32_t TypeBits(mode_t mode) {
  if (S_ISDIR(mode)) return faDirectory;
  if (S_ISREG(mode)) return faArchive;
  if (S_ISLNK(mode)) return 0;
  return faSysFile;
}

struct DirCloser {
  void operator()(DIR* d) const { closedir(d); }
};
using Listing = std::unique_ptr<DIR, DirCloser>;

// The root may itself be a link to a folder (the user named it); every folder below is opened
// without following links, so a link swapped in after listing cannot lead the walk elsewhere.
Listing OpenFolder(const std::string& path, bool isRoot) {
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  if (!isRoot) flags |= O_NOFOLLOW;
  const int fd = open(path.c_str(), flags);
  if (fd < 0) return nullptr;
  DIR* dir = fdopendir(fd);
  if (!dir) close(fd);
  return Listing(dir);
}

// One entry of the current folder, its data read from the file system only when a test or
// the record needs it.
class Entry {
 public:
  Entry(int dirFd, const dirent* d) : dirFd_(dirFd), name_(d->d_name), type_(d->d_type) {}

  const char* Name() const { return name_; }

  // A real folder, not a link to one: the walk descends only into these.
  bool IsFolder() {
    if (type_ == DT_UNKNOWN) {
      struct statx sx{};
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

  const TFileInformations& Info() {
    if (!filled_) Fill();
    return info_;
  }
  TFileInformations& MutableInfo() {
    if (!filled_) Fill();
    return info_;
  }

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

  void Fill() {
    filled_ = true;
    info_.Name = name_;
    constexpr unsigned kWanted =
        STATX_TYPE | STATX_MODE | STATX_SIZE | STATX_ATIME | STATX_MTIME | STATX_CTIME |
        STATX_BTIME;
    struct statx sx{};
    // A link reports its target; a dangling link reports itself.
    int rc = statx(dirFd_, name_, AT_NO_AUTOMOUNT, kWanted, &sx);
    if (rc != 0) rc = statx(dirFd_, name_, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kWanted, &sx);
    std::uint32_t attr = name_[0] == '.' ? faHidden : 0;
    if (rc != 0) {
      // Gone since the listing: what the listing said is all there is.
      info_.Attr = CheapBits();
      return;
    }
    attr |= TypeBits(sx.stx_mode);
    if (!(sx.stx_mode & S_IWUSR) && !S_ISLNK(sx.stx_mode)) attr |= faReadOnly;
    info_.Attr = attr;
    info_.FullSize = static_cast<std::int64_t>(sx.stx_size);
    info_.Size = static_cast<std::int32_t>(static_cast<std::uint32_t>(sx.stx_size));
    info_.CreationTime = ToLocal((sx.stx_mask & STATX_BTIME) ? sx.stx_btime : sx.stx_ctime);
    info_.LastAccessTime = ToLocal(sx.stx_atime);
    info_.LastWriteTime = ToLocal(sx.stx_mtime);
  }

  int dirFd_;
  const char* name_;
  unsigned char type_;
  bool filled_ = false;
  TFileInformations info_;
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

bool TFileSearch::Execute() {
  const auto start = std::chrono::steady_clock::now();
  TStatistics stats;
  bool ok = true;

  std::vector<TMask> masks, excluded;
  masks.reserve(Masks.size());
  for (const std::string& m : Masks) masks.emplace_back(m);
  for (const std::string& m : Excluded) excluded.emplace_back(m);
  bool starDotStar = false;
  for (const std::string& m : Masks) starDotStar |= m == "*.*";

  std::uint32_t wanted = 0;
  if (LookForReadOnly) wanted |= faReadOnly;
  if (LookForHidden) wanted |= faHidden;
  if (LookForSystem) wanted |= faSysFile;
  if (LookForDirectory) wanted |= faDirectory;
  if (LookForArchive) wanted |= faArchive;

  std::deque<std::string> queue;
  std::string folder = RootPath;
  bool isRoot = true;
  for (;;) {
    if (ChangeFolder) ChangeFolder(folder);
    if (folder.empty()) {
      ok = false;
      break;
    }
    Listing listing = OpenFolder(folder, isRoot);
    if (!listing) {
      ok = false;
      break;
    }
    if (folder.back() != '/') folder += '/';
    const int dirFd = dirfd(listing.get());
    bool folderHasFiles = false;

    for (;;) {
      errno = 0;
      const dirent* d = readdir(listing.get());
      if (!d) {
        // A listing that breaks off part-way is as unusable as one that never started.
        if (errno != 0) ok = false;
        break;
      }
      const char* n = d->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;

      Entry entry(dirFd, d);
      const bool isFolder = entry.IsFolder();
      if (isFolder && IncludeSubfolders) queue.push_back(folder + n);

      // Attribute test: settled from the listing where it can be; read-only and links need
      // the entry's data.
      bool passes = false;
      if (entry.TypeKnown()) {
        const std::uint32_t cheap = entry.CheapBits();
        passes = (cheap & wanted) != 0 || (LookForAnyFile && !isFolder);
        if (!passes && LookForReadOnly) passes = (entry.Info().Attr & wanted) != 0;
      } else {
        const std::uint32_t attr = entry.Info().Attr;
        passes = (attr & wanted) != 0 || (LookForAnyFile && !(attr & faDirectory));
      }
      if (!passes) continue;

      if (DateFilterOn) {
        const TFileInformations& info = entry.Info();
        const TDate days[3] = {DayOf(info.CreationTime), DayOf(info.LastWriteTime),
                               DayOf(info.LastAccessTime)};
        bool any = false;
        for (int k = 0; k < 3; ++k) {
          const bool counts = DateAccess == dfakAnyFiles || (DateAccess == dfakCreatedFiles && k == 0) ||
                              (DateAccess == dfakModifiedFiles && k == 1) ||
                              (DateAccess == dfakOpenedFiles && k == 2);
          if (counts && DayPasses(DateKind, days[k], FirstDate, SecondDate)) any = true;
        }
        if (!any) continue;
      }
      if (SizeFilterOn) {
        // The whole size: a file of 4 GiB and a few bytes is not a small file.
        const std::int64_t size = entry.Info().FullSize;
        if (SizeKind == sfkSmallerOrEqualTo ? size > SizeLimit : size < SizeLimit) continue;
      }
      if (AnyMatches(excluded, n)) continue;
      const bool directory = entry.Info().Attr & faDirectory;
      if (!AnyMatches(masks, n) && !(directory && starDotStar)) continue;

      TFileInformations& info = entry.MutableInfo();
      info.Path = folder;
      if (AcceptFile && !AcceptFile(info)) continue;
      if (directory) {
        ++stats.DirectoriesFound;
      } else {
        ++stats.FilesFound;
        if (!folderHasFiles) ++stats.FoldersWithFiles;
        folderHasFiles = true;
      }
      if (FileFound) FileFound(info);
    }
    listing.reset();
    if (!ok || queue.empty()) break;
    folder = std::move(queue.front());
    queue.pop_front();
    isRoot = false;
  }

  stats.ElapsedMs = static_cast<std::int32_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                            start)
          .count());
  if (Statistics) Statistics(stats);
  return ok;
}

TFileFinder::TFileFinder() : DateFilterFirstDate(Today()), DateFilterSecondDate(DateFilterFirstDate) {}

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
  // Bound per run rather than at construction, so that a copied component calls its own events.
  e.FileFound = [this](const TFileInformations& f) {
    if (OnFileFound) OnFileFound(f);
  };
  e.AcceptFile = [this](const TFileInformations& f) { return OnAcceptFile ? OnAcceptFile(f) : true; };
  e.ChangeFolder = [this](const std::string& p) {
    if (OnChangeFolder) OnChangeFolder(p);
  };
  e.Statistics = [this](const TStatistics& s) {
    if (OnStatistics) OnStatistics(s);
  };
  return e.Execute();
}

}  // namespace filesearch
