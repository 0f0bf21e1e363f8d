/*
 * Turns argument bytes into Qt text and back without loss. Valid UTF-8 becomes ordinary text, and
 * any other byte becomes a lone surrogate. Local reverses both, so DecodeArgument followed by
 * Local gives back the original bytes, while text made inside Qt comes out as UTF-8.
 */
#include "QtText.h"

#include "TextImport.h"

namespace cli {

namespace {

// Worked example: a lone byte 0xE9 that starts no sequence becomes 0xDC00 + 0xE9 = U+DCE9, and
// Local turns U+DCE9 back into the byte 0xE9.
constexpr char16_t kEscapeBase = 0xDC00;  // + a byte of 0x80..0xFF

}  // namespace

QString DecodeArgument(std::string_view bytes) {
  QString text;
  text.reserve(qsizetype(bytes.size()));
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const auto* end = p + bytes.size();
  while (p < end) {
    char32_t cp;
    const std::size_t n = textstats::Utf8SequenceAt(p, end, cp);
    // Only the one offending byte is escaped and the scan resumes at the next byte, so a valid
    // sequence right after a bad byte still decodes as text.
    if (n == 0) {
      text += QChar(char16_t(kEscapeBase + *p++));
      continue;
    }
    // QString holds UTF-16, so code points past U+FFFF need a surrogate pair; U+1F600, for
    // instance, is stored as D83D followed by DE00.
    if (cp >= 0x10000) {
      text += QChar(QChar::highSurrogate(cp));
      text += QChar(QChar::lowSurrogate(cp));
    } else {
      text += QChar(char16_t(cp));
    }
    p += n;
  }
  return text;
}

std::string Local(const QString& s) {
  std::string out;
  out.reserve(std::size_t(s.size()));
  const qsizetype n = s.size();
  for (qsizetype i = 0; i < n; ++i) {
    const char16_t u = s[i].unicode();
    char32_t cp = u;
    // The pair test comes first because escaped bytes (U+DC80..U+DCFF) are themselves low
    // surrogates; a proper pair must be rejoined into its code point before its low half could be
    // mistaken for an escaped byte.
    if (QChar::isHighSurrogate(u) && i + 1 < n && QChar::isLowSurrogate(s[i + 1].unicode())) {
      cp = QChar::surrogateToUcs4(u, s[++i].unicode());
    } else if (u >= kEscapeBase + 0x80 && u <= kEscapeBase + 0xFF) {
      out += char(u - kEscapeBase);
      continue;
    } else if (QChar::isSurrogate(u)) {
      cp = 0xFFFD;  // no argument gives one; text made here might
    }
    textstats::AppendUtf8(out, cp);
  }
  return out;
}

}  // namespace cli
