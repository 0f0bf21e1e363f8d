#include "Density.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>

#include "Ascii.h"
#include "HTMLLinkParser.h"
#include "TextImport.h"
#include "UHTML2Text.h"

namespace density {

namespace {

constexpr std::string_view kPunctuation = ".,':;\"\\/|!@#$%^&*()+_=[]{}?";

// Rows and common words share one open-addressing table: a slot holds a row number, or marks
// a word to leave out.
class WordIndex {
 public:
  static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu;
  static constexpr std::uint32_t kSkipBase = 0x80000000u;
  struct Slot {
    std::uint32_t value = kEmpty;
    std::uint32_t tag = 0;
  };

  explicit WordIndex(std::size_t expected) {
    std::size_t capacity = 64;
    while (capacity < expected * 2) capacity *= 2;
    slots_.assign(capacity, Slot{});
  }

  static bool IsSkip(std::uint32_t value) { return value >= kSkipBase && value != kEmpty; }

  // The slot holding word, or the empty slot where it belongs. Fill an empty one, then call
  // Filled, which may move the slots.
  template <class KeyOf>
  Slot& Find(std::string_view word, std::size_t hash, const KeyOf& keyOf) {
    const std::size_t mask = slots_.size() - 1;
    const auto tag = static_cast<std::uint32_t>(hash >> 32);
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      Slot& s = slots_[i];
      if (s.value == kEmpty) {
        s.tag = tag;
        return s;
      }
      if (s.tag == tag && Key(s.value, keyOf) == word) return s;
    }
  }

  template <class KeyOf>
  void Filled(const KeyOf& keyOf) {
    if (++used_ * 2 < slots_.size()) return;
    std::vector<Slot> old(slots_.size() * 2, Slot{});
    old.swap(slots_);
    const std::size_t mask = slots_.size() - 1;
    for (const Slot& s : old) {
      if (s.value == kEmpty) continue;
      std::size_t i = Hash(Key(s.value, keyOf)) & mask;
      while (slots_[i].value != kEmpty) i = (i + 1) & mask;
      slots_[i] = s;
    }
  }

  // Marks word as one to leave out, whether or not a row holds it.
  template <class KeyOf>
  void MarkSkip(std::string_view word, const KeyOf& keyOf) {
    Slot& s = Find(word, Hash(word), keyOf);
    if (IsSkip(s.value)) return;
    const bool fresh = s.value == kEmpty;
    s.value = kSkipBase + static_cast<std::uint32_t>(skipWords_.size());
    skipWords_.push_back(word);
    if (fresh) Filled(keyOf);
  }

  static std::size_t Hash(std::string_view word) {
    // Multiply-mix over 8-byte pieces: words are short, and both halves of the hash are used.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ word.size();
    const char* p = word.data();
    std::size_t n = word.size();
    while (n >= 8) {
      std::uint64_t v;
      std::memcpy(&v, p, 8);
      h = (h ^ v) * 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
      p += 8;
      n -= 8;
    }
    if (n) {
      std::uint64_t v = 0;
      std::memcpy(&v, p, n);
      h = (h ^ v) * 0xC4CEB9FE1A85EC53ull;
    }
    h ^= h >> 29;
    h *= 0xFF51AFD7ED558CCDull;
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

void CountWords(std::string& text, const std::vector<std::string>& common, Rows& rows,
                const Progress& progress) {
  if (const std::size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  html::LowerAsciiInPlace(text);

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
    index.Find(w, WordIndex::Hash(w), keyOf).value = r;
    index.Filled(keyOf);
  }
  std::vector<std::string> lowered;
  lowered.reserve(common.size());
  for (const std::string& c : common) {
    lowered.push_back(c);
    html::LowerAsciiInPlace(lowered.back());
  }
  for (const std::string& c : lowered) index.MarkSkip(c, keyOf);

  char* data = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  std::size_t counted = 0;
  auto isBlank = [](unsigned char c) { return c >= 1 && c <= 32; };
  auto skipBlanks = [&] {
    while (i < n && isBlank(static_cast<unsigned char>(data[i]))) ++i;
  };
  skipBlanks();
  while (i < n) {
    std::string_view word;
    if (data[i] == '"') {
      // A quoted field runs to the closing quote, blanks included; a doubled quote inside
      // stands for one, written over the field itself so that a view can hold it.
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
      while (i < n && !isBlank(static_cast<unsigned char>(data[i]))) ++i;
      word = std::string_view(data + start, i - start);
    }
    skipBlanks();

    WordIndex::Slot& slot = index.Find(word, WordIndex::Hash(word), keyOf);
    if (slot.value == WordIndex::kEmpty) {
      slot.value = oldCount + static_cast<std::uint32_t>(newWords.size());
      newWords.push_back(word);
      newCounts.push_back(1);
      index.Filled(keyOf);
    } else if (slot.value < oldCount) {
      ++rows[slot.value].count;
    } else if (!WordIndex::IsSkip(slot.value)) {
      ++newCounts[slot.value - oldCount];
    }
    if ((++counted & 0xFFFF) == 0 && progress) progress(100);
  }

  rows.reserve(rows.size() + newWords.size());
  for (std::size_t k = 0; k < newWords.size(); ++k)
    rows.push_back(Row{std::string(newWords[k]), newCounts[k]});
  if (progress && counted) progress(100);
  std::stable_sort(rows.begin(), rows.end(),
                   [](const Row& a, const Row& b) { return a.count > b.count; });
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
  PrepareSource(source, title, progress);
  std::string text = html::HTML2Text(source);
  CountWords(text, common, rows, progress);
}

Rows ScanLoaded(std::string bytes, const std::vector<std::string>& common, std::string& title,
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
  CountWords(source, common, rows, progress);
  return rows;
}

}  // namespace density
