#include "Density.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <stdexcept>

#include <emmintrin.h>

#include "Ascii.h"
#include "HTMLLinkParser.h"
#include "TextImport.h"
#include "UHTML2Text.h"

namespace density {

namespace {

constexpr std::string_view kPunctuation = ".,':;\"\\/|!@#$%^&*()+_=[]{}?";

// Rows and common words share one open-addressing table: a slot holds a row number, or marks
// a word to leave out. A slot also keeps the word's length and first eight bytes, so that the
// short words that make up most of a text are found without reaching for their bytes.
class WordIndex {
 public:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kSkipBase = 0x80000000u;
  struct Slot {
    std::uint64_t head = 0;  // the first eight bytes, zero-padded (a word holds no NUL)
    std::uint32_t value = kEmpty;
    std::uint32_t length = 0;  // a text is at most 1 GiB
  };

  explicit WordIndex(std::size_t expected) {
    std::size_t capacity = 64;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
  }

  static bool IsSkip(std::uint32_t value) { return value >= kSkipBase && value != kEmpty; }

  static std::uint64_t Head(std::string_view word) {
    std::uint64_t v = 0;
    std::memcpy(&v, word.data(), std::min<std::size_t>(word.size(), 8));
    return v;
  }

  // The slot holding word, or the empty slot where it belongs. Fill an empty one, then call
  // Filled, which may move the slots.
  template <class KeyOf>
  Slot& Find(std::string_view word, std::uint64_t head, std::size_t hash, const KeyOf& keyOf) {
    const std::size_t mask = slots_.size() - 1;
    const auto length = static_cast<std::uint32_t>(word.size());
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.value == kEmpty) {
        s.head = head;
        s.length = length;
        return s;
      }
      if (s.head == head && s.length == length &&
          (word.size() <= 8 ||
           std::memcmp(Key(s.value, keyOf).data() + 8, word.data() + 8, word.size() - 8) == 0))
        return s;
    }
  }
  template <class KeyOf>
  Slot& Find(std::string_view word, const KeyOf& keyOf) {
    const std::uint64_t head = Head(word);
    return Find(word, head, Hash(word, head), keyOf);
  }

  template <class KeyOf>
  void Filled(const KeyOf& keyOf) {
    if (++used_ * 2 < slots_.size()) return;
    std::vector<Slot> old(slots_.size() * 2, Slot{});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.value == kEmpty) continue;
      std::size_t i = Hash(Key(s.value, keyOf), s.head) & mask;
      while (slots_[i].value != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  void Prefetch(std::size_t hash) const {
    __builtin_prefetch(&slots_[hash & (slots_.size() - 1)]);
  }

  // Marks word as one to leave out, whether or not a row holds it.
  template <class KeyOf>
  void MarkSkip(std::string_view word, const KeyOf& keyOf) {
    Slot& s = Find(word, keyOf);
    if (IsSkip(s.value)) return;
    const bool fresh = s.value == kEmpty;
    s.value = kSkipBase + static_cast<std::uint32_t>(skipWords_.size());
    skipWords_.push_back(word);
    if (fresh) Filled(keyOf);
  }

  // head is Head(word). A short word is hashed from its head alone.
  static std::size_t Hash(std::string_view word, std::uint64_t head) {
    std::uint64_t h = (head ^ word.size()) * 0x9E3779B97F4A7C15ull;
    for (std::size_t k = 8; k < word.size(); k += 8) {
      std::uint64_t v = 0;
      std::memcpy(&v, word.data() + k, std::min<std::size_t>(word.size() - k, 8));
      h = ((h ^ (h >> 32)) ^ v) * 0xFF51AFD7ED558CCDull;
    }
    h ^= h >> 29;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 32;
    return static_cast<std::size_t>(h);
  }

 private:
  template <class KeyOf>
  std::string_view Key(std::uint32_t value, const KeyOf& keyOf) const {
    return value >= kSkipBase ? skipWords_[value - kSkipBase] : keyOf(value);
  }

  std::vector<Slot> slots_;
  std::vector<std::string_view> skipWords_;
  std::size_t used_ = 0;
};

// Where the blanks (bytes 1 to 32) of a text are, looked up 64 bytes at a time.
class Blanks {
 public:
  Blanks(const char* data, std::size_t n) : data_(data), n_(n) {}

