#include "IncrementalCount.h"

#include <gtest/gtest.h>

#include <random>

namespace textstats {
namespace {

TextCounts Reference(std::u16string_view documentText) {
  return CountText(LineBreaksToCrLf(documentText));
}

TEST(IncrementalCount, CountsLikeTheReferenceFromScratch) {
  const std::u16string texts[] = {
      u"",         u"a b",      u"a  b",         u"   ",           u" word",
      u"a\u2029b", u"a\tb",     u"\u2029\u2029", u"\U0001F600 x", u"\xD83D",
      u"\xDE00" u"a", u"a\u00A0b c", u"x\r\ny\rz\n",  u"\u2028a",
  };
  for (const auto& text : texts) {
    IncrementalCount counter(text);
    EXPECT_EQ(counter.Counts(), Reference(text)) << "text of " << text.size() << " units";
    EXPECT_EQ(counter.Text(), text);
  }
}

TEST(IncrementalCount, EditsAtTheBoundariesOfWordsAndSurrogatePairs) {
  struct Case {
    std::u16string before;
    std::size_t position, removed;
    std::u16string inserted;
  };
  const Case cases[] = {
      {u"ab", 1, 0, u" "},                  // splits a word
      {u"a b", 1, 1, u""},                  // joins two words
      {u"a\u2029b", 1, 1, u"x"},            // a line break becomes a letter
      {u"\xD83D\xDE00", 1, 0, u"x"},        // splits a surrogate pair
      {u"\xD83Dx\xDE00", 1, 1, u""},        // completes a surrogate pair
      {u"abc", 0, 3, u""},                  // empties the text
      {u"", 0, 0, u"a b\u2029c"},           // fills an empty text
      {u"a b", 3, 0, u"\xD83D\xDE00"},      // appends at the end
      {u" x", 0, 1, u""},                   // a word moves to the start
  };
  for (const auto& c : cases) {
    IncrementalCount counter(c.before);
    counter.Replace(c.position, c.removed, c.inserted);
    std::u16string after = c.before;
    after.replace(c.position, c.removed, c.inserted);
    EXPECT_EQ(counter.Text(), after);
    EXPECT_EQ(counter.Counts(), Reference(after)) << "edit at " << c.position;
  }
}

TEST(IncrementalCount, RefusesARangeOutsideTheText) {
  IncrementalCount counter(u"abc");
  EXPECT_THROW(counter.Replace(4, 0, u"x"), std::out_of_range);
  EXPECT_THROW(counter.Replace(2, 2, u""), std::out_of_range);
  EXPECT_EQ(counter.Text(), u"abc");
}

// Random edits made of the characters that matter to the counts, each checked against a
// recount of the whole text.
TEST(IncrementalCount, MatchesAFullRecountOverRandomEdits) {
  const std::u16string pieces[] = {u" ", u"\u2029", u"\t", u"a", u"Z", u"\xA0",
                                   u"\xD83D", u"\xDE00", u"\xD83D\xDE00", u"\r", u"\n", u"\u00E9"};
  std::mt19937 rng(20240601);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  IncrementalCount counter;
  std::u16string model;
  for (int step = 0; step < 6000; ++step) {
    std::size_t position = pick(model.size());
    std::size_t removed = pick(3) == 0 ? pick(std::min<std::size_t>(model.size() - position, 12))
                                       : 0;
    std::u16string inserted;
    for (std::size_t n = pick(removed ? 2 : 5); n > 0; --n) inserted += pieces[pick(11)];
    if (step % 997 == 0) inserted.assign(pick(5000), u'w');  // large edits grow the gap
    counter.Replace(position, removed, inserted);
    model.replace(position, removed, inserted);
    ASSERT_EQ(counter.Counts(), Reference(model)) << "after step " << step;
  }
  EXPECT_EQ(counter.Text(), model);
}

TEST(LineBreakForms, ConvertBothWays) {
  EXPECT_EQ(LineBreaksToCrLf(u"a\u2029\u2029b"), u"a\r\n\r\nb");
  EXPECT_EQ(CrLfToLineBreaks(u"a\r\n\r\nb\r"), u"a\u2029\u2029b\r");
}

}  // namespace
}  // namespace textstats
