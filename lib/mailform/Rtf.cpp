#include <iconv.h>

#include <cstdint>
#include <map>

#include "MailForm.h"
#include "TextImport.h"

namespace mailform {

namespace {

// Windows-1252 byte of a character, 0 when the code page has none.
unsigned char Windows1252Byte(char32_t cp) {
  // Code points below 0x80 and from 0xA0 to 0xFF share their Windows-1252 byte values.
  if (cp < 0x80) return static_cast<unsigned char>(cp);
  if (cp >= 0xA0 && cp <= 0xFF) return static_cast<unsigned char>(cp);
  // Bytes 0x80–0x9F hold characters above U+00FF (U+20AC gives 0x80), so a C1 control
  // U+0080–U+009F always gets 0.
  for (unsigned b = 0x80; b < 0xA0; ++b)
    if (textstats::Windows1252ToUnicode(static_cast<unsigned char>(b)) == cp && cp >= 0x100)
      return static_cast<unsigned char>(b);
  return 0;
}

// The next code point of UTF-8 text; a malformed byte stands for itself as Windows-1252.
char32_t NextCodePoint(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The lead byte sets the count of continuation bytes: F0–F7 three, E0–EF two, C0–DF one; any
  // other byte above 0x7F starts no sequence.
  const std::size_t extra = b >= 0xF0 && b < 0xF8   ? 3
                            : b >= 0xE0 && b < 0xF0 ? 2
                            : b >= 0xC0 && b < 0xE0 ? 1
                                                    : 0;
  // A stray continuation byte, an invalid lead byte or a sequence cut off by the end of the text
  // consumes one byte.
  if (b < 0x80 || extra == 0 || i + extra >= s.size()) {
    ++i;
    return b < 0x80 ? b : textstats::Windows1252ToUnicode(b);
  }
  // 0x3F >> extra keeps the lead byte's payload bits: C3 A9 gives 0xC3 & 0x1F = 0x03, then (0x03
  // << 6) | 0x29 = 0xE9, "é".
  char32_t cp = b & (0x3F >> extra);
  for (std::size_t k = 1; k <= extra; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    // A broken sequence yields only its lead byte; the next call restarts at the following byte.
    if ((c & 0xC0) != 0x80) {
      ++i;
      return textstats::Windows1252ToUnicode(b);
    }
    cp = (cp << 6) | (c & 0x3F);
  }
  i += extra + 1;
  return cp;
}

void AppendHex(std::string& out, unsigned char byte) {
  static const char kDigits[] = "0123456789abcdef";
  out += "\\'";
  out += kDigits[byte >> 4];
  out += kDigits[byte & 15];
}

void AppendUnicode(std::string& out, char32_t unit) {
  out += "\\u" + std::to_string(static_cast<std::int16_t>(static_cast<std::uint16_t>(unit))) + "?";
}

// The Windows code page a font's \fcharset names; 0 for the document's own.
int CharsetCodePage(int charset) {
  // Charset 0 and any charset not listed give 0, which keeps the document's code page.
  switch (charset) {
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    default: return 0;
  }
}

// Bytes of a code page as UTF-8. Windows-1252 through the suite's own table (its five
// unassigned bytes become the C1 controls, so every byte survives); the others through the C
// library's converters, byte by byte as Windows-1252 where those fail.
std::string DecodeCodePage(std::string_view bytes, int codePage) {
  if (codePage != 1252 && codePage != 0) {
    // Names other than UTF-8 and MACINTOSH are "CP" plus the number (CP1251); a name iconv does
    // not know makes iconv_open fail and the bytes fall through to Windows-1252.
    const std::string name = codePage == 65001   ? "UTF-8"
                             : codePage == 10000 ? "MACINTOSH"
                                                 : "CP" + std::to_string(codePage);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    if (cd != reinterpret_cast<iconv_t>(-1)) {
      // Each input byte yields at most one code point of at most four UTF-8 bytes, so this buffer
      // cannot run out.
      std::string out(bytes.size() * 4 + 4, '\0');
      char* in = const_cast<char*>(bytes.data());
      std::size_t inLeft = bytes.size();
      char* o = out.data();
      std::size_t outLeft = out.size();
      const std::size_t r = iconv(cd, &in, &inLeft, &o, &outLeft);
      iconv_close(cd);
      if (r != static_cast<std::size_t>(-1)) {
        // The written length is the buffer size less the room iconv left unused.
        out.resize(out.size() - outLeft);
        return out;
      }
    }
  }
  return textstats::Windows1252ToUtf8(bytes);
}

struct GroupState {
  int ucSkip = 1;
  bool skip = false;  // a destination whose text is not part of the document
  int codePage = 0;   // of the current font; 0 for the document's
  // Set only in the group holding \fonttbl; child groups start with it cleared, so ControlWord can
  // tell the table and its direct entries from deeper groups.
  bool fontTable = false;
};

// These words turn text off only when they are the first control word of a group, as in {\header
// ...}.
bool IsSkippedDestination(std::string_view word) {
  static const char* const kWords[] = {
      "fonttbl",  "colortbl", "stylesheet", "info",      "pict",      "header",  "headerl",
      "headerr",  "headerf",  "footer",     "footerl",   "footerr",   "footerf", "footnote",
      "object",   "listtable", "listoverridetable", "revtbl", "rsidtbl", "filetbl",
      "themedata", "colorschememapping", "latentstyles", "datastore", "xmlnstbl", "fldinst",
      "nonshppict", "private", "pgdsctbl", "xe", "tc", "bkmkstart", "bkmkend"};
  for (const char* w : kWords)
    if (word == w) return true;
  return false;
}

// Run walks the input once from pos_, so each reader serves a single call.
class RtfReader {
 public:
  explicit RtfReader(std::string_view rtf) : rtf_(rtf) {}

