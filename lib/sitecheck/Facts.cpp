#include <algorithm>
#include <cstring>

#include "Ascii.h"
#include "Audit.h"
#include "HTMLLinkParser.h"
#include "Serp.h"
#include "UHTML2Text.h"

namespace sitecheck {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string Trimmed(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= ' ') text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= ' ') text.remove_suffix(1);
  return std::string(text);
}

std::string Decoded(std::string text) {
  if (text.find('&') == std::string::npos) return text;
  return serp::DecodeCharacterReferences(text);
}

// Whether word (ASCII letters, lower-case) equals the text ignoring case.
bool Is(std::string_view text, std::string_view word) {
  if (text.size() != word.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if ((text[i] | 0x20) != word[i]) return false;
  return true;
}

struct TagFacts {
  int h1Count = 0;
  int imagesWithoutAlt = 0;
  std::vector<std::string> anchors;
  // The meta values, read here because the link parser sees a meta's "content" only when it is
  // written in capitals, and a "keywords" meta not at all.
  std::string description, keywords;
};

// One walk over the tags for what the link parser does not collect. Attributes are read as a
// browser reads them (quoted values may hold ">"), comments and the content of script and style
// are passed over.
TagFacts ScanTags(std::string_view page) {
  TagFacts facts;
  const char* d = page.data();
  const std::size_t n = page.size();
  std::size_t i = 0;
  while ((i = html::NextOfEither(d, n, i, '<', '<')) < n) {
    ++i;
    if (i + 2 < n && d[i] == '!' && d[i + 1] == '-' && d[i + 2] == '-') {
      const std::size_t end = page.find("-->", i + 3);
      if (end == std::string_view::npos) break;
      i = end + 3;
      continue;
    }
    const std::size_t nameFrom = i;
    while (i < n && !IsBlank(d[i]) && d[i] != '>' && d[i] != '/') ++i;
    if (i == nameFrom) continue;  // "</...>" and a lone "<" hold nothing to count
    const std::string_view name(d + nameFrom, i - nameFrom);
    const bool image = Is(name, "img"), anchor = Is(name, "a"), meta = Is(name, "meta");
    if (Is(name, "h1")) ++facts.h1Count;
    bool hasAlt = false;
    std::string_view metaName;
    std::string_view content;
    // Attributes up to the tag's end.
    while (i < n) {
      while (i < n && (IsBlank(d[i]) || d[i] == '/')) ++i;
      if (i >= n || d[i] == '>') break;
      const std::size_t attrFrom = i;
      while (i < n && !IsBlank(d[i]) && d[i] != '=' && d[i] != '>' && d[i] != '/') ++i;
      const std::string_view attr(d + attrFrom, i - attrFrom);
      while (i < n && IsBlank(d[i])) ++i;
      std::string_view value;
      bool hasValue = false;
      if (i < n && d[i] == '=') {
        ++i;
        while (i < n && IsBlank(d[i])) ++i;
        hasValue = true;
        if (i < n && (d[i] == '"' || d[i] == '\'')) {
          const char quote = d[i++];
          const char* end = static_cast<const char*>(std::memchr(d + i, quote, n - i));
          const std::size_t to = end ? std::size_t(end - d) : n;
          value = std::string_view(d + i, to - i);
          i = end ? to + 1 : n;
        } else {
          const std::size_t from = i;
          while (i < n && !IsBlank(d[i]) && d[i] != '>') ++i;
          value = std::string_view(d + from, i - from);
        }
      }
      if (attr.empty()) {
        ++i;  // a stray "=": step over it
        continue;
      }
      if (attr.size() == 2 && Is(attr, "id")) {
        if (hasValue && !value.empty()) facts.anchors.push_back(Decoded(std::string(value)));
      } else if (attr.size() == 3 && image && Is(attr, "alt")) {
        hasAlt = true;
      } else if (attr.size() == 4 && (anchor || meta) && Is(attr, "name")) {
        if (anchor && hasValue && !value.empty())
          facts.anchors.push_back(Decoded(std::string(value)));
        else if (meta)
          metaName = value;
      } else if (meta && attr.size() == 7 && Is(attr, "content")) {
        content = value;
      }
    }
    if (image && !hasAlt) ++facts.imagesWithoutAlt;
    if (meta && !metaName.empty()) {
      // The first of each counts, as a search engine reads them.
      if (Is(metaName, "description") && facts.description.empty())
        facts.description = Trimmed(Decoded(std::string(content)));
      else if ((Is(metaName, "keywords") || Is(metaName, "keyword")) && facts.keywords.empty())
        facts.keywords = Trimmed(Decoded(std::string(content)));
    }
    if (i < n) ++i;
    // Script and style hold text that only looks like tags.
    const bool script = Is(name, "script");
    if (script || Is(name, "style")) {
      const std::size_t end =
          html::FindFolded(page, script ? "</SCRIPT" : "</STYLE", i);
      if (end == std::string_view::npos) break;
      i = end;
    }
  }
  return facts;
}

std::vector<Count> Top(const density::Rows& rows, std::int64_t words) {
  std::vector<Count> top;
  const std::size_t n = std::min(rows.size(), kTopCount);
  top.reserve(n);
  for (std::size_t k = 0; k < n; ++k)
    top.push_back({rows[k].word, rows[k].count,
                   words > 0 ? double(rows[k].count) * 100.0 / double(words) : 0.0});
  return top;
}

}  // namespace

