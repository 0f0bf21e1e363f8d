#pragma once
// Shared by the html tests: a compact rendering of parse results, a seeded generator of
// hostile little documents and the real pages found beside the repository.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace htmltest {

// Every non-empty result in published order, as Name[entry][entry]...; works for the parser's
// results and for the slow transcription's, which share the member names.
template <class Parsed>
std::string Describe(const Parsed& p) {
  std::string out;
  auto one = [&](const char* name, const std::string& v) {
    if (!v.empty()) out += std::string(out.empty() ? "" : " ") + name + "[" + v + "]";
  };
  auto list = [&](const std::string& name, const auto& items) {
    if (items.empty()) return;
    out += (out.empty() ? "" : " ") + name;
    for (const std::string& v : items) out += "[" + v + "]";
  };
  auto both = [&](const char* name, const auto& lr) {
    list(std::string(name) + ".Local", lr.Local);
    list(std::string(name) + ".Remote", lr.Remote);
  };
  one("Title", p.Title);
  one("Keyword", p.Keyword);
  one("Description", p.Description);
  both("HTML", p.HTML);
  both("Image", p.Image);
  both("Media", p.Media);
  both("Java", p.Java);
  both("ActiveX", p.ActiveX);
  both("ASP", p.ASP);
  both("PHP", p.PHP);
  both("PERL", p.PERL);
  list("Hyperlinks", p.Hyperlinks);
  list("Images", p.Images);
  list("EMails", p.EMails);
  list("HTTPlinks", p.HTTPlinks);
  list("FTPlinks", p.FTPlinks);
  list("Locallinks", p.Locallinks);
  list("FramePages", p.FramePages);
  return out;
}

// Random mixes of the shapes that make the rules disagree when a detail is wrong.
inline std::string GenerateDocument(std::mt19937_64& rng) {
  static const std::vector<std::string> pieces = {
      "<a href=x.html>", "<A HREF='y.PHP?x=1'>", "<a href=\"a b.htm\">", "<a href=mailto:m@x.org>",
      "<a href=https://s.example/x.html>", "<a href=HTTP://h/p.jpg?s=1>", "<a href=ftp://f/x.cab>",
      "<a href=dir/>", "<a href=news://n.x>", "<a>", "<a title=\"href\" name=\"n\" href=\"x.html\">",
      "<a\r\nhref=z.asp>", "</a>", "<img src=i.gif>", "<IMG SRC='j k.png'>", "<frame src=f.html>",
      "<title>", "</title>", "</TITLE >", "<TITLE>", "<meta NAME=KEYWORD CONTENT=\"a, b\">",
      "<META NAME=description VALUE='v' CONTENT=c>", "<meta name=keyword content=lower>",
      "<!-- note -->", "<!--x-->", "<!-- -->", "<p", "<P", "<p>", "<P>", "<p class=x>", "<pre>",
      "<param>", "<", ">", "<<", ">>", "\"", "'", "=", "/", "?", ".", "://", "&amp;lt;",
      "&amp;amp;lt;", "&amp;", "&lt;", "&gt;", "&lt", "&eacute;", "&eacute", "&EACUTE;", "&#36;",
      "&#37;", "&#38;", "&#187;", "&nbsp;", "&quot;", "&amp;nbsp;", "&uuml;", "&raquo;", "  ", "   ",
      " ", "\t", "\r", "\n", "\r\n", "<br>", "<BR>", "<Br>", "<br/>", "<br >", "<b\nr>", "</div>",
      "</DIV>", "</dIv>", "<body", "<body>", "<BODY bgcolor=x>", "</body>", "</BODY>", "<b>", "</b>",
      "<B>", "<i x=\"<\">", "\xE9", "\xC9", "\xC3\xA9", "\xC3\x89", "\xC4\xB1", "\xFF",
      std::string("\0", 1), "word", "Word", "x", "y"};
  std::uniform_int_distribution<int> count(0, 60), letters(1, 4), pick(0, int(pieces.size()) - 1),
      coin(0, 5);
  std::string doc;
  const int n = count(rng);
  for (int i = 0; i < n; ++i) {
    if (coin(rng) == 0) {
      // A tag made on the spot, so that copies differing only in case meet.
      doc += '<';
      if (coin(rng) == 0) doc += '/';
      for (int k = letters(rng); k > 0; --k) doc += "aApPbB"[std::uniform_int_distribution<int>(0, 5)(rng)];
      if (coin(rng) < 2) doc += " c=" + std::string(coin(rng) < 3 ? "\"1 2\"" : "'1'");
      if (coin(rng) != 0) doc += '>';
    } else {
      doc += pieces[std::size_t(pick(rng))];
    }
  }
  return doc;
}

// Short strings over the few characters the tag loops react to, so that tags overlap, nest,
// differ only in case and lose their '>' in every possible way.
inline std::string GenerateTinyDocument(std::mt19937_64& rng) {
  static const char alphabet[] = "<<<>>pPpPaAbB /\r\n";
  std::uniform_int_distribution<int> length(0, 48), pick(0, int(sizeof alphabet) - 2);
  std::string doc;
  for (int n = length(rng); n > 0; --n) doc += alphabet[pick(rng)];
  return doc;
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Files under root whose extension is one of exts, in a stable order.
inline std::vector<std::filesystem::path> FilesUnder(const std::filesystem::path& root,
                                                     std::initializer_list<std::string_view> exts) {
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  if (!std::filesystem::is_directory(root, ec)) return out;
  for (auto it = std::filesystem::recursive_directory_iterator(root, ec);
       !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    const std::string ext = it->path().extension().string();
    if (std::find(exts.begin(), exts.end(), ext) != exts.end()) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::filesystem::path CorpusDir() { return HTML_TESTS_CORPUS_DIR; }
inline std::filesystem::path PythonDocDir() { return HTML_TESTS_PYDOC_DIR; }

inline std::vector<std::filesystem::path> CorpusPages() {
  return FilesUnder(CorpusDir(), {".html", ".htm", ".response", ".dat", ".test"});
}
inline std::vector<std::filesystem::path> PythonDocPages() {
  return FilesUnder(PythonDocDir(), {".html"});
}

}  // namespace htmltest
