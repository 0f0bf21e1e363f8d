#include "BodyTag.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "ExeMod.h"

namespace bodytag {

namespace {

constexpr std::size_t kPlaceholderLength = sizeof kPlaceholder - 1;

std::string Reason() { return std::strerror(errno); }

[[noreturn]] void Fail(const std::string& path, const std::string& reason) {
  throw runtime::FileError(path + ": " + reason);
}

// Every line break of text (CR LF, lone CR, lone LF) written as lineBreak.
void AppendWithBreaks(std::string& out, std::string_view text, std::string_view lineBreak) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      out += lineBreak;
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
}

// The style of a file's line breaks: that of its first one, CR LF when it has none.
std::string_view BreakStyle(std::string_view bytes) {
  const std::size_t i = bytes.find_first_of("\r\n");
  if (i == std::string_view::npos) return "\r\n";
  if (bytes[i] == '\n') return "\n";
  return i + 1 < bytes.size() && bytes[i + 1] == '\n' ? "\r\n" : "\r";
}

std::string InFolder(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  return folder.back() == '/' ? folder + name : folder + "/" + name;
}

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) close(fd);
  }
};

// The bytes of a regular file (a link is followed), whole. Opened without waiting, so that a
// FIFO put in a file's place is turned away instead of blocking the caller.
std::string ReadRegular(const std::string& path, const std::string& name, struct stat& st) {
  Descriptor in;
  in.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (in.fd < 0) Fail(name, Reason());
  if (fstat(in.fd, &st) != 0) Fail(name, Reason());
  if (S_ISDIR(st.st_mode)) Fail(name, "it is a folder");
  if (!S_ISREG(st.st_mode)) Fail(name, "it is not a regular file");
  std::string data(static_cast<std::size_t>(st.st_size) + 1, '\0');
  std::size_t used = 0;
  for (;;) {
    if (used == data.size()) data.resize(data.size() * 2);
    const ssize_t n = read(in.fd, data.data() + used, data.size() - used);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail(name, Reason());
    }
    if (n == 0) break;
    used += static_cast<std::size_t>(n);
  }
  data.resize(used);
  return data;
}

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
  AppendWithBreaks(page, tagBoxText, "\r\n");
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
    errno = 0;
  }
  const int readError = errno;
  closedir(dir);
  if (readError) Fail(where, std::strerror(readError));

  std::vector<std::string> listed;
  for (const std::string_view suffix : {".html", ".htm", ".shtml"})
    for (const std::string& name : names)
      if (EndsWithIgnoringCase(name, suffix)) listed.push_back(name);
  return listed;
}

bool HoldsPlaceholder(std::string_view bytes) {
  return bytes.find(kPlaceholder) != std::string_view::npos;
}

bool InsertTag(std::string_view bytes, std::string_view tagText, std::string& out) {
  const std::size_t at = bytes.find(kPlaceholder);
  if (at == std::string_view::npos) return false;
  std::string result;
  result.reserve(bytes.size() + tagText.size());
  result.append(bytes.substr(0, at));
  AppendWithBreaks(result, tagText, BreakStyle(bytes));
  result.append(bytes.substr(at + kPlaceholderLength));
  out = std::move(result);
  return true;
}

bool InsertIntoFile(const std::string& path, std::string_view tagText) {
  if (path.empty()) throw runtime::FileError("No file named: the file name is empty");
  // A link keeps being a link: its target is read and rewritten.
  char resolved[PATH_MAX];
  if (!realpath(path.c_str(), resolved)) Fail(path, Reason());
  const std::string target = resolved;
  struct stat st;
  const std::string bytes = ReadRegular(target, path, st);
  std::string out;
  if (!InsertTag(bytes, tagText, out)) return false;
  // Read-only is the owner's write bit, which even the superuser respects here.
  if ((st.st_mode & S_IWUSR) == 0) Fail(path, "cannot be written: the file is read-only");
  if (access(target.c_str(), W_OK) != 0) Fail(path, "cannot be written: " + Reason());
  runtime::SystemPlatform().WriteFile(target, out, false);
  return true;
}

bool FileHoldsPlaceholder(const std::string& path) {
  struct stat st;
  return HoldsPlaceholder(ReadRegular(path, path, st));
}

FolderCounts CountFolder(const std::string& folder, const std::vector<std::string>& names) {
  FolderCounts counts;
  counts.files = names.size();
  for (const std::string& name : names)
    if (FileHoldsPlaceholder(InFolder(folder, name))) ++counts.withPlaceholder;
  return counts;
}

}  // namespace bodytag
