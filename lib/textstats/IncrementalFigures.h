// The four counts and the reading figures of a text kept current through edits. An edit
// re-reads only the lines it touches: the additive figures and the word frequencies take the
// difference of those lines, and sentences and paragraphs are folded from one small shape per
// line.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "IncrementalCount.h"
#include "LineScan.h"
#include "Readability.h"

namespace textstats {

class IncrementalFigures {
 public:
  explicit IncrementalFigures(CommonWords common = {});

  // As IncrementalCount's; the figures always equal FigureText of the text.
  void Reset(std::u16string_view text);
  void Replace(std::size_t position, std::size_t removed, std::u16string_view inserted);

  const TextCounts& Counts() const { return count_.Counts(); }
  ReadingFigures Figures() const;
  std::size_t Size() const { return count_.Size(); }
  std::u16string Text() const { return count_.Text(); }

 private:
  struct Line {
    std::size_t length;  // without its line break
    detail::LineShape shape;
  };
  struct ByRank {
    bool operator()(const WordFrequency& a, const WordFrequency& b) const {
      return a.count != b.count ? a.count > b.count : a.word < b.word;
    }
  };
  using Deltas = std::unordered_map<std::u16string, std::int64_t>;

  // Scans `text` line by line with `sign`, adding to the sums and the deltas; the shapes of
  // the lines go to `shapes` when given.
  void ScanLines(std::u16string_view text, int sign, Deltas& deltas, std::vector<Line>* shapes);
  void ApplyDeltas(const Deltas& deltas);
  // The line that holds `position` (a position on a line break belongs to the line before it)
  // and the position where that line starts.
  std::pair<std::size_t, std::size_t> Locate(std::size_t position) const;

  IncrementalCount count_;
  CommonWords common_;
  std::vector<Line> lines_;
  ReadingFigures sums_;  // the additive figures only
  std::unordered_map<std::u16string, std::int64_t> frequency_;
  std::set<WordFrequency, ByRank> ranking_;  // words that are not common
  std::u16string scratch_;
  // Where the last edit's line starts: the next edit is usually close to it.
  mutable std::size_t hintLine_ = 0, hintStart_ = 0;
};

}  // namespace textstats
