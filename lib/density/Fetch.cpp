#include "Fetch.h"

#include <iconv.h>

#include <cerrno>
#include <optional>

#include "Ascii.h"
#include "TextImport.h"

namespace density {

namespace {

using html::LowerAscii;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The value behind "charset" at or after from in a lower-cased text: blanks and "=" skipped,
// an optional quote, then up to a quote, blank, ";" or ">".
std::string CharsetValueAfter(std::string_view lower, std::size_t from) {
  for (std::size_t at = lower.find("charset", from); at != std::string_view::npos;
       at = lower.find("charset", at + 1)) {
    std::size_t i = at + 7;
    while (i < lower.size() && IsSpace(lower[i])) ++i;
    if (i >= lower.size() || lower[i] != '=') continue;
    ++i;
    while (i < lower.size() && IsSpace(lower[i])) ++i;
    char quote = 0;
    if (i < lower.size() && (lower[i] == '"' || lower[i] == '\'')) quote = lower[i++];
    std::size_t end = i;
    while (end < lower.size() && lower[end] != quote && lower[end] != ';' && lower[end] != '>' &&
           lower[end] != '"' && lower[end] != '\'' && !IsSpace(lower[end]))
      ++end;
    if (end > i) return std::string(lower.substr(i, end - i));
  }
  return {};
}

bool IsUtf8Label(std::string_view label) {
  return label == "utf-8" || label == "utf8" || label == "unicode-1-1-utf-8";
}

bool IsUtf16Label(std::string_view label) {
  return label == "utf-16" || label == "utf-16le" || label == "utf-16be" || label == "unicode" ||
         label == "ucs-2";
}

// Labels that web pages use for Windows-1252; Latin-1 and ASCII pages are read as it too,
// since that is what their authors' tools wrote.
bool IsWindows1252Label(std::string_view label) {
  for (std::string_view l : {"windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1",
                             "iso_8859-1", "latin1", "l1", "us-ascii", "ascii", "ansi_x3.4-1968",
                             "cp819", "ibm819", "iso-ir-100"})
    if (label == l) return true;
  return false;
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Decodes through iconv; nothing when the charset is unknown to it.
std::optional<std::string> FromCharset(std::string_view body, const std::string& charset) {
  iconv_t cd = iconv_open("UTF-8", charset.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::string out;
  out.reserve(body.size() + body.size() / 2 + 16);
  char buffer[1 << 14];
  char* in = const_cast<char*>(body.data());
  std::size_t inLeft = body.size();
  while (inLeft > 0) {
    char* to = buffer;
    std::size_t toLeft = sizeof buffer;
    const std::size_t rc = iconv(cd, &in, &inLeft, &to, &toLeft);
    out.append(buffer, static_cast<std::size_t>(to - buffer));
    if (rc != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
    // An invalid sequence gives one replacement and loses one byte; one cut short ends the text.
    out += kReplacement;
    if (errno == EINVAL) break;
    ++in;
    --inLeft;
  }
  char* to = buffer;
  std::size_t toLeft = sizeof buffer;
  iconv(cd, nullptr, nullptr, &to, &toLeft);
  out.append(buffer, static_cast<std::size_t>(to - buffer));
  iconv_close(cd);
  return out;
}

std::string Decode(std::string_view body, const std::string& label) {
  if (IsWindows1252Label(label)) return textstats::Windows1252ToUtf8(body);
  if (IsUtf8Label(label)) {
    if (textstats::IsValidUtf8(body)) return std::string(body);
    if (auto out = FromCharset(body, "UTF-8")) return *out;
  } else if (auto out = FromCharset(body, label)) {
    return *out;
  }
  return textstats::ToUtf8(std::string(body));
}

}  // namespace

std::string CharsetOfContentType(std::string_view contentType) {
  const std::string lower = LowerAscii(contentType);
  // Only the parameters, so that a media type holding "charset" is not taken for one.
  const std::size_t semicolon = lower.find(';');
  if (semicolon == std::string::npos) return {};
  return std::string(CharsetValueAfter(lower, semicolon));
}

std::string DeclaredCharset(std::string_view body) {
  const std::string lower = LowerAscii(body.substr(0, kMetaScanBytes));
  for (std::size_t at = lower.find("<meta"); at != std::string::npos;
       at = lower.find("<meta", at + 5)) {
    std::size_t end = lower.find('>', at);
    if (end == std::string::npos) end = lower.size();
    std::string charset = CharsetValueAfter(std::string_view(lower).substr(0, end), at + 5);
    if (!charset.empty()) return charset;
  }
  return {};
}

std::string DecodeFetchedBody(std::string_view body, std::string_view contentType) {
  if (body.starts_with("\xEF\xBB\xBF")) return Decode(body.substr(3), "utf-8");
  if (body.starts_with("\xFF\xFE")) return Decode(body.substr(2), "utf-16le");
  if (body.starts_with("\xFE\xFF")) return Decode(body.substr(2), "utf-16be");
  std::string label = CharsetOfContentType(contentType);
  if (label.empty()) {
    label = DeclaredCharset(body);
    // A page that can declare itself in ASCII is not UTF-16, whatever it says.
    if (IsUtf16Label(label)) label = "utf-8";
  }
  if (label.empty()) return textstats::ToUtf8(std::string(body));
  return Decode(body, label);
}

}  // namespace density
