// The find text as a regular expression (PCRE2), or as a literal text with case-insensitive,
// whole-word or Windows-1252 matching: one pass over a file's bytes, left to right, each match
// replaced once (a replacement is never searched again). The run uses it instead of the plain
// literal replacement when any of these options is on.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace swapcore {

struct Replaced;  // Swap.h

struct MatchOptions {
  // find is a PCRE2 pattern (UTF-8, matched also in files that are not valid UTF-8, where
  // invalid bytes never match); replace may use $1 or ${1}, ${name} and $$ for a "$". A "$"
  // followed by anything else is refused, so that a forgotten $$ is not a silent surprise.
  bool regex = false;
  // Unicode case folding as PCRE2 does it (ASCII only in the Windows-1252 form), for the literal
  // text too.
  bool ignoreCase = false;
  // A match must have no word character (a letter, digit or mark of any script, or "_") right
  // before or after it.
  bool wholeWord = false;
  // In a file that is not valid UTF-8, the texts are also tried as their Windows-1252 bytes,
  // when every character of both has one.
  bool legacy = false;

  bool Any() const { return regex || ignoreCase || wholeWord || legacy; }
};

// A find text or replacement refused before any file is read. what(): "TEXT: REASON at offset
// N", TEXT being the pattern or the replacement as given and N a byte offset into it.
class PatternError : public std::runtime_error {
 public:
  PatternError(std::string text, std::string reason, std::size_t offset, bool inReplacement);
  const std::string& Text() const { return text_; }
  const std::string& Reason() const { return reason_; }
  std::size_t Offset() const { return offset_; }
  bool InReplacement() const { return inReplacement_; }

 private:
  std::string text_, reason_;
  std::size_t offset_;
  bool inReplacement_;
};

// A match that could not be completed (PCRE2's match or depth limit): the file is left alone.
class MatchFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The Windows-1252 bytes of a UTF-8 text; nothing when a character has none (or the text is not
// valid UTF-8).
std::optional<std::string> ToWindows1252(std::string_view utf8);

class Matcher {
 public:
  // Compiles find (JIT when the library has it) and checks replace against its groups. Throws
  // PatternError. An empty find is refused.
  Matcher(std::string_view find, std::string_view replace, const MatchOptions& options);
  Matcher(Matcher&&) noexcept;
  Matcher& operator=(Matcher&&) noexcept;
  ~Matcher();

  // Every match of the file replaced, left to right; an empty match advances as PCRE2's own
  // substitution does. Bytes outside the matches are kept; the line breaks of the replacement's
  // own text are written in the file's style (its first line break, CR LF when it has none),
  // those of captured text as they are. Throws MatchFailure.
  Replaced Replace(std::string_view file) const;

  bool Jit() const;
  // Whether the Windows-1252 form is tried in files that are not valid UTF-8.
  bool HasLegacyForm() const;

  struct Form;

 private:
  std::unique_ptr<Form> primary_, legacy_;
};

}  // namespace swapcore
