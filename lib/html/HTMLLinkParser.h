// Splits an HTML document into tags and text in one walk and collects its title, two meta
// values and the targets of its links, sorted by kind and by place.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace html {

using TStringList = std::vector<std::string>;

// Targets that hold "HTTP://" (in any case) are remote; all others are local.
struct TLocalRemote {
  TStringList Local;
  TStringList Remote;
};

struct TParsed {
  std::string Title;
  std::string Keyword;
  std::string Description;
  TLocalRemote HTML;
  TLocalRemote Image;
  TLocalRemote Media;
  TLocalRemote Java;
  TLocalRemote ActiveX;
  TLocalRemote ASP;
  TLocalRemote PHP;
  TLocalRemote PERL;
  TStringList Hyperlinks;
  TStringList Images;
  TStringList EMails;
  TStringList HTTPlinks;
  TStringList FTPlinks;
  TStringList Locallinks;
  TStringList FramePages;
};

class THTMLLinkParser;
using TOnFoundComment = std::function<void(THTMLLinkParser& Sender, const std::string& Comment)>;
using TOnFoundHyperlink =
    std::function<void(THTMLLinkParser& Sender, const std::string& Hyperlink)>;
using TOnFoundTag = std::function<void(THTMLLinkParser& Sender, const std::string& Tag)>;
using TOnFoundText = std::function<void(THTMLLinkParser& Sender, const std::string& Text)>;
using TOnParsing = std::function<void(THTMLLinkParser& Sender, long long Lines, long long Total)>;

class THTMLLinkParser {
 public:
  // The document, one line per entry.
  TStringList HTML;
  TParsed Parsed;
  TOnFoundComment OnFoundComment;
  TOnFoundHyperlink OnFoundHyperlink;
  TOnFoundTag OnFoundTag;
  TOnFoundText OnFoundText;
  TOnParsing OnParsing;

  void SetHTML(const TStringList& lines) { HTML = lines; }
  // Replaces the lines by a multi-line text, split at CR, LF or CR LF.
  void SetText(std::string_view text);
  // Walks the lines and leaves the results in Parsed, valid until the next run.
  void Parse();
  // SetText(text) then Parse(), for a caller done with the text: the lines are joined in text
  // itself (its CR and LF bytes are taken out; it is left holding the joined document) and
  // no line list is made, so HTML is left empty and a page takes no memory beyond its own
  // size and the results. With OnParsing set, which counts lines, it is SetText and Parse.
  // The low-memory path for large pages.
  void ParseInPlace(std::string& text);
  // The Title that ParseInPlace(text) finds, with text left as it leaves it, but no list filled
  // and no event called: for a caller after the title alone.
  std::string FindTitle(std::string& text);

 private:
  // Empties the results and the title state before a run.
  void Reset();
  void Walk(std::string_view doc);
  void TextStep(std::string_view text);
  void TagStep(std::string_view tag);
  void AnchorRules(std::string_view tag);
  void MetaRules(std::string_view tag);

  bool inTitle_ = false;
  bool titleOnly_ = false;
  std::string titleEnd_;
  std::string titleBuffer_;
};

// The value of an attribute of a tag's text, found at the first occurrence of its name
// anywhere in the tag (ignoring case); empty when the name does not occur.
std::string AttributeValue(std::string_view tag, const std::string& upperTag,
                           std::string_view upperName);

}  // namespace html
