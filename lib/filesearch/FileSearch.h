// The breadth-first file search: a walk from a root folder that tests every entry against
// name masks, exclusion masks, attribute options and optional date and size filters, and
// reports the accepted ones through events.
#pragma once

#include <compare>
#include <cstdint>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace filesearch {

enum TOptionsKind : std::uint8_t {
  okIncludeSubfolder,
  okLookForReadOnlyFile,
  okLookForHiddenFile,
  okLookForSystemFile,
  okLookForDirectory,
  okLookForArchiveFile,
  okLookForAnyFile
};
enum TFilterKind : std::uint8_t { fkFilterOnDate, fkFilterOnSize };
enum TDateFilterAccessKind : std::uint8_t {
  dfakCreatedFiles,
  dfakModifiedFiles,
  dfakOpenedFiles,
  dfakAnyFiles
};
enum TDateFilterKind : std::uint8_t { dfkBetween, dfkBefore, dfkAfter, dfkSame };
enum TSizeFilterKind : std::uint8_t { sfkSmallerOrEqualTo, sfkBiggerOrEqualTo };

// Sets held in one byte, bit n for the member of ordinal n.
using TOptions = std::uint8_t;
using TFilter = std::uint8_t;
constexpr std::uint8_t Bit(unsigned member) { return std::uint8_t(1u << member); }
inline constexpr TOptions kAllOptions = 127;

// Attribute bits as the listing reports them. On Linux: read-only = the owner's write bit is
// clear; hidden = the name begins with "."; system = neither a regular file, a folder nor a
// link (FIFO, device, socket); directory; archive = a regular file. A link to a file or a
// folder carries its target's bits.
inline constexpr std::uint32_t faReadOnly = 0x01, faHidden = 0x02, faSysFile = 0x04,
                               faDirectory = 0x10, faArchive = 0x20;

struct SYSTEMTIME {
  std::uint16_t wYear, wMonth, wDayOfWeek, wDay, wHour, wMinute, wSecond, wMilliseconds;
};

struct TFileInformations {
  std::string Name;
  std::string Path;  // the folder, ending in '/'
  std::uint32_t Attr = 0;
  std::int32_t Size = 0;      // the low 32 bits of the size
  std::int64_t FullSize = 0;  // the whole size (an addition: sizes of 2 GiB and more)
  // Local times: creation is the birth time where the file system records one, else the time
  // of the last status change.
  SYSTEMTIME CreationTime{}, LastAccessTime{}, LastWriteTime{};
  // The listed folder's descriptor, valid only during the FileFound event (-1 otherwise): a
  // handler opens the entry with openat(DirFd, Name), which also works where Path + Name is
  // longer than the system takes. A handler that needs it later duplicates it.
  int DirFd = -1;
};

struct TStatistics {
  std::int32_t FilesFound = 0, FoldersWithFiles = 0, DirectoriesFound = 0, ElapsedMs = 0;
};

using TOnFileFound = std::function<void(const TFileInformations&)>;
using TOnAcceptFile = std::function<bool(const TFileInformations&)>;
using TOnChangeFolder = std::function<void(const std::string& NewPath)>;
using TOnStatistics = std::function<void(const TStatistics&)>;

// "'%s' is an invalid mask at (%d)"
class EMaskException : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A mask prepared once for many names. "*" any run of characters, "?" one character, "[abc]"
// and "[a-z]" one character of a set, "[!...]" one character outside it; ASCII letters match
// without regard to case. A mask that breaks the syntax (unclosed set, range without start or
// end, empty set) is kept and throws EMaskException from Check and Matches.
class TMask {
 public:
  explicit TMask(std::string_view mask);
  bool Matches(std::string_view name) const;
  bool Valid() const { return error_.empty(); }
  void Check() const;
  const std::string& Text() const { return text_; }

 private:
  struct Token {
    bool star = false;
    std::uint64_t set[4] = {};  // the bytes this position accepts
  };
  std::string text_;
  std::string error_;
  std::vector<Token> tokens_;
  // "*.ext" and "*.*", the usual masks, skip the general matcher.
  enum class Shape : std::uint8_t { General, AnyWithDot, StarSuffix } shape_ = Shape::General;
  std::string suffix_;  // lower-case, for StarSuffix
};

