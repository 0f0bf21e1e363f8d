#include "IncrementalFigures.h"

#include <gtest/gtest.h>

#include <random>

namespace textstats {
namespace {

const CommonWords& Common() {
  static const CommonWords words({"the", "a", "and"});
  return words;
}

// Random edits made of what matters to the counts and figures: word characters, apostrophes,
// end marks, closers, white space and line breaks; each checked against a full recount.
TEST(IncrementalFigures, MatchesAFullRecountOverRandomEdits) {
  const std::u16string pieces[] = {
      u" ",  u"\u2029", u"\u2029\u2029", u"\t", u"the", u"Cat", u"cat", u"e", u"d", u"le",
      u".",  u"!",      u"?",            u"\"", u")",   u"'",   u"\u2019", u"7", u"\u00E9",
      u"\u0431", u"\xD83D", u"\xDE00",   u"\xD83D\xDE00", u"x", u"\r", u"\u00A0", u"and"};
  constexpr std::size_t kPieces = std::size(pieces);
  std::mt19937 rng(20261218);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  IncrementalFigures figures(Common());
  std::u16string model;
  for (int step = 0; step < 5000; ++step) {
    std::size_t position = pick(model.size());
    std::size_t removed =
        pick(3) == 0 ? pick(std::min<std::size_t>(model.size() - position, 20)) : 0;
    std::u16string inserted;
    for (std::size_t n = pick(removed ? 3 : 6); n > 0; --n) inserted += pieces[pick(kPieces - 1)];
    if (step % 499 == 0) {  // a paste of many lines
      for (int n = 0; n < 200; ++n) inserted += pieces[pick(kPieces - 1)];
    }
    figures.Replace(position, removed, inserted);
    model.replace(position, removed, inserted);
    ASSERT_EQ(figures.Counts(), CountText(LineBreaksToCrLf(model))) << "after step " << step;
    ASSERT_EQ(figures.Figures(), FigureText(model, Common())) << "after step " << step;
  }
  EXPECT_EQ(figures.Text(), model);
  figures.Reset(model);
  EXPECT_EQ(figures.Figures(), FigureText(model, Common()));
}

// A text of thousands of short lines, held in many chunks: edits that remove runs of lines
// across chunks and pastes that add hundreds of lines.
TEST(IncrementalFigures, MatchesAFullRecountOverEditsOfManyLines) {
  const std::u16string lines[] = {u"", u"One two.", u"three", u"Four? five", u" ", u"six!"};
  std::mt19937 rng(5);
  auto pick = [&](std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n)(rng); };
  auto someLines = [&](std::size_t n) {
    std::u16string text;
    for (std::size_t i = 0; i < n; ++i) text += lines[pick(5)] + u"\u2029";
    return text;
  };
  std::u16string model = someLines(4000);
  IncrementalFigures figures(Common());
  figures.Reset(model);
  for (int step = 0; step < 400; ++step) {
    const std::size_t position = pick(model.size());
    const std::size_t removed = pick(std::min<std::size_t>(model.size() - position, 9000));
    const std::u16string inserted = step % 3 == 0 ? someLines(pick(1500)) : lines[pick(5)];
    figures.Replace(position, removed, inserted);
    model.replace(position, removed, inserted);
    ASSERT_EQ(figures.Figures(), FigureText(model, Common())) << "after step " << step;
  }
  EXPECT_EQ(figures.Text(), model);
}

TEST(IncrementalFigures, EditsThatJoinAndSplitLinesSentencesAndWords) {
  const struct {
    std::u16string before;
    std::size_t position, removed;
    std::u16string inserted;
  } cases[] = {
      {u"One.\u2029\u2029Two", 4, 2, u""},        // joins two paragraphs
      {u"One. Two", 4, 1, u"\u2029\u2029"},       // splits one
      {u"Cat. Dog", 3, 1, u""},                   // removes an end: one sentence
      {u"cat cat dog", 3, 1, u""},                // "catcat": the counts of two words move
      {u"cat", 0, 3, u"the"},                     // a listed word becomes a common one
      {u"a\u2029b\u2029c", 0, 5, u"x"},           // an edit over three lines
      {u"word", 4, 0, u"\u2029"},                 // a line break at the end
      {u"\u2029", 0, 1, u""},
  };
  for (const auto& c : cases) {
    IncrementalFigures figures(Common());
    figures.Reset(c.before);
    figures.Replace(c.position, c.removed, c.inserted);
    std::u16string after = c.before;
    after.replace(c.position, c.removed, c.inserted);
    EXPECT_EQ(figures.Figures(), FigureText(after, Common())) << Utf16ToUtf8(after);
  }
  IncrementalFigures figures;
  EXPECT_THROW(figures.Replace(1, 0, u"x"), std::out_of_range);
}

}  // namespace
}  // namespace textstats
