/*
 * Builds a reference parse of an HTML page held as Lines. Parse walks every character, splits it
 * into text runs and tag bodies, and hands each one to TextStep or TagStep. Those two fill Parsed
 * and append events to Log. TagStep routes anchors, images, frames, meta tags, comments and title
 * markers to helpers built on the 1-based Pos, Copy and Attribute routines. The title state is
 * shared by TextStep and TagStep and reset at the start of every Parse.
 */
#pragma once
// A direct transcription of the link parser as its rules are written: a walk over every
// character of every line with its own text and tag buffers, string searches with 1-based
// positions, and every event written to a log. Slow on purpose; the parser must agree with it.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace reference {

struct SlowLocalRemote {
  std::vector<std::string> Local, Remote;
};

struct SlowParsed {
  std::string Title, Keyword, Description;
  SlowLocalRemote HTML, Image, Media, Java, ActiveX, ASP, PHP, PERL;
  std::vector<std::string> Hyperlinks, Images, EMails, HTTPlinks, FTPlinks, Locallinks, FramePages;
};

// One raised event: kind is "text", "tag", "comment" or "link".
struct SlowEvent {
  std::string kind, value;
  bool operator==(const SlowEvent&) const = default;
};

class SlowParser {
 public:
  // Input lines, joined with no separator, so text and tags run on from one line into the next.
  std::vector<std::string> Lines;
  // Which events are assigned; an unassigned one is skipped.
  bool onText = true, onTag = true, onComment = true, onHyperlink = true, onParsing = false;

  SlowParsed Parsed;
  std::vector<SlowEvent> Log;
  std::vector<std::pair<long long, long long>> Parsing;  // Lines, Total of every progress event

  void Parse() {
    Parsed = SlowParsed();
    Log.clear();
    Parsing.clear();
    inTitle_ = false;
    endMarker_ = "";
    titleBuffer_ = "";
    std::string text, tag;
    bool inTag = false;
    if (Lines.empty()) return;
    const long long total = static_cast<long long>(Lines.size());
    for (long long line = 1; line <= total; ++line) {
      const std::string& s = Lines[static_cast<std::size_t>(line - 1)];
      for (std::size_t i = 1; i <= s.size(); ++i) {
        const char c = s[i - 1];
        // One progress entry per character, not per line, each carrying the 1-based line number
        // and the line count.
        if (onParsing) Parsing.emplace_back(line, total);
        // A '<' met inside a tag falls to the inTag branch and stays in the buffer.
        if (c == '<' && !inTag) {
          if (text != "") {
            TextStep(text);
            text = "";
          }
          inTag = true;
          tag += c;
        } else if (c == '>' && inTag) {
          // Only what follows the last '<' becomes the tag body: for a buffer "<a<b" TagStep
          // receives "b".
          std::size_t last = 0;  // 1-based position of the last '<'
          for (std::size_t k = 1; k <= tag.size(); ++k)
            if (tag[k - 1] == '<') last = k;
          TagStep(Copy(tag, last + 1, tag.size()));
          inTag = false;
          tag = "";
        } else if (inTag) {
          tag += c;
        } else {
          text += c;
        }
      }
    }
    // Clearing inTitle_ first makes trailing text a text event; an unclosed title never sets
    // Title, and a tag left without '>' is dropped.
    if (text != "") {
      inTitle_ = false;
      TextStep(text);
    }
  }

  static std::string Upper(std::string_view s) {
    std::string o(s);
    for (char& c : o)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return o;
  }
  // 1-based position of the first occurrence, 0 when absent.
  static std::size_t Pos(std::string_view sub, std::string_view s) {
    // An empty sub counts as absent, unlike std::string_view::find; Pos("b", "abc") is 2.
    if (sub.empty() || sub.size() > s.size()) return 0;
    for (std::size_t i = 1; i + sub.size() - 1 <= s.size(); ++i) {
      bool same = true;
      for (std::size_t k = 0; k < sub.size() && same; ++k) same = s[i - 1 + k] == sub[k];
      if (same) return i;
    }
    return 0;
  }
  // count characters from 1-based index, clipped to the string.
  static std::string Copy(std::string_view s, std::size_t index, long long count) {
    std::string o;
    // Index 0 is read as 1, and a count of zero or less gives an empty string; Copy("abc", 2, 5)
    // gives "bc".
    if (index < 1) index = 1;
    for (std::size_t i = index; count > 0 && i <= s.size(); ++i, --count) o += s[i - 1];
    return o;
  }
  // Has takes the haystack first, Pos the needle first.
  static bool Has(std::string_view s, std::string_view sub) { return Pos(sub, s) > 0; }