  std::string Run() {
    // The base entry is never popped, so an unbalanced '}' cannot empty the stack.
    stack_.push_back({});
    while (pos_ < rtf_.size()) {
      const char c = rtf_[pos_++];
      if (c == '{') {
        // Pending bytes are decoded before the group opens, since the inner group may switch font
        // and code page.
        Flush();
        GroupState inner = stack_.back();
        inner.fontTable = false;
        stack_.push_back(inner);
        groupStart_ = true;
        continue;
      }
      const bool atGroupStart = groupStart_;
      groupStart_ = false;
      if (c == '}') {
        Flush();
        // The fallback count of \ucN does not outlive its group.
        pendingSkip_ = 0;
        if (stack_.size() > 1) stack_.pop_back();
        continue;
      }
      if (c == '\\') {
        ControlSequence(atGroupStart);
        continue;
      }
      // Raw line breaks in RTF source are formatting only; breaks in the text come from \par and
      // its kin.
      if (c == '\r' || c == '\n') continue;
      if (SkipFallback()) continue;
      if (stack_.back().skip) continue;
      bytes_ += c;
    }
    Flush();
    // WriteRtf ends every document with \par, so one final CR LF is dropped: "a\par b\par" reads
    // back as "a\r\nb".
    if (text_.size() >= 2 && text_.compare(text_.size() - 2, 2, "\r\n") == 0)
      text_.resize(text_.size() - 2);
    return text_;
  }

 private:
  // One character of the fallback that follows \uN is swallowed.
  bool SkipFallback() {
    if (pendingSkip_ <= 0) return false;
    --pendingSkip_;
    return true;
  }

  void Emit(std::string_view utf8) {
    Flush();
    if (!stack_.back().skip) text_ += utf8;
  }

  void EmitUnit(char32_t unit) {
    if (stack_.back().skip) return;
    // A low surrogate right after a high one, with no bytes between, joins it: 0xD83D then 0xDE00
    // give 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (unit >= 0xDC00 && unit < 0xE000 && highSurrogate_ && bytes_.empty()) {
      textstats::AppendUtf8(text_, 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00));
      highSurrogate_ = 0;
      return;
    }
    Flush();
    // A high surrogate waits for its partner; Flush turns it into U+FFFD if anything else comes
    // first.
    if (unit >= 0xD800 && unit < 0xDC00) {
      highSurrogate_ = unit;
      return;
    }
    textstats::AppendUtf8(text_, unit >= 0xDC00 && unit < 0xE000 ? 0xFFFD : unit);
  }

  // Decodes the pending code-page bytes.
  void Decoded() {
    if (bytes_.empty()) return;
    // A font with no code page falls back to the one set by \ansicpg, \mac, \pc or \pca, else
    // 1252.
    const int cp = stack_.back().codePage ? stack_.back().codePage : documentCodePage_;
    text_ += DecodeCodePage(bytes_, cp);
    bytes_.clear();
  }

  void Flush() {
    if (highSurrogate_) {
      textstats::AppendUtf8(text_, 0xFFFD);
      highSurrogate_ = 0;
    }
    Decoded();
  }

