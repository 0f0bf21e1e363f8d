/*
 * Keeps the reading figures current by re-reading whole lines around each edit, since ScanLine
 * sees one line at a time. Replace scans the touched lines' old text with sign -1 before passing
 * the edit to count_, which holds the text. It then scans their new text with +1, swaps in new
 * Line entries, splits or refreshes their chunk and applies the net word deltas. Figures folds
 * only the chunk summaries.
 */
#include "IncrementalFigures.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace textstats {

IncrementalFigures::IncrementalFigures(CommonWords common) : common_(std::move(common)) {
  // Scanning the empty text gives one empty line, so chunks_ starts with one chunk.
  Reset({});
}

void IncrementalFigures::ScanLines(std::u16string_view text, int sign, Deltas& deltas,
                                   std::vector<Line>* shapes) {
  ReadingFigures add;
  std::size_t start = 0;
  for (;;) {
    // k line breaks give k + 1 lines, the last possibly empty, so each line of the text gets one
    // Line entry.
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
    // Words removed and re-added by the same edit cancel here and leave the maps untouched.
    if (delta == 0) continue;
    auto it = frequency_.find(word);
    const std::int64_t before = it == frequency_.end() ? 0 : it->second;
    const std::int64_t after = before + delta;
    // A nonzero delta on an absent word gives a nonzero after, so erase only runs on a found
    // entry.
    if (after == 0)
      frequency_.erase(it);
    else if (it == frequency_.end())
      frequency_.emplace(word, after);
    else
      it->second = after;
    // Common words keep their frequency but never enter the ranking.
    if (common_.Contains(word)) continue;
    // ranking_ is ordered by count, so the entry is found by its old count and reinserted with the
    // new one.
    if (before > 0) ranking_.erase(WordFrequency{word, before});
    if (after > 0) ranking_.insert(WordFrequency{word, after});
  }
}

IncrementalFigures::Summary IncrementalFigures::Summary::Of(const detail::LineShape& line) {
  Summary s;
  s.empty = false;
  s.firstBlank = s.lastBlank = line.blank;
  s.paragraphs = line.blank ? 0 : 1;
  s.shape = line;
  return s;
}

IncrementalFigures::Summary IncrementalFigures::Summary::Combine(const Summary& a,
                                                                 const Summary& b) {
  if (a.empty) return b;
  if (b.empty) return a;
  Summary s;
  s.empty = false;
  s.firstBlank = a.firstBlank;
  s.lastBlank = b.lastBlank;
  // b's first paragraph continues a's last one when both lines around the seam are non-blank.
  s.paragraphs = a.paragraphs + b.paragraphs - (!a.lastBlank && !b.firstBlank ? 1 : 0);
  const detail::LineShape &x = a.shape, &y = b.shape;
  detail::LineShape& z = s.shape;
  z.hasEnd = x.hasEnd || y.hasEnd;
  if (x.hasEnd && y.hasEnd) {
    z.leadWords = x.leadWords;
    z.tailWords = y.tailWords;
    // Words between x's last end and y's first end close one more sentence at the seam, as
    // ShapeFold does when it reaches y.
    z.innerEnds = x.innerEnds + y.innerEnds + ((x.tailWords || y.leadWords) ? 1 : 0);
  } else if (x.hasEnd) {
    z.leadWords = x.leadWords;
    // y has no end, so its leadWords means any words; they join those after x's last end.
    z.tailWords = x.tailWords || y.leadWords;
    z.innerEnds = x.innerEnds;
  } else if (y.hasEnd) {
    z.leadWords = x.leadWords || y.leadWords;
    z.tailWords = y.tailWords;
    z.innerEnds = y.innerEnds;
  } else {
    z.leadWords = z.tailWords = x.leadWords || y.leadWords;
  }
  return s;
}

void IncrementalFigures::Chunk::Update() {
  span = 0;
  summary = {};
  for (const Line& line : lines) {
    // Every line counts a break, the text's last line too, which is why Locate lets the last chunk
    // take what lies beyond its span.
    span += line.length + 1;
    summary = Summary::Combine(summary, Summary::Of(line.shape));
  }
}

void IncrementalFigures::Rebalance(std::size_t chunk) {
  // With kChunkLines 512, a chunk of 1025 lines splits into 512, 512 and 1. Up to 1024 lines, only
  // its span and summary are refreshed; nothing here merges chunks.
  if (chunks_[chunk].lines.size() <= 2 * kChunkLines) {
    chunks_[chunk].Update();
    return;
  }
  std::vector<Line> lines = std::move(chunks_[chunk].lines);
  std::vector<Chunk> pieces;
  for (std::size_t i = 0; i < lines.size(); i += kChunkLines) {
    Chunk piece;
    const std::size_t end = std::min(lines.size(), i + kChunkLines);
    piece.lines.assign(lines.begin() + std::ptrdiff_t(i), lines.begin() + std::ptrdiff_t(end));
    piece.Update();
    pieces.push_back(std::move(piece));
  }
  chunks_.erase(chunks_.begin() + std::ptrdiff_t(chunk));
  chunks_.insert(chunks_.begin() + std::ptrdiff_t(chunk), std::make_move_iterator(pieces.begin()),
                 std::make_move_iterator(pieces.end()));
}

