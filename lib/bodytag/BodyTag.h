// The body tag composer: colour texts, the composed tag, the preview page, and the insertion of
// a tag into HTML files in place of the "%bodytag%" placeholder.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <set>
#include <utility>

#include <sys/types.h>
#include <string>
#include <string_view>
#include <vector>

namespace bodytag {

inline constexpr char kPlaceholder[] = "%bodytag%";
inline constexpr char kPreviewFile[] = "preview.html";
inline constexpr char kMustSelectFile[] = "Must select a file first";

// "#RRGGBB" of a colour held with red in the low byte, green in the middle, blue in the high.
std::string ColorToHex(std::uint32_t colour);

// The five stored colour texts (bgcolor, text, link, vlink, alink) and the six margin texts
// (leftmargin, rightmargin, topmargin, bottommargin, marginwidth, marginheight), as typed.
struct TagValues {
  std::array<std::string, 5> colours;
  std::string leftmargin = "10", rightmargin = "10", topmargin = "15", bottommargin = "15",
              marginwidth = "0", marginheight = "0";
};
// "<body bgcolor=\"…\" text=\"…\" … marginheight=\"…\">" on one line.
std::string ComposeTag(const TagValues& values);
// The tag box's text after "Create Tag": the tag followed by CR LF.
std::string CreatedTagText(const TagValues& values);

// The address of the middle link of the preview page's link row.
inline constexpr char kPreviewSearchAddress[] = "https://duckduckgo.com/";
// The preview page's lines, each ended by CR LF; tagBoxText is the tag box's whole text, whose
// own line breaks (CR LF, LF or CR) are written as CR LF too.
std::string PreviewPage(std::string_view tagBoxText);

// The names (without folder) of the folder's HTML files: masks "*.html", "*.htm", "*.shtml" in
// that order, whole names ignoring ASCII case, ordinary visible regular files only, in the file
// system's order within each mask. Throws fileio::FileError when the folder cannot be listed.
std::vector<std::string> ListHtmlFiles(const std::string& folder);

// Whether the file's bytes hold the placeholder (case-sensitive).
bool HoldsPlaceholder(std::string_view bytes);
// Whether the file holds the placeholder; read without waiting, so a FIFO is refused rather than
// blocking. Throws fileio::FileError naming the file and the reason.
bool FileHoldsPlaceholder(const std::string& path);
// The file's bytes with the first placeholder replaced by the tag text, whose line breaks are
// written in the file's own style (that of its first line break; CR LF when it has none);
// every other byte kept. Returns false (and leaves out untouched) when there is no placeholder.
bool InsertTag(std::string_view bytes, std::string_view tagText, std::string& out);

// Reads a file, inserts, and writes it back through a temporary file and a rename keeping its
// permissions, only when it held the placeholder. Returns whether it was written. A link stays
// a link: its target is rewritten. A read-only file (owner write bit clear, respected even by
// the superuser) is refused. Throws fileio::FileError naming the file and the reason.
bool InsertIntoFile(const std::string& path, std::string_view tagText);

// One insertion over the files of a folder. A link whose target lies outside the folder, or
// that leads to no file, is skipped with the reason; a file reached again through a link after
// it was written is left alone. Errors are fileio::FileError naming the file and the reason.
class FolderInsertion {
 public:
  explicit FolderInsertion(std::string folder);
  enum class Outcome { Written, Unchanged, Skipped };
  // name: a file of the folder, as ListHtmlFiles gives it.
  Outcome Insert(const std::string& name, std::string_view tagText);
  const std::string& SkipReason() const { return skipReason_; }

 private:
  std::string folder_, root_, skipReason_;
  std::set<std::pair<dev_t, ino_t>> done_;
};

// The two counts the window shows: listed files, and those that hold the placeholder. Each
// name is read in folder (with or without a final '/'); one that cannot be read throws
// fileio::FileError naming it.
struct FolderCounts {
  std::size_t files = 0, withPlaceholder = 0;
};
FolderCounts CountFolder(const std::string& folder, const std::vector<std::string>& names);

}  // namespace bodytag