PageFacts Examine(std::string bytes, const std::vector<std::string>& commonWords) {
  PageFacts facts;
  std::string source = density::SourceFromBytes(std::move(bytes));
  TagFacts tags = ScanTags(source);
  facts.h1Count = tags.h1Count;
  facts.imagesWithoutAlt = tags.imagesWithoutAlt;
  facts.anchors = std::move(tags.anchors);

  // The density tool's text: punctuation replaced in the page, its title appended, then the
  // conversion. The title is set apart by a blank: the conversion drops line breaks, which
  // would glue it to the page's last word. The parser joins the page's lines in the buffer it is given, so
  // it works on the copy that becomes the text afterwards.
  std::string text;
  text.reserve(source.size() + source.size() / 64 + 256);
  text = source;
  html::THTMLLinkParser parser;
  parser.ParseInPlace(text);
  html::TParsed& parsed = parser.Parsed;
  facts.title = Trimmed(Decoded(parsed.Title));
  facts.description = std::move(tags.description);
  facts.keywords = std::move(tags.keywords);
  facts.links.reserve(parsed.Hyperlinks.size() + parsed.Images.size() + parsed.FramePages.size());
  for (auto [list, kind] : {std::pair{&parsed.Hyperlinks, LinkKind::Anchor},
                            std::pair{&parsed.Images, LinkKind::Image},
                            std::pair{&parsed.FramePages, LinkKind::Frame}})
    for (std::string& target : *list)
      // An anchor without a target ("<a name=...>") is no link.
      if (!target.empty()) facts.links.push_back({Decoded(std::move(target)), kind});

  text = std::move(source);
  density::ReplacePunctuation(text);
  text += ' ';
  text += parsed.Title;
  html::HTML2TextInPlace(text);

  density::WordsAndPhrases counts = density::CountWordsAndPhrases(text, commonWords, kPhrasesPerPage);
  facts.wordCount = counts.counted;
  facts.allWords = std::move(counts.words);
  facts.allPairs = std::move(counts.pairs);
  facts.allTriples = std::move(counts.triples);
  facts.words = Top(facts.allWords, facts.wordCount);
  facts.pairs = Top(facts.allPairs, facts.wordCount);
  facts.triples = Top(facts.allTriples, facts.wordCount);
  return facts;
}

}  // namespace sitecheck
