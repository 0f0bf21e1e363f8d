// Text as the character counter holds it: decoding a file's bytes, and the four counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace textstats {

struct TextCounts {
  std::int64_t chars = 0;   // all characters but blanks
  std::int64_t spaces = 0;  // blanks (code 32) only
  std::int64_t total = 0;   // every character, a line break counted as two
  std::int64_t words = 0;   // maximal runs of characters other than blank, CR and LF
  friend bool operator==(const TextCounts&, const TextCounts&) = default;
};

bool IsValidUtf8(std::string_view bytes);
// The length of the valid UTF-8 sequence at p (shortest form, no surrogate, at most U+10FFFF)
// and its code point; 0 when the bytes there are not one. p < end.
std::size_t Utf8SequenceAt(const unsigned char* p, const unsigned char* end, char32_t& cp);

// Offset of the first NUL byte, if any: such a file is not text and is refused on import.
std::optional<std::size_t> FirstNul(std::string_view bytes);

// Decodes a file's bytes as UTF-8 when they are valid UTF-8, else as Windows-1252, and turns
// every line break (CR LF, lone CR, lone LF) into CR LF. The caller refuses bytes with a NUL.
std::u16string DecodeForImport(std::string_view bytes);

// The four counts of a text whose line breaks are CR LF; a character outside the Basic
// Multilingual Plane (a surrogate pair) counts once. Straightforward; the reference for the
// faster counters.
TextCounts CountText(std::u16string_view text);

// Bytes as the windows show them: kept when valid UTF-8, else decoded from Windows-1252 into
// UTF-8.
std::string ToUtf8(std::string bytes);
// Every byte decoded from Windows-1252 into UTF-8.
std::string Windows1252ToUtf8(std::string_view bytes);
// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t cp);

// Maps one Windows-1252 byte to its character; the five unassigned bytes map to the C1
// control of the same value.
char16_t Windows1252ToUnicode(unsigned char byte);

}  // namespace textstats
