/*
 * Turns two byte buffers into the text of a unified diff. Each side is split at LF and each
 * distinct line gets an integer id shared by both sides, so the edit search compares ints instead
 * of strings. Compare marks changed lines in one Flags array per side, the two ShiftBoundaries
 * calls then move those marks, and the hunk writer reads them, so that order of calls matters.
 * Changes closer than twice the context become one hunk, printed with unchanged lines taken from
 * the old side.
 */
#include "UnifiedDiff.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace swapcore {

namespace {

// Each line keeps its LF; only a last line can lack one, which AppendLine relies on. "a\nb" gives
// "a\n" and "b"; empty text gives no lines.
std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::size_t n = end == std::string_view::npos ? text.size() : end + 1;
    lines.push_back(text.substr(0, n));
    text.remove_prefix(n);
  }
  return lines;
}

// A line's flags with a false one on either side, so that runs can be scanned past their ends.
class Flags {
 public:
  // Slots for indices -1 and n stay 0, so scans like while (changed[++i]) stop at either end
  // without bounds checks.
  explicit Flags(std::size_t n) : v_(n + 2, 0) {}
  std::uint8_t& operator[](std::ptrdiff_t i) { return v_[static_cast<std::size_t>(i + 1)]; }

 private:
  std::vector<std::uint8_t> v_;
};

// Shortest edit script by Myers' divide and conquer: the middle snake splits each range in two.
class Compare {
 public:
  Compare(const std::vector<int>& a, const std::vector<int>& b, Flags& changedA, Flags& changedB)
      : a_(a), b_(b), ca_(changedA), cb_(changedB) {
    // Diagonals run from -(b.size()+1) to a.size()+1, one past each bound for the sentinels
    // MiddleSnake writes; offset_ maps the lowest to index 0.
    const std::size_t diagonals = a.size() + b.size() + 3;
    fd_.resize(diagonals);
    bd_.resize(diagonals);
    offset_ = static_cast<std::ptrdiff_t>(b.size()) + 1;
    std::size_t expensive = 1;
    // expensive doubles once per two bits of diagonals, about their square root: diagonals 1000
    // shifts to 0 in five steps, giving 32, so the 4096 floor decides.
    for (std::size_t d = diagonals; d != 0; d >>= 2) expensive <<= 1;
    tooExpensive_ = static_cast<std::ptrdiff_t>(std::max<std::size_t>(4096, expensive));
  }

  // Common head and tail are trimmed first; a range left empty on one side is all insertions or
  // all deletions, otherwise it is split at the middle snake and each half is solved alone.
  void Run(std::ptrdiff_t xoff, std::ptrdiff_t xlim, std::ptrdiff_t yoff, std::ptrdiff_t ylim) {
    while (xoff < xlim && yoff < ylim && a_[xoff] == b_[yoff]) ++xoff, ++yoff;
    while (xlim > xoff && ylim > yoff && a_[xlim - 1] == b_[ylim - 1]) --xlim, --ylim;
    if (xoff == xlim) {
      for (; yoff < ylim; ++yoff) cb_[yoff] = 1;
    } else if (yoff == ylim) {
      for (; xoff < xlim; ++xoff) ca_[xoff] = 1;
    } else {
      std::ptrdiff_t xmid, ymid;
      MiddleSnake(xoff, xlim, yoff, ylim, xmid, ymid);
      Run(xoff, xmid, yoff, ymid);
      Run(xmid, xlim, ymid, ylim);
    }
  }

 private:
  std::ptrdiff_t& F(std::ptrdiff_t d) { return fd_[static_cast<std::size_t>(d + offset_)]; }
  std::ptrdiff_t& B(std::ptrdiff_t d) { return bd_[static_cast<std::size_t>(d + offset_)]; }

