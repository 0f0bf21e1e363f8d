/*
 * Computes the figures of a whole text with the same ScanLine and ShapeFold that the incremental
 * count uses, and formats figures for display. FigureText splits the text at line breaks, folds
 * each line's shape into sentences and paragraphs, tallies words in a map and keeps the top ones.
 * The score functions give none unless IsMostlyEnglish holds. FigureLines turns a ReadingFigures
 * into caption and value pairs.
 */
#include "Readability.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "LineScan.h"
#include "TextImport.h"

namespace textstats {

namespace {

bool IsVowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

}  // namespace

CommonWords::CommonWords(const std::vector<std::string>& words) {
  for (const std::string& w : words) {
    // Lower-cases ASCII letters only, as ScanLine does, so a listed word matches the words the
    // scan hands on.
    std::u16string lower = DecodeForImport(w);
    for (char16_t& c : lower)
      if (c < 0x80 && detail::IsAsciiLetter(c)) c |= 0x20;
    words_.insert(std::move(lower));
  }
}

int Syllables(std::u16string_view word) {
  std::string w;
  for (char16_t c : word)
    if (c < 0x80 && detail::IsAsciiLetter(c)) w += char(c | 0x20);
  const std::size_t n = w.size();
  int count = 0;
  // Counts vowel runs: "table" has a and e, 2.
  for (std::size_t i = 0; i < n; ++i) count += IsVowel(w[i]) && (i == 0 || !IsVowel(w[i - 1]));
  // "make" has 2 runs, and the final e after k drops it to 1; "table" ends in b + le and keeps 2.
  if (n >= 2 && w[n - 1] == 'e' && !IsVowel(w[n - 2])) {
    const bool consonantLe = n >= 3 && w[n - 2] == 'l' && !IsVowel(w[n - 3]);
    if (!consonantLe) --count;
  } else if (n >= 3 && w[n - 1] == 'd' && w[n - 2] == 'e' && !IsVowel(w[n - 3]) &&
             w[n - 3] != 't' && w[n - 3] != 'd') {
    // "jumped" drops from 2 to 1 for ed after p; "wanted" keeps 2.
    --count;
  }
  // "the" drops from 1 to 0 and returns 1; a word with no ASCII letter also returns 1.
  return std::max(count, 1);
}

ReadingFigures FigureText(std::u16string_view text, const CommonWords& common) {
  ReadingFigures f;
  std::unordered_map<std::u16string, std::int64_t> frequency;
  detail::ShapeFold fold;
  std::u16string scratch;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(detail::kLineBreak, start);
    const std::size_t stop = end == std::u16string_view::npos ? text.size() : end;
    fold.Add(detail::ScanLine(text.substr(start, stop - start), f, scratch,
                              [&](std::u16string_view w) { ++frequency[std::u16string(w)]; }));
    if (end == std::u16string_view::npos) break;
    start = end + 1;
  }
  f.sentences = fold.Sentences();
  f.paragraphs = fold.paragraphs;
  std::vector<WordFrequency> all;
  for (auto& [word, count] : frequency)
    if (!common.Contains(word)) all.push_back({word, count});
  const auto byRank = [](const WordFrequency& a, const WordFrequency& b) {
    return a.count != b.count ? a.count > b.count : a.word < b.word;
  };
  const std::size_t top = std::min(all.size(), kTopWordCount);
  // Only the top entries need ordering, with the same ranking as IncrementalFigures' ByRank.
  std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(top), all.end(), byRank);
  all.resize(top);
  f.topWords = std::move(all);
  return f;
}

bool IsMostlyEnglish(const ReadingFigures& f) {
  // The zero checks also keep ReadingEase and GradeLevel from dividing by zero.
  return f.sentences > 0 && f.words > 0 && 2 * f.asciiLetters >= f.letters;
}

std::optional<double> ReadingEase(const ReadingFigures& f) {
  if (!IsMostlyEnglish(f)) return std::nullopt;
  return 206.835 - 1.015 * double(f.words) / double(f.sentences) -
         84.6 * double(f.syllables) / double(f.words);
}

std::optional<double> GradeLevel(const ReadingFigures& f) {
  if (!IsMostlyEnglish(f)) return std::nullopt;
  return 0.39 * double(f.words) / double(f.sentences) +
         11.8 * double(f.syllables) / double(f.words) - 15.59;
}

std::int64_t SecondsFor(std::int64_t words, int wordsPerMinute) {
  // words * 60 / wordsPerMinute rounded half up in integers. 2 words at 150 give 390 / 300 = 1
  // (0.8 s), and 1 word gives 270 / 300 = 0.
  return (words * 120 + wordsPerMinute) / (2 * std::int64_t(wordsPerMinute));
}

std::string DurationText(std::int64_t seconds) {
  // 3725 s gives h 1, m 2, s 5, shown as "1 h 2 min".
  const std::int64_t h = seconds / 3600, m = seconds / 60 % 60, s = seconds % 60;
  // Past an hour the seconds are dropped, and past a hundred hours the minutes, which keeps
  // the figure short enough for its label.
  if (h >= 100) return std::to_string(h) + " h";
  if (h > 0) return std::to_string(h) + " h " + std::to_string(m) + " min";
  if (m > 0) return std::to_string(m) + " min " + std::to_string(s) + " s";
  return std::to_string(s) + " s";
}

std::string ScoreText(std::optional<double> score) {
  if (!score) return "\xE2\x80\x94";
  char buffer[32];
  // Rounded half away from zero, and never "-0.0".
  double rounded = std::round(*score * 10.0) / 10.0;
  // -0.0 compares equal to 0.0, so this stores a positive zero; -0.04, for example, rounds to
  // -0.0.
  if (rounded == 0.0) rounded = 0.0;
  std::snprintf(buffer, sizeof buffer, "%.1f", rounded);
  return buffer;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length;
    const char32_t c = detail::CharAt(text, i, length);
    // CharAt returns an unpaired surrogate as itself, which UTF-8 cannot encode, so it becomes
    // U+FFFD.
    AppendUtf8(out, c >= 0xD800 && c <= 0xDFFF ? char32_t(0xFFFD) : c);
    i += length;
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> FigureLines(const ReadingFigures& f,
                                                             std::int64_t words) {
  std::string top;
  for (const WordFrequency& w : f.topWords) {
    if (!top.empty()) top += ", ";
    // Each entry is the word, a space and its count, entries joined by commas.
    top += Utf16ToUtf8(w.word) + " " + std::to_string(w.count);
  }
  return {{"Sentences", std::to_string(f.sentences)},
          {"Paragraphs", std::to_string(f.paragraphs)},
          {"Reading time", DurationText(SecondsFor(words, kReadingWordsPerMinute))},
          {"Speaking time", DurationText(SecondsFor(words, kSpeakingWordsPerMinute))},
          {"Reading ease", ScoreText(ReadingEase(f))},
          {"Grade level", ScoreText(GradeLevel(f))},
          {"Top words", top.empty() ? "\xE2\x80\x94" : top}};
}

}  // namespace textstats