  // The first position from i on that holds a blank (blank) or anything else (!blank); the
  // text's end when there is none. Positions only move forward: the bytes before the last
  // one asked for may change.
  std::size_t Next(std::size_t i, bool blank) {
    while (i < n_) {
      const std::size_t block = i & ~std::size_t{63};
      if (block != block_) Load(block);
      const std::uint64_t bits = (blank ? mask_ : ~mask_) >> (i - block);
      if (bits) return std::min(i + std::size_t(__builtin_ctzll(bits)), n_);
      i = block + 64;
    }
    return n_;
  }

 private:
  void Load(std::size_t block) {
    block_ = block;
    std::uint64_t mask = 0;
    if (block + 64 <= n_) {
      const __m128i one = _mm_set1_epi8(1), last = _mm_set1_epi8(31);
      for (int k = 0; k < 4; ++k) {
        const __m128i v = _mm_sub_epi8(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + block + 16 * k)), one);
        const auto bits = static_cast<std::uint16_t>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(v, last), v)));
        mask |= std::uint64_t{bits} << (16 * k);
      }
    } else {
      for (std::size_t k = block; k < n_; ++k) {
        const auto c = static_cast<unsigned char>(data_[k]);
        if (c >= 1 && c <= 32) mask |= std::uint64_t{1} << (k - block);
      }
    }
    mask_ = mask;
  }

  const char* data_;
  std::size_t n_;
  std::size_t block_ = ~std::size_t{0};
  std::uint64_t mask_ = 0;
};

}  // namespace

const std::vector<std::string>& DesignCommonWords() {
  static const std::vector<std::string> words = {"a",  "and", "when", "then", "the", "in",
                                                 "is", "you", "your", "for",  "to"};
  return words;
}

std::string SourceFromBytes(std::string bytes) {
  if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) bytes.resize(nul);
  return textstats::ToUtf8(std::move(bytes));
}

std::string TitleOf(std::string_view source) {
  std::string joined(source);
  return html::THTMLLinkParser().FindTitle(joined);
}

Page LoadPage(std::string bytes) {
  Page page;
  page.source = SourceFromBytes(std::move(bytes));
  page.title = TitleOf(page.source);
  return page;
}

void ReplacePunctuation(std::string& source) {
  // Every byte through a translation table: no branch to mispredict on punctuation-rich pages.
  static const auto table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) t[std::size_t(b)] = static_cast<unsigned char>(b);
    for (char c : kPunctuation) t[static_cast<unsigned char>(c)] = ' ';
    return t;
  }();
  auto* p = reinterpret_cast<unsigned char*>(source.data());
  for (std::size_t i = 0, n = source.size(); i < n; ++i) p[i] = table[p[i]];
}

void AppendTitleLine(std::string& source, std::string_view title) {
  if (source.empty() || source.back() == '\n' || source.back() == '\r') {
    source += title;
    source += "\r\n";
  } else {
    source += "\r\n";
    source += title;
  }
}

namespace {

// The words of converted text one after the other, split as SplitFields splits at blanks: a
// word is a run of bytes above 32, or a quoted field that runs to its closing quote.
class WordReader {
 public:
  struct Word {
    std::string_view word;
    std::uint64_t head;
    std::size_t hash;
  };

  WordReader(char* data, std::size_t n) : data_(data), n_(n), blanks_(data, n) {
    i_ = blanks_.Next(0, false);
  }

  bool More() const { return i_ < n_; }

