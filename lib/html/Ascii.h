// Byte-string helpers shared by the parser and the text conversion: case folds only the
// ASCII letters, as every comparison of these routines does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include <emmintrin.h>

namespace html {

inline char UpperChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
inline char LowerChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

inline std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = UpperChar(c);
  return out;
}

inline void LowerAsciiInPlace(std::string& s) {
  for (char& c : s) c = LowerChar(c);
}

inline std::string LowerAscii(std::string_view s) {
  std::string out(s);
  LowerAsciiInPlace(out);
  return out;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerChar(a[i]) != LowerChar(b[i])) return false;
  return true;
}

// Position of the next byte equal to a or b at or after i; n when there is none.
inline std::size_t NextOfEither(const char* data, std::size_t n, std::size_t i, char a, char b) {
  const __m128i va = _mm_set1_epi8(a), vb = _mm_set1_epi8(b);
  while (i + 16 <= n) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
    unsigned mask = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, va), _mm_cmpeq_epi8(v, vb))));
    if (mask) return i + static_cast<unsigned>(__builtin_ctz(mask));
    i += 16;
  }
  for (; i < n; ++i)
    if (data[i] == a || data[i] == b) return i;
  return n;
}

// Position of the next '<' or '>' at or after i; n when there is none.
inline std::size_t NextBracket(const char* data, std::size_t n, std::size_t i) {
  return NextOfEither(data, n, i, '<', '>');
}

// First position of an upper-case mark in text at or after from, ignoring the case of ASCII
// letters; npos when absent.
std::size_t FindFolded(std::string_view text, std::string_view upperMark, std::size_t from = 0);

}  // namespace html
