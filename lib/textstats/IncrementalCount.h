// The four counts of a text kept current through edits, at a cost that grows with the size
// of the edit and its distance from the previous one, not with the size of the text.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "TextImport.h"

namespace textstats {

// The text is held in the form an editor's document holds it: a line break is the single
// character U+2029 (paragraph separator) and counts as the two characters CR LF. The counts
// always equal CountText of the text with every U+2029 replaced by CR LF.
class IncrementalCount {
 public:
  static constexpr char16_t kLineBreak = u'\u2029';

  IncrementalCount() = default;
  explicit IncrementalCount(std::u16string_view text) { Reset(text); }

  // Replaces the whole text and counts it from scratch.
  void Reset(std::u16string_view text);
  // Replaces `removed` characters at `position` by `inserted`; throws std::out_of_range when
  // the range lies outside the text.
  void Replace(std::size_t position, std::size_t removed, std::u16string_view inserted);

  const TextCounts& Counts() const { return counts_; }
  std::size_t Size() const { return buffer_.size() - (gapEnd_ - gapStart_); }
  std::u16string Text() const;
  // `length` characters from `position`; the caller keeps the range inside the text.
  std::u16string Slice(std::size_t position, std::size_t length) const;

 private:
  // Adds (sign +1) or subtracts (sign -1) what each character of [begin, end) contributes;
  // `prev` is the character before `begin`, or 0 at the start of the text.
  void Tally(const char16_t* begin, const char16_t* end, char16_t prev, int sign);
  void MoveGap(std::size_t position);
  void ReserveGap(std::size_t needed);

  std::u16string buffer_;  // text before the gap, the gap, text after the gap
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
  TextCounts counts_;
};

// The text of an editor's document in the CR LF form that files and CountText use.
std::u16string LineBreaksToCrLf(std::u16string_view text);
// The inverse: every CR LF pair becomes U+2029.
std::u16string CrLfToLineBreaks(std::u16string_view text);

}  // namespace textstats
