/*
 * Compiles the find text into one or two PCRE2 forms and rewrites a file's bytes in a single
 * left-to-right pass. The constructor escapes a literal text into a pattern, wraps it for
 * whole-word matching and parses the replacement into text and group parts. With the legacy option
 * it also builds a second, non-UTF form from the Windows-1252 bytes of both texts. Replace keeps a
 * cursor per form, takes the earliest match each round (the primary form on a tie), copies the
 * bytes before it and emits that form's parts, stepping past empty matches by PCRE2's own
 * substitution rules.
 */
#include "Matcher.h"

// PCRE2 needs the code unit width before its header is included; 8 selects the byte-oriented
// functions used throughout.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <array>
#include <cstdint>
#include <map>
#include <vector>

#include "FileIo.h"
#include "Swap.h"
#include "TextImport.h"

namespace swapcore {

namespace {

// Turns a PCRE2 error code into its message; when the library has no message for it, the code is
// shown in decimal instead.
std::string ErrorText(int code) {
  std::array<PCRE2_UCHAR, 256> buf{};
  if (pcre2_get_error_message(code, buf.data(), buf.size()) < 0) return "error " + std::to_string(code);
  return reinterpret_cast<const char*>(buf.data());
}

// One compile's outcome: the code, or null with PCRE2's error code and the byte offset where
// compiling stopped.
struct Code {
  pcre2_code* code = nullptr;
  int error = 0;
  PCRE2_SIZE offset = 0;
};

Code Compile(std::string_view pattern, std::uint32_t options) {
  Code c;
  c.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                         &c.error, &c.offset, nullptr);
  return c;
}

// One line break of any of the three styles; the atomic group stops a matched CR LF from being
// retried as a lone CR when the rest fails.
constexpr char kBreakPattern[] = "(?>\\r\\n|\\r|\\n)";

// The literal text as a pattern; a line break in it matches any one line break of the file, as
// in the plain replacement.
std::string LiteralPattern(std::string_view text) {
  std::string out;
  // Each byte is copied, escaped or written in hex so that it matches only itself: "a.b" becomes
  // a\.b, a tab becomes \x{09}, and bytes from 0x80 up pass unchanged so UTF-8 characters stay
  // whole.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' || c == '\n') {
      // A CR LF pair counts as one line break, so "x\r\ny" gives x, one break pattern, y.
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out += kBreakPattern;
    } else if (c >= 0x80 || (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')) {
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += '\\';
      out += static_cast<char>(c);
    } else {
      static const char hex[] = "0123456789ABCDEF";
      out += "\\x{";
      out += hex[c >> 4];
      out += hex[c & 15];
      out += '}';
    }
  }
  return out;
}

// Options that only stand at the very start of a pattern, moved in front of the whole-word
// wrapping.
std::size_t LeadingOptionsEnd(std::string_view pattern) {
  static const char* const kNames[] = {
      "UTF", "UCP", "CR", "LF", "CRLF", "ANYCRLF", "ANY", "NUL", "BSR_ANYCRLF", "BSR_UNICODE",
      "NO_AUTO_POSSESS", "NO_DOTSTAR_ANCHOR", "NO_JIT", "NO_START_OPT", "NOTEMPTY",
      "NOTEMPTY_ATSTART", "LIMIT_HEAP", "LIMIT_MATCH", "LIMIT_DEPTH", "LIMIT_RECURSION"};
  std::size_t at = 0;
  // Skips each "(*NAME)" or "(*NAME=value)" while NAME is listed: "(*UCP)(*LIMIT_MATCH=10)foo"
  // returns 23, the offset of foo, and an unlisted verb such as (*FAIL) stops the scan.
  while (pattern.substr(at, 2) == "(*") {
    const std::size_t close = pattern.find(')', at);
    if (close == std::string_view::npos) break;
    std::string_view name = pattern.substr(at + 2, close - at - 2);
    name = name.substr(0, name.find('='));
    bool known = false;
    for (const char* k : kNames) known = known || name == k;
    if (!known) break;
    at = close + 1;
  }
  return at;
}

