#include <cstring>
#include <string>
#include <string_view>

#include <emmintrin.h>
#include "Ascii.h"
#include "UHTML2Text.h"

namespace html {
namespace {


// Line breaks removed and every run of blanks cut to one.
std::string JoinLinesAndBlanks(std::string_view s) {
  std::string out;
  out.resize(s.size());
  char* o = out.data();
  const char* p = s.data();
  const char* end = p + s.size();
  bool lastBlank = false;
  const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), sp = _mm_set1_epi8(' ');
  while (p < end) {
    if (end - p >= 16 && !lastBlank) {
      __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      unsigned special = unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
      unsigned blanks = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, sp)));
      // A blank in the last lane may start a run with what follows: leave it to the slow path.
      if (!special && !(blanks & (blanks >> 1)) && !(blanks & 0x8000)) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o), v);
        o += 16;
        p += 16;
        continue;
      }
    }
    char c = *p++;
    if (c == '\r' || c == '\n') continue;
    if (c == ' ') {
      if (lastBlank) continue;
      lastBlank = true;
    } else {
      lastBlank = false;
    }
    *o++ = c;
  }
  out.resize(std::size_t(o - out.data()));
  return out;
}

// "<br>" becomes one CR LF and "</div>" two, ignoring case.
std::string BreakTags(std::string_view s) {
  std::string out;
  out.reserve(s.size() + s.size() / 8);
  std::size_t i = 0;
  for (;;) {
    const void* hit = std::memchr(s.data() + i, '<', s.size() - i);
    std::size_t p = hit ? std::size_t(static_cast<const char*>(hit) - s.data()) : s.size();
    out.append(s.substr(i, p - i));
    if (p >= s.size()) break;
    auto is = [&](std::string_view mark) {
      if (p + mark.size() > s.size()) return false;
      for (std::size_t k = 1; k < mark.size(); ++k)
        if (UpperChar(s[p + k]) != mark[k]) return false;
      return true;
    };
    if (is("<BR>")) {
      out += "\r\n";
      i = p + 4;
    } else if (is("</DIV>")) {
      out += "\r\n\r\n";
      i = p + 6;
    } else {
      out += '<';
      i = p + 1;
    }
  }
  return out;
}

struct Entity {
  std::string_view name, text;
};
// Decoded in this order, each over the whole text; "&amp;" comes before the five behind it.
constexpr Entity kEarly[] = {
    {"&#36;", "$"},           {"&#37;", "%"},           {"&#187;", "\u00bb"},    {"&aacute;", "\u00e1"},
    {"&atilde;", "\u00e3"},   {"&ccedil;", "\u00e7"},   {"&eacute;", "\u00e9"},  {"&ecirc;", "\u00ea"},
    {"&iacute;", "\u00ed"},   {"&oacute;", "\u00f3"},   {"&ocirc;", "\u00f4"},   {"&otilde;", "\u00f5"},
    {"&Aacute;", "\u00c1"},   {"&Atilde;", "\u00c3"},   {"&Ccedil;", "\u00c7"},  {"&Eacute;", "\u00c9"},
    {"&Ecirc;", "\u00ca"},    {"&Iacute;", "\u00cd"},   {"&Oacute;", "\u00d3"},  {"&Ocirc;", "\u00d4"},
    {"&Otilde;", "\u00d5"}};
constexpr Entity kLate[] = {
    {"&quot;", "\""},       {"&lt;", "<"},          {"&gt;", ">"},          {"&nbsp;", " "},
    {"&copy;", "\u00a9"},   {"&reg;", "\u00ae"},    {"&raquo;", "\u00bb"},  {"&Uacute;", "\u00da"},
    {"&uacute;", "\u00fa"}, {"&uuml;", "\u00fc"}};

const Entity* Match(std::string_view s, std::size_t p, const Entity* begin, const Entity* end) {
  for (const Entity* e = begin; e != end; ++e)
    if (s.compare(p, e->name.size(), e->name) == 0) return e;
  return nullptr;
}

