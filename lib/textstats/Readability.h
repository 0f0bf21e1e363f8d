// The figures beyond the four counts: sentences, paragraphs, reading and speaking time, the
// Flesch reading ease and Flesch-Kincaid grade, and the most frequent words.
//
// The text is in the editor's form (a line break is U+2029; see IncrementalCount.h). The
// definitions, which the incremental and the full count share:
//
// - A line is a run of characters between line breaks. White space is blank, tab, CR, LF, VT,
//   FF, U+00A0, U+1680, U+2000..U+200A, U+2028, U+202F, U+205F and U+3000. A blank line holds
//   nothing else.
// - A paragraph is a run of non-blank lines; runs are separated by at least one blank line.
// - A letter is an ASCII letter or a character from U+00C0 up that is not in a block of
//   punctuation or symbols (x and division signs, U+2000..U+2BFF, U+3000..U+303F, private use
//   U+E000..U+F8FF, U+FE30..U+FE4F, U+FF00..U+FF20, U+FFF0..U+FFFF, emoji U+1F000..U+1FAFF).
//   A pair of surrogates is one character. Word characters are letters and ASCII digits.
// - A term is a run of word characters; an apostrophe (' or U+2019) between two word characters
//   stays inside it ("don't"). A word, for the readability formulas and the frequency list, is a
//   term that holds at least one letter; the list compares words with ASCII letters lower-cased.
// - A sentence ends at a run of . ! ? (closing quotes and brackets ) ] } " ' U+2019 U+201D
//   U+00BB may follow it) that is followed by white space, a line break or the end of the text,
//   and only when a word character stands between it and the previous end: "Stop!!! Now..."
//   is two sentences, ". . ." none. Word characters after the last end (or a text with words
//   and no end at all) make one more sentence.
// - Syllables of a word, from its ASCII letters lower-cased: each run of vowels (a e i o u y)
//   counts one; a final "e" after a consonant is silent unless the word ends in consonant +
//   "le" ("make" 1, "table" 2); a final "ed" after a consonant other than t or d is silent
//   ("jumped" 1, "wanted" 2); every word has at least one.
// - Mostly English: at least half of the letters are ASCII letters, and there is a sentence.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace textstats {

inline constexpr int kReadingWordsPerMinute = 238;
inline constexpr int kSpeakingWordsPerMinute = 150;
inline constexpr std::size_t kTopWordCount = 10;

struct WordFrequency {
  std::u16string word;  // ASCII letters lower-cased
  std::int64_t count = 0;
  friend bool operator==(const WordFrequency&, const WordFrequency&) = default;
};

struct ReadingFigures {
  std::int64_t sentences = 0;
  std::int64_t paragraphs = 0;
  std::int64_t words = 0;  // terms with a letter
  std::int64_t syllables = 0;
  std::int64_t letters = 0;
  std::int64_t asciiLetters = 0;
  // The most frequent words, common words left out: highest count first, equal counts in
  // ascending order of their UTF-16 code units; at most kTopWordCount.
  std::vector<WordFrequency> topWords;
  friend bool operator==(const ReadingFigures&, const ReadingFigures&) = default;
};

// Words compared with ASCII letters lower-cased.
class CommonWords {
 public:
  CommonWords() = default;
  explicit CommonWords(const std::vector<std::string>& words);
  bool Contains(std::u16string_view lowerCaseWord) const {
    return words_.count(std::u16string(lowerCaseWord)) != 0;
  }

 private:
  std::unordered_set<std::u16string> words_;
};

// All figures of a whole text counted from scratch: the reference for the incremental count.
ReadingFigures FigureText(std::u16string_view documentText, const CommonWords& common);

int Syllables(std::u16string_view word);

bool IsMostlyEnglish(const ReadingFigures& f);
// 206.835 - 1.015 * words / sentences - 84.6 * syllables / words; none where the text is not
// mostly English.
std::optional<double> ReadingEase(const ReadingFigures& f);
// 0.39 * words / sentences + 11.8 * syllables / words - 15.59; none likewise.
std::optional<double> GradeLevel(const ReadingFigures& f);

// Seconds to read or say `words` words at a number of words a minute, rounded to the nearest.
std::int64_t SecondsFor(std::int64_t words, int wordsPerMinute);
// "45 s", "1 min 12 s"; from an hour on "2 h 3 min", from a hundred hours on "123 h".
std::string DurationText(std::int64_t seconds);
// One decimal, or "—" for none.
std::string ScoreText(std::optional<double> score);

std::string Utf16ToUtf8(std::u16string_view text);

// The figures as the counter shows them under its counts, each as caption and value in the order
// shown: sentences, paragraphs, reading and speaking time of words (the counts' words), reading
// ease, grade level and the top words ("word count, ...", a dash when there are none).
std::vector<std::pair<std::string, std::string>> FigureLines(const ReadingFigures& f,
                                                             std::int64_t words);

}  // namespace textstats