  // The next word; the reader moves past it and the blanks after it, so that the bytes before
  // its position are free to be written.
  Word Take() {
    std::string_view word;
    char* data = data_;
    const std::size_t n = n_;
    std::size_t i = i_;
    if (data[i] == '"') {
      // A doubled quote inside a field stands for one, written over the field itself so that
      // a view can hold it.
      ++i;
      const std::size_t start = i;
      std::size_t out = i;
      while (i < n) {
        if (data[i] == '"') {
          if (i + 1 < n && data[i + 1] == '"') {
            data[out++] = '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        data[out++] = data[i++];
      }
      word = std::string_view(data + start, out - start);
    } else {
      const std::size_t start = i;
      i = blanks_.Next(i, true);
      word = std::string_view(data + start, i - start);
    }
    i_ = blanks_.Next(i, false);

    std::uint64_t head;
    if (word.size() < 8 && word.data() + 8 <= data + n) {
      // One load and a mask in place of a copy of a few bytes.
      std::memcpy(&head, word.data(), 8);
      head &= (std::uint64_t{1} << (8 * word.size())) - 1;
    } else {
      head = WordIndex::Head(word);
    }
    return {word, head, WordIndex::Hash(word, head)};
  }

 private:
  char* data_;
  std::size_t n_;
  Blanks blanks_;
  std::size_t i_ = 0;
};

// Calls count with each word of the reader in turn. Each word's slot is asked for of the memory
// while the word before it is counted: the table of a large page's words does not fit the
// cache, and waiting for it is most of the count.
template <class Count>
void EachWord(WordReader& reader, const WordIndex& index, const Count& count) {
  if (!reader.More()) return;
  WordReader::Word current = reader.Take();
  for (;;) {
    const bool more = reader.More();
    WordReader::Word next{};
    if (more) {
      next = reader.Take();
      index.Prefetch(next.hash);
    }
    count(current);
    if (!more) return;
    current = next;
  }
}

std::vector<std::string> LoweredWords(const std::vector<std::string>& words) {
  std::vector<std::string> lowered;
  lowered.reserve(words.size());
  for (const std::string& c : words) {
    lowered.push_back(c);
    html::LowerAsciiInPlace(lowered.back());
  }
  return lowered;
}

void PrepareText(std::string& text) {
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  html::LowerAsciiInPlace(text);
}

void SortByCount(Rows& rows) {
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.count > b.count; });
}

// CountWords, giving the number of words the text held, common ones included.
std::int64_t CountSingleWords(std::string& text, const std::vector<std::string>& common,
                              Rows& rows, const Progress& progress) {
  PrepareText(text);

  // Words new to the list are views into text until the scan ends.
  std::vector<std::string_view> newWords;
  std::vector<std::int64_t> newCounts;
  const auto oldCount = static_cast<std::uint32_t>(rows.size());
  auto keyOf = [&](std::uint32_t v) -> std::string_view {
    return v < oldCount ? std::string_view(rows[v].word) : newWords[v - oldCount];
  };

  WordIndex index(rows.size() + common.size() + 1024);
  for (std::uint32_t r = 0; r < oldCount; ++r) {
    std::string_view w = rows[r].word;
    index.Find(w, keyOf).value = r;
    index.Filled(keyOf);
  }
  const std::vector<std::string> lowered = LoweredWords(common);
  for (const std::string& c : lowered) index.MarkSkip(c, keyOf);

  std::int64_t counted = 0;
  WordReader reader(text.data(), text.size());
  EachWord(reader, index, [&](const WordReader::Word& current) {
    WordIndex::Slot& slot = index.Find(current.word, current.head, current.hash, keyOf);
    if (slot.value == WordIndex::kEmpty) {
      slot.value = oldCount + static_cast<std::uint32_t>(newWords.size());
      newWords.push_back(current.word);
      newCounts.push_back(1);
      index.Filled(keyOf);
    } else if (slot.value < oldCount) {
      ++rows[slot.value].count;
    } else if (!WordIndex::IsSkip(slot.value)) {
      ++newCounts[slot.value - oldCount];
    }
    if ((++counted & 0xFFFF) == 0 && progress) progress(100);
  });

  rows.reserve(rows.size() + newWords.size());
  for (std::size_t k = 0; k < newWords.size(); ++k)
    rows.push_back(Row{std::string(newWords[k]), newCounts[k]});
  if (progress && counted) progress(100);
  SortByCount(rows);
  return counted;
}

// Phrases of two or more words. The words are moved together in the text as they are read,
// one blank after each, so that a phrase is one view of the text: N words and the blanks
// between them.
std::int64_t CountMultiWordPhrases(std::string& text, int wordsInPhrase,
                                   const std::vector<std::string>& common, Rows& rows,
                                   const Progress& progress) {
  PrepareText(text);

  const std::vector<std::string> lowered = LoweredWords(common);
  auto commonOf = [&](std::uint32_t v) -> std::string_view { return lowered[v]; };
  WordIndex commonIndex(lowered.size() + 16);
  for (std::uint32_t k = 0; k < lowered.size(); ++k) {
    WordIndex::Slot& s = commonIndex.Find(lowered[k], commonOf);
    if (s.value != WordIndex::kEmpty) continue;
    s.value = k;
    commonIndex.Filled(commonOf);
  }

  std::vector<std::string_view> newPhrases;
  std::vector<std::int64_t> newCounts;
  const auto oldCount = static_cast<std::uint32_t>(rows.size());
  auto keyOf = [&](std::uint32_t v) -> std::string_view {
    return v < oldCount ? std::string_view(rows[v].word) : newPhrases[v - oldCount];
  };
  WordIndex index(rows.size() + 1024);
  for (std::uint32_t r = 0; r < oldCount; ++r) {
    index.Find(rows[r].word, keyOf).value = r;
    index.Filled(keyOf);
  }

  // The start of each of the last N words in the moved text, and whether it is common.
  const auto n = static_cast<std::size_t>(wordsInPhrase);
  std::array<std::size_t, 4> starts{};
  std::array<bool, 4> isCommon{};
  char* data = text.data();
  std::size_t out = 0;
  std::int64_t counted = 0;
  WordReader reader(data, text.size());
  while (reader.More()) {
    const WordReader::Word w = reader.Take();
    const std::size_t at = static_cast<std::size_t>(counted) % n;
    // The word never starts before out, so moving it overwrites only bytes already read.
    std::memmove(data + out, w.word.data(), w.word.size());
    const std::string_view word(data + out, w.word.size());
    starts[at] = out;
    out += word.size();
    isCommon[at] = !lowered.empty() &&
                   commonIndex.Find(word, w.head, w.hash, commonOf).value != WordIndex::kEmpty;
    ++counted;
    if (static_cast<std::size_t>(counted) >= n) {
      const std::size_t first = static_cast<std::size_t>(counted) % n;
      if (!isCommon[first] && !isCommon[at]) {
        const std::string_view phrase(data + starts[first], out - starts[first]);
        WordIndex::Slot& slot = index.Find(phrase, keyOf);
        if (slot.value == WordIndex::kEmpty) {
          slot.value = oldCount + static_cast<std::uint32_t>(newPhrases.size());
          newPhrases.push_back(phrase);
          newCounts.push_back(1);
          index.Filled(keyOf);
        } else if (slot.value < oldCount) {
          ++rows[slot.value].count;
        } else {
          ++newCounts[slot.value - oldCount];
        }
      }
    }
    // The blank after the word lies where the word or the blanks after it were.
    data[out++] = ' ';
    if ((counted & 0xFFFF) == 0 && progress) progress(100);
  }

  rows.reserve(rows.size() + newPhrases.size());
  for (std::size_t k = 0; k < newPhrases.size(); ++k)
    rows.push_back(Row{std::string(newPhrases[k]), newCounts[k]});
  if (progress && counted) progress(100);
  SortByCount(rows);
  return counted;
}

}  // namespace

