// Phrases of two and three words and the density: small texts worked out by hand, one word
// against the word count, and the phrase count against its slow transcription on generated
// texts and real pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "Density.h"
#include "SlowScan.h"
#include "TestSupport.h"
#include "UHTML2Text.h"

namespace {

using density::Row;
using density::Rows;

// Joins the rows as word=count separated by |, so a whole result compares as one string and prints
// readably when it fails.
std::string Show(const Rows& rows) {
  std::string out;
  for (const Row& r : rows) out += (out.empty() ? "" : "|") + r.word + "=" + std::to_string(r.count);
  return out;
}

// words is the phrase length, and counted the total word count returned through the out parameter;
// common words are included in it.
struct PhraseCase {
  const char* name;
  std::string text;
  int words;
  std::vector<std::string> common;
  std::string rows;
  std::int64_t counted;
};

// Phrases come in order of first appearance. ASCII letters are lowered and other bytes kept. A
// phrase is dropped when its first or last word is common, but a common word inside it is allowed.
// In the first row, six words give five pairs: big cat, cat big, big cat, cat big, big dog.
TEST(DensityPhrases, SmallTexts) {
  const std::vector<std::string> ofThe = {"of", "THE", "and"};
  const PhraseCase cases[] = {
      {"pairs in order of first appearance", "Big cat big CAT big dog", 2, {},
       "big cat=2|cat big=2|big dog=1", 6},
      {"a common word at either end leaves a phrase out", "the cup of tea", 2, ofThe, "", 4},
      {"a common word inside a phrase keeps it", "bread and butter and jam", 3, ofThe,
       "bread and butter=1|butter and jam=1", 5},
      {"common words count in the base", "of the of the", 2, ofThe, "", 4},
      {"blanks of any kind become one blank", "one\t two\r\n\x01three", 3, {},
       "one two three=1", 3},
      {"fewer words than a phrase", "alone", 2, {}, "", 1},
      {"quoted fields are words, as for single words", "\"new york\" city \"a\"\"b\"x", 2, {},
       "new york city=1|city a\"b=1|a\"b x=1", 4},
      {"letters above ASCII stay as they are", "\xC3\x89T\xC3\x89 Hot \xC3\xA9t\xC3\xA9 hot", 2,
       {}, "\xC3\x89t\xC3\x89 hot=1|hot \xC3\xA9t\xC3\xA9=1|\xC3\xA9t\xC3\xA9 hot=1", 4},
      {"text ends at a NUL", std::string("a b\0c d", 7), 2, {}, "a b=1", 2},
      {"empty text", "", 3, {}, "", 0},
  };
  for (const PhraseCase& c : cases) {
    // CountPhrases takes a non-const string, so each case passes a copy.
    std::string text = c.text;
    // Starting at -1 makes a call that never writes the out parameter fail the check.
    std::int64_t counted = -1;
    EXPECT_EQ(Show(density::CountPhrases(text, c.words, c.common, &counted)), c.rows) << c.name;
    EXPECT_EQ(counted, c.counted) << c.name;
  }
}

// Phrase lengths of 0, -1 and 4 must all throw std::invalid_argument.
TEST(DensityPhrases, OnlyOneToThreeWords) {
  for (int words : {0, -1, 4}) {
    std::string text = "a b c d";
    EXPECT_THROW(density::CountPhrases(text, words, {}), std::invalid_argument) << words;
  }
}

// The result is count/counted as a percentage with two decimals, rounded half up. 1/20000 is
// 0.005% and shows 0.01, while 1/20001 falls below that and shows 0.00. A zero base shows 0.00,
// and counts above the 32-bit range still give 75.00.
TEST(DensityPhrases, DensityText) {
  struct Case {
    std::int64_t count, counted;
    const char* text;
  };
  const Case cases[] = {{1, 8, "12.50"},     {1, 3, "33.33"},   {2, 3, "66.67"},
                        {5, 5, "100.00"},   {0, 7, "0.00"},    {3, 0, "0.00"},
                        {1, 20000, "0.01"}, {1, 20001, "0.00"}, {3000000000, 4000000000, "75.00"}};
  for (const Case& c : cases)
    EXPECT_EQ(density::DensityText(c.count, c.counted), c.text) << c.count << "/" << c.counted;
}

// The first scan reads "red fox jumps Red Fox": five words, whose pairs include "red fox" twice.
// The second scan adds to the same rows and returns only its own word count. The slow count is
// likewise run twice on one source string.
TEST(DensityPhrases, SecondScanAddsToTheRowsAndGivesTheWordsOfThatScan) {
  const std::string bytes = "<title>Red Fox</title><body>red fox jumps </body>";
  density::Page page = density::LoadPage(bytes);
  EXPECT_EQ(density::ScanPhrases(page.source, page.title, {}, 2, page.rows), 5);
  EXPECT_EQ(Show(page.rows), "red fox=2|fox jumps=1|jumps red=1");
  const std::int64_t second = density::ScanPhrases(page.source, page.title, {}, 2, page.rows);
  std::string source = density::LoadPage(bytes).source;
  Rows slow;
  slowscan::CountPhrases(slowscan::Convert(source, "Red Fox"), 2, {}, slow);
  EXPECT_EQ(slowscan::CountPhrases(slowscan::Convert(source, "Red Fox"), 2, {}, slow), second);
  EXPECT_EQ(page.rows, slow);
}

// Texts of the pieces that make a split, a move of the words or the common-word rule go wrong.
std::string GenerateText(std::mt19937_64& rng) {
  // Near-identical long words, quoted fields (empty, doubled and unclosed), every kind of blank,
  // control bytes, a non-UTF-8 byte and a 70-byte word. Up to 300 pieces are joined with no
  // separator, so neighbours often fuse into new words.
  static const std::vector<std::string> pieces = {
      "abcdefgh", "abcdefghi", "ABCDEFGHIJ", "abcdefgi", "a", "b", "The", "the", "of", "OF",
      "xyzxyzxyzxyzxyzxyz1", "\"q q\"", "\"\"", "\"a\"\"b\"", "\"open", "x\"y", " ", " ", " ",
      "  ", "\t", "\r\n", "\x01", "\x1F", "\xC3\xA9t\xC3\xA9", "\xE9", std::string(70, 'w'),
      "cat", "dog", "cat dog", "dog cat"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 300);
  std::string text;
  for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
  return text;
}

// ASSERT leaves this helper at the first mismatch; what carries the text into the message.
void ExpectSameAsSlow(const std::string& text, int words, const std::vector<std::string>& common,
                      const std::string& what) {
  Rows slow;
  const std::int64_t slowCounted = slowscan::CountPhrases(text, words, common, slow);
  std::string scratch = text;
  std::int64_t counted = -1;
  const Rows fast = density::CountPhrases(scratch, words, common, &counted);
  ASSERT_EQ(fast, slow) << what << ", " << words << " words";
  ASSERT_EQ(counted, slowCounted) << what;
}

TEST(DensityPhrases, SameAsTheSlowCountOnGeneratedTexts) {
  // A fixed seed makes every run generate the same texts, so a failing text number can be
  // replayed.
  std::mt19937_64 rng(211215);
  const std::vector<std::vector<std::string>> lists = {
      density::DesignCommonWords(), {}, {"OF", "", "the", "q q", "abcdefghij"}};
  for (int k = 0; k < 600; ++k) {
    const std::string text = GenerateText(rng);
    // The three lists take turns with k, and the phrase length alternates between 2 and 3.
    const auto& common = lists[std::size_t(k) % lists.size()];
    ExpectSameAsSlow(text, 2 + k % 2, common, "text " + std::to_string(k) + ": " + text);
    // One word is the word count itself, and the base counts common words too.
    Rows words;
    std::string scratch = text;
    density::CountWords(scratch, common, words);
    std::string again = text;
    std::int64_t counted = -1;
    // One-word phrases must equal CountWords exactly.
    ASSERT_EQ(density::CountPhrases(again, 1, common, &counted), words) << text;
    Rows none;
    // counted must match the slow one-word count with no common list, since common words are
    // always part of the base.
    ASSERT_EQ(counted, slowscan::CountPhrases(text, 1, {}, none)) << text;
  }
}

TEST(DensityPhrases, SameAsTheSlowCountOnRealPages) {
  const auto pages = htmltest::CorpusPages();
  // The page corpus is optional, and the test is skipped when it holds no pages.
  if (pages.empty()) GTEST_SKIP() << "no pages under " << htmltest::CorpusDir();
  for (const auto& path : pages) {
    density::Page page = density::LoadPage(htmltest::ReadFile(path));
    const std::string text = slowscan::Convert(page.source, page.title);
    for (int words : {2, 3}) {
      ExpectSameAsSlow(text, words, density::DesignCommonWords(), path.string());
      std::string title;
      std::int64_t counted = -1;
      Rows slow;
      const std::int64_t slowCounted =
          slowscan::CountPhrases(text, words, density::DesignCommonWords(), slow);
      // ScanLoadedPhrases starts from the file's bytes, so it must agree with loading, converting
      // and then counting.
      ASSERT_EQ(density::ScanLoadedPhrases(htmltest::ReadFile(path), density::DesignCommonWords(),
                                           words, title, &counted),
                slow)
          << path;
      ASSERT_EQ(counted, slowCounted) << path;
    }
  }
}

}  // namespace

