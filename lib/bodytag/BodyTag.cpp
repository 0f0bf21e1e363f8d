/*
 * Builds a body tag from colour and margin values, lists a folder's HTML files, and swaps the
 * first placeholder in a file for the tag text. ListHtmlFiles supplies names, and CountFolder or
 * FolderInsertion::Insert then reads each file. InsertTag does the text splice in memory, and
 * InsertInto writes the result back through a temporary file beside the target. A FolderInsertion
 * remembers the device and inode of each file it wrote, so a file reached by two names is changed
 * once.
 */
#include "BodyTag.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "FileIo.h"

namespace bodytag {

namespace {

// sizeof counts the array's terminating null, which the placeholder text does not include.
constexpr std::size_t kPlaceholderLength = sizeof kPlaceholder - 1;

std::string Reason() { return std::strerror(errno); }

using fileio::Fail;

// Joins without doubling a slash: ("site", "a.html") gives "site/a.html", and an empty folder
// gives the bare name.
std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// Only the name's letters are lowered, so the suffix must be given in lower case.
bool EndsWithIgnoringCase(std::string_view name, std::string_view suffix) {
  if (name.size() < suffix.size()) return false;
  const std::string_view tail = name.substr(name.size() - suffix.size());
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    char c = tail[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != suffix[i]) return false;
  }
  return true;
}

}  // namespace

// Bytes are written lowest first, so 0x0000FF gives "#FF0000".
std::string ColorToHex(std::uint32_t colour) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex = "#";
  for (int shift = 0; shift < 24; shift += 8) {
    const unsigned byte = (colour >> shift) & 0xFF;
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 0xF];
  }
  return hex;
}

std::string ComposeTag(const TagValues& values) {
  static constexpr const char* kColourNames[] = {"bgcolor", "text", "link", "vlink", "alink"};
  std::string tag = "<body";
  auto add = [&tag](std::string_view name, std::string_view value) {
    tag += ' ';
    tag += name;
    tag += "=\"";
    tag += value;
    tag += '"';
  };
  // Colour names pair with the values by index, in the order bgcolor, text, link, vlink, alink.
  for (std::size_t i = 0; i < values.colours.size(); ++i) add(kColourNames[i], values.colours[i]);
  add("leftmargin", values.leftmargin);
  add("rightmargin", values.rightmargin);
  add("topmargin", values.topmargin);
  add("bottommargin", values.bottommargin);
  add("marginwidth", values.marginwidth);
  add("marginheight", values.marginheight);
  tag += '>';
  return tag;
}

std::string CreatedTagText(const TagValues& values) { return ComposeTag(values) + "\r\n"; }

std::string PreviewPage(std::string_view tagBoxText) {
  const std::string link = "<a href=\"http://\">Hyperlink</a>";
  const std::string search =
      std::string("<a href=\"") + kPreviewSearchAddress + "\">Hyperlink</a>";
  std::string page = "<html><head><title></title></head>\r\n";
  // The tag box text goes in with "\r\n" passed as its line break, matching the page's own lines.
  fileio::AppendWithLineBreaks(page, tagBoxText, "\r\n");
  page += "\r\n";
  page += "<center>" + link + "</p>\r\n";
  page += "<center>More text and writing and stuff, wow eh!.</p>\r\n";
  page += "<center>" + link + " | " + search + " | " + link + " </p>\r\n";
  page += "<center>Text preview so see what your colors and fonts look like.<br><center> Very "
          "handy tool\r\n";
  page += "</body></html>\r\n";
  return page;
}

std::vector<std::string> ListHtmlFiles(const std::string& folder) {
  const std::string where = folder.empty() ? std::string(".") : folder;
  DIR* dir = opendir(where.c_str());
  if (!dir) Fail(where, Reason());
  // Read whole before any mask is tried, so that every mask sees the same listing.
  std::vector<std::string> names;
  // readdir returns null both at the end and on error, so errno is cleared first to tell the two
  // apart.
  errno = 0;
  while (const dirent* entry = readdir(dir)) {
    const std::string_view name = entry->d_name;
    // Hidden names are left out, and only what is (or links to) a regular file is listed; the
    // file system is asked only about names a mask could take and types the listing leaves open.
    const bool candidate = !name.starts_with('.') && (EndsWithIgnoringCase(name, ".html") ||
                                                      EndsWithIgnoringCase(name, ".htm") ||
                                                      EndsWithIgnoringCase(name, ".shtml"));
    struct stat st;
    if (candidate &&
        (entry->d_type == DT_REG || ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) &&
                                     fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 &&
                                     S_ISREG(st.st_mode))))
      names.emplace_back(name);
    // fstatat may have set errno, which must not be taken for a readdir failure.
    errno = 0;
  }
  const int readError = errno;
  closedir(dir);
  if (readError) Fail(where, std::strerror(readError));

  std::vector<std::string> listed;
  // The result is grouped by suffix, each group in listing order: b.htm, a.html, c.shtml give
  // a.html, b.htm, c.shtml. A name ending ".shtml" or ".htm" never ends ".html", so no name is
  // listed twice.
  for (const std::string_view suffix : {".html", ".htm", ".shtml"})
    for (const std::string& name : names)
      if (EndsWithIgnoringCase(name, suffix)) listed.push_back(name);
  return listed;
}