void CountWords(std::string& text, const std::vector<std::string>& common, Rows& rows,
                const Progress& progress) {
  CountSingleWords(text, common, rows, progress);
}

std::int64_t CountPhrases(std::string& text, int wordsInPhrase,
                          const std::vector<std::string>& common, Rows& rows,
                          const Progress& progress) {
  if (wordsInPhrase < kMinPhraseWords || wordsInPhrase > kMaxPhraseWords)
    throw std::invalid_argument("words in a phrase must be 1, 2 or 3");
  if (wordsInPhrase == 1) return CountSingleWords(text, common, rows, progress);
  return CountMultiWordPhrases(text, wordsInPhrase, common, rows, progress);
}

Rows CountPhrases(std::string& text, int wordsInPhrase, const std::vector<std::string>& common,
                  std::int64_t* wordsCounted, const Progress& progress) {
  Rows rows;
  const std::int64_t counted = CountPhrases(text, wordsInPhrase, common, rows, progress);
  if (wordsCounted) *wordsCounted = counted;
  return rows;
}

namespace {

// Counts of word-number tuples (a pair leaves its third number 0) in order of first counting.
// A slot holds its tuple, so that a lookup reads one slot.
class TupleCounts {
 public:
  struct Entry {
    std::uint32_t a, b, c;
    std::int64_t count;
  };

  explicit TupleCounts(std::size_t expected) {
    std::size_t capacity = 64;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
    entries_.reserve(capacity / 2);
  }

