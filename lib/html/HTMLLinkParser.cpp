#include "HTMLLinkParser.h"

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

std::string Extension(std::string upper) {
  std::size_t scheme = upper.find("://");
  if (scheme != std::string::npos)
    upper.erase(0, scheme + 3);
  else if (Contains(upper, "MAILTO:"))
    upper.erase(0, std::min<std::size_t>(7, upper.size()));
  std::size_t slash = upper.rfind('/');
  if (slash != std::string::npos) upper.erase(0, slash + 1);
  std::string file;
  if (Contains(upper, ".")) file = upper.substr(0, upper.find('?'));
  std::size_t dot = file.rfind('.');
  if (dot == std::string::npos) return {};
  std::string ext = file.substr(dot);
  if (ext.find_first_of("\\:") != std::string::npos) return {};
  return ext;
}

bool OneOf(std::string_view ext, std::initializer_list<std::string_view> choices) {
  for (std::string_view c : choices)
    if (ext == c) return true;
  return false;
}

}  // namespace

std::string AttributeValue(std::string_view tag, const std::string& upperTag,
                           std::string_view upperName) {
  std::size_t at = upperTag.find(upperName);
  if (at == std::string::npos) return {};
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

void THTMLLinkParser::SetText(std::string_view text) {
  HTML.clear();
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = text.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = text.size();
    HTML.emplace_back(text.substr(i, end - i));
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n')
      ++end;
    i = end + 1;
  }
}

void THTMLLinkParser::Parse() {
  Parsed = TParsed();
  inTitle_ = false;
  titleEnd_.clear();
  titleBuffer_.clear();
  if (HTML.empty()) return;

  // Lines are glued with nothing between them.
  std::string doc;
  std::size_t total = 0;
  for (const std::string& line : HTML) total += line.size();
  doc.reserve(total);
  for (const std::string& line : HTML) doc += line;

  std::size_t textStart = 0;  // start of the text buffer when not in a tag
  std::size_t tagStart = 0;   // just behind the last '<' of the open tag
  bool inTag = false;
  const char* data = doc.data();
  const std::size_t n = doc.size();

  std::size_t lineIndex = 0, lineEnd = HTML.empty() ? 0 : HTML[0].size();
  for (std::size_t i = 0; i < n; ++i) {
    if (OnParsing) {
      while (i >= lineEnd) lineEnd += HTML[++lineIndex].size();
      OnParsing(*this, static_cast<long long>(lineIndex + 1), static_cast<long long>(HTML.size()));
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
  else if (OnFoundText)
    OnFoundText(*this, std::string(text));
}

void THTMLLinkParser::TagStep(std::string_view tag) {
  std::string upper;
  auto upperTag = [&]() -> const std::string& {
    if (upper.size() != tag.size()) upper = UpperAscii(tag);
    return upper;
  };
  if (inTitle_ && !Contains(upperTag(), titleEnd_)) {
    titleBuffer_ += '<';
    titleBuffer_ += tag;
    titleBuffer_ += '>';
    return;
  }
  if (OnFoundTag && !Contains(tag, "!--")) OnFoundTag(*this, std::string(tag));
  std::string_view nameText = tag.substr(0, tag.find(' '));
  if (nameText.size() > 6) return;  // longer than every name below
  std::string name = UpperAscii(nameText);
  if (name == "A") {
    AnchorRules(tag, upperTag());
  } else if (name == "IMG") {
    Parsed.Images.push_back(AttributeValue(tag, upperTag(), "SRC"));
  } else if (name == "FRAME") {
    Parsed.FramePages.push_back(AttributeValue(tag, upperTag(), "SRC"));
  } else if (name == "META") {
    MetaRules(tag, upperTag());
  } else if (name == "!--") {
    if (OnFoundComment)
      OnFoundComment(*this, tag.size() > 7 ? std::string(tag.substr(4, tag.size() - 7)) : "");
  } else if (name == "TITLE") {
    inTitle_ = true;
    titleEnd_ = "/TITLE";
  } else if (name == "/TITLE") {
    inTitle_ = false;
    titleEnd_.clear();
    Parsed.Title = titleBuffer_;
    titleBuffer_.clear();
  }
}

void THTMLLinkParser::AnchorRules(std::string_view tag, const std::string& upperTag) {
  const std::string value = AttributeValue(tag, upperTag, "HREF");
  const std::string upper = UpperAscii(value);
  const bool remote = Contains(upper, "HTTP://");
  const std::string ext = Extension(upper);
  TLocalRemote* category = nullptr;
  if (Contains(ext, "HTM"))
    category = &Parsed.HTML;
  else if (OneOf(ext, {".JPG", ".JPEG", ".GIF", ".TIF", ".PCX", ".PNG", ".PSD", ".BMP"}))
    category = &Parsed.Image;
  else if (OneOf(ext, {".AVI", ".MP3", ".AU", ".MOV", ".MPG", ".MPEG"}))
    category = &Parsed.Media;
  else if (OneOf(ext, {".JS", ".CLASS", ".JAVA"}))
    category = &Parsed.Java;
  else if (ext == ".ASP")
    category = &Parsed.ASP;
  else if (OneOf(ext, {".PL", ".CGI"}))
    category = &Parsed.PERL;
  else if (Contains(ext, "PHP"))
    category = &Parsed.PHP;
  else if (ext == ".CAB")
    category = &Parsed.ActiveX;
  if (category) AddByPlace(*category, value, remote);

  if (Contains(upper, "MAILTO:"))
    Parsed.EMails.push_back(value.size() > 7 ? value.substr(7) : std::string());
  else if (Contains(upper, "FTP://"))
    Parsed.FTPlinks.push_back(value);
  else if (remote)
    Parsed.HTTPlinks.push_back(value);
  else if (!Contains(upper, "://"))
    Parsed.Locallinks.push_back(value);
  else if (OnFoundHyperlink)
    OnFoundHyperlink(*this, value);
  Parsed.Hyperlinks.push_back(value);
}

void THTMLLinkParser::MetaRules(std::string_view tag, const std::string& upperTag) {
  const std::string name = UpperAscii(AttributeValue(tag, upperTag, "NAME"));
  // These two presence tests look at the tag as written, so they are case-sensitive.
  std::string value;
  std::size_t at = tag.find("VALUE");
  if (at != std::string_view::npos && at > 0) value = AttributeValue(tag, upperTag, "VALUE");
  at = tag.find("CONTENT");
  if (at != std::string_view::npos && at > 0) value = AttributeValue(tag, upperTag, "CONTENT");
  if (name == "KEYWORD")
    Parsed.Keyword = value;
  else if (name == "DESCRIPTION")
    Parsed.Description = value;
}

}  // namespace html