std::string DecodeEntities(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  for (;;) {
    const void* hit = std::memchr(s.data() + i, '&', s.size() - i);
    std::size_t p = hit ? std::size_t(static_cast<const char*>(hit) - s.data()) : s.size();
    out.append(s.substr(i, p - i));
    if (p >= s.size()) break;
    if (const Entity* e = Match(s, p, std::begin(kEarly), std::end(kEarly))) {
      out += e->text;
      i = p + e->name.size();
    } else if (s.compare(p, 5, "&amp;") == 0) {
      // The "&" it leaves may open one of the later entities with the text behind it.
      std::string probe = "&";
      probe.append(s.substr(p + 5, 7));
      if (const Entity* late = Match(probe, 0, std::begin(kLate), std::end(kLate))) {
        out += late->text;
        i = p + 5 + late->name.size() - 1;
      } else {
        out += '&';
        i = p + 5;
      }
    } else if (const Entity* late = Match(s, p, std::begin(kLate), std::end(kLate))) {
      out += late->text;
      i = p + late->name.size();
    } else {
      out += '&';
      i = p + 1;
    }
  }
  return out;
}

}  // namespace

std::size_t FindFolded(std::string_view text, std::string_view upperMark, std::size_t from) {
  const std::size_t m = upperMark.size();
  if (m == 0) return from <= text.size() ? from : std::string_view::npos;
  if (from > text.size() || text.size() - from < m) return std::string_view::npos;
  const char first = upperMark[0];
  // An upper-cased text never holds a lower-case letter.
  if (UpperChar(first) != first) return std::string_view::npos;
  const char other = LowerChar(first);
  const char* d = text.data();
  const std::size_t last = text.size() - m;  // the last position a match can start at
  auto rest = [&](std::size_t p) {
    for (std::size_t k = 1; k < m; ++k)
      if (UpperChar(d[p + k]) != upperMark[k]) return false;
    return true;
  };
  // Candidates for the first character sixteen at a time, in either case.
  const __m128i a = _mm_set1_epi8(first), b = _mm_set1_epi8(other);
  std::size_t i = from;
  for (; i + 16 <= text.size(); i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    unsigned mask =
        unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b))));
    for (; mask; mask &= mask - 1) {
      std::size_t p = i + unsigned(__builtin_ctz(mask));
      if (p > last) return std::string_view::npos;
      if (rest(p)) return p;
    }
  }
  for (; i <= last; ++i)
    if ((d[i] == first || d[i] == other) && rest(i)) return i;
  return std::string_view::npos;
}

std::string TextBetween(std::string_view text, std::string_view startMark,
                        std::string_view endMark, bool includeMarks) {
  const std::string start = UpperAscii(startMark), end = UpperAscii(endMark);
  if (start.empty() || end.empty()) return {};
  std::size_t p = FindFolded(text, start);
  if (p == std::string_view::npos) return {};
  std::size_t q = FindFolded(text, end, p + start.size());
  if (q == std::string_view::npos) return {};
  if (includeMarks) return std::string(text.substr(p, q + end.size() - p));
  return std::string(text.substr(p + start.size(), q - p - start.size()));
}

std::string HTML2Text(std::string_view s) {
  std::size_t body = FindFolded(s, "<BODY");
  if (body != std::string_view::npos) {
    s.remove_prefix(body);
    std::size_t gt = s.find('>');
    if (gt != std::string_view::npos) s.remove_prefix(gt + 1);
    std::size_t close = FindFolded(s, "</BODY>");
    if (close != std::string_view::npos) s = s.substr(0, close);
  }
  std::string t = BreakTags(JoinLinesAndBlanks(s));
  t = TagCascade(t, true);
  t = TagCascade(t, false);
  return DecodeEntities(t);
}

}  // namespace html
