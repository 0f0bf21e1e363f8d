#include "Ascii.h"
#include "UHTML2Text.h"

#include <algorithm>
#include <cstdint>
#include <vector>


namespace html {
namespace {

// Polynomial hashes modulo 2^64 (an odd base is invertible); equal hashes are only candidates,
// every match is confirmed on the text itself.
constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ULL | 1;

std::uint64_t Power(std::uint64_t b, std::uint64_t e) {
  std::uint64_t r = 1;
  for (; e; e >>= 1, b *= b)
    if (e & 1) r *= b;
  return r;
}
constexpr std::uint64_t Inverse(std::uint64_t a) {
  std::uint64_t x = a;  // Newton: each step doubles the correct low bits
  for (int i = 0; i < 6; ++i) x *= 2 - a * x;
  return x;
}
constexpr std::uint64_t kInvBase = Inverse(kBase);

struct FoldTable {
  unsigned char upper[256];
  constexpr FoldTable() : upper() {
    for (int c = 0; c < 256; ++c) upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
};
constexpr FoldTable kFold;
inline unsigned char Fold(unsigned char c) { return kFold.upper[c]; }
inline std::uint64_t Code(unsigned char c) { return std::uint64_t(Fold(c)) + 1; }

// Next alive index at or after i (size() when none), with path halving.
struct NextAlive {
  std::vector<std::uint32_t> parent;
  explicit NextAlive(std::size_t n) : parent(n + 1) {
    for (std::size_t i = 0; i <= n; ++i) parent[i] = std::uint32_t(i);
  }
  std::uint32_t Find(std::uint32_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  void Kill(std::uint32_t i) { parent[i] = i + 1; }
};
struct PrevAlive {  // previous alive index at or before i, -1 when none (stored shifted by one)
  std::vector<std::uint32_t> parent;
  explicit PrevAlive(std::size_t n) : parent(n + 1) {
    for (std::size_t i = 0; i <= n; ++i) parent[i] = std::uint32_t(i);
  }
  std::int64_t Find(std::int64_t i) {
    std::uint32_t x = std::uint32_t(i + 1);
    while (parent[x] != x) {
      parent[x] = parent[parent[x]];
      x = parent[x];
    }
    return std::int64_t(x) - 1;
  }
  void Kill(std::int64_t i) { parent[std::size_t(i + 1)] = std::uint32_t(i); }
};

// Open addressing: segment hash -> class id.
struct ClassTable {
  std::vector<std::uint64_t> keys;
  std::vector<std::int32_t> ids;
  std::size_t mask = 0;
  int count = 0;
  explicit ClassTable(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap <<= 1;
    keys.assign(cap, 0);
    ids.assign(cap, -1);
    mask = cap - 1;
  }
  int Get(std::uint64_t key, bool create) {
    std::size_t i = (key * 0x9E3779B97F4A7C15ULL) >> 20 & mask;
    for (;; i = (i + 1) & mask) {
      if (ids[i] < 0) {
        if (!create) return -1;
        if (std::size_t(count + 1) * 2 > keys.size()) {
          Grow();
          return Get(key, true);
        }
        keys[i] = key;
        ids[i] = count;
        return count++;
      }
      if (keys[i] == key) return ids[i];
    }
  }
  void Grow() {
    std::vector<std::uint64_t> oldKeys = std::move(keys);
    std::vector<std::int32_t> oldIds = std::move(ids);
    keys.assign(oldKeys.size() * 2, 0);
    ids.assign(oldKeys.size() * 2, -1);
    mask = keys.size() - 1;
    for (std::size_t j = 0; j < oldKeys.size(); ++j) {
      if (oldIds[j] < 0) continue;
      std::size_t i = (oldKeys[j] * 0x9E3779B97F4A7C15ULL) >> 20 & mask;
      while (ids[i] >= 0) i = (i + 1) & mask;
      keys[i] = oldKeys[j];
      ids[i] = oldIds[j];
    }
  }
};

class Cascade {
 public:
  Cascade(std::string_view s, bool paragraphs) : s_(s), paragraphs_(paragraphs) {
    if (paragraphs_) literal_ = "\r\n\r\n";
    const char* data = s.data();
    const std::size_t n = s.size();
    std::size_t i = 0;
    for (;;) {
      i = NextBracket(data, n, i);
      if (i >= n) break;
      if (data[i] == '>') {
        gts_.push_back(i);
      } else if (!paragraphs_ || (i + 1 < n && (data[i + 1] == 'p' || data[i + 1] == 'P'))) {
        starts_.push_back(i);
        if (paragraphs_ && data[i + 1] == 'p') ++lowerCount_;
      }
      ++i;
    }
  }