  static std::string Attribute(std::string_view tag, std::string_view name) {
    // The name is found case-insensitively anywhere in the tag, so its first occurrence may sit
    // inside another attribute's value.
    const std::size_t p = Pos(Upper(name), Upper(tag));
    if (p == 0) return "";
    std::string attr;
    bool quoted = false;
    // Only double quotes keep a space: href="a b.htm" is gathered whole, while SRC='j k.png' stops
    // at SRC='j.
    for (std::size_t i = p; i <= tag.size(); ++i) {
      const char c = tag[i - 1];
      if (c == '"') quoted = !quoted;
      if (c == ' ' && !quoted) break;
      attr += c;
    }
    const std::size_t eq = Pos("=", attr);
    const std::string part = eq > 0 ? Copy(attr, eq + 1, static_cast<long long>(attr.size())) : attr;
    // A double-quoted value is tried before a single-quoted one and ends at the matching quote or
    // the end of the run; otherwise the text after '=' is returned as it is.
    for (const char* quote : {"\"", "'"}) {
      const std::size_t open = Pos(quote, part);
      if (open == 0) continue;
      std::string value;
      for (std::size_t i = open + 1; i <= part.size() && part[i - 1] != quote[0]; ++i)
        value += part[i - 1];
      return value;
    }
    return part;
  }

 private:
  void Raise(const char* kind, std::string value) { Log.push_back({kind, std::move(value)}); }

  // Inside a title each text run replaces the buffer, so the title keeps only the last run and the
  // tags appended after it.
  void TextStep(const std::string& text) {
    if (inTitle_)
      titleBuffer_ = text;
    else if (onText)
      Raise("text", text);
  }

  void TagStep(const std::string& tag) {
    const std::string upper = Upper(tag);
    // While a title is open, tags not containing /TITLE go into the title text, wrapped in angle
    // brackets, and raise nothing.
    if (inTitle_ && !Has(upper, endMarker_)) {
      titleBuffer_ = titleBuffer_ + "<" + tag + ">";
      return;
    }
    // Any tag containing !-- is kept out of the tag events, well-formed comment or not.
    if (!Has(tag, "!--") && onTag) Raise("tag", tag);
    const std::size_t blank = Pos(" ", tag);
    // The name is the upper-cased text before the first space; a tag with no space is its own
    // name.
    const std::string name = Upper(blank > 0 ? Copy(tag, 1, static_cast<long long>(blank) - 1) : tag);
    if (name == "A") {
      Anchor(tag);
    } else if (name == "IMG") {
      Parsed.Images.push_back(Attribute(tag, "src"));
    } else if (name == "FRAME") {
      Parsed.FramePages.push_back(Attribute(tag, "src"));
    } else if (name == "META") {
      Meta(tag);
    } else if (name == "!--") {
      // Only "!--" followed by a space gets here; the count drops four leading and three trailing
      // characters, so "!-- note --" gives "note", while "!--x--" raises nothing.
      if (onComment) Raise("comment", Copy(tag, 5, static_cast<long long>(tag.size()) - 7));
    } else if (name == "TITLE") {
      inTitle_ = true;
      endMarker_ = "/TITLE";
    } else if (name == "/TITLE") {
      inTitle_ = false;
      endMarker_ = "";
      // A closing tag with no opening one stores an empty Title, since the buffer is filled only
      // while a title is open.
      Parsed.Title = titleBuffer_;
      titleBuffer_ = "";
    }
  }

