// Links resolved against a page's address by hand for the plain case, which is nearly every link
// of a site ("../s05/p00545.html", "img/a.png#top"): parsing and printing each through QUrl cost
// more than the rest of filing the page. Anything else (schemes, queries, escapes, "//", blanks
// inside, other characters) is left to QUrl, so both give the same address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sitecheck {

// Letters, digits and "-._~": what an encoded address shows as is, and what decoding leaves alone.
inline bool PlainCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

struct PlainBase {
  std::string origin;  // "http://host:port", as the address writes it
  std::string folder;  // the path up to and with its last '/'
  bool usable = false;
};

// address: an encoded address whose path holds only plain characters and single slashes.
inline PlainBase PlainBaseOf(std::string_view address) {
  PlainBase base;
  const std::size_t scheme = address.find("://");
  if (scheme == std::string_view::npos) return base;
  const std::size_t slash = address.find('/', scheme + 3);
  if (slash == std::string_view::npos) return base;
  std::string_view path = address.substr(slash);
  path = path.substr(0, path.find_first_of("?#"));
  for (std::size_t i = 0; i < path.size(); ++i)
    if (!(PlainCharacter(path[i]) || (path[i] == '/' && (i == 0 || path[i - 1] != '/')))) return base;
  base.origin = std::string(address.substr(0, slash));
  base.folder = std::string(path.substr(0, path.rfind('/') + 1));
  base.usable = true;
  return base;
}

// The address a plain link leads to (its fragment apart, in fragment), as QUrl would resolve and
// encode it with the path's dots resolved; false when the link is not plain.
inline bool ResolvePlain(const PlainBase& base, std::string_view link, std::string& address,
                         std::string& fragment) {
  if (!base.usable) return false;
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!link.empty() && blank(link.front())) link.remove_prefix(1);
  while (!link.empty() && blank(link.back())) link.remove_suffix(1);
  std::string_view path = link, hash;
  if (const std::size_t mark = link.find('#'); mark != std::string_view::npos) {
    path = link.substr(0, mark);
    hash = link.substr(mark + 1);
  }
  if (path.empty() || path.starts_with("//")) return false;
  for (std::size_t i = 0; i < path.size(); ++i)
    if (!(PlainCharacter(path[i]) || (path[i] == '/' && (i == 0 || path[i - 1] != '/')))) return false;
  for (char c : hash)
    if (!PlainCharacter(c)) return false;
  // The merged path, its "." and ".." segments resolved as RFC 3986 says (".." above the top is
  // dropped).
  std::string merged = path.front() == '/' ? std::string(path) : base.folder + std::string(path);
  std::vector<std::string_view> kept;
  std::string_view rest = std::string_view(merged).substr(1);
  for (;;) {
    const std::size_t end = rest.find('/');
    const std::string_view segment = rest.substr(0, end);
    const bool last = end == std::string_view::npos;
    if (segment == "..") {
      if (!kept.empty()) kept.pop_back();
      if (last) kept.emplace_back();
    } else if (segment == ".") {
      if (last) kept.emplace_back();
    } else {
      kept.push_back(segment);
    }
    if (last) break;
    rest.remove_prefix(end + 1);
  }
  address = base.origin;
  for (const std::string_view segment : kept) address.append("/").append(segment);
  if (kept.empty()) address += '/';
  fragment = std::string(hash);
  return true;
}

}  // namespace sitecheck
