/*
 * Keeps the text in a gap buffer: one std::u16string whose unused middle, the gap, sits at the
 * last edit. The counts are kept current by difference. Replace subtracts what the removed
 * characters and the one after them contributed, writes the inserted text into the gap, and adds
 * back the inserted characters and that following one. MoveGap and ReserveGap are the only steps
 * that shift characters.
 */
#include "IncrementalCount.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace textstats {

namespace {

constexpr char16_t kLineBreak = IncrementalCount::kLineBreak;
// Stands for "no character before": a separator, and not a high surrogate.
constexpr char16_t kStart = u' ';

bool IsSeparator(char16_t c) { return c == u' ' || c == u'\r' || c == u'\n' || c == kLineBreak; }
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

// A character's contribution depends only on itself and the one before it. A line break adds 2,
// and a low surrogate after a high one adds nothing. A word starts where a non-separator follows a
// separator. Subtracting a range with the same `prev` it was added with removes exactly what it
// added.
void IncrementalCount::Tally(const char16_t* begin, const char16_t* end, char16_t prev, int sign) {
  std::int64_t total = 0, spaces = 0, words = 0;
  for (const char16_t* p = begin; p != end; ++p) {
    char16_t c = *p;
    if (c == kLineBreak)
      total += 2;
    else if (!(IsLow(c) && IsHigh(prev)))
      ++total;
    spaces += c == u' ';
    words += !IsSeparator(c) && IsSeparator(prev);
    prev = c;
  }
  counts_.total += sign * total;
  counts_.spaces += sign * spaces;
  counts_.words += sign * words;
  // Derived from the updated totals rather than signed like the rest, so it stays total minus
  // spaces after every edit.
  counts_.chars = counts_.total - counts_.spaces;
}

void IncrementalCount::Reset(std::u16string_view text) {
  buffer_.assign(text);
  gapStart_ = gapEnd_ = buffer_.size();
  counts_ = {};
  Tally(buffer_.data(), buffer_.data() + buffer_.size(), kStart, +1);
}

std::u16string IncrementalCount::Text() const {
  std::u16string out(buffer_, 0, gapStart_);
  out.append(buffer_, gapEnd_);
  return out;
}

std::u16string IncrementalCount::Slice(std::size_t position, std::size_t length) const {
  std::u16string out;
  out.reserve(length);
  if (position < gapStart_) {
    const std::size_t before = std::min(length, gapStart_ - position);
    out.append(buffer_, position, before);
    position += before;
    length -= before;
  }
  if (length > 0) out.append(buffer_, gapEnd_ + (position - gapStart_), length);
  return out;
}

void IncrementalCount::MoveGap(std::size_t position) {
  char16_t* data = buffer_.data();
  // Gap moves left: the n characters between position and the gap go to just before gapEnd_. For
  // example, gap [5,9) and position 2 moves characters 2..4 to 6..8, leaving gap [2,6).
  if (position < gapStart_) {
    std::size_t n = gapStart_ - position;
    std::memmove(data + gapEnd_ - n, data + position, n * sizeof(char16_t));
    gapStart_ -= n;
    gapEnd_ -= n;
  } else if (position > gapStart_) {
    std::size_t n = position - gapStart_;
    std::memmove(data + gapStart_, data + gapEnd_, n * sizeof(char16_t));
    gapStart_ += n;
    gapEnd_ += n;
  }
}

void IncrementalCount::ReserveGap(std::size_t needed) {
  std::size_t gap = gapEnd_ - gapStart_;
  if (gap >= needed) return;
  // Growing by a share of the text keeps a run of insertions linear overall.
  std::size_t grow = std::max(needed - gap, Size() / 8 + 4096);
  // The text after the gap moves to the new end of the buffer, widening the gap by grow; an
  // 80000-character text grows by at least 14096.
  std::size_t tail = buffer_.size() - gapEnd_;
  buffer_.resize(buffer_.size() + grow);
  char16_t* data = buffer_.data();
  std::memmove(data + buffer_.size() - tail, data + gapEnd_, tail * sizeof(char16_t));
  gapEnd_ += grow;
}

void IncrementalCount::Replace(std::size_t position, std::size_t removed,
                               std::u16string_view inserted) {
  const std::size_t size = Size();
  if (position > size || removed > size - position)
    throw std::out_of_range("IncrementalCount::Replace: range outside the text");
  MoveGap(position);
  const char16_t* data = buffer_.data();
  // Read after MoveGap, so this is the character just before position in the text.
  const char16_t prev = gapStart_ > 0 ? data[gapStart_ - 1] : kStart;
  // The character behind the range counts too: whether it starts a word or completes a
  // surrogate pair depends on the character before it, which the edit changes.
  std::size_t tail = buffer_.size() - gapEnd_;
  std::size_t affected = std::min(removed + 1, tail);
  Tally(data + gapEnd_, data + gapEnd_ + affected, prev, -1);

  // Widening the gap over the removed characters deletes them without moving anything.
  gapEnd_ += removed;
  ReserveGap(inserted.size());
  std::copy(inserted.begin(), inserted.end(), buffer_.begin() + std::ptrdiff_t(gapStart_));
  gapStart_ += inserted.size();

  // Fetched again because resizing in ReserveGap may have reallocated buffer_.
  data = buffer_.data();
  Tally(data + position, data + gapStart_, prev, +1);
  // The character after the edit is added back with its new predecessor. When the removal reached
  // the end of the text there is none, matching the subtraction above.
  if (gapEnd_ < buffer_.size())
    Tally(data + gapEnd_, data + gapEnd_ + 1, gapStart_ > 0 ? data[gapStart_ - 1] : kStart, +1);
}

std::u16string LineBreaksToCrLf(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size() + text.size() / 16);
  for (char16_t c : text) {
    if (c == kLineBreak)
      out += u"\r\n";
    else
      out += c;
  }
  return out;
}

std::u16string CrLfToLineBreaks(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone CR or LF stays as it is; only the pair becomes a line break.
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      out += kLineBreak;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace textstats