  static std::string Extension(const std::string& u) {
    std::string rest = u;
    // Strips through the first ://, or the first seven characters when MAILTO: appears, then keeps
    // what follows the last '/'.
    if (Has(rest, "://"))
      rest = Copy(rest, Pos("://", rest) + 3, static_cast<long long>(rest.size()));
    else if (Has(rest, "MAILTO:"))
      rest = Copy(rest, 8, static_cast<long long>(rest.size()));
    std::size_t lastSlash = 0;
    for (std::size_t i = 1; i <= rest.size(); ++i)
      if (rest[i - 1] == '/') lastSlash = i;
    rest = Copy(rest, lastSlash + 1, static_cast<long long>(rest.size()));
    std::string file;
    // "P.JPG?S=1" is cut to "P.JPG" and gives ".JPG"; "A?B.C" keeps "A" and gives "".
    if (!Has(rest, "."))
      file = "";
    else if (Has(rest, "?"))
      file = Copy(rest, 1, static_cast<long long>(Pos("?", rest)) - 1);
    else
      file = rest;
    std::size_t lastDot = 0;
    for (std::size_t i = 1; i <= file.size(); ++i)
      if (file[i - 1] == '.') lastDot = i;
    if (lastDot == 0) return "";
    const std::string ext = Copy(file, lastDot, static_cast<long long>(file.size()));
    if (Has(ext, "\\") || Has(ext, ":")) return "";
    return ext;
  }

  static bool In(const std::string& ext, std::initializer_list<const char*> list) {
    for (const char* e : list)
      if (ext == e) return true;
    return false;
  }

  void Anchor(const std::string& tag) {
    const std::string v = Attribute(tag, "href");
    const std::string u = Upper(v);
    const std::string ext = Extension(u);
    SlowLocalRemote* category = nullptr;
    // The HTM and PHP tests match substrings, so .HTML and .SHTML count as HTML and .PHP3 as PHP;
    // the other lists need an exact match.
    if (Has(ext, "HTM"))
      category = &Parsed.HTML;
    else if (In(ext, {".JPG", ".JPEG", ".GIF", ".TIF", ".PCX", ".PNG", ".PSD", ".BMP"}))
      category = &Parsed.Image;
    else if (In(ext, {".AVI", ".MP3", ".AU", ".MOV", ".MPG", ".MPEG"}))
      category = &Parsed.Media;
    else if (In(ext, {".JS", ".CLASS", ".JAVA"}))
      category = &Parsed.Java;
    else if (ext == ".ASP")
      category = &Parsed.ASP;
    else if (In(ext, {".PL", ".CGI"}))
      category = &Parsed.PERL;
    else if (Has(ext, "PHP"))
      category = &Parsed.PHP;
    else if (ext == ".CAB")
      category = &Parsed.ActiveX;
    if (category) (Has(u, "HTTP://") ? category->Remote : category->Local).push_back(v);

    // Only links with :// that are neither FTP nor HTTP, such as https or news, raise a link
    // event; an e-mail loses its first seven characters.
    if (Has(u, "MAILTO:"))
      Parsed.EMails.push_back(Copy(v, 8, static_cast<long long>(v.size())));
    else if (Has(u, "FTP://"))
      Parsed.FTPlinks.push_back(v);
    else if (Has(u, "HTTP://"))
      Parsed.HTTPlinks.push_back(v);
    else if (!Has(u, "://"))
      Parsed.Locallinks.push_back(v);
    else if (onHyperlink)
      Raise("link", v);
    // Every anchor is recorded, so <a> with no href adds an empty entry here and in Locallinks.
    Parsed.Hyperlinks.push_back(v);
  }

  void Meta(const std::string& tag) {
    const std::string n = Upper(Attribute(tag, "name"));
    std::string value;
    // Unlike Attribute, this test is case-sensitive: lower-case content leaves value empty, which
    // still overwrites Keyword or Description. CONTENT wins over VALUE because it is read second.
    if (Pos("VALUE", tag) > 1) value = Attribute(tag, "value");
    if (Pos("CONTENT", tag) > 1) value = Attribute(tag, "content");
    if (n == "KEYWORD")
      Parsed.Keyword = value;
    else if (n == "DESCRIPTION")
      Parsed.Description = value;
  }

  bool inTitle_ = false;
  std::string endMarker_, titleBuffer_;
};

}  // namespace reference