// Matches a whole name against a mask, ASCII letters without regard to case; throws
// EMaskException for a mask that breaks the syntax.
bool MatchesMask(std::string_view name, std::string_view mask);

// Throws EMaskException for the first mask of the list that breaks the syntax.
void CheckMasks(const std::vector<std::string>& masks);

// Dates of the date filter are local calendar days.
struct TDate {
  int year = 0, month = 0, day = 0;
  friend auto operator<=>(const TDate&, const TDate&) = default;
  friend bool operator==(const TDate&, const TDate&) = default;
};
TDate Today();
inline TDate DayOf(const SYSTEMTIME& t) { return {t.wYear, t.wMonth, t.wDay}; }

// The engine: flat settings and one synchronous run.
class TFileSearch {
 public:
  TFileSearch() = default;

  bool IncludeSubfolders = true;
  bool LookForReadOnly = true, LookForHidden = true, LookForSystem = true, LookForDirectory = true,
       LookForArchive = true, LookForAnyFile = true;
  bool DateFilterOn = false;
  TDateFilterAccessKind DateAccess = dfakAnyFiles;
  TDateFilterKind DateKind = dfkSame;
  TDate FirstDate, SecondDate;
  bool SizeFilterOn = false;
  TSizeFilterKind SizeKind = sfkSmallerOrEqualTo;
  std::int32_t SizeLimit = 0;
  std::vector<std::string> Masks = {"*.*"};
  std::string RootPath = "./";
  std::vector<std::string> Excluded;

  // Off: an accepted entry whose tests did not need its data carries only its name, folder
  // and the bits the listing gives (hidden, directory, archive, system), no size, times or
  // read-only bit; a caller that lists only names saves a system call per entry.
  bool ReadDetails = true;

  TOnFileFound FileFound;
  TOnAcceptFile AcceptFile;
  TOnChangeFolder ChangeFolder;
  TOnStatistics Statistics;

  // True when every folder of the walk could be listed. An empty root is refused (false,
  // nothing listed) rather than read as "/". Every mask and excluded mask is checked before
  // anything is listed: a bad one throws EMaskException and no event is called. Folders
  // whose paths are longer than the system takes in one call are opened through their
  // parents' descriptors, so trees of any depth are walked.
  bool Execute();

  // After a run that returned false: the folder that could not be listed, as the change-folder
  // event showed it, and the system's reason (an errno value; EINVAL for an empty root).
  std::string FailedFolder;
  int FailedError = 0;
};

// "cannot list FOLDER: REASON", for a run that returned false.
std::string ListingFailure(const std::string& folder, int error);


// The component: published settings copied into its engine before every run.
class TFileFinder {
 public:
  TFileFinder();
  std::string Version() const { return "TFileFinder v1.02"; }
  void SetVersion(const std::string&) {}
  TOptions SearchOptions = kAllOptions;
  TFilter FilterKind = 0;
  TDateFilterAccessKind DateFilterFileAccess = dfakAnyFiles;
  TDateFilterKind DateFilterKind = dfkSame;
  TDate DateFilterFirstDate, DateFilterSecondDate;  // today at construction
  TSizeFilterKind SizeFilterKind = sfkSmallerOrEqualTo;
  std::int32_t SizeFilterSize = 0;
  std::vector<std::string> ExcludedFiles;
  std::vector<std::string> FileNames = {"*.*"};
  std::string RootPath() const { return engine_.RootPath; }  // "./" at start
  void SetRootPath(const std::string& path) { engine_.RootPath = path; }
  TOnFileFound OnFileFound;
  TOnAcceptFile OnAcceptFile;
  TOnChangeFolder OnChangeFolder;
  TOnStatistics OnStatistics;
  bool ReadDetails = true;  // an addition, see TFileSearch
  bool Execute();
  // The folder that ended the last run and why (see TFileSearch).
  const std::string& FailedFolder() const { return engine_.FailedFolder; }
  int FailedError() const { return engine_.FailedError; }

 private:
  TFileSearch engine_;
};

}  // namespace filesearch