// Surrounds the pattern with a lookbehind and a lookahead that refuse a word character next to the
// match. In UTF mode, letters, digits and marks of any script count; otherwise, ASCII word
// characters and a fixed set of high bytes do.
std::string WordWrapped(std::string_view pattern, bool utf, bool commentSafe) {
  const char* word = utf ? "[\\p{L}\\p{N}\\p{M}_]"
                         : "[0-9A-Za-z_\\x83\\x8A\\x8C\\x8E\\x9A\\x9C\\x9E\\x9F\\xAA\\xB2\\xB3"
                           "\\xB5\\xB9\\xBA\\xC0-\\xD6\\xD8-\\xF6\\xF8-\\xFF]";
  const std::size_t lead = LeadingOptionsEnd(pattern);
  std::string out(pattern.substr(0, lead));
  out += "(?<!";
  out += word;
  out += ")(?:";
  out += pattern.substr(lead);
  // \E closes a \Q that runs to the end; a line break ends a comment of extended mode that does.
  out += commentSafe ? "\\E\n)" : "\\E)";
  out += "(?!";
  out += word;
  out += ')';
  return out;
}

// The index just past the character at at: one byte on, plus any UTF-8 continuation bytes in UTF
// mode, so at the first byte of a two-byte character it moves two.
std::size_t NextCharacter(std::string_view s, std::size_t at, bool utf) {
  ++at;
  if (utf)
    while (at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) ++at;
  return at;
}

}  // namespace

// The base class is initialised before the members, so text and reason are still whole when the
// message is composed; only then are they moved into the fields.
PatternError::PatternError(std::string text, std::string reason, std::size_t offset,
                           bool inReplacement)
    : std::runtime_error(text + ": " + reason + " at offset " + std::to_string(offset)),
      text_(std::move(text)),
      reason_(std::move(reason)),
      offset_(offset),
      inReplacement_(inReplacement) {}

// ASCII bytes pass through. Every other character is decoded and looked up by trying each byte
// from 0x80 to 0xFF against the Windows-1252 table. An invalid sequence (length 0) or a character
// with no byte gives nothing.
std::optional<std::string> ToWindows1252(std::string_view utf8) {
  std::string out;
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    if (*p < 0x80) {
      out += static_cast<char>(*p++);
      continue;
    }
    char32_t cp;
    const std::size_t n = textstats::Utf8SequenceAt(p, end, cp);
    if (n == 0) return std::nullopt;
    p += n;
    int byte = -1;
    for (int b = 0x80; b <= 0xFF && byte < 0; ++b)
      if (textstats::Windows1252ToUnicode(static_cast<unsigned char>(b)) == cp) byte = b;
    if (byte < 0) return std::nullopt;
    out += static_cast<char>(byte);
  }
  return out;
}

// A compiled form owns its pcre2_code, which its destructor frees; copying is deleted so that no
// code is freed twice.
struct Matcher::Form {
  pcre2_code* code = nullptr;
  bool utf = false, jit = false;
  // The replacement: text, or the first set group of a list (a name may stand for several).
  struct Part {
    std::string text;
    std::vector<std::uint32_t> groups;
  };
  // Text parts and group parts alternate, starting and ending with a text part that may be empty.
  std::vector<Part> parts;

  Form() = default;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;
  ~Form() { pcre2_code_free(code); }
};