  // A point on a shortest path through the ranges (diagonal d = x - y), from both ends at once.
  void MiddleSnake(std::ptrdiff_t xoff, std::ptrdiff_t xlim, std::ptrdiff_t yoff, std::ptrdiff_t ylim,
                   std::ptrdiff_t& xmid, std::ptrdiff_t& ymid) {
    // dmin and dmax bound the diagonals inside the range; the forward search starts on fmid, the
    // backward one on bmid, and their parity says which direction can detect the overlap.
    const std::ptrdiff_t dmin = xoff - ylim, dmax = xlim - yoff;
    const std::ptrdiff_t fmid = xoff - yoff, bmid = xlim - ylim;
    const bool odd = ((fmid - bmid) & 1) != 0;
    std::ptrdiff_t fmin = fmid, fmax = fmid, bmin = bmid, bmax = bmid;
    F(fmid) = xoff;
    B(bmid) = xlim;
    for (std::ptrdiff_t c = 1;; ++c) {
      // Each round widens the forward band by one diagonal and writes -1 just past it, so the pick
      // below never takes that side; at the range's edge the band shrinks instead to keep
      // diagonals of one parity.
      if (fmin > dmin) F(--fmin - 1) = -1; else ++fmin;
      if (fmax < dmax) F(++fmax + 1) = -1; else --fmax;
      for (std::ptrdiff_t d = fmax; d >= fmin; d -= 2) {
        const std::ptrdiff_t lo = F(d - 1), hi = F(d + 1);
        // Taking x from d-1 plus one is a step right, taking x from d+1 is a step down; the
        // furthest neighbour wins.
        std::ptrdiff_t x = lo >= hi ? lo + 1 : hi, y = x - d;
        while (x < xlim && y < ylim && a_[x] == b_[y]) ++x, ++y;
        F(d) = x;
        if (odd && bmin <= d && d <= bmax && B(d) <= x) {
          xmid = x;
          ymid = y;
          return;
        }
      }
      // The backward search keeps the smallest x, so its sentinel is PTRDIFF_MAX.
      if (bmin > dmin) B(--bmin - 1) = PTRDIFF_MAX; else ++bmin;
      if (bmax < dmax) B(++bmax + 1) = PTRDIFF_MAX; else --bmax;
      for (std::ptrdiff_t d = bmax; d >= bmin; d -= 2) {
        const std::ptrdiff_t lo = B(d - 1), hi = B(d + 1);
        std::ptrdiff_t x = lo < hi ? lo : hi - 1, y = x - d;
        while (x > xoff && y > yoff && a_[x - 1] == b_[y - 1]) --x, --y;
        B(d) = x;
        if (!odd && fmin <= d && d <= fmax && x <= F(d)) {
          xmid = x;
          ymid = y;
          return;
        }
      }
      if (c < tooExpensive_) continue;
      // Far apart: split where either search got furthest, so that a large file with many
      // changes takes time in proportion to its size.
      std::ptrdiff_t fxbest = 0, fxybest = -1, bxbest = 0, bxybest = PTRDIFF_MAX;
      // Forward: the diagonal reaching the largest x + y inside the range; backward below: the
      // smallest x + y.
      for (std::ptrdiff_t d = fmax; d >= fmin; d -= 2) {
        const std::ptrdiff_t x = std::min(F(d), xlim), y = x - d;
        if (y > ylim || fxybest >= x + y) continue;
        fxybest = x + y;
        fxbest = x;
      }
      for (std::ptrdiff_t d = bmax; d >= bmin; d -= 2) {
        const std::ptrdiff_t x = std::max(xoff, B(d)), y = x - d;
        if (y < yoff || x + y >= bxybest) continue;
        bxybest = x + y;
        bxbest = x;
      }
      // Whichever search got further from its own corner supplies the split point.
      if ((xlim + ylim) - bxybest < fxybest - (xoff + yoff)) {
        xmid = fxbest;
        ymid = fxybest - fxbest;
      } else {
        xmid = bxbest;
        ymid = bxybest - bxbest;
      }
      return;
    }
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  Flags& ca_;
  Flags& cb_;
  std::vector<std::ptrdiff_t> fd_, bd_;
  std::ptrdiff_t offset_ = 0, tooExpensive_ = 0;
};

// Slides each run of changes as far down as the lines allow, then back up to where it meets a
// change of the other file, as GNU diff does, so that hunks read the same.
void ShiftBoundaries(const std::vector<int>& equivs, Flags& changed, Flags& otherChanged) {
  // j walks otherChanged in step with i over unchanged lines, so j stays at the matching position
  // in the other file.
  const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(equivs.size());
  std::ptrdiff_t i = 0, j = 0;
  for (;;) {
    while (i < end && !changed[i]) {
      while (otherChanged[j++]) {
      }
      ++i;
    }
    if (i == end) break;
    std::ptrdiff_t start = i;
    while (changed[++i]) {
    }
    while (otherChanged[j]) ++j;
    std::ptrdiff_t runLength, corresponding;
    do {
      runLength = i - start;
      // While the line before the run equals its last line, moving the run up one line keeps the
      // same text; runs it then touches are merged.
      while (start > 0 && equivs[static_cast<std::size_t>(start - 1)] == equivs[static_cast<std::size_t>(i - 1)]) {
        changed[--start] = 1;
        changed[--i] = 0;
        while (changed[start - 1]) --start;
        while (otherChanged[--j]) {
        }
      }
      // corresponding records where the run lines up with a change in the other file; end means it
      // does not.
      corresponding = otherChanged[j - 1] ? i : end;
      // Then down, while the run's first line equals the line after it.
      while (i != end && equivs[static_cast<std::size_t>(start)] == equivs[static_cast<std::size_t>(i)]) {
        changed[start++] = 0;
        changed[i++] = 1;
        while (changed[i]) ++i;
        while (otherChanged[++j]) corresponding = i;
      }
    } while (runLength != i - start);
    // Finally back up to corresponding, so the change faces the other file's change.
    while (corresponding < i) {
      changed[--start] = 1;
      changed[--i] = 0;
      while (otherChanged[--j]) {
      }
    }
  }
}

struct Change {
  // line0 and line1 are 0-based starts in the old and new lines; deleted lines come before
  // inserted ones.
  std::ptrdiff_t line0, line1, deleted, inserted;
};

void AppendRange(std::string& out, std::ptrdiff_t start, std::ptrdiff_t count) {
  // A range of no lines names the line before it.
  if (count == 0) {
    out += std::to_string(start) + ",0";
  } else {
    out += std::to_string(start + 1);
    if (count != 1) out += "," + std::to_string(count);
  }
}

void AppendLine(std::string& out, char mark, std::string_view line) {
  out += mark;
  out += line;
  if (line.empty() || line.back() != '\n') out += "\n\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view oldLabel,
                        std::string_view newLabel, int context) {
  // Equal bytes give an empty string, without even the header.
  if (before == after) return {};
  const auto a = Lines(before), b = Lines(after);
  std::unordered_map<std::string_view, int> ids;
  auto equivs = [&](const std::vector<std::string_view>& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    // A line seen before returns its existing id, so equal lines in either file share one; keys
    // point into before and after, which outlive the map.
    for (const auto& line : lines) out.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
    return out;
  };
  const std::vector<int> ea = equivs(a), eb = equivs(b);
  Flags ca(a.size()), cb(b.size());
  Compare(ea, eb, ca, cb).Run(0, static_cast<std::ptrdiff_t>(a.size()), 0, static_cast<std::ptrdiff_t>(b.size()));
  ShiftBoundaries(ea, ca, cb);
  ShiftBoundaries(eb, cb, ca);

  std::vector<Change> changes;
  const auto na = static_cast<std::ptrdiff_t>(a.size()), nb = static_cast<std::ptrdiff_t>(b.size());
  // The trailing zero sentinel makes ca[na] and cb[nb] false once a side is exhausted.
  for (std::ptrdiff_t i = 0, j = 0; i < na || j < nb;) {
    if (ca[i] || cb[j]) {
      Change c{i, j, 0, 0};
      while (ca[i]) ++i, ++c.deleted;
      while (cb[j]) ++j, ++c.inserted;
      changes.push_back(c);
    } else {
      ++i, ++j;
    }
  }

  std::string out;
  out += "--- ";
  out += oldLabel;
  out += "\n+++ ";
  out += newLabel;
  out += '\n';
  const std::ptrdiff_t ctx = context;
  for (std::size_t first = 0; first < changes.size();) {
    std::size_t last = first;
    // With ctx 3 a gap of 6 unchanged lines joins two changes into one hunk, a gap of 7 starts a
    // new one.
    while (last + 1 < changes.size() &&
           changes[last + 1].line0 - (changes[last].line0 + changes[last].deleted) <= 2 * ctx)
      ++last;
    const Change& f = changes[first];
    const Change& l = changes[last];
    // Lines before a change pair one to one, so the new start moves back as far as the old one:
    // line0 1, line1 2, ctx 3 gives 0 and 1.
    const std::ptrdiff_t start0 = std::max<std::ptrdiff_t>(0, f.line0 - ctx);
    const std::ptrdiff_t start1 = f.line1 - (f.line0 - start0);
    const std::ptrdiff_t end0 = std::min(na, l.line0 + l.deleted + ctx);
    // After the last change lines pair one to one again, so the new end gets the same trailing
    // context as the old.
    const std::ptrdiff_t end1 = l.line1 + l.inserted + (end0 - (l.line0 + l.deleted));
    out += "@@ -";
    AppendRange(out, start0, end0 - start0);
    out += " +";
    AppendRange(out, start1, end1 - start1);
    out += " @@\n";
    for (std::ptrdiff_t i = start0, j = start1; i < end0 || j < end1;) {
      if ((i < end0 && ca[i]) || (j < end1 && cb[j])) {
        for (; i < end0 && ca[i]; ++i) AppendLine(out, '-', a[static_cast<std::size_t>(i)]);
        for (; j < end1 && cb[j]; ++j) AppendLine(out, '+', b[static_cast<std::size_t>(j)]);
      } else {
        // An unchanged line is the same in both files, so the old one is printed.
        AppendLine(out, ' ', a[static_cast<std::size_t>(i)]);
        ++i, ++j;
      }
    }
    first = last + 1;
  }
  return out;
}

}  // namespace swapcore