// The one reading of words, pairs and triples against the slow count of each, on generated texts
// (with and without quoted fields, which take the other way) and on real pages' texts.
void ExpectWordsAndPhrasesAsSlow(const std::string& text, const std::vector<std::string>& common,
                                 std::size_t kept, const std::string& what) {
  std::string scratch = text;
  const density::WordsAndPhrases all = density::CountWordsAndPhrases(scratch, common, kept);
  Rows words, pairs, triples;
  // all.counted must equal the slow one-word count under the same common list.
  ASSERT_EQ(all.counted, slowscan::CountPhrases(text, 1, common, words)) << what;
  slowscan::CountPhrases(text, 2, common, pairs);
  slowscan::CountPhrases(text, 3, common, triples);
  // Pairs and triples come back cut to their first kept rows, while words stay whole, so the slow
  // lists are cut the same way before comparing.
  pairs.resize(std::min(pairs.size(), kept));
  triples.resize(std::min(triples.size(), kept));
  ASSERT_EQ(all.words, words) << what;
  ASSERT_EQ(all.pairs, pairs) << what;
  ASSERT_EQ(all.triples, triples) << what;
}

TEST(DensityPhrases, WordsAndPhrasesInOneReadingAsTheSlowCounts) {
  std::mt19937_64 rng(181226);
  const std::vector<std::vector<std::string>> lists = {
      density::DesignCommonWords(), {}, {"OF", "", "the", "q q", "abcdefghij", "cat"}};
  for (int k = 0; k < 600; ++k) {
    std::string text = GenerateText(rng);
    // Half of them without quotes, so that most take the reading by word numbers.
    if (k % 2 == 0) std::replace(text.begin(), text.end(), '"', ' ');
    // kept is 1000 for every seventh text and 1 to 12 otherwise, so cutting happens both below and
    // above the number of phrases found.
    ExpectWordsAndPhrasesAsSlow(text, lists[std::size_t(k) % lists.size()],
                                std::size_t(k % 7 == 0 ? 1000 : 1 + k % 12),
                                "text " + std::to_string(k) + ": " + text);
  }
  const auto pages = htmltest::CorpusPages();
  // With no corpus this loop does nothing, and the generated texts alone decide the test.
  for (const auto& path : pages) {
    density::Page page = density::LoadPage(htmltest::ReadFile(path));
    ExpectWordsAndPhrasesAsSlow(slowscan::Convert(page.source, page.title),
                                density::DesignCommonWords(), 50, path.string());
  }
}
