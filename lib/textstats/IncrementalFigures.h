// The four counts and the reading figures of a text kept current through edits. An edit
// re-reads only the lines it touches: the additive figures and the word frequencies take the
// difference of those lines. Sentences and paragraphs depend on the lines around, so each line
// keeps a small summary, and the lines are grouped in chunks that keep the summary of all their
// lines: an edit recombines one chunk and then the chunks, never every line.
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
  // What a run of lines adds to sentences and paragraphs; runs combine in order.
  struct Summary {
    bool empty = true;
    bool firstBlank = false, lastBlank = false;
    std::int64_t paragraphs = 0;  // counted as if a blank line came before the run
    detail::LineShape shape;      // of the run as one line; `blank` unused
    static Summary Of(const detail::LineShape& line);
    static Summary Combine(const Summary& a, const Summary& b);
  };
  struct Chunk {
    std::vector<Line> lines;
    std::size_t span = 0;  // characters, with one line break after every line
    Summary summary;
    void Update();
  };
  static constexpr std::size_t kChunkLines = 512;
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
  struct Place {
    std::size_t chunk, line, lineStart;
  };
  // The line that holds `position` (a position on a line break belongs to the line before it)
  // and the position where that line starts.
  Place Locate(std::size_t position) const;
  // Splits the chunk into chunks of kChunkLines lines when it has grown past twice that.
  void Rebalance(std::size_t chunk);

  IncrementalCount count_;
  CommonWords common_;
  std::vector<Chunk> chunks_;  // never empty: the empty text has one empty line
  ReadingFigures sums_;  // the additive figures only
  std::unordered_map<std::u16string, std::int64_t> frequency_;
  std::set<WordFrequency, ByRank> ranking_;  // words that are not common
  std::u16string scratch_;
};

}  // namespace textstats
