// The word count of the keyword-density tool: a page's words, lower-cased, counted and listed
// most frequent first, with a list of common words left out.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace density {

struct Row {
  std::string word;  // lower-case (ASCII letters only), unique in a list
  std::int64_t count = 0;
  friend bool operator==(const Row&, const Row&) = default;
};
using Rows = std::vector<Row>;

// The list the program starts with while no saved list exists.
const std::vector<std::string>& DesignCommonWords();

// Called with the progress bar's position (0 to 100) at the points where the window may
// process pending events; a long scan calls it now and then.
using Progress = std::function<void(int position)>;

// A loaded page as the window holds it: the source text (changed by every scan), the title
// the link parser found, and the result list.
struct Page {
  std::string source;
  std::string title;
  Rows rows;
};

// The page's bytes as the source box holds them: UTF-8 when they are valid UTF-8, else
// decoded from Windows-1252; the text ends at the first NUL byte.
std::string SourceFromBytes(std::string bytes);
// The title the link parser finds in a source.
std::string TitleOf(std::string_view source);
// A freshly loaded page: the source from the bytes, its title, an empty list.
Page LoadPage(std::string bytes);

// Replaces each of the 27 punctuation characters by a space, in place.
void ReplacePunctuation(std::string& source);
// Appends the title to the source as a new last line.
void AppendTitleLine(std::string& source, std::string_view title);

// One press of Begin: punctuation replaced in the source, the title appended as a new last
// line, the source turned into text, its words counted into rows (common words, compared
// ignoring ASCII case, left out; new words appended in order of first appearance) and the
// rows sorted by count, highest first, rows of equal count keeping their order.
void Scan(std::string& source, std::string_view title, const std::vector<std::string>& common,
          Rows& rows, const Progress& progress = {});
inline void Scan(Page& page, const std::vector<std::string>& common,
                 const Progress& progress = {}) {
  Scan(page.source, page.title, common, page.rows, progress);
}

// LoadPage and one Scan for a caller that needs only the rows and the title: the same result,
// worked out in the page's own buffer, so that about one page is held instead of three.
Rows ScanLoaded(std::string bytes, const std::vector<std::string>& common, std::string& title,
                const Progress& progress = {});

// Scan and ScanLoaded counting phrases of wordsInPhrase words (CountPhrases); both give the
// number of words counted. With one word the rows are those of Scan and ScanLoaded.
std::int64_t ScanPhrases(std::string& source, std::string_view title,
                         const std::vector<std::string>& common, int wordsInPhrase, Rows& rows,
                         const Progress& progress = {});
Rows ScanLoadedPhrases(std::string bytes, const std::vector<std::string>& common,
                       int wordsInPhrase, std::string& title, std::int64_t* wordsCounted,
                       const Progress& progress = {});

// The rows of plain text already converted (what Scan does after its conversion step); text
// is lower-cased in place and may be used as scratch.
void CountWords(std::string& text, const std::vector<std::string>& common, Rows& rows,
                const Progress& progress = {});

// Phrases: N consecutive words of converted text (split and lower-cased as CountWords does),
// joined by one blank. A phrase is left out when its first or its last word is a common word,
// so "bread and butter" stays and "of the" goes; for one word that is CountWords' rule, and
// with one word the rows are exactly CountWords' rows. Rows are added to or counted up as
// CountWords does and sorted by count, highest first, equal counts in order of first
// appearance. Gives the number of words the text held, common ones included: the base of
// the density. text is lower-cased in place and used as scratch.
inline constexpr int kMinPhraseWords = 1;
inline constexpr int kMaxPhraseWords = 3;
std::int64_t CountPhrases(std::string& text, int wordsInPhrase,
                          const std::vector<std::string>& common, Rows& rows,
                          const Progress& progress = {});
Rows CountPhrases(std::string& text, int wordsInPhrase, const std::vector<std::string>& common,
                  std::int64_t* wordsCounted = nullptr, const Progress& progress = {});

// Words, two-word and three-word phrases of one text in one reading, as a page audit needs them:
// words are CountPhrases(text, 1) exactly; pairs and triples are the first phrasesKept rows of
// CountPhrases(text, 2) and CountPhrases(text, 3). Phrases are counted as tuples of word numbers,
// and only the kept ones are spelled out. text is lower-cased in place and used as scratch.
struct WordsAndPhrases {
  Rows words, pairs, triples;
  std::int64_t counted = 0;  // words the text held, common ones included
};
WordsAndPhrases CountWordsAndPhrases(std::string& text, const std::vector<std::string>& common,
                                     std::size_t phrasesKept);

// A row's share of the words counted, in per cent with two decimals ("12.50"), rounded half
// up; "0.00" when no word was counted.
std::string DensityText(std::int64_t count, std::int64_t wordsCounted);

}  // namespace density