namespace {

// Reads PCRE2's name table: each entry holds its group number in the first two bytes, high byte
// first, then the zero-terminated name. A name shared by several groups collects all their numbers
// in table order.
std::map<std::string, std::vector<std::uint32_t>, std::less<>> GroupNames(const pcre2_code* code) {
  std::map<std::string, std::vector<std::uint32_t>, std::less<>> names;
  std::uint32_t count = 0, entrySize = 0;
  PCRE2_SPTR table = nullptr;
  pcre2_pattern_info(code, PCRE2_INFO_NAMECOUNT, &count);
  pcre2_pattern_info(code, PCRE2_INFO_NAMEENTRYSIZE, &entrySize);
  pcre2_pattern_info(code, PCRE2_INFO_NAMETABLE, &table);
  for (std::uint32_t k = 0; k < count; ++k) {
    const PCRE2_SPTR entry = table + std::size_t(k) * entrySize;
    names[reinterpret_cast<const char*>(entry + 2)].push_back(std::uint32_t(entry[0]) << 8 | entry[1]);
  }
  return names;
}

using Parts = std::vector<Matcher::Form::Part>;

// Splits replace into parts and checks each reference against the compiled groups: "x$1y" gives
// text x, group 1, text y.
Parts ParseTemplate(std::string_view replace, const pcre2_code* code) {
  std::uint32_t groups = 0;
  pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
  const auto names = GroupNames(code);
  Parts parts(1);
  auto fail = [&](const std::string& reason, std::size_t at) -> PatternError {
    return PatternError(std::string(replace), reason, at, true);
  };
  auto group = [&](std::uint32_t n) {
    parts.push_back({{}, {n}});
    parts.emplace_back();
  };
  // More than six digits is refused before stoul is reached, so stoul cannot overflow. $0, the
  // whole match, passes the check; the offset reported is that of the "$".
  auto number = [&](std::string_view digits, std::size_t at) {
    if (digits.size() > 6 || std::stoul(std::string(digits)) > groups)
      throw fail("no group " + std::string(digits) + " in the pattern", at);
    group(static_cast<std::uint32_t>(std::stoul(std::string(digits))));
  };
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  for (std::size_t i = 0; i < replace.size();) {
    if (replace[i] != '$') {
      parts.back().text += replace[i++];
      continue;
    }
    // A "$" at the very end reads as '\0' and falls through to the refusal below.
    const char c = i + 1 < replace.size() ? replace[i + 1] : '\0';
    if (c == '$') {
      parts.back().text += '$';
      i += 2;
    } else if (isDigit(c)) {
      std::size_t j = i + 1;
      while (j < replace.size() && isDigit(replace[j])) ++j;
      number(replace.substr(i + 1, j - i - 1), i);
      i = j;
    } else if (c == '{') {
      const std::size_t close = replace.find('}', i + 2);
      if (close == std::string_view::npos) throw fail("\"${\" without its \"}\"", i);
      const std::string_view name = replace.substr(i + 2, close - i - 2);
      if (name.empty()) throw fail("an empty group name", i);
      bool digits = true;
      for (char d : name) digits = digits && isDigit(d);
      // ${12} is the same as $12. Any other name must be one the pattern defines, and every group
      // of that name is kept so that the first one set is used.
      if (digits) {
        number(name, i);
      } else {
        const auto it = names.find(name);
        if (it == names.end()) throw fail("no group named \"" + std::string(name) + "\" in the pattern", i);
        parts.push_back({{}, it->second});
        parts.emplace_back();
      }
      i = close + 1;
    } else {
      throw fail("\"$\" must be followed by a group number, {name} or $ (\"$$\" stands for a \"$\")", i);
    }
  }
  return parts;
}

// Compiles one form of the pattern; nothing when it does not compile.
std::unique_ptr<Matcher::Form> MakeForm(std::string_view pattern, bool utf, const MatchOptions& o,
                                        Code* failure) {
  // UTF forms also take PCRE2_MATCH_INVALID_UTF, so a file with invalid UTF-8 is still searched
  // rather than rejected.
  const std::uint32_t flags = (utf ? PCRE2_UTF | PCRE2_MATCH_INVALID_UTF : 0) |
                              (o.ignoreCase ? PCRE2_CASELESS : 0);
  Code c = Compile(pattern, flags);
  // The bare pattern is compiled first so that a compile error points into the user's own text.
  // The wrapped form is tried without a line break before its closing parenthesis, since outside
  // extended mode that break would be matched literally; the break is added only when that version
  // fails to compile, as when a trailing # comment swallows the parenthesis.
  if (c.code && o.wholeWord) {
    pcre2_code_free(c.code);
    c = Compile(WordWrapped(pattern, utf, false), flags);
    if (!c.code) c = Compile(WordWrapped(pattern, utf, true), flags);
  }
  if (!c.code) {
    if (failure) *failure = c;
    return nullptr;
  }
  auto form = std::make_unique<Matcher::Form>();
  form->code = c.code;
  form->utf = utf;
  // A form whose JIT compile fails still matches through PCRE2's interpreter; jit only records
  // which path is taken.
  form->jit = pcre2_jit_compile(c.code, PCRE2_JIT_COMPLETE) == 0;
  return form;
}

}  // namespace