  void ControlSequence(bool atGroupStart) {
    if (pos_ >= rtf_.size()) return;
    const char c = rtf_[pos_];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    const std::size_t start = pos_;
    // Control words stop at 32 letters; any letters after that are read as ordinary text.
    while (pos_ < rtf_.size() && pos_ - start < 32 &&
           ((rtf_[pos_] >= 'a' && rtf_[pos_] <= 'z') || (rtf_[pos_] >= 'A' && rtf_[pos_] <= 'Z')))
      ++pos_;
    const std::string_view word = rtf_.substr(start, pos_ - start);
    bool hasParam = false;
    long param = 0;
    bool negative = false;
    // A minus sign belongs to the parameter only when a digit follows it.
    if (pos_ < rtf_.size() && rtf_[pos_] == '-' && pos_ + 1 < rtf_.size() &&
        rtf_[pos_ + 1] >= '0' && rtf_[pos_ + 1] <= '9') {
      negative = true;
      ++pos_;
    }
    for (int digits = 0; pos_ < rtf_.size() && rtf_[pos_] >= '0' && rtf_[pos_] <= '9'; ++pos_) {
      hasParam = true;
      // Digits past the tenth are consumed but ignored.
      if (++digits <= 10) param = param * 10 + (rtf_[pos_] - '0');
    }
    if (negative) param = -param;
    // One space after a control word is its delimiter, not text.
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
    ControlWord(word, hasParam, param, atGroupStart);
  }

  void ControlSymbol(char c) {
    GroupState& g = stack_.back();
    switch (c) {
      case '\'': {
        unsigned value = 0;
        int digits = 0;
        // Both hex digits are consumed before the fallback check, so a swallowed \'hh leaves no
        // digits in the text; a non-hex character ends the escape early.
        for (; digits < 2 && pos_ < rtf_.size(); ++digits, ++pos_) {
          const char h = rtf_[pos_];
          const int v = h >= '0' && h <= '9'   ? h - '0'
                        : h >= 'a' && h <= 'f' ? h - 'a' + 10
                        : h >= 'A' && h <= 'F' ? h - 'A' + 10
                                               : -1;
          if (v < 0) break;
          value = value * 16 + static_cast<unsigned>(v);
        }
        if (SkipFallback() || g.skip || digits == 0) return;
        // The byte waits in bytes_ so that a double-byte pair written as two escapes decodes as
        // one character.
        bytes_ += static_cast<char>(value);
        return;
      }
      case '*':
        // An ignorable destination: none of them holds text of the document.
        g.skip = true;
        return;
      case '\r':
      case '\n':
        // A backslash before a raw line break is a paragraph break.
        if (!SkipFallback()) Emit("\r\n");
        return;
      default:
        break;
    }
    // Each remaining symbol counts as one fallback character.
    if (SkipFallback()) return;
    switch (c) {
      case '\\': case '{': case '}': Emit(std::string(1, c)); break;
      case '~': Emit("\u00A0"); break;
      case '_': Emit("\u2011"); break;
      case '-': break;  // optional hyphen
      default: break;
    }
  }

