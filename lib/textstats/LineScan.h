// The scan of one line that the full and the incremental figures share (definitions in
// Readability.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "Readability.h"

namespace textstats::detail {

inline constexpr char16_t kLineBreak = u'\u2029';

inline bool IsWhite(char32_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

inline bool IsAsciiLetter(char32_t c) { return (c | 0x20) >= U'a' && (c | 0x20) <= U'z'; }

inline bool IsLetter(char32_t c) {
  if (c < 0x80) return IsAsciiLetter(c);
  if (c < 0xC0 || c == 0xD7 || c == 0xF7) return false;
  if (c >= 0x2000 && c <= 0x2BFF) return false;
  if (c >= 0x3000 && c <= 0x303F) return false;
  if (c >= 0xD800 && c <= 0xF8FF) return false;  // lone surrogates and private use
  if (c >= 0xFE30 && c <= 0xFE4F) return false;
  if (c >= 0xFF00 && c <= 0xFF20) return false;
  if (c >= 0xFFF0 && c <= 0xFFFF) return false;
  if (c >= 0x1F000 && c <= 0x1FAFF) return false;
  return true;
}

inline bool IsWordChar(char32_t c) { return (c >= U'0' && c <= U'9') || IsLetter(c); }
inline bool IsEndMark(char32_t c) { return c == u'.' || c == u'!' || c == u'?'; }
inline bool IsCloser(char32_t c) {
  return c == u')' || c == u']' || c == u'}' || c == u'"' || c == u'\'' || c == 0x2019 ||
         c == 0x201D || c == 0xBB;
}
inline bool IsApostrophe(char32_t c) { return c == u'\'' || c == 0x2019; }

// The character at i, a surrogate pair taken whole; its length in code units in `length`.
inline char32_t CharAt(std::u16string_view s, std::size_t i, std::size_t& length) {
  const char16_t c = s[i];
  if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
    length = 2;
    return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
  }
  length = 1;
  return c;
}

// What a line contributes to the figures that depend on its neighbours.
struct LineShape {
  bool blank = true;
  bool hasEnd = false;       // a sentence end on the line
  bool leadWords = false;    // word characters before its first end (anywhere without one)
  bool tailWords = false;    // word characters after its last end
  std::int64_t innerEnds = 0;  // ends after the first that close a sentence of this line
};

// Sentences and paragraphs of lines given in order.
struct ShapeFold {
  std::int64_t sentences = 0, paragraphs = 0;
  bool pendingWords = false, previousBlank = true;
  void Add(const LineShape& s) {
    paragraphs += !s.blank && previousBlank;
    previousBlank = s.blank;
    if (s.hasEnd) {
      sentences += s.innerEnds + ((pendingWords || s.leadWords) ? 1 : 0);
      pendingWords = s.tailWords;
    } else {
      pendingWords = pendingWords || s.leadWords;
    }
  }
  std::int64_t Sentences() const { return sentences + (pendingWords ? 1 : 0); }
};

// Adds the additive figures of the line (no line break in it) to `add` and hands each of its
// words, lower-cased, to `onWord`.
template <typename OnWord>
LineShape ScanLine(std::u16string_view line, ReadingFigures& add, std::u16string& word,
                   OnWord&& onWord) {
  LineShape s;
  bool wordsSinceEnd = false;
  const std::size_t n = line.size();
  std::size_t i = 0, length = 1;
  while (i < n) {
    char32_t c = CharAt(line, i, length);
    if (IsWordChar(c)) {
      word.clear();
      bool hasLetter = false;
      while (i < n) {
        c = CharAt(line, i, length);
        if (IsWordChar(c)) {
          if (IsLetter(c)) {
            hasLetter = true;
            ++add.letters;
            if (c < 0x80) {
              ++add.asciiLetters;
              c |= 0x20;
            }
          }
          if (length == 2) {
            word += line[i];
            word += line[i + 1];
          } else {
            word += char16_t(c);
          }
          i += length;
        } else if (IsApostrophe(c) && i + 1 < n && IsWordChar(CharAt(line, i + 1, length))) {
          word += u'\'';
          ++i;
        } else {
          break;
        }
      }
      wordsSinceEnd = true;
      s.blank = false;
      if (hasLetter) {
        ++add.words;
        add.syllables += Syllables(word);
        onWord(std::u16string_view(word));
      }
      continue;
    }
    if (!IsWhite(c)) s.blank = false;
    if (IsEndMark(c)) {
      std::size_t j = i;
      while (j < n && IsEndMark(line[j])) ++j;
      std::size_t k = j;
      while (k < n && IsCloser(line[k])) ++k;
      if (k == n || IsWhite(line[k])) {
        if (!s.hasEnd) {
          s.hasEnd = true;
          s.leadWords = wordsSinceEnd;
        } else if (wordsSinceEnd) {
          ++s.innerEnds;
        }
        wordsSinceEnd = false;
      }
      i = k;
      continue;
    }
    i += length;
  }
  if (!s.hasEnd) s.leadWords = wordsSinceEnd;
  s.tailWords = wordsSinceEnd;
  return s;
}

}  // namespace textstats::detail