  void Add(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = Hash(a, b, c) & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.entry == kEmpty) {
        s = {a, b, c, static_cast<std::uint32_t>(entries_.size())};
        entries_.push_back({a, b, c, 1});
        if (entries_.size() * 2 >= slots_.size()) Grow();
        return;
      }
      if (s.a == a && s.b == b && s.c == c) {
        ++entries_[s.entry].count;
        return;
      }
    }
  }

  const std::vector<Entry>& Entries() const { return entries_; }

 private:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  struct Slot {
    std::uint32_t a = 0, b = 0, c = 0, entry = kEmpty;
  };

  static std::size_t Hash(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    std::uint64_t h = (std::uint64_t{a} << 32 | b) * 0x9E3779B97F4A7C15ull ^
                      (std::uint64_t{c} + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<std::size_t>(h ^ (h >> 32));
  }

  void Grow() {
    slots_.assign(slots_.size() * 2, Slot{});
    const std::size_t mask = slots_.size() - 1;
    for (std::uint32_t e = 0; e < entries_.size(); ++e) {
      const Entry& x = entries_[e];
      std::size_t i = Hash(x.a, x.b, x.c) & mask;
      while (slots_[i].entry != kEmpty) i = (i + 1) & mask;
      slots_[i] = {x.a, x.b, x.c, e};
    }
  }

  std::vector<Slot> slots_;
  std::vector<Entry> entries_;
};

// The places of the `keep` highest counts, highest first, equal counts in order of place. Each
// place is sorted as one integer: the count's complement above the place.
template <class CountOf>
std::vector<std::uint32_t> MostFrequent(std::size_t size, std::size_t keep, const CountOf& countOf) {
  std::vector<std::uint64_t> keys(size);
  for (std::size_t k = 0; k < size; ++k) {
    const auto count = static_cast<std::uint64_t>(
        std::min<std::int64_t>(countOf(static_cast<std::uint32_t>(k)), 0xFFFFFFFF));
    keys[k] = (0xFFFFFFFFull - count) << 32 | k;
  }
  const std::size_t n = std::min(size, keep);
  if (n < size) {
    if (n > 0) std::nth_element(keys.begin(), keys.begin() + std::ptrdiff_t(n - 1), keys.end());
    keys.resize(n);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<std::uint32_t> order(n);
  for (std::size_t k = 0; k < n; ++k) order[k] = static_cast<std::uint32_t>(keys[k]);
  return order;
}

}  // namespace

WordsAndPhrases CountWordsAndPhrases(std::string& text, const std::vector<std::string>& common,
                                     std::size_t phrasesKept) {
  WordsAndPhrases result;
  // A quoted field may hold blanks, so that two different runs of words could read as one
  // phrase; such rare texts are counted phrase length by phrase length.
  if (text.find('"') != std::string::npos) {
    std::string scratch = text;
    CountPhrases(scratch, 2, common, result.pairs);
    if (result.pairs.size() > phrasesKept) result.pairs.resize(phrasesKept);
    scratch = text;
    CountPhrases(scratch, 3, common, result.triples);
    if (result.triples.size() > phrasesKept) result.triples.resize(phrasesKept);
    result.counted = CountPhrases(text, 1, common, result.words);
    return result;
  }
  PrepareText(text);

  // Every word gets a number, the common ones first; counts are kept for all of them.
  const std::vector<std::string> lowered = LoweredWords(common);
  std::vector<std::string_view> words;
  std::vector<std::int64_t> counts;
  auto keyOf = [&](std::uint32_t v) -> std::string_view { return words[v]; };
  WordIndex index(lowered.size() + text.size() / 16 + 64);
  for (const std::string& c : lowered) {
    WordIndex::Slot& slot = index.Find(c, keyOf);
    if (slot.value != WordIndex::kEmpty) continue;
    slot.value = static_cast<std::uint32_t>(words.size());
    words.push_back(c);
    counts.push_back(0);
    index.Filled(keyOf);
  }
  const auto commonCount = static_cast<std::uint32_t>(words.size());

  TupleCounts pairs(text.size() / 5 + 64), triples(text.size() / 5 + 64);
  std::uint32_t last[2] = {0, 0};  // the word before, and the one before it
  std::int64_t counted = 0;
  WordReader reader(text.data(), text.size());
  EachWord(reader, index, [&](const WordReader::Word& current) {
    WordIndex::Slot& slot = index.Find(current.word, current.head, current.hash, keyOf);
    std::uint32_t w = slot.value;
    if (w == WordIndex::kEmpty) {
      w = slot.value = static_cast<std::uint32_t>(words.size());
      words.push_back(current.word);
      counts.push_back(0);
      index.Filled(keyOf);
    }
    ++counts[w];
    ++counted;
    if (w >= commonCount) {
      if (counted >= 2 && last[0] >= commonCount) pairs.Add(last[0], w, 0);
      if (counted >= 3 && last[1] >= commonCount) triples.Add(last[1], last[0], w);
    }
    last[1] = last[0];
    last[0] = w;
  });
  result.counted = counted;

  const std::size_t distinct = words.size() - commonCount;
  const std::vector<std::uint32_t> wordOrder = MostFrequent(
      distinct, distinct, [&](std::uint32_t k) { return counts[commonCount + k]; });
  result.words.reserve(distinct);
  for (const std::uint32_t k : wordOrder)
    result.words.push_back(Row{std::string(words[commonCount + k]), counts[commonCount + k]});

  const auto spell = [&](const TupleCounts& tuples, bool three, Rows& rows) {
    const auto& entries = tuples.Entries();
    const std::vector<std::uint32_t> order = MostFrequent(
        entries.size(), phrasesKept, [&](std::uint32_t k) { return entries[k].count; });
    rows.reserve(order.size());
    for (const std::uint32_t k : order) {
      const TupleCounts::Entry& e = entries[k];
      std::string phrase(words[e.a]);
      phrase += ' ';
      phrase += words[e.b];
      if (three) {
        phrase += ' ';
        phrase += words[e.c];
      }
      rows.push_back(Row{std::move(phrase), e.count});
    }
  };
  spell(pairs, false, result.pairs);
  spell(triples, true, result.triples);
  return result;
}