  std::string Run() {
    if (starts_.empty()) return std::string(s_);
    Prepare();
    for (;;) {
      if (paragraphs_ && lowerCount_ == 0) break;
      std::uint32_t front = aliveStart_.Find(0);
      if (front >= starts_.size() || len_[front] < 0) break;
      Pass(front);
    }
    return Output();
  }

 private:
  void Prepare() {
    const std::size_t ns = starts_.size(), ng = gts_.size();
    hash_.assign(ns, 0);
    len_.assign(ns, -1);
    gtOf_.assign(ns, 0);
    nodeStart_.reserve(ns);
    nodeNext_.reserve(ns);
    removedTo_.assign(ns, -1);
    blockStart_.resize(ng);
    pristine_.assign(ns, 1);
    for (std::size_t g = 0; g < ng; ++g) blockStart_[g] = g == 0 ? 0 : gts_[g - 1] + 1;
    aliveStart_ = NextAlive(ns);
    prevStart_ = PrevAlive(ns);
    aliveGt_ = NextAlive(ng);
    // Suffix hashes of each block, walked backwards from its '>' to its first start.
    std::size_t k = ns;
    for (std::size_t g = ng; g-- > 0;) {
      while (k > 0 && starts_[k - 1] > gts_[g]) --k;  // starts after gts_[g] belong later
      std::size_t first = k;
      while (first > 0 && starts_[first - 1] >= blockStart_[g]) --first;
      if (first == k) continue;
      std::uint64_t h = 0, pw = 1;
      std::size_t pos = gts_[g] + 1, next = k;
      while (next > first) {
        --next;
        while (pos > starts_[next]) {
          --pos;
          h += Code(static_cast<unsigned char>(s_[pos])) * pw;
          pw *= kBase;
        }
        hash_[next] = h;
        len_[next] = std::int64_t(gts_[g] + 1 - starts_[next]);
        gtOf_[next] = std::uint32_t(g);
      }
      k = first;
    }
    std::size_t live = 0;
    for (std::size_t i = 0; i < ns; ++i) live += len_[i] >= 0;
    table_ = ClassTable(live);
    for (std::size_t i = ns; i-- > 0;) {
      if (len_[i] < 0) continue;
      AddToClass(std::uint32_t(i));
    }
  }

  std::uint64_t Key(std::uint32_t k) const { return hash_[k] ^ (std::uint64_t(len_[k]) << 61); }

  void AddToClass(std::uint32_t k) {
    int c = table_.Get(Key(k), true);
    if (std::size_t(c) >= heads_.size()) heads_.resize(std::size_t(c) + 1, -1);
    Push(c, k);
  }

  // Class chains are lists of nodes, so a start re-filed under a new hash may still sit,
  // stale, in its old chain.
  void Push(int c, std::uint32_t k) {
    nodeStart_.push_back(k);
    nodeNext_.push_back(heads_[std::size_t(c)]);
    heads_[std::size_t(c)] = std::int32_t(nodeStart_.size() - 1);
  }

  // The current text of a start's segment.
  std::string Segment(std::uint32_t k) { return Text(starts_[k], gts_[aliveGt_.Find(gtOf_[k])]); }

  static bool SameFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a == b) return true;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
        return false;
    return true;
  }

  void Pass(std::uint32_t front) {
    const std::uint64_t key = Key(front);
    const std::string pattern = pristine_[front] ? std::string(s_.substr(starts_[front], std::size_t(len_[front]))) : Segment(front);
    int c = table_.Get(key, false);
    std::vector<std::uint32_t> members;
    for (std::int32_t node = heads_[std::size_t(c)]; node >= 0; node = nodeNext_[std::size_t(node)])
      members.push_back(nodeStart_[std::size_t(node)]);
    // A class's chain is in position order but for starts rehashed later; sort to be sure.
    if (!std::is_sorted(members.begin(), members.end())) std::sort(members.begin(), members.end());
    members.erase(std::unique(members.begin(), members.end()), members.end());
    heads_[std::size_t(c)] = -1;
    std::vector<std::uint32_t> keep;
    for (std::uint32_t m : members) {
      if (!Alive(m) || len_[m] < 0 || Key(m) != key) continue;
      bool same = pristine_[m] ? SameFolded(s_.substr(starts_[m], std::size_t(len_[m])), pattern)
                               : SameFolded(Segment(m), pattern);
      if (!same) {
        keep.push_back(m);
        continue;
      }
      Remove(m);
    }
    // Starts that share the hash but not the text stay in the class for later passes.
    for (auto it = keep.rbegin(); it != keep.rend(); ++it) Push(c, *it);
  }