Matcher::Matcher(std::string_view find, std::string_view replace, const MatchOptions& options) {
  if (find.empty()) throw PatternError("", "the text to find is empty", 0, false);
  // A literal text that is not UTF-8 (typed in Windows-1252, say) is matched as bytes.
  const bool utf = options.regex || textstats::IsValidUtf8(find);
  // Regex mode always compiles as UTF; a literal is escaped first and compiled as UTF only when it
  // is valid UTF-8.
  const std::string pattern = options.regex ? std::string(find) : LiteralPattern(find);
  Code failure;
  primary_ = MakeForm(pattern, utf, options, &failure);
  if (!primary_) {
    // Offsets of the literal mode's own pattern mean nothing to the user.
    throw PatternError(std::string(find), ErrorText(failure.error),
                       options.regex ? failure.offset : 0, false);
  }
  // In literal mode the replacement is a single text part, so a "$" in it is plain text.
  primary_->parts = options.regex ? ParseTemplate(replace, primary_->code)
                                  : Parts{{std::string(replace), {}}};
  // A second form is built only for a UTF primary and only when both texts have Windows-1252
  // bytes; otherwise the matcher keeps one form.
  if (!options.legacy || !utf) return;
  const auto find1252 = ToWindows1252(find);
  const auto replace1252 = ToWindows1252(replace);
  if (!find1252 || !replace1252) return;
  // The same bytes as the primary form's literal text: nothing more to try.
  if (!options.regex && *find1252 == find && !options.ignoreCase) return;
  // The legacy form is compiled without UTF, so it matches single bytes; if it fails to compile,
  // the primary form simply stays alone.
  legacy_ = MakeForm(options.regex ? *find1252 : LiteralPattern(*find1252), false, options, nullptr);
  if (!legacy_) return;
  legacy_->parts = primary_->parts;
  // Each part's text is a piece of replace cut at ASCII "$" signs, or replace itself, so its
  // conversion succeeds once the whole of replace converted.
  for (Form::Part& part : legacy_->parts) part.text = *ToWindows1252(part.text);
}

Matcher::Matcher(Matcher&&) noexcept = default;
Matcher& Matcher::operator=(Matcher&&) noexcept = default;
Matcher::~Matcher() = default;

bool Matcher::Jit() const { return primary_ && primary_->jit; }
bool Matcher::HasLegacyForm() const { return legacy_ != nullptr; }

namespace {

// A larger stack for the JIT code, made when a match needs more than the default one.
class MatchContext {
 public:
  MatchContext() = default;
  MatchContext(const MatchContext&) = delete;
  MatchContext& operator=(const MatchContext&) = delete;
  ~MatchContext() {
    pcre2_match_context_free(context_);
    pcre2_jit_stack_free(stack_);
  }
  pcre2_match_context* Get() const { return context_; }
  // Creates the context only once; a second call returns false, so Search retries a stack-limit
  // failure at most once. The stack starts at 64 KiB and may grow to 64 MiB.
  bool Grow() {
    if (context_) return false;
    stack_ = pcre2_jit_stack_create(64 * 1024, 64 * 1024 * 1024, nullptr);
    context_ = pcre2_match_context_create(nullptr);
    if (!stack_ || !context_) return false;
    pcre2_jit_stack_assign(context_, nullptr, stack_);
    return true;
  }

 private:
  pcre2_match_context* context_ = nullptr;
  pcre2_jit_stack* stack_ = nullptr;
};

// One form's search state: its latest match, valid while the pass has not gone past its start.
struct Cursor {
  const Matcher::Form* form;
  pcre2_match_data* data;
  // valid means start and end hold a match not yet used; exhausted means a search found nothing
  // from some position, so no later position can find anything either.
  bool valid = false, exhausted = false;
  std::size_t start = 0, end = 0;
};

// Matches from byte from with the given flags and records the match bounds. A JIT stack overflow
// is retried after Grow succeeds; any other error, or a match that starts after its end, throws
// MatchFailure.
bool Search(Cursor& c, std::string_view file, std::size_t from, std::uint32_t flags,
            MatchContext& context) {
  for (;;) {
    const int rc = pcre2_match(c.form->code, reinterpret_cast<PCRE2_SPTR>(file.data()), file.size(),
                               from, flags, c.data, context.Get());
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT && context.Grow()) continue;
    if (rc == PCRE2_ERROR_NOMATCH) return false;
    if (rc < 0) throw MatchFailure("the pattern could not be matched: " + ErrorText(rc));
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(c.data);
    if (ov[0] > ov[1])
      throw MatchFailure("the pattern could not be matched: \\K set the start of a match after its end");
    c.start = ov[0];
    c.end = ov[1];
    return true;
  }
}

}  // namespace