std::string DensityText(std::int64_t count, std::int64_t wordsCounted) {
  if (wordsCounted <= 0) return "0.00";
  // Hundredths of a per cent, rounded half up, in integers so that 1 of 8 reads 12.50.
  const __int128 scaled = (static_cast<__int128>(count) * 20000 + wordsCounted) /
                          (static_cast<__int128>(wordsCounted) * 2);
  const auto hundredths = static_cast<std::int64_t>(scaled);
  std::string out = std::to_string(hundredths / 100);
  const auto fraction = static_cast<int>(hundredths % 100);
  out += '.';
  out += static_cast<char>('0' + fraction / 10);
  out += static_cast<char>('0' + fraction % 10);
  return out;
}

namespace {

// Steps up to the conversion, which the source keeps: punctuation replaced, the title appended.
void PrepareSource(std::string& source, std::string_view title, const Progress& progress) {
  if (progress) progress(5);
  ReplacePunctuation(source);
  if (progress)
    for (int k = 1; k <= int(kPunctuation.size()); ++k) progress(5 + 3 * k);
  AppendTitleLine(source, title);
}

}  // namespace

void Scan(std::string& source, std::string_view title, const std::vector<std::string>& common,
          Rows& rows, const Progress& progress) {
  ScanPhrases(source, title, common, 1, rows, progress);
}

std::int64_t ScanPhrases(std::string& source, std::string_view title,
                         const std::vector<std::string>& common, int wordsInPhrase, Rows& rows,
                         const Progress& progress) {
  PrepareSource(source, title, progress);
  std::string text = html::HTML2Text(source);
  return CountPhrases(text, wordsInPhrase, common, rows, progress);
}

Rows ScanLoaded(std::string bytes, const std::vector<std::string>& common, std::string& title,
                const Progress& progress) {
  return ScanLoadedPhrases(std::move(bytes), common, 1, title, nullptr, progress);
}

Rows ScanLoadedPhrases(std::string bytes, const std::vector<std::string>& common,
                       int wordsInPhrase, std::string& title, std::int64_t* wordsCounted,
                       const Progress& progress) {
  std::string decoded = SourceFromBytes(std::move(bytes));
  // The working copy gets room for the title's line and a little growth of the conversion, so
  // that neither doubles the buffer (a string grown in place at least doubles its capacity);
  // the decoded page, needed no more, is where the title search joins its lines.
  std::string source;
  source.reserve(decoded.size() + decoded.size() / 64 + 4096);
  source = decoded;
  title = html::THTMLLinkParser().FindTitle(decoded);
  std::string().swap(decoded);
  PrepareSource(source, title, progress);
  html::HTML2TextInPlace(source);
  Rows rows;
  const std::int64_t counted = CountPhrases(source, wordsInPhrase, common, rows, progress);
  if (wordsCounted) *wordsCounted = counted;
  return rows;
}

}  // namespace density