void IncrementalFigures::Reset(std::u16string_view text) {
  count_.Reset(text);
  sums_ = {};
  frequency_.clear();
  ranking_.clear();
  chunks_.assign(1, Chunk{});
  ScanLines(text, +1, frequency_, &chunks_[0].lines);
  Rebalance(0);
  for (auto it = frequency_.begin(); it != frequency_.end();) {
    if (it->second == 0) {
      it = frequency_.erase(it);
      continue;
    }
    if (!common_.Contains(it->first)) ranking_.insert(WordFrequency{it->first, it->second});
    ++it;
  }
}

IncrementalFigures::Place IncrementalFigures::Locate(std::size_t position) const {
  std::size_t chunk = 0, start = 0;
  // The last chunk takes what lies beyond: its last line has no line break after it.
  while (chunk + 1 < chunks_.size() && position >= start + chunks_[chunk].span) {
    start += chunks_[chunk].span;
    ++chunk;
  }
  const std::vector<Line>& lines = chunks_[chunk].lines;
  std::size_t line = 0;
  while (line + 1 < lines.size() && position > start + lines[line].length) {
    start += lines[line].length + 1;
    ++line;
  }
  return {chunk, line, start};
}

void IncrementalFigures::Replace(std::size_t position, std::size_t removed,
                                 std::u16string_view inserted) {
  const std::size_t size = Size();
  if (position > size || removed > size - position)
    throw std::out_of_range("IncrementalFigures::Replace: range outside the text");
  const Place first = Locate(position);
  const Place last = Locate(position + removed);
  // An edit over several chunks gathers their lines into the first.
  std::size_t lastLine = last.line;
  if (last.chunk != first.chunk) {
    std::vector<Line>& lines = chunks_[first.chunk].lines;
    for (std::size_t c = first.chunk + 1; c < last.chunk; ++c)
      lines.insert(lines.end(), chunks_[c].lines.begin(), chunks_[c].lines.end());
    // last.line indexes the last chunk's own lines, so it is offset by the lines gathered before
    // them; last.lineStart is a text position and needs no change.
    lastLine += lines.size();
    lines.insert(lines.end(), chunks_[last.chunk].lines.begin(), chunks_[last.chunk].lines.end());
    chunks_.erase(chunks_.begin() + std::ptrdiff_t(first.chunk + 1),
                  chunks_.begin() + std::ptrdiff_t(last.chunk + 1));
  }
  std::vector<Line>& lines = chunks_[first.chunk].lines;
  const std::size_t oldEnd = last.lineStart + lines[lastLine].length;

  Deltas deltas;
  // The old lines are sliced before count_.Replace changes the text.
  ScanLines(count_.Slice(first.lineStart, oldEnd - first.lineStart), -1, deltas, nullptr);
  count_.Replace(position, removed, inserted);
  const std::size_t newEnd = oldEnd - removed + inserted.size();
  std::vector<Line> fresh;
  ScanLines(count_.Slice(first.lineStart, newEnd - first.lineStart), +1, deltas, &fresh);
  lines.erase(lines.begin() + std::ptrdiff_t(first.line),
              lines.begin() + std::ptrdiff_t(lastLine + 1));
  lines.insert(lines.begin() + std::ptrdiff_t(first.line), fresh.begin(), fresh.end());
  Rebalance(first.chunk);
  // Old and new lines were gathered into one map, so a word that survives the edit moves in the
  // ranking only by its net count.
  ApplyDeltas(deltas);
}

ReadingFigures IncrementalFigures::Figures() const {
  ReadingFigures f = sums_;
  Summary all;
  for (const Chunk& chunk : chunks_) all = Summary::Combine(all, chunk.summary);
  const detail::LineShape& s = all.shape;
  // The same total as ShapeFold::Sentences. With an end, it is the inner ends plus one for words
  // before the first end and one for words after the last; without an end, any words make one.
  f.sentences = s.hasEnd ? s.innerEnds + (s.leadWords ? 1 : 0) + (s.tailWords ? 1 : 0)
                         : (s.leadWords ? 1 : 0);
  f.paragraphs = all.paragraphs;
  // ranking_ is ordered as FigureText sorts, so its first entries are the top words.
  for (auto it = ranking_.begin(); it != ranking_.end() && f.topWords.size() < kTopWordCount; ++it)
    f.topWords.push_back(*it);
  return f;
}

}  // namespace textstats
