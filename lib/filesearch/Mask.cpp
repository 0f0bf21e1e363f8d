// The mask language of the search: compiled once into one byte set per position.
#include <cstdio>

#include "FileSearch.h"

namespace filesearch {
namespace {

// Case folding covers only ASCII letters; every other byte is returned unchanged, so non-ASCII
// letters match only byte for byte.
char Lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }
char Upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }

// A set of 256 bytes kept in four 64-bit words: c >> 6 picks the word and c & 63 the bit, so 'a'
// (97) is bit 33 of word 1.
void Add(std::uint64_t* set, unsigned char c) { set[c >> 6] |= std::uint64_t(1) << (c & 63); }
bool Has(const std::uint64_t* set, unsigned char c) { return (set[c >> 6] >> (c & 63)) & 1; }

// A letter and its other case.
void AddFolded(std::uint64_t* set, char c) {
  Add(set, static_cast<unsigned char>(Lower(c)));
  Add(set, static_cast<unsigned char>(Upper(c)));
}

// Positions in the message are 1-based: a range dash at index 1 of "[-a]" is reported at (2).
std::string MaskError(std::string_view mask, std::size_t position) {
  std::string text = "'" + std::string(mask) + "' is an invalid mask at (";
  return text + std::to_string(position) + ")";
}

}  // namespace

TMask::TMask(std::string_view mask) : text_(mask) {
  const std::size_t n = mask.size();
  for (std::size_t i = 0; i < n; ++i) {
    Token token;
    const char c = mask[i];
    if (c == '*') {
      // Runs of stars mean the same as one.
      if (!tokens_.empty() && tokens_.back().star) continue;
      token.star = true;
    } else if (c == '?') {
      // '?' sets all 256 bits, so it takes any one byte, including a dot.
      for (auto& w : token.set) w = ~std::uint64_t(0);
    } else if (c == '[') {
      const std::size_t open = i;
      std::size_t j = i + 1;
      // Negation counts only when '!' comes straight after '['; a later '!' is an ordinary member.
      const bool negate = j < n && mask[j] == '!';
      if (negate) ++j;
      std::uint64_t set[4] = {};
      bool closed = false, any = false;
      while (j < n) {
        const char m = mask[j];
        if (m == ']') {
          closed = true;
          break;
        }
        if (m == '-') {  // a range with nothing in front of it
          error_ = MaskError(mask, j + 1);
          return;
        }
        // Bounds compare as unsigned bytes, and each byte is added in both cases: "[a-c]" accepts
        // a, b, c, A, B and C.
        if (j + 1 < n && mask[j + 1] == '-') {
          if (j + 2 >= n || mask[j + 2] == ']') {  // a range without an end
            error_ = MaskError(mask, j + 2);
            return;
          }
          const unsigned char lo = static_cast<unsigned char>(m);
          const unsigned char hi = static_cast<unsigned char>(mask[j + 2]);
          for (unsigned v = lo; v <= hi; ++v) AddFolded(set, char(v));
          j += 3;
        } else {
          AddFolded(set, m);
          ++j;
        }
        any = true;
      }
      if (!closed) {
        error_ = MaskError(mask, open + 1);
        return;
      }
      if (!any) {
        error_ = MaskError(mask, j + 1);
        return;
      }
      // The complement is taken after folding, so "[!a]" rejects both 'a' and 'A'.
      for (int w = 0; w < 4; ++w) token.set[w] = negate ? ~set[w] : set[w];
      // i is left on the ']'; the loop's ++i steps past it.
      i = j;
    } else {
      AddFolded(token.set, c);
    }
    tokens_.push_back(token);
  }

  if (mask == "*.*") {
    shape_ = Shape::AnyWithDot;
  } else if (n >= 2 && mask[0] == '*' && mask.substr(1).find_first_of("*?[") == mask.npos) {
    shape_ = Shape::StarSuffix;
    for (char c : mask.substr(1)) suffix_ += Lower(c);
  }
}

void TMask::Check() const {
  if (!error_.empty()) throw EMaskException(error_);
}

void CheckMasks(const std::vector<std::string>& masks) {
  // Each mask is compiled only to be checked, and the first bad one throws.
  for (const std::string& m : masks) TMask(m).Check();
}

bool TMask::Matches(std::string_view name) const {
  Check();
  switch (shape_) {
    case Shape::AnyWithDot:
      return name.find('.') != name.npos;
    case Shape::StarSuffix: {
      if (name.size() < suffix_.size()) return false;
      const char* tail = name.data() + name.size() - suffix_.size();
      for (std::size_t k = 0; k < suffix_.size(); ++k)
        if (Lower(tail[k]) != suffix_[k]) return false;
      return true;
    }
    case Shape::General:
      break;
  }
  // Classic single-backtrack wildcard match: on a mismatch, let the last star eat one more.
  const std::size_t nt = tokens_.size(), nn = name.size();
  // starT == nt means no star has been seen yet, so a mismatch fails at once.
  std::size_t t = 0, s = 0, starT = nt, starS = 0;
  while (s < nn) {
    if (t < nt && tokens_[t].star) {
      starT = t++;
      starS = s;
    } else if (t < nt && Has(tokens_[t].set, static_cast<unsigned char>(name[s]))) {
      ++t;
      ++s;
    } else if (starT != nt) {
      // Backtrack trace: mask "a*c" on "abc": 'b' fails against 'c', so the star takes 'b' and
      // matching resumes at s = 2.
      t = starT + 1;
      s = ++starS;
    } else {
      return false;
    }
  }
  while (t < nt && tokens_[t].star) ++t;
  return t == nt;
}

// The mask is compiled again on every call; callers that test many names should build one TMask.
bool MatchesMask(std::string_view name, std::string_view mask) { return TMask(mask).Matches(name); }

}  // namespace filesearch