  bool Alive(std::uint32_t k) { return aliveStart_.Find(k) == k; }

  void Remove(std::uint32_t m) {
    const std::uint32_t g = aliveGt_.Find(gtOf_[m]);
    const std::size_t end = gts_[g];
    const std::size_t bs = blockStart_[g];
    const std::uint64_t segHash = hash_[m];
    const std::int64_t segLen = len_[m];

    removedTo_[m] = std::int64_t(end);
    for (std::uint32_t k = m; k < starts_.size() && starts_[k] <= end; k = aliveStart_.Find(k)) {
      if (paragraphs_ && s_[starts_[k] + 1] == 'p') --lowerCount_;
      aliveStart_.Kill(k);
      prevStart_.Kill(k);
    }
    aliveGt_.Kill(g);
    const std::uint32_t g2 = aliveGt_.Find(g + 1);
    const bool hasNext = g2 < gts_.size();
    if (hasNext) blockStart_[g2] = bs;

    // Starts in front of the removed tag within its block now run on into the next block.
    std::int64_t k = prevStart_.Find(std::int64_t(m));
    if (k < 0 || starts_[std::size_t(k)] < bs) return;
    std::uint64_t tailHash = 0;
    std::int64_t tailLen = 0;
    if (hasNext) {
      std::string tail = literal_ + Text(end + 1, gts_[g2]);
      for (char ch : tail) tailHash = tailHash * kBase + Code(static_cast<unsigned char>(ch));
      tailLen = std::int64_t(tail.size());
    }
    const std::uint64_t invSeg = Power(kInvBase, std::uint64_t(segLen));
    const std::uint64_t tailPow = Power(kBase, std::uint64_t(tailLen));
    for (; k >= 0 && starts_[std::size_t(k)] >= bs; k = prevStart_.Find(k - 1)) {
      std::size_t ks = std::size_t(k);
      pristine_[ks] = 0;
      if (!hasNext) {
        len_[ks] = -1;
        continue;
      }
      std::uint64_t head = (hash_[ks] - segHash) * invSeg;
      hash_[ks] = head * tailPow + tailHash;
      len_[ks] = len_[ks] - segLen + tailLen;
      gtOf_[ks] = g2;
      AddToClass(std::uint32_t(ks));
    }
  }

  // The current text between two positions of the original (both inclusive), which must not
  // lie inside a removed stretch.
  std::string Text(std::size_t from, std::size_t to) {
    std::string out;
    auto j = std::lower_bound(starts_.begin(), starts_.end(), from) - starts_.begin();
    std::size_t pos = from;
    while (pos <= to) {
      std::size_t next = std::size_t(j) < starts_.size() ? std::min(starts_[std::size_t(j)], to + 1) : to + 1;
      out.append(s_.substr(pos, next - pos));
      pos = next;
      if (pos > to) break;
      if (removedTo_[std::size_t(j)] >= 0) {
        out += literal_;
        pos = std::size_t(removedTo_[std::size_t(j)]) + 1;
      } else {
        out += s_[pos++];
      }
      while (std::size_t(j) < starts_.size() && starts_[std::size_t(j)] < pos) ++j;
    }
    return out;
  }

  std::string Output() const {
    std::string out;
    out.reserve(s_.size());
    std::size_t pos = 0, j = 0;
    while (pos < s_.size()) {
      while (j < starts_.size() && starts_[j] < pos) ++j;
      std::size_t next = j < starts_.size() ? starts_[j] : s_.size();
      out.append(s_.substr(pos, next - pos));
      pos = next;
      if (pos >= s_.size()) break;
      if (removedTo_[j] >= 0) {
        out += literal_;
        pos = std::size_t(removedTo_[j]) + 1;
      } else {
        out += s_[pos++];
      }
    }
    return out;
  }

  std::string_view s_;
  bool paragraphs_;
  std::string literal_;
  std::int64_t lowerCount_ = 0;
  std::vector<std::size_t> starts_, gts_;
  std::vector<std::uint64_t> hash_;
  std::vector<std::int64_t> len_;
  std::vector<std::uint32_t> gtOf_;
  std::vector<std::uint32_t> nodeStart_;
  std::vector<std::int32_t> nodeNext_, heads_;
  std::vector<std::int64_t> removedTo_;
  std::vector<std::size_t> blockStart_;
  std::vector<char> pristine_;
  NextAlive aliveStart_{0}, aliveGt_{0};
  PrevAlive prevStart_{0};
  ClassTable table_{0};
};

}  // namespace

std::string TagCascade(std::string_view s, bool paragraphs) { return Cascade(s, paragraphs).Run(); }

}  // namespace html
