/*
 * Reads and writes a trailer kept at the very end of a file. The file's last four bytes hold a
 * length, least significant byte first, that counts the trailer's text plus those four bytes, and
 * the text sits just before them. ReadBrandingTrailer and TrailerOf return the text as CR LF
 * lines, and FieldsOf splits it at '|' into the three branding fields. WrittenTrailerLength checks
 * that an existing trailer has the quoted form that MakeTrailer builds.
 */
#include "Branding.h"

#include "SplitFields.h"

#include <cstdint>
#include <cstring>
#include <fstream>

namespace runtime {

namespace {

// Assembles the bytes least significant first, so 0x12 0x00 0x00 0x00 gives 18. A value with the
// top bit set comes out negative, and every caller rejects it through its lower bound.
std::int32_t LengthAt(std::string_view tail4) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(tail4[i]);
  return static_cast<std::int32_t>(v);
}

// A text as a list of lines reads it: the text ends at its first NUL, lines end at CR, LF or
// CR LF, and every line is given back followed by CR LF.
std::string AsLines(std::string_view raw) {
  raw = raw.substr(0, raw.find('\0'));
  std::string out;
  out.reserve(raw.size() + 2);
  std::size_t i = 0;
  while (i < raw.size()) {
    std::size_t end = raw.find_first_of("\r\n", i);
    if (end == std::string_view::npos) end = raw.size();
    out.append(raw.substr(i, end - i));
    out += "\r\n";
    // A CR directly followed by LF ends a single line: "a\rb\r\nc" gives "a\r\nb\r\nc\r\n". An
    // empty text gives an empty result.
    if (end < raw.size() && raw[end] == '\r' && end + 1 < raw.size() && raw[end + 1] == '\n')
      ++end;
    i = end + 1;
  }
  return out;
}

}  // namespace

TrailerResult TrailerOf(std::string_view file) {
  TrailerResult r;
  if (file.size() < 4) return r;
  std::int64_t length = LengthAt(file.substr(file.size() - 4));
  // A length of exactly 4 is an empty text and still succeeds. A length past the file's size
  // fails, which is what a file without a trailer usually gives.
  if (length < 4 || length > static_cast<std::int64_t>(file.size())) return r;
  r.text = AsLines(file.substr(file.size() - length, length - 4));
  r.success = true;
  return r;
}

TrailerResult ReadBrandingTrailer(const std::string& fileName) {
  std::ifstream in(fileName, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::streamoff size = in.tellg();
  if (size < 4) return {};
  char tail[4];
  in.seekg(size - 4);
  if (!in.read(tail, 4)) return {};
  std::int64_t length = LengthAt(std::string_view(tail, 4));
  if (length < 4 || length > size) return {};
  // Only the tail is read. The block ends with the same four length bytes, so TrailerOf sees a
  // length equal to the block's size and takes the text from its start.
  std::string block(static_cast<std::size_t>(length), '\0');
  in.seekg(size - length);
  if (!in.read(block.data(), length)) return {};
  return TrailerOf(block);
}

BrandingFields FieldsOf(const TrailerResult& trailer) {
  std::vector<std::string> fields;
  fields::SplitFields('|', trailer.text, fields);
  BrandingFields b;
  if (fields.size() > 0) b.title = fields[0];
  if (fields.size() > 1) b.linkCaption = fields[1];
  if (fields.size() > 2) b.linkAddress = fields[2];
  return b;
}

std::size_t WrittenTrailerLength(std::string_view file) {
  if (file.size() < 4) return 0;
  std::int64_t length = LengthAt(file.substr(file.size() - 4));
  // Unlike TrailerOf, this refuses an empty text. It returns the whole length, four bytes
  // included, which is how many bytes to cut to drop the trailer.
  if (length <= 4 || length > static_cast<std::int64_t>(file.size())) return 0;
  std::string_view text = file.substr(file.size() - length, length - 4);
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
    text.remove_suffix(2);
  // One or more double-quoted fields (a doubled quote inside) separated by '|'.
  std::size_t i = 0;
  for (;;) {
    if (i >= text.size() || text[i] != '"') return 0;
    ++i;
    for (;;) {
      if (i >= text.size()) return 0;
      char c = text[i];
      if (c == '\0' || c == '\r' || c == '\n') return 0;
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          i += 2;
          continue;
        }
        ++i;
        break;
      }
      ++i;
    }
    if (i == text.size()) return static_cast<std::size_t>(length);
    if (text[i] != '|') return 0;
    ++i;
  }
}

std::string MakeTrailer(const std::vector<std::optional<std::string>>& fields) {
  // Fields after the last present one are dropped, and absent ones before it are written as "".
  // For example, {"T", none, "x"} gives "T"|""|"x" plus CR LF, 12 bytes, so the length appended is
  // 16.
  std::size_t last = 0;
  for (std::size_t i = 0; i < fields.size(); ++i)
    if (fields[i]) last = i + 1;
  if (last == 0) return {};
  std::string text;
  for (std::size_t i = 0; i < last; ++i) {
    if (i) text += '|';
    text += '"';
    for (char c : fields[i].value_or(std::string())) {
      if (c == '"') text += '"';
      text += c;
    }
    text += '"';
  }
  text += "\r\n";
  std::uint32_t length = static_cast<std::uint32_t>(text.size() + 4);
  for (int i = 0; i < 4; ++i) text += static_cast<char>((length >> (8 * i)) & 0xFF);
  return text;
}

}  // namespace runtime
