#include "HTMLLinkParser.h"

#include <algorithm>
#include <cstring>

#include "Ascii.h"

namespace html {

namespace {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

void AddByPlace(TLocalRemote& list, const std::string& value, bool remote) {
  (remote ? list.Remote : list.Local).push_back(value);
}

bool ContainsFolded(std::string_view text, std::string_view upperPart) {
  return FindFolded(text, upperPart) != std::string_view::npos;
}

bool EqualsFolded(std::string_view text, std::string_view upper) {
  if (text.size() != upper.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (UpperChar(text[i]) != upper[i]) return false;
  return true;
}

bool OneOf(std::string_view ext, std::initializer_list<std::string_view> choices) {
  for (std::string_view c : choices)
    if (EqualsFolded(ext, c)) return true;
  return false;
}

// The extension of a link's file name, as written (callers compare it ignoring case).
std::string_view Extension(std::string_view link) {
  std::size_t scheme = link.find("://");
  if (scheme != std::string_view::npos)
    link.remove_prefix(scheme + 3);
  else if (ContainsFolded(link, "MAILTO:"))
    link.remove_prefix(std::min<std::size_t>(7, link.size()));
  std::size_t slash = link.rfind('/');
  if (slash != std::string_view::npos) link.remove_prefix(slash + 1);
  std::string_view file;
  if (Contains(link, ".")) file = link.substr(0, link.find('?'));
  std::size_t dot = file.rfind('.');
  if (dot == std::string_view::npos) return {};
  std::string_view ext = file.substr(dot);
  if (ext.find_first_of("\\:") != std::string_view::npos) return {};
  return ext;
}

// Position of the next CR or LF at or after i; n when there is none.
std::size_t NextLineBreak(const char* data, std::size_t n, std::size_t i) {
  return NextOfEither(data, n, i, '\r', '\n');
}

// The value of the attribute whose name stands at position at of the tag.
std::string ValueAt(std::string_view tag, std::size_t at) {
  std::size_t end = at;
  bool quoted = false;
  for (; end < tag.size(); ++end) {
    if (tag[end] == '"') quoted = !quoted;
    if (tag[end] == ' ' && !quoted) break;
  }
  std::string_view attr = tag.substr(at, end - at);
  std::size_t eq = attr.find('=');
  std::string_view part = eq == std::string_view::npos ? attr : attr.substr(eq + 1);
  for (char quote : {'"', '\''}) {
    std::size_t open = part.find(quote);
    if (open == std::string_view::npos) continue;
    std::string_view rest = part.substr(open + 1);
    return std::string(rest.substr(0, rest.find(quote)));
  }
  return std::string(part);
}

// AttributeValue without an upper-cased copy of the tag: the name is found ignoring case.
std::string ValueOf(std::string_view tag, std::string_view upperName) {
  std::size_t at = FindFolded(tag, upperName);
  if (at == std::string_view::npos) return {};
  return ValueAt(tag, at);
}

}  // namespace

std::string AttributeValue(std::string_view tag, const std::string& upperTag,
                           std::string_view upperName) {
  std::size_t at = upperTag.find(upperName);
  if (at == std::string::npos) return {};
  return ValueAt(tag, at);
}

void THTMLLinkParser::SetText(std::string_view text) {
  HTML.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = NextLineBreak(text.data(), text.size(), i);
    HTML.emplace_back(text.substr(i, end - i));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    i = end + 1;
  }
}

void THTMLLinkParser::Reset() {
  Parsed = TParsed();
  inTitle_ = false;
  titleEnd_.clear();
  titleBuffer_.clear();
}

void THTMLLinkParser::Parse() {
  Reset();
  if (HTML.empty()) return;

  // Lines are glued with nothing between them.
  std::string doc;
  std::size_t total = 0;
  for (const std::string& line : HTML) total += line.size();
  doc.reserve(total);
  for (const std::string& line : HTML) doc += line;
  Walk(doc);
}

void THTMLLinkParser::ParseInPlace(std::string& text) {
  if (OnParsing) {  // progress is counted in lines
    SetText(text);
    Parse();
    return;
  }
  HTML.clear();
  HTML.shrink_to_fit();
  Reset();
  // The lines glued with nothing between them are the text without its CR and LF bytes.
  char* d = text.data();
  const std::size_t n = text.size();
  std::size_t i = NextLineBreak(d, n, 0), o = i;
  while (i < n) {
    const std::size_t from = i + 1;
    i = NextLineBreak(d, n, from);
    std::memmove(d + o, d + from, i - from);
    o += i - from;
  }
  text.resize(o);
  Walk(text);
}

std::string THTMLLinkParser::FindTitle(std::string& text) {
  const TOnParsing progress = std::move(OnParsing);
  OnParsing = nullptr;
  titleOnly_ = true;
  ParseInPlace(text);
  titleOnly_ = false;
  OnParsing = std::move(progress);
  return std::move(Parsed.Title);
}

void THTMLLinkParser::Walk(std::string_view doc) {
  std::size_t textStart = 0;  // start of the text buffer when not in a tag
  std::size_t tagStart = 0;   // just behind the last '<' of the open tag
  bool inTag = false;
  const char* data = doc.data();
  const std::size_t n = doc.size();

  // Progress counts the lines the run started with, even if a handler replaces them.
  const long long totalLines = static_cast<long long>(HTML.size());
  std::vector<std::size_t> lineEnds;  // taken when progress is first reported
  std::size_t lineIndex = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (OnParsing) {
      if (lineEnds.empty()) {
        std::size_t end = 0;
        for (const std::string& line : HTML) lineEnds.push_back(end += line.size());
      }
      while (lineIndex + 1 < lineEnds.size() && i >= lineEnds[lineIndex]) ++lineIndex;
      OnParsing(*this, static_cast<long long>(lineIndex + 1), totalLines);
    } else {
      i = NextBracket(data, n, i);
      if (i >= n) break;
    }
    const char c = data[i];
    if (c == '<') {
      if (!inTag) {
        if (i > textStart) TextStep(std::string_view(doc).substr(textStart, i - textStart));
        inTag = true;
      }
      // A '<' inside an open tag restarts the tag text.
      tagStart = i + 1;
    } else if (c == '>' && inTag) {
      TagStep(std::string_view(doc).substr(tagStart, i - tagStart));
      inTag = false;
      textStart = i + 1;
    }
  }
  if (!inTag && textStart < n) {
    inTitle_ = false;
    TextStep(std::string_view(doc).substr(textStart));
  }
}

