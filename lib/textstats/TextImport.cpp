/*
 * Decodes file bytes into UTF-16 text for counting, and recodes bytes into UTF-8 for display.
 * Bytes that pass the UTF-8 check are decoded as UTF-8; anything else is read byte by byte as
 * Windows-1252, so every input decodes to something. DecodeForImport also rewrites every line
 * break to CR LF, which CountText relies on when it counts a break as two characters.
 * Utf8SequenceAt is where a sequence's form is checked; IsValidUtf8 uses it, and DecodeForImport
 * then decodes without checking again.
 */
#include "TextImport.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace textstats {

namespace {

// The characters for bytes 0x80 to 0x9F, indexed by the byte minus 0x80; every other byte maps to
// the code of the same value.
constexpr char16_t kHigh1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

bool IsSeparator(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n'; }

// Code points above U+FFFF become a surrogate pair: U+1F600 is 0xF600 after the subtraction,
// giving 0xD83D then 0xDE00.
void Append(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Appends a character, turning lone CR and lone LF into CR LF.
void AppendNormalized(std::u16string& out, char32_t cp, bool& afterCr) {
  // An LF after a CR only completes the pair; a lone LF gets its CR first.
  if (cp == U'\n') {
    if (!afterCr) out += u'\r';
    out += u'\n';
    afterCr = false;
    return;
  }
  // For "a\rb", the CR is written at once and remembered, and the b first adds the missing LF,
  // giving a CR LF b.
  if (afterCr) out += u'\n';
  afterCr = cp == U'\r';
  Append(out, cp);
}

}  // namespace

char16_t Windows1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte < 0xA0 ? kHigh1252[byte - 0x80] : char16_t(byte);
}

bool IsValidUtf8(std::string_view s) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const auto* end = p + s.size();
  while (p < end) {
    // Plain ASCII, the usual case, is passed over eight bytes at a time.
    std::uint64_t word;
    while (end - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080ULL) == 0)) p += 8;
    if (p == end) break;
    unsigned char c = *p;
    if (c < 0x80) {
      ++p;
      continue;
    }
    char32_t cp;
    const std::size_t n = Utf8SequenceAt(p, end, cp);
    if (n == 0) return false;
    p += n;
  }
  return true;
}

std::size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& cp) {
  const unsigned char b = p[0];
  std::size_t n;
  char32_t min;
  if (b < 0x80) {
    cp = b;
    return 1;
  } else if ((b & 0xE0) == 0xC0) {
    n = 2, cp = b & 0x1F, min = 0x80;
  } else if ((b & 0xF0) == 0xE0) {
    n = 3, cp = b & 0x0F, min = 0x800;
  } else if ((b & 0xF8) == 0xF0) {
    n = 4, cp = b & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is rejected before any continuation byte is read.
  if (std::size_t(end - p) < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((p[i] & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (p[i] & 0x3F);
  }
  // Rejects overlong forms, such as C0 80, which decodes to 0 and falls below the two-byte minimum
  // of 0x80. Also rejects surrogates and values past U+10FFFF.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

std::optional<std::size_t> FirstNul(std::string_view bytes) {
  const void* hit = std::memchr(bytes.data(), 0, bytes.size());
  if (!hit) return std::nullopt;
  return static_cast<std::size_t>(static_cast<const char*>(hit) - bytes.data());
}

std::u16string DecodeForImport(std::string_view bytes) {
  std::u16string out;
  // One unit per byte is enough for decoded text, since no sequence yields more units than bytes;
  // the extra 1/32 leaves room for inserted CRs and LFs.
  out.reserve(bytes.size() + bytes.size() / 32);
  bool afterCr = false;
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  if (IsValidUtf8(bytes)) {
    while (p < end) {
      unsigned char c = *p;
      // No check is repeated here because the whole input passed IsValidUtf8. The lead byte's mask
      // is 0x3F shifted right by extra (0x1F, 0x0F or 0x07), the same masks Utf8SequenceAt uses.
      int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : 3;
      char32_t cp = extra == 0 ? c : c & (0x3F >> extra);
      for (int i = 1; i <= extra; ++i) cp = (cp << 6) | (p[i] & 0x3F);
      AppendNormalized(out, cp, afterCr);
      p += extra + 1;
    }
  } else {
    for (; p < end; ++p) AppendNormalized(out, Windows1252ToUnicode(*p), afterCr);
  }
  // A CR at the very end still gets its LF, since no later character arrives to add it.
  if (afterCr) out += u'\n';
  return out;
}

TextCounts CountText(std::u16string_view text) {
  TextCounts c;
  bool inWord = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char16_t ch = text[i];
    // The low half of a surrogate pair adds nothing to total but still drives the word state. For
    // "a b\r\n", total is 5, spaces 1, chars 4 and words 2, because the CR LF only ends a word.
    bool lowAfterHigh = ch >= 0xDC00 && ch <= 0xDFFF && i > 0 && text[i - 1] >= 0xD800 &&
                        text[i - 1] <= 0xDBFF;
    if (!lowAfterHigh) ++c.total;
    if (ch == u' ') ++c.spaces;
    bool sep = IsSeparator(ch);
    if (!sep && !inWord) ++c.words;
    inWord = !sep;
  }
  c.chars = c.total - c.spaces;
  return c;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

std::string Windows1252ToUtf8(std::string_view bytes) {
  // Each byte's UTF-8 form, looked up; the size is counted first so the text is written once.
  struct Code {
    char bytes[3];
    unsigned char length;
  };
  // Built once, on the first call. Every Windows-1252 byte maps below U+10000, so each code is one
  // to three bytes.
  static const auto table = [] {
    std::array<Code, 256> t{};
    for (int b = 0; b < 256; ++b) {
      std::string utf8;
      AppendUtf8(utf8, Windows1252ToUnicode(static_cast<unsigned char>(b)));
      t[std::size_t(b)].length = static_cast<unsigned char>(utf8.size());
      std::memcpy(t[std::size_t(b)].bytes, utf8.data(), utf8.size());
    }
    return t;
  }();
  std::size_t size = 0;
  for (unsigned char c : bytes) size += table[c].length;
  // The two spare bytes keep a three-byte copy for a two-byte code at the very end inside the
  // string; the resize below drops them.
  std::string out(size + 2, '\0');
  char* o = out.data();
  for (unsigned char c : bytes) {
    const Code& code = table[c];
    if (code.length == 1) {
      *o++ = code.bytes[0];
    } else {
      std::memcpy(o, code.bytes, 3);  // the slack past a shorter code is overwritten next
      o += code.length;
    }
  }
  out.resize(size);
  return out;
}

std::string ToUtf8(std::string bytes) {
  // Valid UTF-8 is returned unchanged; only other input goes through the table.
  if (IsValidUtf8(bytes)) return bytes;
  return Windows1252ToUtf8(bytes);
}

}  // namespace textstats
