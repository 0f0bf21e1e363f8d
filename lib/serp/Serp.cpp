/*
 * Turns a search phrase into result-page addresses for Google or a SearXNG host, and pulls result
 * links back out of what comes back. HTML goes through the link parser, with character references
 * in each link decoded; SearXNG's JSON answer goes through a small reader. RankOf numbers a page's
 * links after those of the first page. Host, engine, record and pause settings are all read
 * through SettingValue from key=value lines. ExtractMetaTags, MetaBoxText and KeywordSpans collect
 * a page's meta tags as text and find where the phrase's words occur in it.
 */
#include "Serp.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <iterator>

#include "Ascii.h"
#include "HTMLLinkParser.h"
#include "SplitFields.h"

namespace serp {

namespace {

constexpr std::string_view kMeta = "meta";

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Strips space, tab and CR but not LF. SettingValue has already split at LF, so this removes the
// CR of a CR LF line.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Each byte is judged alone, so every byte of a UTF-8 sequence is encoded. For example, "a b&c"
// becomes "a%20b%26c" in EncodePhrase.
bool NeedsEncoding(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '&' || c == '#' || c == '%' || c == '+';
}

struct NamedReference {
  std::string name;  // after the "&"; those without ";" may be written so in a page
  char32_t code;
};

// The names of U+00A0 to U+00FF, in order.
constexpr std::string_view kLatin1Names[] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
static_assert(std::size(kLatin1Names) == 96);

// Built once. Every legacy name is entered twice, bare and with ";", so "&amp" and "&amp;" both
// match; "apos;" exists only with its ";". Latin-1 names map by position: entry k stands for 0xA0
// + k, so "copy" at k = 9 is 0xA9.
const std::vector<NamedReference>& NamedReferences() {
  static const std::vector<NamedReference> table = [] {
    std::vector<NamedReference> legacy = {{"amp", '&'},   {"lt", '<'},  {"gt", '>'}, {"quot", '"'},
                                          {"AMP", '&'},   {"LT", '<'},  {"GT", '>'}, {"QUOT", '"'},
                                          {"COPY", 0xA9}, {"REG", 0xAE}};
    for (std::size_t k = 0; k < std::size(kLatin1Names); ++k)
      legacy.push_back({std::string(kLatin1Names[k]), char32_t(0xA0 + k)});
    std::vector<NamedReference> all = {{"apos;", '\''}};
    for (const NamedReference& entry : legacy) {
      all.push_back(entry);
      all.push_back({entry.name + ";", entry.code});
    }
    return all;
  }();
  return table;
}

// Returns the longest name that prefixes text. For "amp;x", both "amp" and "amp;" match and "amp;"
// wins. A first byte of 128 or more has no bucket and returns nullptr.
const NamedReference* LongestNamedReference(std::string_view text) {
  // The names by their first letter, so that a page full of "&" costs a look-up each.
  static const auto byFirst = [] {
    std::array<std::vector<const NamedReference*>, 128> index;
    for (const NamedReference& entry : NamedReferences())
      index[static_cast<unsigned char>(entry.name[0])].push_back(&entry);
    return index;
  }();
  if (text.empty() || static_cast<unsigned char>(text[0]) >= byFirst.size()) return nullptr;
  const NamedReference* best = nullptr;
  for (const NamedReference* entry : byFirst[static_cast<unsigned char>(text[0])])
    if (text.substr(0, entry->name.size()) == entry->name &&
        (!best || entry->name.size() > best->name.size()))
      best = entry;
  return best;
}

// What a numeric reference stands for: nothing, a surrogate or a number past Unicode is the
// replacement character, and the C1 codes are read as Windows-1252, as browsers do.
char32_t NumericReference(char32_t code) {
  static constexpr char32_t kC1[32] = {
      0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x8D,   0x017D, 0x8F,   0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0xFFFD;
  // A code from 0x80 to 0x9F is replaced by the table entry at code - 0x80; every other valid code
  // stands for itself.
  if (code >= 0x80 && code <= 0x9F) return kC1[code - 0x80];
  return code;
}

// Callers pass at most 0x10FFFF, so one to four bytes suffice. For example, 0xE9 gives 0xC3 0xA9:
// 0xC0 | (0xE9 >> 6) and 0x80 | (0xE9 & 0x3F).
void AppendUtf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

}  // namespace

// pageIndex counts from 0, and the status shows it from 1.
std::string SearchingStatus(std::string_view phrase, int pageIndex) {
  return "Searching Google, with " + std::string(phrase) + " - page " +
         std::to_string(pageIndex + 1);
}

std::string EncodePhrase(std::string_view phrase) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(phrase.size());
  for (const char ch : phrase) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEncoding(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<SearchHost> ParseSearchHost(std::string_view value) {
  SearchHost result;
  std::string_view rest = value;
  for (std::string_view scheme : {"http", "https"}) {
    const std::string prefix = std::string(scheme) + "://";
    if (rest.size() >= prefix.size() && html::EqualsIgnoringCase(rest.substr(0, prefix.size()), prefix)) {
      result.scheme = std::string(scheme);
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // A host, an IPv6 literal in brackets, and a port: nothing that could add a path or a query.
  const bool usable = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
           c == '[' || c == ']' || c == '_';
  });
  if (!usable) return std::nullopt;
  result.host = std::string(rest);
  return result;
}

// A missing or unusable host setting both fall back to a default SearchHost.
SearchHost ReadSearchHost(std::string_view settings) {
  const std::optional<std::string> value = SettingValue(settings, "host");
  return value ? ParseSearchHost(*value).value_or(SearchHost{}) : SearchHost{};
}

// The two addresses are for the first and second result pages; start=10 asks for results after the
// first ten.
std::array<std::string, 2> ResultPageAddresses(std::string_view scheme, std::string_view host,
                                               std::string_view phrase) {
  const std::string base = std::string(scheme) + "://" + std::string(host);
  const std::string q = EncodePhrase(phrase);
  return {base + "/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=" + q,
          base + "/search?q=" + q + "&hl=en&lr=&ie=UTF-8&oe=UTF-8&start=10&sa=N"};
}

bool IsResultLink(std::string_view link) {
  // Secure addresses count as well as plain ones: nearly every result is https today.
  return !link.empty() && !Contains(link, "google") &&
         (Contains(link, "http://") || Contains(link, "https://")) &&
         !Contains(link, "search?q=") && link.front() != '/';
}

std::vector<std::string> ResultLinks(const std::vector<std::string>& hyperlinks) {
  std::vector<std::string> kept;
  for (const std::string& link : hyperlinks)
    if (IsResultLink(link)) kept.push_back(link);
  return kept;
}

std::string DecodeCharacterReferences(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  std::size_t i = 0;
  while (i < value.size()) {
    // Text between references is copied unchanged, and i always resumes just after what was
    // consumed.
    const std::size_t amp = value.find('&', i);
    if (amp == std::string_view::npos) break;
    out.append(value, i, amp - i);
    i = amp + 1;
    if (i < value.size() && value[i] == '#') {
      std::size_t p = i + 1;
      const bool hex = p < value.size() && (value[p] == 'x' || value[p] == 'X');
      if (hex) ++p;
      const std::size_t digitsFrom = p;
      char32_t code = 0;
      for (; p < value.size(); ++p) {
        const char c = value[p];
        int digit;
        if (c >= '0' && c <= '9')
          digit = c - '0';
        else if (hex && (c | 0x20) >= 'a' && (c | 0x20) <= 'f')
          digit = (c | 0x20) - 'a' + 10;
        else
          break;
        // Clamping at 0x110000 keeps a long digit run from wrapping round, and NumericReference
        // then turns it into U+FFFD.
        code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
      }
      // Only the '&' is emitted here; the '#' is copied as text on the next pass.
      if (p == digitsFrom) {  // "&#" without digits is text
        out += '&';
        continue;
      }
      // The ";" is optional: "&#65x" gives "Ax", and "&#x41;" gives "A".
      if (p < value.size() && value[p] == ';') ++p;
      AppendUtf8(out, NumericReference(code));
      i = p;
      continue;
    }
    const NamedReference* match = LongestNamedReference(value.substr(i));
    const std::size_t end = match ? i + match->name.size() : i;
    // In an attribute a name without its ";" is only a reference when no "=", letter or digit
    // follows: query strings are full of "&copy=" and "&not=".
    const bool refused =
        match && match->name.back() != ';' && end < value.size() &&
        (value[end] == '=' || std::isalnum(static_cast<unsigned char>(value[end])));
    if (!match || refused) {
      out += '&';
      continue;
    }
    AppendUtf8(out, match->code);
    i = end;
  }
  // i may equal value.size() after a reference at the very end, and min keeps substr from starting
  // past the end.
  out.append(value.substr(std::min(i, value.size())));
  return out;
}

// markup is taken by value because the parser works in place. Only links that contain '&' are
// decoded before filtering.
std::vector<std::string> ResultLinksOfPage(std::string markup) {
  html::THTMLLinkParser parser;
  parser.ParseInPlace(markup);
  std::vector<std::string>& links = parser.Parsed.Hyperlinks;
  for (std::string& link : links)
    if (link.find('&') != std::string::npos) link = DecodeCharacterReferences(link);
  return ResultLinks(links);
}

// Ranks count from 1. The second page starts right after the first page's links, but never before
// 11: with 8 links on the first page it starts at 11, and with 12 at 13.
int RankOf(int pageIndex, std::size_t i, std::size_t firstPageCount) {
  const std::size_t first = pageIndex == 0 ? 1 : std::max<std::size_t>(11, firstPageCount + 1);
  return static_cast<int>(first + i);
}

std::string LowerAscii(std::string_view text) { return html::LowerAscii(text); }

// Every tag from '<' to the next '>' is cut from rest, and those containing "meta" are collected.
// The loop stops once no "meta" can remain, or at a '<' without a closing '>'; the rest of s, tags
// included, is then appended unchanged.
MetaTags ExtractMetaTags(std::string_view s) {
  // What is left after each cut is kept + s[pos..]. "meta" can occur in it in three ways: in
  // the kept text (which only grows, so once there it stays), in the untouched rest (known
  // from the last occurrence in the page), or across the seam where a cut joined the two.
  MetaTags out;
  const std::size_t lastMeta = s.rfind(kMeta);
  std::string& kept = out.rest;
  bool keptHasMeta = false;
  std::size_t pos = 0;
  auto anyMeta = [&] {
    if (keptHasMeta || (lastMeta != std::string_view::npos && lastMeta >= pos)) return true;
    // The seam is at most three characters from each side, so only a "meta" that straddles the
    // join can be found in it.
    const std::size_t tail = std::min<std::size_t>(kept.size(), kMeta.size() - 1);
    std::string seam = kept.substr(kept.size() - tail);
    seam.append(s.substr(pos, kMeta.size() - 1));
    return Contains(seam, kMeta);
  };
  while (anyMeta()) {
    const std::size_t open = s.find('<', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = s.find('>', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view tag = s.substr(open, close - open + 1);
    if (Contains(tag, kMeta)) out.tags.emplace_back(tag);
    // Only the last three kept characters plus the new text are searched, which is where a new
    // occurrence can start.
    const std::size_t from = kept.size() < kMeta.size() ? 0 : kept.size() - (kMeta.size() - 1);
    kept.append(s.substr(pos, open - pos));
    if (!keptHasMeta) keptHasMeta = kept.find(kMeta, from) != std::string::npos;
    pos = close + 1;
  }
  kept.append(s.substr(pos));
  return out;
}

// Tags are joined with LF, and a CR or CR LF inside a tag becomes one LF.
std::string MetaBoxText(const std::vector<std::string>& tags) {
  std::string box;
  for (std::size_t t = 0; t < tags.size(); ++t) {
    if (t) box += '\n';
    const std::string& tag = tags[t];
    for (std::size_t i = 0; i < tag.size(); ++i) {
      if (tag[i] == '\r') {
        box += '\n';
        if (i + 1 < tag.size() && tag[i + 1] == '\n') ++i;
      } else {
        box += tag[i];
      }
    }
  }
  return box;
}

// Matching is case-sensitive. Each found occurrence is overwritten with '#' in work, so a later
// keyword cannot match inside an earlier span. Spans are offsets into boxText grouped by keyword,
// not sorted: "seo tools seo" with phrase "seo tools" gives {0,3}, {10,3}, {4,5}.
std::vector<Span> KeywordSpans(std::string_view boxText, std::string_view phrase) {
  std::vector<std::string> keywords;
  fields::SplitFields(' ', phrase, keywords);
  std::string work(boxText);
  std::vector<Span> spans;
  for (const std::string& keyword : keywords) {
    if (keyword.empty()) continue;
    for (std::size_t at = work.find(keyword); at != std::string::npos;
         at = work.find(keyword, at + keyword.size())) {
      spans.push_back({at, keyword.size()});
      std::fill_n(work.begin() + static_cast<std::ptrdiff_t>(at), keyword.size(), '#');
    }
  }
  return spans;
}

}  // namespace serp

namespace serp {

namespace {

// Just enough of JSON to read an answer of the search interface: strings decoded, every other
// value stepped over. Nesting deeper than any answer has is refused rather than recursed into.
class JsonReader {
 public:
  explicit JsonReader(std::string_view text) : text_(text) {}

  bool AtEnd() {
    Blank();
    return at_ == text_.size();
  }
  bool Take(char c) {
    Blank();
    if (at_ < text_.size() && text_[at_] == c) {
      ++at_;
      return true;
    }
    return false;
  }
  bool Peek(char c) {
    Blank();
    return at_ < text_.size() && text_[at_] == c;
  }

  bool String(std::string& out) {
    out.clear();
    if (!Take('"')) return false;
    while (at_ < text_.size()) {
      const char c = text_[at_++];
      if (c == '"') return true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (at_ >= text_.size()) return false;
      const char e = text_[at_++];
      switch (e) {
        case '"': case '\\': case '/': out += e; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'u': {
          std::uint32_t code = 0;
          if (!Hex4(code)) return false;
          if (code >= 0xD800 && code < 0xDC00 && at_ + 1 < text_.size() && text_[at_] == '\\' &&
              text_[at_ + 1] == 'u') {
            const std::size_t back = at_;
            at_ += 2;
            std::uint32_t low = 0;
            if (Hex4(low) && low >= 0xDC00 && low < 0xE000)
              code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
            else
              at_ = back;
          }
          if (code >= 0xD800 && code < 0xE000) code = 0xFFFD;
          AppendUtf8(out, code);
          break;
        }
        default: return false;
      }
    }
    return false;
  }

  // The depth guard bounds recursion on deeply nested input. A scalar is any non-empty run of the
  // characters of numbers, true, false and null, taken without checking which literal it forms.
  bool Skip(int depth = 0) {
    if (depth > 200) return false;
    Blank();
    if (at_ >= text_.size()) return false;
    const char c = text_[at_];
    if (c == '"') {
      std::string ignored;
      return String(ignored);
    }
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      ++at_;
      if (Take(close)) return true;
      do {
        if (c == '{') {
          std::string key;
          if (!String(key) || !Take(':')) return false;
        }
        if (!Skip(depth + 1)) return false;
      } while (Take(','));
      return Take(close);
    }
    const std::size_t start = at_;
    while (at_ < text_.size() && std::string_view("+-.0123456789eEtruefalsn").find(text_[at_]) !=
                                     std::string_view::npos)
      ++at_;
    return at_ > start;
  }

 private:
  void Blank() {
    while (at_ < text_.size() &&
           (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\n' || text_[at_] == '\r'))
      ++at_;
  }
  // Digits are shifted into code, so callers pass 0. On a bad digit, at_ has already moved past
  // what was read.
  bool Hex4(std::uint32_t& code) {
    if (at_ + 4 > text_.size()) return false;
    for (int k = 0; k < 4; ++k) {
      const char h = text_[at_++];
      code <<= 4;
      if (h >= '0' && h <= '9') code |= std::uint32_t(h - '0');
      else if (h >= 'a' && h <= 'f') code |= std::uint32_t(h - 'a' + 10);
      else if (h >= 'A' && h <= 'F') code |= std::uint32_t(h - 'A' + 10);
      else return false;
    }
    return true;
  }
  static void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
      out += char(code);
    } else if (code < 0x800) {
      out += char(0xC0 | (code >> 6));
      out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += char(0xE0 | (code >> 12));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    } else {
      out += char(0xF0 | (code >> 18));
      out += char(0x80 | ((code >> 12) & 0x3F));
      out += char(0x80 | ((code >> 6) & 0x3F));
      out += char(0x80 | (code & 0x3F));
    }
  }

  // A view only: the text must outlive the reader.
  std::string_view text_;
  std::size_t at_ = 0;
};

bool IsWebAddress(std::string_view url) {
  const std::string lowered = LowerAscii(url.substr(0, 8));
  return lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0;
}

bool IsOff(std::string_view value) {
  const std::string lowered = LowerAscii(value);
  return lowered == "0" || lowered == "no" || lowered == "off" || lowered == "false";
}

}  // namespace

// The key is compared regardless of case, and the first matching line wins. The split is at the
// first '=', so "Host = a=b" gives "a=b". Lines without '=' are skipped.
std::optional<std::string> SettingValue(std::string_view settings, std::string_view key) {
  std::size_t start = 0;
  while (start < settings.size()) {
    std::size_t end = settings.find('\n', start);
    if (end == std::string_view::npos) end = settings.size();
    std::string_view line = Trim(settings.substr(start, end - start));
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!html::EqualsIgnoringCase(Trim(line.substr(0, equals)), key)) continue;
    return std::string(Trim(line.substr(equals + 1)));
  }
  return std::nullopt;
}

std::optional<Engine> ParseEngine(std::string_view value) {
  const std::string lowered = LowerAscii(value);
  if (lowered == "google") return Engine::Google;
  if (lowered == "searxng") return Engine::Searxng;
  return std::nullopt;
}

Engine ReadEngine(std::string_view settings) {
  const std::optional<std::string> value = SettingValue(settings, "engine");
  // A missing or unknown engine name both give Google.
  return value ? ParseEngine(*value).value_or(Engine::Google) : Engine::Google;
}

const char* EngineName(Engine engine) { return engine == Engine::Searxng ? "searxng" : "google"; }

bool ReadRecord(std::string_view settings) {
  const std::optional<std::string> value = SettingValue(settings, "record");
  // Recording stays on unless the setting is present and says off; an empty value also leaves it
  // on.
  return !value || !IsOff(*value);
}

int ReadPauseSeconds(std::string_view settings) {
  const std::optional<std::string> value = SettingValue(settings, "pause");
  // At most five digits, so the largest value, 99999, cannot overflow an int. A sign or any other
  // character gives the default.
  if (!value || value->empty() || value->size() > 5) return kDefaultPauseSeconds;
  int seconds = 0;
  for (const char c : *value) {
    if (c < '0' || c > '9') return kDefaultPauseSeconds;
    seconds = seconds * 10 + (c - '0');
  }
  return seconds;
}

std::string SearxngPageAddress(std::string_view scheme, std::string_view host,
                               std::string_view phrase, int pageNumber) {
  return std::string(scheme) + "://" + std::string(host) + "/search?q=" + EncodePhrase(phrase) +
         "&format=json&pageno=" + std::to_string(pageNumber);
}

std::optional<std::vector<std::string>> SearxngResultLinks(std::string_view json) {
  JsonReader reader(json);
  if (!reader.Take('{')) return std::nullopt;
  std::optional<std::vector<std::string>> links;
  std::string key;
  if (!reader.Take('}')) {
    do {
      if (!reader.String(key) || !reader.Take(':')) return std::nullopt;
      if (key != "results" || !reader.Peek('[')) {
        if (!reader.Skip()) return std::nullopt;
        continue;
      }
      reader.Take('[');
      links.emplace();
      // A continue inside do-while jumps to the condition, so this ends the object's key loop only
      // when no ',' follows.
      if (reader.Take(']')) continue;
      do {
        if (!reader.Peek('{')) {
          if (!reader.Skip()) return std::nullopt;
          continue;
        }
        reader.Take('{');
        if (reader.Take('}')) continue;
        std::string url;
        do {
          if (!reader.String(key) || !reader.Take(':')) return std::nullopt;
          if (key == "url" && reader.Peek('"')) {
            if (!reader.String(url)) return std::nullopt;
          } else if (!reader.Skip()) {
            return std::nullopt;
          }
        } while (reader.Take(','));
        if (!reader.Take('}')) return std::nullopt;
        if (IsWebAddress(url)) links->push_back(url);
      } while (reader.Take(','));
      if (!reader.Take(']')) return std::nullopt;
    } while (reader.Take(','));
    if (!reader.Take('}')) return std::nullopt;
  }
  if (!reader.AtEnd()) return std::nullopt;
  return links;
}

}  // namespace serp
