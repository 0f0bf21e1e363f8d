#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include <emmintrin.h>
#include "Ascii.h"
#include "UHTML2Text.h"

namespace html {
namespace {


// Line breaks removed and every run of blanks cut to one, written from o on; returns the end of
// what was written. The result is never longer than the input, so o may be the input itself
// or lie anywhere in front of it: sixteen bytes are loaded before any is stored.
char* JoinLinesAndBlanks(const char* p, const char* end, char* o) {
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
  return o;
}

std::string JoinLinesAndBlanks(std::string_view s) {
  std::string out;
  out.resize(s.size());
  out.resize(std::size_t(JoinLinesAndBlanks(s.data(), s.data() + s.size(), out.data()) - out.data()));
  return out;
}

// "<br>" becomes one CR LF and "</div>" two, ignoring case. Both only shrink the text, so it
// is rewritten in place: what is written never passes what is still to be read.
void BreakTags(std::string& text) {
  char* d = text.data();
  const std::size_t n = text.size();
  auto is = [&](std::size_t p, std::string_view mark) {
    if (p + mark.size() > n) return false;
    for (std::size_t k = 1; k < mark.size(); ++k)
      if (UpperChar(d[p + k]) != mark[k]) return false;
    return true;
  };
  std::size_t i = 0, o = 0;
  for (;;) {
    const void* hit = std::memchr(d + i, '<', n - i);
    const std::size_t p = hit ? std::size_t(static_cast<const char*>(hit) - d) : n;
    if (o != i) std::memmove(d + o, d + i, p - i);
    o += p - i;
    if (p >= n) break;
    if (is(p, "<BR>")) {
      std::memcpy(d + o, "\r\n", 2);
      o += 2;
      i = p + 4;
    } else if (is(p, "</DIV>")) {
      std::memcpy(d + o, "\r\n\r\n", 4);
      o += 4;
      i = p + 6;
    } else {
      d[o++] = '<';
      i = p + 1;
    }
  }
  text.resize(o);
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

// Characters that can follow the '&' of an entity of the table.
struct EntityStarts {
  bool can[256];
  constexpr EntityStarts() : can() {
    for (const Entity& e : kEarly) can[static_cast<unsigned char>(e.name[1])] = true;
    for (const Entity& e : kLate) can[static_cast<unsigned char>(e.name[1])] = true;
    can[static_cast<unsigned char>('a')] = true;  // "&amp;"
  }
};
constexpr EntityStarts kEntityStarts;

// Every entity's text is shorter than its name, so the text is decoded in place.
void DecodeEntities(std::string& text) {
  char* d = text.data();
  const std::string_view s(text);
  const std::size_t n = text.size();
  std::size_t i = 0, o = 0;
  auto emit = [&](std::string_view piece) {
    std::memmove(d + o, piece.data(), piece.size());
    o += piece.size();
  };
  for (;;) {
    const void* hit = std::memchr(d + i, '&', n - i);
    const std::size_t p = hit ? std::size_t(static_cast<const char*>(hit) - d) : n;
    if (o != i) std::memmove(d + o, d + i, p - i);
    o += p - i;
    if (p >= n) break;
    if (p + 1 >= n || !kEntityStarts.can[static_cast<unsigned char>(d[p + 1])]) {
      d[o++] = '&';
      i = p + 1;
    } else if (const Entity* e = Match(s, p, std::begin(kEarly), std::end(kEarly))) {
      emit(e->text);
      i = p + e->name.size();
    } else if (s.compare(p, 5, "&amp;") == 0) {
      // The "&" it leaves may open one of the later entities with the text behind it.
      char probe[8] = {'&'};
      const std::size_t more = std::min<std::size_t>(7, n - (p + 5));
      std::memcpy(probe + 1, d + p + 5, more);
      if (const Entity* late = Match(std::string_view(probe, more + 1), 0, std::begin(kLate),
                                     std::end(kLate))) {
        emit(late->text);
        i = p + 5 + late->name.size() - 1;
      } else {
        d[o++] = '&';
        i = p + 5;
      }
    } else if (const Entity* late = Match(s, p, std::begin(kLate), std::end(kLate))) {
      emit(late->text);
      i = p + late->name.size();
    } else {
      d[o++] = '&';
      i = p + 1;
    }
  }
  text.resize(o);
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
  // Candidates for the first two characters sixteen at a time, in either case.
  const __m128i a = _mm_set1_epi8(first), b = _mm_set1_epi8(other);
  const char second = m > 1 ? upperMark[1] : 0;
  const __m128i c = _mm_set1_epi8(second), e = _mm_set1_epi8(m > 1 ? LowerChar(second) : 0);
  std::size_t i = from;
  for (; i + 17 <= text.size(); i += 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i));
    __m128i w = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d + i + 1));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(v, a), _mm_cmpeq_epi8(v, b));
    if (m > 1) hit = _mm_and_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(w, c), _mm_cmpeq_epi8(w, e)));
    for (unsigned mask = unsigned(_mm_movemask_epi8(hit)); mask; mask &= mask - 1) {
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

namespace {

// The part of a page the conversion reads: from behind the body start tag to the body end tag.
std::string_view BodyOf(std::string_view s) {
  std::size_t body = FindFolded(s, "<BODY");
  if (body != std::string_view::npos) {
    s.remove_prefix(body);
    std::size_t gt = s.find('>');
    if (gt != std::string_view::npos) s.remove_prefix(gt + 1);
    std::size_t close = FindFolded(s, "</BODY>");
    if (close != std::string_view::npos) s = s.substr(0, close);
  }
  return s;
}

// Everything after the body is cut and its lines joined: the tag passes, in place.
void ConvertJoined(std::string& t) {
  BreakTags(t);
  // The paragraph loop only runs while the text holds a lower-case "<p".
  if (memmem(t.data(), t.size(), "<p", 2)) TagCascadeInPlace(t, true);
  RemoveTags(t);
  DecodeEntities(t);
}

}  // namespace

std::string HTML2Text(std::string_view s) {
  std::string t = JoinLinesAndBlanks(BodyOf(s));
  ConvertJoined(t);
  return t;
}

void HTML2TextInPlace(std::string& html) {
  const std::string_view body = BodyOf(html);
  char* end = JoinLinesAndBlanks(body.data(), body.data() + body.size(), html.data());
  html.resize(std::size_t(end - html.data()));
  ConvertJoined(html);
}

}  // namespace html