Replaced Matcher::Replace(std::string_view file) const {
  Replaced result;
  const std::string_view lineBreak = fileio::LineBreakText(fileio::DetectLineBreak(file));
  std::vector<Cursor> cursors;
  cursors.push_back({primary_.get(), nullptr});
  // The legacy form runs only on files that are not valid UTF-8.
  if (legacy_ && !textstats::IsValidUtf8(file)) cursors.push_back({legacy_.get(), nullptr});
  // Frees every cursor's match data however Replace ends, including a throw from Search.
  struct Data {
    std::vector<Cursor>& cursors;
    ~Data() {
      for (Cursor& c : cursors) pcre2_match_data_free(c.data);
    }
  } data{cursors};
  // The replacement's own text with the file's line breaks, once per form.
  std::vector<std::vector<std::string>> texts;
  for (Cursor& c : cursors) {
    c.data = pcre2_match_data_create_from_pattern(c.form->code, nullptr);
    if (!c.data) throw std::bad_alloc();
    auto& t = texts.emplace_back();
    for (const Form::Part& part : c.form->parts) {
      t.emplace_back();
      fileio::AppendWithLineBreaks(t.back(), part.text, lineBreak);
    }
  }
  MatchContext context;
  // copied is how far the file has been copied or replaced, and at is where the next search
  // starts; after each match both equal its end.
  std::size_t copied = 0, at = 0;
  bool afterEmpty = false;
  for (;;) {
    Cursor* best = nullptr;
    // Pattern x* with replacement "-" on "ab": an empty match at 0, no non-empty match there, a
    // step to 1, and so on, giving "-a-b-" with a count of 3.
    if (afterEmpty) {
      // As PCRE2's substitution: a non-empty match at the same place, else one character on.
      for (Cursor& c : cursors) {
        c.valid = false;
        // Forms are tried in order and the first hit wins; every cached match is dropped, since it
        // was found from an older position.
        if (!best && !c.exhausted && Search(c, file, at, PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED, context)) {
          c.valid = true;
          best = &c;
        }
      }
      if (!best) {
        if (at >= file.size()) break;
        at = NextCharacter(file, at, primary_->utf);
        afterEmpty = false;
        continue;
      }
    } else {
      for (Cursor& c : cursors) {
        // A cached match that still starts at or after at is reused rather than searched for
        // again.
        if (c.exhausted || (c.valid && c.start >= at)) continue;
        c.valid = Search(c, file, at, 0, context);
        c.exhausted = !c.valid;
      }
      for (Cursor& c : cursors)
        if (c.valid && (!best || c.start < best->start)) best = &c;
      if (!best) break;
    }
    if (best->start < copied) throw MatchFailure("the pattern could not be matched: a match began before the one in front of it ended");
    result.bytes.append(file, copied, best->start - copied);
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(best->data);
    const auto& parts = best->form->parts;
    const auto& text = texts[static_cast<std::size_t>(best - cursors.data())];
    // Each part emits its converted text, then the first set group in its list; an unset group
    // adds nothing, and captured bytes keep the file's own line breaks.
    for (std::size_t k = 0; k < parts.size(); ++k) {
      result.bytes += text[k];
      for (const std::uint32_t g : parts[k].groups) {
        if (ov[2 * g] == PCRE2_UNSET) continue;
        result.bytes.append(file, ov[2 * g], ov[2 * g + 1] - ov[2 * g]);
        break;
      }
    }
    ++result.count;
    copied = at = best->end;
    afterEmpty = best->start == best->end;
    // The match is used up, so this form is searched again next round.
    best->valid = false;
    if (afterEmpty && at >= file.size()) break;
  }
  // With no match the result stays empty, bytes included, so the file is not copied.
  if (result.count == 0) return {};
  result.bytes.append(file, copied);
  return result;
}

}  // namespace swapcore