void THTMLLinkParser::TextStep(std::string_view text) {
  if (inTitle_)
    titleBuffer_.assign(text);
  else if (OnFoundText && !titleOnly_)
    OnFoundText(*this, std::string(text));
}

void THTMLLinkParser::TagStep(std::string_view tag) {
  if (inTitle_ && !ContainsFolded(tag, titleEnd_)) {
    titleBuffer_ += '<';
    titleBuffer_ += tag;
    titleBuffer_ += '>';
    return;
  }
  if (OnFoundTag && !titleOnly_ && !Contains(tag, "!--")) OnFoundTag(*this, std::string(tag));
  // Every name below has at most six characters: longer ones need no look at the rest.
  const std::size_t limit = std::min<std::size_t>(tag.size(), 7);
  std::size_t length = 0;
  while (length < limit && tag[length] != ' ') ++length;
  if (length > 6) return;
  char name[6];
  for (std::size_t i = 0; i < length; ++i) name[i] = UpperChar(tag[i]);
  const std::string_view n(name, length);
  if (titleOnly_ && n != "TITLE" && n != "/TITLE") return;
  if (n == "A") {
    AnchorRules(tag);
  } else if (n == "IMG") {
    Parsed.Images.push_back(ValueOf(tag, "SRC"));
  } else if (n == "FRAME") {
    Parsed.FramePages.push_back(ValueOf(tag, "SRC"));
  } else if (n == "META") {
    MetaRules(tag);
  } else if (n == "!--") {
    if (OnFoundComment)
      OnFoundComment(*this, tag.size() > 7 ? std::string(tag.substr(4, tag.size() - 7)) : "");
  } else if (n == "TITLE") {
    inTitle_ = true;
    titleEnd_ = "/TITLE";
  } else if (n == "/TITLE") {
    inTitle_ = false;
    titleEnd_.clear();
    Parsed.Title = titleBuffer_;
    titleBuffer_.clear();
  }
}

void THTMLLinkParser::AnchorRules(std::string_view tag) {
  std::string value = ValueOf(tag, "HREF");
  // Every test is on the target upper-cased, so each one ignores case here.
  const bool remote = ContainsFolded(value, "HTTP://");
  const std::string_view ext = Extension(value);
  TLocalRemote* category = nullptr;
  if (ContainsFolded(ext, "HTM"))
    category = &Parsed.HTML;
  else if (OneOf(ext, {".JPG", ".JPEG", ".GIF", ".TIF", ".PCX", ".PNG", ".PSD", ".BMP"}))
    category = &Parsed.Image;
  else if (OneOf(ext, {".AVI", ".MP3", ".AU", ".MOV", ".MPG", ".MPEG"}))
    category = &Parsed.Media;
  else if (OneOf(ext, {".JS", ".CLASS", ".JAVA"}))
    category = &Parsed.Java;
  else if (EqualsFolded(ext, ".ASP"))
    category = &Parsed.ASP;
  else if (OneOf(ext, {".PL", ".CGI"}))
    category = &Parsed.PERL;
  else if (ContainsFolded(ext, "PHP"))
    category = &Parsed.PHP;
  else if (EqualsFolded(ext, ".CAB"))
    category = &Parsed.ActiveX;
  if (category) AddByPlace(*category, value, remote);

  if (ContainsFolded(value, "MAILTO:"))
    Parsed.EMails.push_back(value.size() > 7 ? value.substr(7) : std::string());
  else if (ContainsFolded(value, "FTP://"))
    Parsed.FTPlinks.push_back(value);
  else if (remote)
    Parsed.HTTPlinks.push_back(value);
  else if (!Contains(value, "://"))
    Parsed.Locallinks.push_back(value);
  else if (OnFoundHyperlink)
    OnFoundHyperlink(*this, value);
  Parsed.Hyperlinks.push_back(std::move(value));
}

void THTMLLinkParser::MetaRules(std::string_view tag) {
  const std::string name = UpperAscii(ValueOf(tag, "NAME"));
  // These two presence tests look at the tag as written, so they are case-sensitive.
  std::string value;
  std::size_t at = tag.find("VALUE");
  if (at != std::string_view::npos && at > 0) value = ValueOf(tag, "VALUE");
  at = tag.find("CONTENT");
  if (at != std::string_view::npos && at > 0) value = ValueOf(tag, "CONTENT");
  if (name == "KEYWORD")
    Parsed.Keyword = value;
  else if (name == "DESCRIPTION")
    Parsed.Description = value;
}

}  // namespace html