  void ControlWord(std::string_view word, bool hasParam, long param, bool atGroupStart) {
    GroupState& g = stack_.back();
    if (word == "bin") {
      Flush();
      // \binN is followed by N raw bytes, skipped unread and clamped to the end of the input.
      const std::size_t n = hasParam && param > 0 ? static_cast<std::size_t>(param) : 0;
      pos_ = std::min(rtf_.size(), pos_ + n);
      return;
    }
    if (word == "uc") {
      g.ucSkip = hasParam && param >= 0 ? static_cast<int>(param) : 1;
      return;
    }
    if (word == "u" && hasParam) {
      if (!SkipFallback()) EmitUnit(static_cast<char32_t>(static_cast<std::uint16_t>(param)));
      pendingSkip_ = g.ucSkip;
      return;
    }
    // Every other control word counts as one fallback character.
    if (SkipFallback()) return;
    if (word == "ansicpg" && hasParam) { documentCodePage_ = static_cast<int>(param); return; }
    if (word == "mac") { documentCodePage_ = 10000; return; }
    if (word == "pc") { documentCodePage_ = 437; return; }
    if (word == "pca") { documentCodePage_ = 850; return; }
    if (word == "deff" && hasParam) { defaultFont_ = param; return; }
    if (word == "fonttbl") {
      Flush();
      g.skip = true;
      g.fontTable = true;
      return;
    }
    // Words in the table group or one group deeper map the last \fN to a code page, with \cpg
    // replacing \fcharset when it comes after it: {\f1\fcharset204 X;} maps font 1 to 1251.
    if (g.fontTable || (stack_.size() > 1 && stack_[stack_.size() - 2].fontTable)) {
      if (word == "f" && hasParam) {
        fontNumber_ = param;
      } else if (word == "fcharset" && hasParam) {
        fonts_[fontNumber_] = CharsetCodePage(static_cast<int>(param));
      } else if (word == "cpg" && hasParam) {
        fonts_[fontNumber_] = static_cast<int>(param);
      }
      return;
    }
    if (atGroupStart && IsSkippedDestination(word)) {
      Flush();
      g.skip = true;
      return;
    }
    if (word == "f" && hasParam) {
      Flush();
      // The switch holds for this group and the groups it opens; an unknown font number gives 0,
      // the document's code page.
      g.codePage = FontCodePage(param);
      return;
    }
    if (word == "plain") {
      Flush();
      // \plain goes back to the code page of the \deff font.
      g.codePage = FontCodePage(defaultFont_);
      return;
    }
    if (word == "par" || word == "line" || word == "row") { Emit("\r\n"); return; }
    if (word == "tab" || word == "cell") { Emit("\t"); return; }
    static const std::map<std::string_view, const char*> kCharacters = {
        {"emdash", "\u2014"},   {"endash", "\u2013"},    {"lquote", "\u2018"},
        {"rquote", "\u2019"},   {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"},
        {"bullet", "\u2022"},   {"emspace", "\u2003"},   {"enspace", "\u2002"},
        {"qmspace", "\u2005"},  {"zwj", "\u200D"},       {"zwnj", "\u200C"},
        {"zwbo", "\u200B"},
    };
    if (auto it = kCharacters.find(word); it != kCharacters.end()) Emit(it->second);
  }

  int FontCodePage(long font) const {
    auto it = fonts_.find(font);
    return it == fonts_.end() ? 0 : it->second;
  }

  std::string_view rtf_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  std::string text_;
  std::string bytes_;  // code-page bytes not yet decoded, so that double-byte pairs stay whole
  int documentCodePage_ = 1252;
  long defaultFont_ = 0;
  std::map<long, int> fonts_;
  long fontNumber_ = -1;
  int pendingSkip_ = 0;
  char32_t highSurrogate_ = 0;
  bool groupStart_ = false;
};

// CR LF, a lone CR and a lone LF each become one CR LF: "a\rb\n\nc" gives "a\r\nb\r\n\r\nc".
std::string CrLfLines(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += "\r\n";
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace

std::string WriteRtf(std::string_view utf8Text) {
  // The header declares Windows-1252 and one font, f0, at 10 points (\fs counts half-points),
  // matching the \'hh bytes written below.
  std::string out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  // Every line ends with \par, the last one too, as word processors write it; the reader drops
  // the document's final break, so the text comes back as it went in.
  for (std::size_t i = 0; i < utf8Text.size();) {
    const char c = utf8Text[i];
    if (c == '\r' || c == '\n') {
      i += c == '\r' && i + 1 < utf8Text.size() && utf8Text[i + 1] == '\n' ? 2 : 1;
      out += "\\par\r\n";
      continue;
    }
    const char32_t cp = NextCodePoint(utf8Text, i);
    if (cp == '\\' || cp == '{' || cp == '}') {
      out += '\\';
      out += static_cast<char>(cp);
    } else if (cp == '\t') {
      out += "\\tab ";
    } else if (cp >= 0x20 && cp < 0x7F) {
      out += static_cast<char>(cp);
    } else if (const unsigned char b = Windows1252Byte(cp); b != 0 && cp != 0) {
      AppendHex(out, b);
    } else if (cp >= 0x10000) {
      AppendUnicode(out, 0xD800 + ((cp - 0x10000) >> 10));
      AppendUnicode(out, 0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      AppendUnicode(out, cp);
    }
  }
  out += "\\par\r\n}";
  return out;
}

bool IsRtf(std::string_view bytes) { return bytes.substr(0, 5) == "{\\rtf"; }

std::string ReadRtf(std::string_view rtf) { return RtfReader(rtf).Run(); }

std::string LoadMessage(std::string_view bytes) {
  if (IsRtf(bytes)) return ReadRtf(bytes);
  std::string text = textstats::ToUtf8(std::string(bytes));
  // A UTF-8 byte-order mark left at the start is removed.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  return CrLfLines(text);
}

}  // namespace mailform
