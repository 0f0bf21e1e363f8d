#include "Readability.h"

#include <gtest/gtest.h>

namespace textstats {
namespace {

const CommonWords& Common() {
  static const CommonWords words(
      {"a", "and", "when", "then", "the", "in", "is", "you", "your", "for", "to"});
  return words;
}

ReadingFigures Figures(std::u16string_view text) { return FigureText(text, Common()); }

TEST(Sentences, EndAtMarksFollowedBySpaceOrEnd) {
  const struct {
    std::u16string text;
    std::int64_t sentences;
  } cases[] = {
      {u"", 0},
      {u"   ", 0},
      {u"Hello", 1},                          // words without an end mark
      {u"Hello.", 1},
      {u"Hello. World", 2},                   // the unfinished last sentence counts
      {u"Stop!!! Now...", 2},                 // a run of marks ends once
      {u"Why?! Because.", 2},
      {u". . . ?", 0},                        // marks without words
      {u"Pi is 3.14 today.", 1},              // a mark inside a number
      {u"Wait...what", 1},                    // no space after the marks
      {u"He said \"Go.\" Then left.", 2},     // a closing quote after the mark
      {u"(Really?) Yes.", 2},
      {u"One.\u2029Two", 2},                  // a line break ends a sentence
      {u"One\u2029two\u2029\u2029three.", 1}, // a sentence runs over lines
      {u"A.\u2029\u2029. B", 2},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Figures(c.text).sentences, c.sentences) << Utf16ToUtf8(c.text);
}

TEST(Paragraphs, AreRunsOfNonBlankLines) {
  const struct {
    std::u16string text;
    std::int64_t paragraphs;
  } cases[] = {
      {u"", 0},
      {u" \t ", 0},
      {u"a", 1},
      {u"a\u2029b", 1},
      {u"a\u2029\u2029b", 2},
      {u"\u2029\u2029a\u2029 \t\u2029\u00A0\u2029b\u2029", 2},  // lines of white space are blank
      {u"a\u2029\u2029\u2029\u2029b\u2029\u2029c", 3},
      {u"...", 1},  // punctuation makes a line non-blank
  };
  for (const auto& c : cases)
    EXPECT_EQ(Figures(c.text).paragraphs, c.paragraphs) << Utf16ToUtf8(c.text);
}

TEST(Syllables, FollowTheVowelGroupRule) {
  const struct {
    std::u16string word;
    int syllables;
  } cases[] = {
      {u"a", 1},        {u"the", 1},       {u"cat", 1},      {u"make", 1},   // silent final e
      {u"whole", 1},    {u"table", 2},     {u"syllable", 3},                 // consonant + le
      {u"agree", 2},    {u"queue", 1},     {u"jumped", 1},                   // silent -ed
      {u"wanted", 2},   {u"needed", 2},    {u"played", 1},   {u"bed", 1},
      {u"reading", 2},  {u"beautiful", 3}, {u"rhythm", 1},   {u"don't", 1},
      {u"HELLO", 2},    {u"2nd", 1},       {u"\u00E9t\u00E9", 1},  // no ASCII vowel: one
  };
  for (const auto& c : cases) EXPECT_EQ(Syllables(c.word), c.syllables) << Utf16ToUtf8(c.word);
}

TEST(Readability, ScoresOfShortTextsWorkedByHand) {
  // "The cat sat on the mat.": 6 words, 1 sentence, 6 syllables.
  //   ease  = 206.835 - 1.015 * 6 - 84.6 * 1       = 116.145
  //   grade = 0.39 * 6 + 11.8 * 1 - 15.59          = -1.45
  // "Reading is beautiful. We wanted more!": 6 words, 2 sentences, syllables
  //   2 + 1 + 3 + 1 + 2 + 1 = 10.
  //   ease  = 206.835 - 1.015 * 3 - 84.6 * 10 / 6  = 62.79
  //   grade = 0.39 * 3 + 11.8 * 10 / 6 - 15.59     = 5.2467
  // "The syllable table jumped.\nIt played.": 6 words, 2 sentences, syllables
  //   1 + 3 + 2 + 1 + 1 + 1 = 9.
  //   ease  = 206.835 - 1.015 * 3 - 84.6 * 1.5     = 76.89
  //   grade = 0.39 * 3 + 11.8 * 1.5 - 15.59        = 3.28
  const struct {
    std::u16string text;
    std::int64_t words, sentences, syllables;
    double ease, grade;
  } cases[] = {
      {u"The cat sat on the mat.", 6, 1, 6, 116.145, -1.45},
      {u"Reading is beautiful. We wanted more!", 6, 2, 10, 62.79, 5.2467},
      {u"The syllable table jumped.\u2029It played.", 6, 2, 9, 76.89, 3.28},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    const ReadingFigures f = Figures(c.text);
    EXPECT_EQ(f.words, c.words);
    EXPECT_EQ(f.sentences, c.sentences);
    EXPECT_EQ(f.syllables, c.syllables);
    ASSERT_TRUE(ReadingEase(f) && GradeLevel(f));
    EXPECT_NEAR(*ReadingEase(f), c.ease, 1e-3);
    EXPECT_NEAR(*GradeLevel(f), c.grade, 1e-3);
  }
  EXPECT_EQ(ScoreText(ReadingEase(Figures(u"The cat sat on the mat."))), "116.1");
  EXPECT_EQ(ScoreText(GradeLevel(Figures(u"Reading is beautiful. We wanted more!"))), "5.2");
}

TEST(Readability, IsADashWhereTheTextIsNotMostlyEnglish) {
  const struct {
    std::u16string text;
    bool shown;
  } cases[] = {
      {u"", false},                                   // no sentence
      {u"... !!! 123.", false},                       // no word
      {u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440.", false},  // Cyrillic
      {u"a \u0431\u0432.", false},                    // one ASCII letter of three
      {u"ab \u0431\u0432.", true},                    // exactly half
      {u"Caf\u00E9 cr\u00E8me br\u00FBl\u00E9e.", true},  // accents in English-like text
      {u"\U0001F600\U0001F600\U0001F600 ok", true},   // emoji are not letters
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Utf16ToUtf8(c.text));
    const ReadingFigures f = Figures(c.text);
    EXPECT_EQ(IsMostlyEnglish(f), c.shown);
    EXPECT_EQ(ReadingEase(f).has_value(), c.shown);
    EXPECT_EQ(GradeLevel(f).has_value(), c.shown);
    if (!c.shown) {
      EXPECT_EQ(ScoreText(ReadingEase(f)), "\u2014");
    }
  }
}

TEST(TopWords, LeaveOutCommonWordsAndBreakTiesByWord) {
  using Top = std::vector<WordFrequency>;
  const struct {
    std::u16string text;
    Top top;
  } cases[] = {
      {u"The cat and the dog. A cat! Dog? dog, Bird", {{u"dog", 3}, {u"cat", 2}, {u"bird", 1}}},
      {u"zeta alpha mu alpha zeta", {{u"alpha", 2}, {u"zeta", 2}, {u"mu", 1}}},
      {u"Cat CAT cat", {{u"cat", 3}}},                       // ASCII case folded
      {u"\u00C9mile \u00E9mile", {{u"\u00C9mile", 1}, {u"\u00E9mile", 1}}},  // other case kept
      {u"don't Don\u2019t 'quoted'", {{u"don't", 2}, {u"quoted", 1}}},
      {u"R2D2 42 2024 the", {{u"r2d2", 1}}},                 // numbers are not words
      {u"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(Figures(c.text).topWords, c.top) << Utf16ToUtf8(c.text);

  // Eleven words, once each: the ten first in order of their letters.
  const ReadingFigures f = Figures(u"k j i h g f e d c b zz");
  ASSERT_EQ(f.topWords.size(), kTopWordCount);
  EXPECT_EQ(f.topWords.front().word, u"b");
  EXPECT_EQ(f.topWords.back().word, u"k");
}

TEST(Times, RoundToTheSecondAndReadAsMinutes) {
  EXPECT_EQ(SecondsFor(238, kReadingWordsPerMinute), 60);
  EXPECT_EQ(SecondsFor(286, kReadingWordsPerMinute), 72);  // 72.1
  EXPECT_EQ(SecondsFor(1, kReadingWordsPerMinute), 0);     // 0.25
  EXPECT_EQ(SecondsFor(2, kReadingWordsPerMinute), 1);     // 0.50
  EXPECT_EQ(SecondsFor(150, kSpeakingWordsPerMinute), 60);
  EXPECT_EQ(DurationText(0), "0 s");
  EXPECT_EQ(DurationText(45), "45 s");
  EXPECT_EQ(DurationText(72), "1 min 12 s");
  EXPECT_EQ(DurationText(3599), "59 min 59 s");
  EXPECT_EQ(DurationText(3600), "1 h 0 min");
  EXPECT_EQ(DurationText(3725), "1 h 2 min");
  EXPECT_EQ(DurationText(100 * 3600 - 1), "99 h 59 min");
  EXPECT_EQ(DurationText(1234 * 3600 + 3599), "1234 h");
}

}  // namespace
}  // namespace textstats