bool HoldsPlaceholder(std::string_view bytes) {
  return bytes.find(kPlaceholder) != std::string_view::npos;
}

// Only the first placeholder is replaced. On false, out is left as it was.
bool InsertTag(std::string_view bytes, std::string_view tagText, std::string& out) {
  const std::size_t at = bytes.find(kPlaceholder);
  if (at == std::string_view::npos) return false;
  std::string result;
  result.reserve(bytes.size() + tagText.size());
  result.append(bytes.substr(0, at));
  // The tag text takes the file's own detected line break, so the inserted lines match the file
  // around them.
  fileio::AppendWithLineBreaks(result, tagText, fileio::LineBreakText(fileio::DetectLineBreak(bytes)));
  result.append(bytes.substr(at + kPlaceholderLength));
  out = std::move(result);
  return true;
}

namespace {

// Reads the file at target, inserts, and writes it back through a temporary file beside it.
// done: files already written by this run, by device and inode; a file in it is left alone.
bool InsertInto(const std::string& target, const std::string& display, std::string_view tagText,
                std::set<std::pair<dev_t, ino_t>>* done) {
  struct stat st;
  const std::string bytes = fileio::ReadRegular(target, display, st);
  // The check needs st, so the file is read before a repeat can be skipped.
  if (done && done->count({st.st_dev, st.st_ino})) return false;
  std::string out;
  if (!InsertTag(bytes, tagText, out)) return false;
  const std::string folder = fileio::FolderOf(target);
  const std::string leaf = fileio::LeafOf(target);
  const fileio::Fd dir = fileio::OpenFolder(folder);
  fileio::CheckWritable(st, dir.Get(), leaf, display);
  fileio::Rewrite rewrite(dir.Get(), leaf, display, fileio::Rewrite::Keep::Of(st));
  rewrite.Write(out);
  rewrite.Seal();
  rewrite.Commit();
  // The recorded identity is the rewritten file's, since the committed temporary file replaces the
  // old one.
  if (done) done->insert({rewrite.Device(), rewrite.Inode()});
  return true;
}

}  // namespace

bool InsertIntoFile(const std::string& path, std::string_view tagText) {
  if (path.empty()) throw fileio::FileError("No file named: the file name is empty");
  // A link keeps being a link: its target is read and rewritten.
  char resolved[PATH_MAX];
  // The temporary file is made beside the resolved target, so the link itself is not replaced.
  if (!realpath(path.c_str(), resolved)) Fail(path, Reason());
  return InsertInto(resolved, path, tagText, nullptr);
}

FolderInsertion::FolderInsertion(std::string folder)
    : folder_(std::move(folder)), root_(fileio::ResolvedFolder(folder_)) {
  // The trailing slash lets Insert join folder and name by plain concatenation.
  if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

FolderInsertion::Outcome FolderInsertion::Insert(const std::string& name, std::string_view tagText) {
  const std::string path = folder_ + name;
  // The skip reason is cleared on each call, so it only ever describes the latest call.
  skipReason_.clear();
  struct stat st;
  // lstat is used so that a link is seen as a link and not as its target.
  if (lstat(path.c_str(), &st) != 0) Fail(path, Reason());
  std::string target = path;
  if (S_ISLNK(st.st_mode)) {
    fileio::LinkTarget link = fileio::FollowLink(AT_FDCWD, path, path, root_);
    if (!link.leftAlone.empty()) {
      skipReason_ = std::move(link.leftAlone);
      return Outcome::Skipped;
    }
    target = std::move(link.path);
  }
  // Unchanged covers both a file with no placeholder and a file this insertion has already
  // written.
  return InsertInto(target, path, tagText, &done_) ? Outcome::Written : Outcome::Unchanged;
}

bool FileHoldsPlaceholder(const std::string& path) {
  struct stat st;
  return HoldsPlaceholder(fileio::ReadRegular(path, path, st));
}

FolderCounts CountFolder(const std::string& folder, const std::vector<std::string>& names) {
  FolderCounts counts;
  counts.files = names.size();
  for (const std::string& name : names)
    if (FileHoldsPlaceholder(InFolder(folder, name))) ++counts.withPlaceholder;
  return counts;
}

}  // namespace bodytag
