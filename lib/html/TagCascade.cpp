#include "Ascii.h"
#include "UHTML2Text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// How the cascade runs in one walk. The text is cut into blocks, each ending at a '>'. A tag is
// the stretch from a start to the end of its block; a pass takes the first live start (the
// front) and removes every tag equal to its tag ignoring case. Removing a tag joins what stands
// in front of it in its block to the next block, so only starts in front of a removed tag within
// the same block ever get a new tag text.
//
// Most blocks hold a single start and are never joined: their tag text is fixed, so such a
// start dies exactly at the first pass whose pattern equals its text. Those "simple" starts are
// grouped once into classes of equal text and die lazily: a pass marks its class applied, and
// the start is dropped when the front reaches it. Only starts of blocks with several starts, and
// blocks that a join reaches, are "dynamic": they are filed under a hash of their current text
// and removed eagerly when a pass matches them. A pass may join a block onto the next many
// times over (a run of "<a<b>" when "<b>" goes), so the blocks it joined are hashed anew once,
// after the pass. Equal hashes are only candidates; every match is confirmed on the text itself.

namespace html {
namespace {

constexpr std::uint64_t kBase = 0x9E3779B97F4A7C15ULL | 1;
constexpr std::uint32_t kNone = 0xFFFFFFFFu;

std::uint64_t Power(std::uint64_t b, std::uint64_t e) {
  std::uint64_t r = 1;
  for (; e; e >>= 1, b *= b)
    if (e & 1) r *= b;
  return r;
}

constexpr std::uint64_t kBase2 = kBase * kBase, kBase3 = kBase2 * kBase, kBase4 = kBase3 * kBase;

struct FoldTable {
  unsigned char upper[256];
  constexpr FoldTable() : upper() {
    for (int c = 0; c < 256; ++c)
      upper[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  }
};
constexpr FoldTable kFold;
inline unsigned char Fold(char c) { return kFold.upper[static_cast<unsigned char>(c)]; }
inline std::uint64_t Code(char c) { return std::uint64_t(Fold(c)) + 1; }

// The hash of a text: the sum of code(c[i]) * B^(length-1-i), four characters per step.
std::uint64_t HashOf(const char* p, std::size_t n) {
  std::uint64_t h = 0;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4)
    h = h * kBase4 + (Code(p[i]) * kBase3 + Code(p[i + 1]) * kBase2 + Code(p[i + 2]) * kBase +
                      Code(p[i + 3]));
  for (; i < n; ++i) h = h * kBase + Code(p[i]);
  return h;
}

inline std::uint64_t KeyOf(std::uint64_t hash, std::uint64_t length) {
  return hash ^ (length * 0xC2B2AE3D27D4EB4FULL);
}

bool SameFolded(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  std::size_t i = 0;
  for (; i + 8 <= a.size(); i += 8) {  // equal as written, eight bytes at a time
    std::uint64_t x, y;
    std::memcpy(&x, a.data() + i, 8);
    std::memcpy(&y, b.data() + i, 8);
    if (x != y) break;
  }
  for (; i < a.size(); ++i)
    if (Fold(a[i]) != Fold(b[i])) return false;
  return true;
}

// Next alive index at or after i (size() when none), with path halving.
struct NextAlive {
  std::vector<std::uint32_t> parent;
  void Reset(std::size_t n) {
    parent.resize(n + 1);
    for (std::size_t i = 0; i <= n; ++i) parent[i] = std::uint32_t(i);
  }
  std::uint32_t Find(std::uint32_t i) {
    while (parent[i] != i) {
      parent[i] = parent[parent[i]];
      i = parent[i];
    }
    return i;
  }
  bool Alive(std::uint32_t i) const { return parent[i] == i; }
  void Kill(std::uint32_t i) { parent[i] = i + 1; }
};
// Previous alive index at or before i, -1 when none (stored shifted by one).
struct PrevAlive {
  std::vector<std::uint32_t> parent;
  void Reset(std::size_t n) {
    parent.resize(n + 1);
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

// Open addressing from a 64-bit key to values; a key may hold several values.
struct KeyTable {
  std::vector<std::uint64_t> keys;
  std::vector<std::uint32_t> values;
  std::size_t mask = 0, count = 0;
  int shift = 64;

  void Reset(std::size_t expected) {
    std::size_t cap = 16;
    while (cap < expected * 2) cap <<= 1;
    keys.assign(cap, 0);
    values.assign(cap, kNone);
    mask = cap - 1;
    shift = 64 - __builtin_ctzll(cap);
    count = 0;
  }
  std::size_t Slot(std::uint64_t key) const {
    return std::size_t((key * 0x9E3779B97F4A7C15ULL) >> shift) & mask;
  }
  void Insert(std::uint64_t key, std::uint32_t value) {
    if ((count + 1) * 2 > keys.size()) Grow();
    std::size_t i = Slot(key);
    while (values[i] != kNone) i = (i + 1) & mask;
    keys[i] = key;
    values[i] = value;
    ++count;
  }
  // The first value under key that accept takes; kNone when none.
  template <typename Accept>
  std::uint32_t Find(std::uint64_t key, Accept&& accept) const {
    for (std::size_t i = Slot(key); values[i] != kNone; i = (i + 1) & mask)
      if (keys[i] == key && accept(values[i])) return values[i];
    return kNone;
  }
  void Grow() {
    std::vector<std::uint64_t> oldKeys = std::move(keys);
    std::vector<std::uint32_t> oldValues = std::move(values);
    Reset(oldKeys.size());
    for (std::size_t j = 0; j < oldKeys.size(); ++j)
      if (oldValues[j] != kNone) Insert(oldKeys[j], oldValues[j]);
  }
};

class Cascade {
 public:
  Cascade(std::string_view s, bool paragraphs) : s_(s), paragraphs_(paragraphs) {
    if (paragraphs_) literal_ = "\r\n\r\n";
    const char* data = s.data();
    const std::size_t n = s.size();
    // Room for a tag every 16 bytes: untouched room costs nothing, growing costs a copy. Only
    // "<p" and "<P" start a paragraph tag, and room touched in part costs a whole huge page.
    starts_.reserve(paragraphs_ ? n / 256 + 16 : n / 16 + 16);
    gts_.reserve(n / 16 + 16);
    gtOf_.reserve(paragraphs_ ? n / 256 + 16 : n / 16 + 16);
    std::size_t open = 0;  // starts not yet followed by a '>'
    for (std::size_t i = 0;; ++i) {
      i = NextBracket(data, n, i);
      if (i >= n) break;
      if (data[i] == '>') {
        for (; open < starts_.size(); ++open) gtOf_.push_back(std::uint32_t(gts_.size()));
        gts_.push_back(std::uint32_t(i));
      } else if (!paragraphs_ || (i + 1 < n && (data[i + 1] == 'p' || data[i + 1] == 'P'))) {
        starts_.push_back(std::uint32_t(i));
        if (paragraphs_ && data[i + 1] == 'p') ++lowerLive_;
      }
    }
    for (; open < starts_.size(); ++open) gtOf_.push_back(kNone);
  }

  std::string Run() {
    if (starts_.empty() || (paragraphs_ && lowerLive_ == 0)) return std::string(s_);
    const bool all = Passes();
    std::string out;
    out.resize(s_.size() + (paragraphs_ ? starts_.size() : 0) + 16);
    out.resize(std::size_t(Output(all, out.data(), s_.data(), true) - out.data()));
    return out;
  }

  // Written over the text itself. Without paragraphs tags are only removed, so the text
  // shrinks. With them a removed stretch (at least "<p>", three bytes) becomes four bytes: the
  // text is first moved back by one byte per start, which what is written never overtakes.
  void RunInPlace(std::string& text) {
    if (starts_.empty() || (paragraphs_ && lowerLive_ == 0)) return;
    const bool all = Passes();
    const std::size_t n = text.size();
    const std::size_t room = paragraphs_ ? starts_.size() : 0;
    if (room) {
      text.resize(n + room);  // s_ is not read after this: the text may have moved
      std::memmove(text.data() + room, text.data(), n);
    }
    text.resize(std::size_t(Output(all, text.data(), text.data() + room, false) - text.data()));
  }

 private:
  // Runs the passes; true when every start that has a '>' behind it goes.
  bool Passes() {
    const std::size_t ns = starts_.size();
    kind_.assign(ns, 0);
    bool anyDynamic = false, anyUpper = false;
    for (std::size_t k = 0; k < ns; ++k) {
      const std::uint32_t g = gtOf_[k];
      if (paragraphs_ && s_[starts_[k] + 1] == 'p') kind_[k] |= kLower;
      if (paragraphs_ && s_[starts_[k] + 1] == 'P') anyUpper = true;
      if (g == kNone || (k > 0 && gtOf_[k - 1] == g) || (k + 1 < ns && gtOf_[k + 1] == g)) {
        kind_[k] |= kDynamic;
        anyDynamic |= g != kNone;
      }
    }
    // Without blocks of several starts nothing is ever joined; every tag goes, unless the
    // paragraph loop may stop early at an upper-case tag once no lower-case "<p" is left.
    if (!anyDynamic && !anyUpper) return true;
    Prepare();
    // Nothing in front of the front changes any more: a simple start reached there only needs
    // its mark for the output.
    std::size_t k = 0;
    for (; k < ns; ++k) {
      if (kind_[k] & kDynamic) {
        if (!aliveStart_.Alive(std::uint32_t(k))) continue;
        if (kind_[k] & kStale) Freshen(std::uint32_t(k));
        if (Dyn(k).length < 0) break;  // no '>' behind the first start: the loop ends
        if (paragraphs_ && lowerLive_ == 0) break;
        DynamicPass(std::uint32_t(k));
      } else {
        if (kind_[k] & kGone) continue;
        if (applied_[cls_[k]]) {
          kind_[k] |= kGone;
          continue;
        }
        if (paragraphs_ && lowerLive_ == 0) break;
        SimplePass(std::uint32_t(k));
      }
    }
    // Simple starts behind the end whose text an earlier pass took died in that pass.
    for (; k < ns; ++k)
      if (!(kind_[k] & kDynamic) && applied_[cls_[k]]) kind_[k] |= kGone;
    return false;
  }

  // kGone marks the first start of a removed stretch.
  static constexpr std::uint8_t kDynamic = 1, kLower = 2, kPristine = 4, kGone = 8, kStale = 16;

  void Prepare() {
    const std::size_t ns = starts_.size(), ng = gts_.size();
    cls_.reset(new std::uint32_t[ns]);
    aliveStart_.Reset(ns);
    prevStart_.Reset(ns);
    aliveGt_.Reset(ng);
    classes_.Reset(1024);

    for (std::size_t k = 0; k < ns;) {
      const std::uint32_t g = gtOf_[k];
      if (!(kind_[k] & kDynamic)) {
        const std::size_t length = gts_[g] + 1 - starts_[k];
        const std::uint64_t h = HashOf(s_.data() + starts_[k], length);
        const std::string_view text = s_.substr(starts_[k], length);
        std::uint32_t c = classes_.Find(KeyOf(h, length), [&](std::uint32_t id) {
          return SameFolded(s_.substr(starts_[classRep_[id]], length), text);
        });
        if (c == kNone) {
          c = std::uint32_t(classRep_.size());
          classRep_.push_back(std::uint32_t(k));
          classHash_.push_back(h);
          classLower_.push_back(0);
          classes_.Insert(KeyOf(h, length), c);
        }
        cls_[k] = c;
        if (kind_[k] & kLower) ++classLower_[c];
        ++k;
        continue;
      }
      // A block of several starts (or the starts behind the last '>'): suffix hashes, walked
      // backwards from its '>' to its first start.
      std::size_t last = k;
      while (last + 1 < ns && gtOf_[last + 1] == g) ++last;
      if (g == kNone) {
        for (std::size_t j = k; j <= last; ++j) NewDynamic(std::uint32_t(j), 0, -1);
      } else {
        std::uint64_t h = 0, pw = 1;
        std::size_t pos = gts_[g] + 1;
        for (std::size_t j = last + 1; j-- > k;) {
          while (pos > starts_[j]) {
            --pos;
            h += Code(s_[pos]) * pw;
            pw *= kBase;
          }
          NewDynamic(std::uint32_t(j), h, std::int64_t(gts_[g] + 1 - starts_[j]));
          kind_[j] |= kPristine;
        }
        for (std::size_t j = last + 1; j-- > k;) File(std::uint32_t(j));
      }
      k = last + 1;
    }
    applied_.assign(classRep_.size(), 0);
  }

  // A dynamic start's state, found through the slot its class field holds.
  struct Dynamic {
    std::uint64_t hash;       // of its current text
    std::int64_t length;      // of its current text; -1 when no '>' follows
    std::uint32_t removedTo;  // end of its removed stretch, once it is gone
    std::uint32_t start;
    // Its place in the chain of starts filed under one key (kNone: in none).
    std::uint32_t chain = kNone;
    std::int32_t prev = -1, next = -1;
  };
  void NewDynamic(std::uint32_t k, std::uint64_t hash, std::int64_t length) {
    cls_[k] = std::uint32_t(dynamicState_.size());
    dynamicState_.push_back({hash, length, kNone, k});
  }
  void Link(std::uint32_t state, std::uint32_t chain) {
    Dynamic& d = dynamicState_[state];
    d.chain = chain;
    d.prev = -1;
    d.next = chainHead_[chain];
    if (d.next >= 0) dynamicState_[std::size_t(d.next)].prev = std::int32_t(state);
    chainHead_[chain] = std::int32_t(state);
  }
  void Unlink(std::uint32_t state) {
    Dynamic& d = dynamicState_[state];
    if (d.chain == kNone) return;
    if (d.prev >= 0)
      dynamicState_[std::size_t(d.prev)].next = d.next;
    else
      chainHead_[d.chain] = d.next;
    if (d.next >= 0) dynamicState_[std::size_t(d.next)].prev = d.prev;
    if (chainHead_[d.chain] < 0) ReleaseChain(d.chain);
    d.chain = kNone;
    d.prev = d.next = -1;
  }
  // Keys come and go as texts grow: an empty chain gives its key up.
  std::uint32_t ChainOf(std::uint64_t key, bool create) {
    auto it = dynamic_.find(key);
    if (it != dynamic_.end()) return it->second;
    if (!create) return kNone;
    std::uint32_t chain;
    if (!freeChains_.empty()) {
      chain = freeChains_.back();
      freeChains_.pop_back();
      chainHead_[chain] = -1;
      chainKey_[chain] = key;
    } else {
      chain = std::uint32_t(chainHead_.size());
      chainHead_.push_back(-1);
      chainKey_.push_back(key);
    }
    dynamic_.emplace(key, chain);
    return chain;
  }
  void ReleaseChain(std::uint32_t chain) {
    dynamic_.erase(chainKey_[chain]);
    freeChains_.push_back(chain);
  }
  Dynamic& Dyn(std::size_t k) { return dynamicState_[cls_[k]]; }
  const Dynamic& Dyn(std::size_t k) const { return dynamicState_[cls_[k]]; }

  std::uint64_t Key(std::uint32_t k) const {
    return KeyOf(Dyn(k).hash, std::uint64_t(Dyn(k).length));
  }

  // Files a dynamic start under the key of its current text, and only there.
  void File(std::uint32_t k) {
    const std::uint64_t key = Key(k);
    const std::uint32_t d = ChainOf(key, true);
    const std::uint32_t state = cls_[k];
    if (dynamicState_[state].chain == d) return;
    Unlink(state);
    Link(state, d);
  }

  // A simple start ahead of the front found dead: it leaves every structure.
  void KillSimple(std::uint32_t k) {
    kind_[k] |= kGone;
    aliveStart_.Kill(k);
    prevStart_.Kill(k);
    aliveGt_.Kill(gtOf_[k]);
  }

  std::uint32_t RemovedTo(std::size_t k) const {
    return kind_[k] & kDynamic ? Dyn(k).removedTo : gts_[gtOf_[k]];
  }

  std::uint32_t BlockStart(std::uint32_t g) const {
    auto it = blockStart_.find(g);
    return it != blockStart_.end() ? it->second : g == 0 ? 0 : gts_[g - 1] + 1;
  }

  // The start of block g when it is a simple block still unjoined; kNone otherwise.
  std::uint32_t SimpleOf(std::uint32_t g) const {
    const std::uint32_t from = g == 0 ? 0 : gts_[g - 1] + 1;
    const std::size_t j =
        std::size_t(std::lower_bound(starts_.begin(), starts_.end(), from) - starts_.begin());
    if (j < starts_.size() && gtOf_[j] == g && !(kind_[j] & kDynamic)) return std::uint32_t(j);
    return kNone;
  }

  void SimplePass(std::uint32_t front) {
    const std::uint32_t c = cls_[front];
    applied_[c] = 1;
    lowerLive_ -= classLower_[c];
    classLower_[c] = 0;
    kind_[front] |= kGone;
    const std::size_t length = gts_[gtOf_[front]] + 1 - starts_[front];
    RemoveDynamic(KeyOf(classHash_[c], length), s_.substr(starts_[front], length));
  }

  void DynamicPass(std::uint32_t front) {
    Segment(front, pattern_);
    const std::uint64_t key = Key(front);
    // Simple starts with the same text die with this pass.
    const std::string_view pattern(pattern_);
    const std::uint32_t c = classes_.Find(key, [&](std::uint32_t id) {
      return SameFolded(s_.substr(starts_[classRep_[id]], pattern.size()), pattern);
    });
    if (c != kNone && !applied_[c]) {
      applied_[c] = 1;
      lowerLive_ -= classLower_[c];
      classLower_[c] = 0;
    }
    RemoveDynamic(key, pattern);
  }

  // Removes every dynamic start whose text is the pattern, in text order. Matches are taken
  // from the text as it stands when the pass begins: starts re-filed during the pass wait.
  void RemoveDynamic(std::uint64_t key, std::string_view pattern) {
    const std::uint32_t d = ChainOf(key, false);
    if (d == kNone && tailLengths_.empty()) return;
    members_.clear();
    AddStaleMembers(key, pattern);
    if (d == kNone && members_.empty()) return;
    for (std::int32_t state = d == kNone ? -1 : chainHead_[d]; state >= 0;) {
      Dynamic& member = dynamicState_[std::size_t(state)];
      members_.push_back(member.start);
      state = member.next;
      member.chain = kNone;
      member.prev = member.next = -1;
    }
    if (d != kNone) chainHead_[d] = -1;
    std::sort(members_.begin(), members_.end());
    members_.erase(std::unique(members_.begin(), members_.end()), members_.end());
    keep_.clear();
    for (std::uint32_t m : members_) {
      if (!aliveStart_.Alive(m) || !(kind_[m] & kDynamic) || Dyn(m).length < 0 || Key(m) != key)
        continue;
      bool same;
      if (kind_[m] & kPristine) {
        same = SameFolded(s_.substr(starts_[m], std::size_t(Dyn(m).length)), pattern);
      } else {
        Segment(m, scratch_);
        same = SameFolded(scratch_, pattern);
      }
      if (same)
        Remove(m);
      else
        keep_.push_back(m);
    }
    // Starts that share the hash but not the text stay filed for later passes; dead ones and
    // ones filed elsewhere meanwhile leave the chain.
    if (d != kNone) {
      for (std::uint32_t m : keep_)
        if (!(kind_[m] & kStale) && dynamicState_[cls_[m]].chain == kNone) Link(cls_[m], d);
      if (chainHead_[d] < 0) ReleaseChain(d);
    }
    if (!joined_.empty()) RefileJoined();
  }

  // The next alive '>' at or after g; a simple block whose class was applied is found dead
  // here and killed.
  std::uint32_t NextBlock(std::uint32_t g) {
    const std::uint32_t ng = std::uint32_t(gts_.size());
    for (g = aliveGt_.Find(g); g < ng; g = aliveGt_.Find(g + 1)) {
      const std::uint32_t k = SimpleOf(g);
      if (k == kNone || !applied_[cls_[k]]) return g;
      KillSimple(k);
    }
    return ng;
  }

  void Remove(std::uint32_t m) {
    const std::uint32_t g = aliveGt_.Find(gtOf_[m]);
    const std::size_t end = gts_[g];
    const std::size_t bs = BlockStart(g);
    const std::uint32_t ns = std::uint32_t(starts_.size());
    // A block whose starts in front wait unfiled: its tail changes now, or, when one of those
    // starts goes, its text is cut back to that start.
    std::uint32_t record = StaleAt(g);
    if (record != kNone) {
      Stale& r = records_[record];
      Unindex(record);
      if (kind_[m] & kStale) {
        auto at = HeadOf(r, m);
        r.head.resize(at->offset);
        r.pre.resize(at->offset + 1);
        r.heads.erase(at, r.heads.end());
        r.cutPos = starts_[m];
      }
      kind_[m] &= std::uint8_t(~kStale);
    }

    Dyn(m).removedTo = std::uint32_t(end);
    kind_[m] |= kGone;
    for (std::uint32_t k = m; k < ns && starts_[k] <= end; k = aliveStart_.Find(k)) {
      if (kind_[k] & kLower) --lowerLive_;
      aliveStart_.Kill(k);
      prevStart_.Kill(k);
    }
    aliveGt_.Kill(g);
    const std::uint32_t g2 = NextBlock(g + 1);
    const bool hasNext = g2 < gts_.size();

    // Starts in front of the removed tag within its block now run on into the next block.
    // Without such starts the next block keeps its bounds: nothing alive lies in between.
    std::int64_t k = prevStart_.Find(std::int64_t(m));
    if (k < 0 || starts_[std::size_t(k)] < bs) {
      if (record != kNone) Drop(record, g);
      return;
    }
    if (hasNext) blockStart_[g2] = std::uint32_t(bs);
    if (!hasNext) {
      if (record != kNone) Drop(record, g);
      for (; k >= 0 && starts_[std::size_t(k)] >= bs; k = prevStart_.Find(k - 1)) {
        kind_[std::size_t(k)] &= std::uint8_t(~(kPristine | kStale));
        Dyn(std::size_t(k)).length = -1;
      }
      return;
    }
    // The joined block's own waiting starts keep their texts: they are filed from here on.
    if (const std::uint32_t next = StaleAt(g2); next != kNone) {
      Unindex(next);
      for (const LiveAt& h : records_[next].heads) {
        if (!aliveStart_.Alive(h.start)) continue;
        Freshen(h.start);
        kind_[h.start] &= std::uint8_t(~kStale);
        File(h.start);
      }
      Drop(next, g2);
    }
    if (record != kNone) {
      staleAt_.erase(g);
      staleAt_[g2] = record;
    }
    // The next block is joined: its simple start, if any, becomes dynamic. The texts of the
    // starts in front are worked out once the pass is over, since more of the block may go
    // in the same pass.
    const std::uint32_t j = SimpleOf(g2);
    if (j != kNone) {
      const std::uint32_t c = cls_[j];
      kind_[j] |= kDynamic | kPristine;
      if (kind_[j] & kLower) --classLower_[c];
      NewDynamic(j, classHash_[c], std::int64_t(gts_[g2] + 1 - starts_[j]));
      File(j);
    }
    joined_.push_back(g2);
  }

  // After a pass, for each block that was joined: the block's text in front of its last
  // removed stretch no longer changes, while the rest (its tail) may change with every later
  // pass. Starts in the tail are hashed and filed; starts in front of it wait unfiled in the
  // block's record, which is filed by its tail, so that a pass finds them by looking up only
  // the tails shorter than its pattern. Re-filing every such start at every join would cost
  // their number at each pass. A block is walked from its record's tail on, so each part of
  // the text is walked about once.
  void RefileJoined() {
    std::sort(joined_.begin(), joined_.end());
    joined_.erase(std::unique(joined_.begin(), joined_.end()), joined_.end());
    for (std::uint32_t g : joined_) {
      if (!aliveGt_.Alive(g)) continue;  // joined on again: the later block is listed too
      std::uint32_t record = StaleAt(g);
      // The block's current text from the walk's start, and where each live start stands.
      scratch_.clear();
      liveAt_.clear();
      const std::size_t to = gts_[g];
      std::size_t pos = record != kNone ? records_[record].cutPos : BlockStart(g);
      std::size_t unchangedFrom = 0, cut = 0, cutPos = kNone;
      auto jt = std::lower_bound(starts_.begin(), starts_.end(), std::uint32_t(pos));
      while (pos <= to) {
        const std::size_t next = jt != starts_.end() ? std::min<std::size_t>(*jt, to + 1) : to + 1;
        scratch_.append(s_.substr(pos, next - pos));
        pos = next;
        if (pos > to) break;
        const std::size_t k = std::size_t(jt - starts_.begin());
        if (kind_[k] & kGone) {
          cut = scratch_.size();
          cutPos = pos;
          scratch_ += literal_;
          pos = std::size_t(RemovedTo(k)) + 1;
          unchangedFrom = scratch_.size();
          jt = std::lower_bound(jt + 1, starts_.end(), std::uint32_t(pos));
          continue;
        }
        if (aliveStart_.Alive(std::uint32_t(k))) liveAt_.push_back({std::uint32_t(k), scratch_.size()});
        scratch_ += s_[pos++];
        ++jt;
      }
      std::uint64_t h = 0, pw = 1;
      std::size_t at = scratch_.size();
      auto it = liveAt_.rbegin();
      for (; it != liveAt_.rend() && it->offset >= cut; ++it) {
        while (at > it->offset) {
          h += Code(scratch_[--at]) * pw;
          pw *= kBase;
        }
        const std::uint32_t k = it->start;
        const std::int64_t length = std::int64_t(scratch_.size() - it->offset);
        if (it->offset >= unchangedFrom)
          kind_[k] |= kPristine;
        else
          kind_[k] &= std::uint8_t(~kPristine);
        gtOf_[k] = g;
        Dynamic& d = Dyn(k);
        if (d.hash == h && d.length == length) continue;
        d.hash = h;
        d.length = length;
        File(k);
      }
      if (it == liveAt_.rend() && (record == kNone || records_[record].heads.empty())) {
        if (record != kNone) Drop(record, g);
        continue;
      }
      while (at > cut) {
        h += Code(scratch_[--at]) * pw;
        pw *= kBase;
      }
      if (record == kNone) record = NewRecord(g);
      Stale& r = records_[record];
      const std::size_t base = r.head.size();
      for (std::size_t i = 0; i < cut; ++i) r.pre.push_back(r.pre.back() * kBase + Code(scratch_[i]));
      r.head.append(scratch_, 0, cut);
      for (auto ft = liveAt_.begin(); ft != liveAt_.end() && ft->offset < cut; ++ft) {
        const std::uint32_t k = ft->start;
        Unlink(cls_[k]);
        kind_[k] = std::uint8_t((kind_[k] | kStale) & ~kPristine);
        gtOf_[k] = g;
        staleOf_[k] = record;
        r.heads.push_back({k, base + ft->offset});
      }
      r.cutPos = std::uint32_t(cutPos);
      r.tailHash = h;
      r.tailLength = std::int64_t(scratch_.size() - cut);
      Index(record);
    }
    joined_.clear();
  }

  struct LiveAt {
    std::uint32_t start;
    std::size_t offset;
  };
  // A block whose starts in front of its tail wait unfiled.
  struct Stale {
    std::string head;                // the block's text in front of its tail
    std::vector<std::uint64_t> pre;  // pre[i]: hash of head[0, i)
    std::vector<LiveAt> heads;       // the waiting starts, by offset in head
    std::uint32_t cutPos = 0;        // where the tail begins: a removed stretch
    std::uint64_t tailHash = 0;
    std::int64_t tailLength = 0;
    bool indexed = false;
    bool headsFiled = false;  // in its tail's bucket, by head
    std::size_t checks = 0;   // candidates checked since it was last filed by head
  };
  struct Bucket {
    std::vector<std::uint32_t> records, pending;  // pending: heads not filed yet
    std::unordered_map<std::uint64_t, std::vector<std::pair<std::uint32_t, std::uint32_t>>> heads;
  };

  std::uint32_t StaleAt(std::uint32_t g) const {
    if (staleAt_.empty()) return kNone;
    auto it = staleAt_.find(g);
    return it == staleAt_.end() ? kNone : it->second;
  }
  std::uint32_t NewRecord(std::uint32_t g) {
    if (staleOf_.empty()) staleOf_.assign(starts_.size(), kNone);
    std::uint32_t id;
    if (!freeRecords_.empty()) {
      id = freeRecords_.back();
      freeRecords_.pop_back();
    } else {
      id = std::uint32_t(records_.size());
      records_.emplace_back();
    }
    records_[id] = Stale();
    records_[id].pre.push_back(0);
    staleAt_[g] = id;
    return id;
  }
  void Drop(std::uint32_t id, std::uint32_t g) {
    Unindex(id);
    for (const LiveAt& h : records_[id].heads) kind_[h.start] &= std::uint8_t(~kStale);
    records_[id] = Stale();
    freeRecords_.push_back(id);
    staleAt_.erase(g);
  }
  void Index(std::uint32_t id) {
    Stale& r = records_[id];
    if (r.indexed) return;
    Bucket& bucket = byTail_[KeyOf(r.tailHash, std::uint64_t(r.tailLength))];
    bucket.records.push_back(id);
    bucket.pending.push_back(id);
    ++tailLengths_[r.tailLength];
    r.indexed = true;
  }
  void Unindex(std::uint32_t id) {
    Stale& r = records_[id];
    if (!r.indexed) return;
    auto it = byTail_.find(KeyOf(r.tailHash, std::uint64_t(r.tailLength)));
    Bucket& bucket = it->second;
    bucket.records.erase(std::find(bucket.records.begin(), bucket.records.end(), id));
    if (auto pt = std::find(bucket.pending.begin(), bucket.pending.end(), id); pt != bucket.pending.end())
      bucket.pending.erase(pt);
    if (r.headsFiled) {
      for (const LiveAt& h : r.heads) {
        auto ht = bucket.heads.find(HeadKey(r, h.offset));
        auto& list = ht->second;
        list.erase(std::find(list.begin(), list.end(), std::make_pair(id, h.start)));
        if (list.empty()) bucket.heads.erase(ht);
      }
      r.headsFiled = false;
      r.checks = 0;
    }
    if (bucket.records.empty()) byTail_.erase(it);
    auto lt = tailLengths_.find(r.tailLength);
    if (--lt->second == 0) tailLengths_.erase(lt);
    r.indexed = false;
  }
  // Key of the part of a waiting start's text in front of the tail.
  static std::uint64_t HeadKey(const Stale& r, std::size_t o) {
    const std::size_t cut = r.head.size();
    return KeyOf(r.pre[cut] - r.pre[o] * Power(kBase, cut - o), cut - o);
  }
  std::vector<LiveAt>::iterator HeadOf(Stale& r, std::uint32_t k) {
    return std::lower_bound(r.heads.begin(), r.heads.end(), k,
                            [](const LiveAt& a, std::uint32_t b) { return a.start < b; });
  }
  // Hash of the text of a waiting start whose head begins at offset o of record r.
  static std::uint64_t WaitingHash(const Stale& r, std::size_t o) {
    const std::size_t cut = r.head.size();
    const std::uint64_t head = r.pre[cut] - r.pre[o] * Power(kBase, cut - o);
    return head * Power(kBase, std::uint64_t(r.tailLength)) + r.tailHash;
  }
  // Gives a waiting start the hash and length of its current text.
  void Freshen(std::uint32_t k) {
    Stale& r = records_[staleOf_[k]];
    const std::size_t o = HeadOf(r, k)->offset;
    Dynamic& d = Dyn(k);
    d.hash = WaitingHash(r, o);
    d.length = std::int64_t(r.head.size() - o) + r.tailLength;
  }
  // Waiting starts whose text is the pattern: a block can hold one only when its tail is the
  // end of the pattern, so only tails shorter than the pattern are looked up.
  void AddStaleMembers(std::uint64_t key, std::string_view pattern) {
    const std::int64_t length = std::int64_t(pattern.size());
    if (tailLengths_.empty() || tailLengths_.begin()->first >= length) return;
    suffix_.assign(pattern.size() + 1, 0);
    std::uint64_t h = 0, pw = 1;
    for (std::size_t t = 1; t <= pattern.size(); ++t) {
      h += Code(pattern[pattern.size() - t]) * pw;
      pw *= kBase;
      suffix_[t] = h;
    }
    prefix_.assign(pattern.size() + 1, 0);
    for (std::size_t i = 0; i < pattern.size(); ++i) prefix_[i + 1] = prefix_[i] * kBase + Code(pattern[i]);
    for (auto lt = tailLengths_.begin(); lt != tailLengths_.end() && lt->first < length; ++lt) {
      const std::int64_t t = lt->first;
      auto it = byTail_.find(KeyOf(suffix_[std::size_t(t)], std::uint64_t(t)));
      if (it == byTail_.end()) continue;
      Bucket& bucket = it->second;
      const std::size_t headLength = std::size_t(length - t);
      // A block not yet filed by head is checked at its one candidate; once it has been checked
      // as often as it has waiting starts, filing them is paid for and it is filed.
      std::size_t keepPending = 0;
      for (std::uint32_t id : bucket.pending) {
        Stale& r = records_[id];
        if (headLength <= r.head.size()) {
          const std::size_t o = r.head.size() - headLength;
          auto at = std::lower_bound(r.heads.begin(), r.heads.end(), o,
                                     [](const LiveAt& a, std::size_t b) { return a.offset < b; });
          if (at != r.heads.end() && at->offset == o && aliveStart_.Alive(at->start)) {
            Dynamic& d = Dyn(at->start);
            d.hash = WaitingHash(r, o);
            d.length = length;
            if (Key(at->start) == key) members_.push_back(at->start);
          }
        }
        if (++r.checks < r.heads.size()) {
          bucket.pending[keepPending++] = id;
          continue;
        }
        for (const LiveAt& h : r.heads) bucket.heads[HeadKey(r, h.offset)].push_back({id, h.start});
        r.headsFiled = true;
      }
      bucket.pending.resize(keepPending);
      auto ht = bucket.heads.find(KeyOf(prefix_[headLength], headLength));
      if (ht == bucket.heads.end()) continue;
      for (const auto& [id, k] : ht->second) {
        if (!aliveStart_.Alive(k)) continue;
        const Stale& r = records_[id];
        const std::size_t o = r.head.size() - headLength;
        Dynamic& d = Dyn(k);
        d.hash = WaitingHash(r, o);
        d.length = length;
        if (Key(k) == key) members_.push_back(k);
      }
    }
  }


  // The current text of a dynamic start's tag.
  void Segment(std::uint32_t k, std::string& out) {
    out.clear();
    AppendText(starts_[k], gts_[aliveGt_.Find(gtOf_[k])], out);
  }

  // Appends the current text between two positions of the original (both inclusive), which
  // must not lie inside a removed stretch.
  void AppendText(std::size_t from, std::size_t to, std::string& out) {
    auto j = std::size_t(std::lower_bound(starts_.begin(), starts_.end(), from) - starts_.begin());
    std::size_t pos = from;
    while (pos <= to) {
      std::size_t next = j < starts_.size() ? std::min<std::size_t>(starts_[j], to + 1) : to + 1;
      out.append(s_.substr(pos, next - pos));
      pos = next;
      if (pos > to) break;
      if (kind_[j] & kGone) {
        out += literal_;
        pos = std::size_t(RemovedTo(j)) + 1;
        j = std::size_t(std::lower_bound(starts_.begin() + std::ptrdiff_t(j) + 1, starts_.end(),
                                         std::uint32_t(pos)) -
                        starts_.begin());
      } else {
        out += s_[pos++];
        ++j;
      }
    }
  }

  // Writes the text with every removed stretch replaced to out and returns the end; with all,
  // every start that has a '>' behind it counts as removed up to that '>'. Into a buffer of
  // its own (with 16 bytes to spare) short pieces are copied sixteen bytes at once; written
  // over the text itself, pieces are moved.
  // in is where the text stands now (s_ or a moved copy of it).
  char* Output(bool all, char* o, const char* in, bool ownBuffer) const {
    const std::size_t n = s_.size();
    std::size_t pos = 0;
    for (std::size_t j = 0; j < starts_.size(); ++j) {
      if (starts_[j] < pos) continue;
      std::uint32_t to;
      if (all)
        to = gtOf_[j] == kNone ? kNone : gts_[gtOf_[j]];
      else
        to = kind_[j] & kGone ? RemovedTo(j) : kNone;
      if (to == kNone) continue;
      const std::size_t piece = starts_[j] - pos;
      if (ownBuffer && piece <= 16 && pos + 16 <= n)
        std::memcpy(o, in + pos, 16);
      else if (o != in + pos)
        std::memmove(o, in + pos, piece);
      o += piece;
      if (paragraphs_) {
        std::memcpy(o, "\r\n\r\n", 4);
        o += 4;
      }
      pos = std::size_t(to) + 1;
    }
    if (o != in + pos) std::memmove(o, in + pos, n - pos);
    return o + (n - pos);
  }

  std::string_view s_;
  bool paragraphs_;
  std::string literal_;
  std::int64_t lowerLive_ = 0;
  std::vector<std::uint32_t> starts_, gts_, gtOf_;
  std::vector<std::uint8_t> kind_;
  std::unordered_map<std::uint32_t, std::uint32_t> blockStart_;  // blocks grown by joins
  std::unique_ptr<std::uint32_t[]> cls_;  // simple starts: their class; dynamic: their state
  std::vector<Dynamic> dynamicState_;
  // Classes of simple starts: one start standing for the text, the text's hash, the number of
  // lower-case "<p" among members not yet gone, and whether a pass took the text.
  KeyTable classes_;
  std::vector<std::uint32_t> classRep_;
  std::vector<std::uint64_t> classHash_;
  std::vector<std::int64_t> classLower_;
  std::vector<std::uint8_t> applied_;
  // Dynamic starts by key: each key's chain links the states of the starts filed under it.
  std::unordered_map<std::uint64_t, std::uint32_t> dynamic_;
  std::vector<std::int32_t> chainHead_;
  std::vector<std::uint64_t> chainKey_;
  std::vector<std::uint32_t> freeChains_;
  NextAlive aliveStart_, aliveGt_;
  PrevAlive prevStart_;
  std::vector<std::uint32_t> members_, keep_, joined_;
  std::vector<LiveAt> liveAt_;
  std::string pattern_, scratch_;
  // Blocks whose starts in front of the tail wait unfiled, by block and by tail.
  std::vector<Stale> records_;
  std::vector<std::uint32_t> freeRecords_, staleOf_;
  std::unordered_map<std::uint32_t, std::uint32_t> staleAt_;
  std::unordered_map<std::uint64_t, Bucket> byTail_;
  std::map<std::int64_t, std::uint32_t> tailLengths_;
  std::vector<std::uint64_t> suffix_, prefix_;
};

}  // namespace

std::string TagCascade(std::string_view s, bool paragraphs) { return Cascade(s, paragraphs).Run(); }

void TagCascadeInPlace(std::string& text, bool paragraphs) {
  Cascade(text, paragraphs).RunInPlace(text);
}

void RemoveTags(std::string& text) { TagCascadeInPlace(text, false); }

}  // namespace html
