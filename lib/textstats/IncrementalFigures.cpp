#include "IncrementalFigures.h"

#include <stdexcept>

namespace textstats {

IncrementalFigures::IncrementalFigures(CommonWords common) : common_(std::move(common)) {
  Reset({});
}

void IncrementalFigures::ScanLines(std::u16string_view text, int sign, Deltas& deltas,
                                   std::vector<Line>* shapes) {
  ReadingFigures add;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(detail::kLineBreak, start);
    const std::size_t stop = end == std::u16string_view::npos ? text.size() : end;
    const detail::LineShape shape =
        detail::ScanLine(text.substr(start, stop - start), add, scratch_,
                         [&](std::u16string_view w) { deltas[std::u16string(w)] += sign; });
    if (shapes) shapes->push_back({stop - start, shape});
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  sums_.words += sign * add.words;
  sums_.syllables += sign * add.syllables;
  sums_.letters += sign * add.letters;
  sums_.asciiLetters += sign * add.asciiLetters;
}

void IncrementalFigures::ApplyDeltas(const Deltas& deltas) {
  for (const auto& [word, delta] : deltas) {
    if (delta == 0) continue;
    auto it = frequency_.find(word);
    const std::int64_t before = it == frequency_.end() ? 0 : it->second;
    const std::int64_t after = before + delta;
    if (after == 0)
      frequency_.erase(it);
    else if (it == frequency_.end())
      frequency_.emplace(word, after);
    else
      it->second = after;
    if (common_.Contains(word)) continue;
    if (before > 0) ranking_.erase(WordFrequency{word, before});
    if (after > 0) ranking_.insert(WordFrequency{word, after});
  }
}

void IncrementalFigures::Reset(std::u16string_view text) {
  count_.Reset(text);
  lines_.clear();
  sums_ = {};
  frequency_.clear();
  ranking_.clear();
  hintLine_ = hintStart_ = 0;
  ScanLines(text, +1, frequency_, &lines_);
  for (auto it = frequency_.begin(); it != frequency_.end();) {
    if (it->second == 0) {
      it = frequency_.erase(it);
      continue;
    }
    if (!common_.Contains(it->first)) ranking_.insert(WordFrequency{it->first, it->second});
    ++it;
  }
}

std::pair<std::size_t, std::size_t> IncrementalFigures::Locate(std::size_t position) const {
  std::size_t line = hintLine_, start = hintStart_;
  if (line >= lines_.size()) line = start = 0;
  while (position < start) {
    --line;
    start -= lines_[line].length + 1;
  }
  while (position > start + lines_[line].length) {
    start += lines_[line].length + 1;
    ++line;
  }
  hintLine_ = line;
  hintStart_ = start;
  return {line, start};
}

void IncrementalFigures::Replace(std::size_t position, std::size_t removed,
                                 std::u16string_view inserted) {
  const std::size_t size = Size();
  if (position > size || removed > size - position)
    throw std::out_of_range("IncrementalFigures::Replace: range outside the text");
  const auto [first, start] = Locate(position);
  std::size_t last = first, lastStart = start;
  while (position + removed > lastStart + lines_[last].length) {
    lastStart += lines_[last].length + 1;
    ++last;
  }
  const std::size_t oldEnd = lastStart + lines_[last].length;

  Deltas deltas;
  ScanLines(count_.Slice(start, oldEnd - start), -1, deltas, nullptr);
  count_.Replace(position, removed, inserted);
  const std::size_t newEnd = oldEnd - removed + inserted.size();
  std::vector<Line> fresh;
  ScanLines(count_.Slice(start, newEnd - start), +1, deltas, &fresh);
  lines_.erase(lines_.begin() + std::ptrdiff_t(first), lines_.begin() + std::ptrdiff_t(last + 1));
  lines_.insert(lines_.begin() + std::ptrdiff_t(first), fresh.begin(), fresh.end());
  ApplyDeltas(deltas);
}

ReadingFigures IncrementalFigures::Figures() const {
  ReadingFigures f = sums_;
  detail::ShapeFold fold;
  for (const Line& line : lines_) fold.Add(line.shape);
  f.sentences = fold.Sentences();
  f.paragraphs = fold.paragraphs;
  for (auto it = ranking_.begin(); it != ranking_.end() && f.topWords.size() < kTopWordCount; ++it)
    f.topWords.push_back(*it);
  return f;
}

}  // namespace textstats
