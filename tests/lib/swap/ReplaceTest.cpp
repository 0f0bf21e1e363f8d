// The replacement over a file's bytes: worked examples, and the result against the slow loop on
// the working text for generated texts.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "SlowSwap.h"
#include "Swap.h"

namespace {

using swapcore::ReplaceAll;

std::string Shown(const std::string& bytes) {
  std::string out;
  for (char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c == '\0') out += "\\0";
    else out += c;
  }
  return out;
}

struct Case {
  const char* name;
  std::string file, find, replace;
  std::string expected;  // the file's bytes afterwards
  std::size_t count;
};

TEST(ReplaceAll, Table) {
  using namespace std::string_literals;
  const Case cases[] = {
      {"LF file", "one foo\ntwo foo\n", "foo", "bar", "one bar\ntwo bar\n", 2},
      {"CR LF file", "a\r\nfoo\r\n", "foo", "bar", "a\r\nbar\r\n", 1},
      {"CR file", "a\rfoo\r", "foo", "bar", "a\rbar\r", 1},
      {"no final line break", "x foo", "foo", "bar", "x bar", 1},
      {"different case does not occur", "Foo FOO", "foo", "bar", "Foo FOO", 0},
      {"two-line block typed with CR LF, file with LF", "<p>\nold\n</p>\nend\n", "old\r\n</p>",
       "new\r\n</div>", "<p>\nnew\n</div>\nend\n", 1},
      {"two-line block typed with LF, file with CR LF", "a\r\nb\r\nc", "a\nb", "x\ny",
       "x\r\ny\r\nc", 1},
      {"mixed file: any break matches, the first one sets the style", "a\r\nb\nc\rd", "b\nc",
       "B\nC", "a\r\nB\r\nC\rd", 1},
      {"replacement written with lone CRs in a CR file", "x\ry", "y", "1\r\n2", "x\r1\r2", 1},
      {"a file without breaks gets CR LF", "ab", "b", "\n", "a\r\n", 1},
      {"NUL bytes kept", "a\0foo\0b"s, "foo", "b\0r"s, "a\0b\0r\0b"s, 1},
      {"Windows-1252 bytes kept", "caf\xE9 old \xFF", "old", "new", "caf\xE9 new \xFF", 1},
      {"find matched as its UTF-8 bytes", "caf\xE9", "caf\xC3\xA9", "x", "caf\xE9", 0},
      {"UTF-8 find in a UTF-8 file", "caf\xC3\xA9!", "caf\xC3\xA9", "bar", "bar!", 1},
      {"a find ending in a break takes CR LF whole", "a\r\nb", "a\n", "X", "Xb", 1},
      {"a lone CR in find is a break too", "x\r\ny", "x\r", "Z", "Zy", 1},
      {"a find starting with a break takes CR LF whole", "a\r\nb", "\nb", "Q", "aQ", 1},
      {"one break in find matches each kind once", "a\r\nb\nc\rd", "\r", "-", "a-b-c-d", 3},
      {"two breaks are not one CR LF", "a\r\nb", "\n\r", "-", "a\r\nb", 0},
      {"LF then CR are two breaks", "\n\r", "\r\n", "-", "--", 2},
      {"a break of find never matches an ordinary byte", "a b", "a\nb", "X", "a b", 0},
      {"cascade: a replacement forms an occurrence with the text before it", "aaabb", "aab", "a",
       "a", 2},
      {"cascade into the replacement", "aab", "ab", "bX", "bXX", 2},
      {"cascade across a break", "x\n\nyy", "\r\ny", "", "x", 2},
      {"replacement holding the find text: each occurrence once", "foo foo", "foo", "foobar",
       "foobar foobar", 2},
      {"overlapping occurrences left to right", "aaa", "aa", "aaa", "aaaa", 1},
      {"replacement equal to the find text", "a foo", "foo", "foo", "a foo", 1},
      {"replacement holding the find text once its breaks are CR LF", "a\nb", "a\nb", "a\r\nb!",
       "a\nb!", 1},
      {"empty find", "abc", "", "x", "abc", 0},
      {"empty file", "", "a", "b", "", 0},
      {"the whole file", "abc", "abc", "", "", 1},
      // The file's lone CR stays in front of the LF that the replacement brings: the bytes
      // read back as one break where the working text would have two.
      {"a kept lone CR meets a replacement LF", "a\nq\rXY", "X", "\nZ", "a\nq\r\nZY", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const swapcore::Replaced r = ReplaceAll(c.file, c.find, c.replace);
    EXPECT_EQ(r.count, c.count);
    EXPECT_EQ(Shown(r.count ? r.bytes : c.file), Shown(c.expected));
  }
}

TEST(ReplaceAll, LongCascadesEndAndRunawaysAreStopped) {
  // Every replacement forms the next occurrence with the text in front: n replacements.
  const std::size_t n = 200000;
  const swapcore::Replaced shrinking =
      ReplaceAll(std::string(n, 'a') + std::string(n, 'b'), "ab", "");
  EXPECT_EQ(shrinking.count, n);
  EXPECT_EQ(shrinking.bytes, "");
  // The same with a window far smaller than the cascade's reach back.
  const swapcore::Replaced narrow =
      ReplaceAll(std::string(n, 'a') + std::string(n, 'b') + "c", "ab", "", 64);
  EXPECT_EQ(narrow.count, n);
  EXPECT_EQ(narrow.bytes, "c");

  // Each pass doubles the b's: a^40 b would end after 2^40 replacements.
  try {
    ReplaceAll(std::string(40, 'a') + "b", "ab", "bba");
    ADD_FAILURE() << "no RunawayReplace";
  } catch (const swapcore::RunawayReplace& e) {
    EXPECT_NE(std::string(e.what()).find("keeps forming new occurrences"), std::string::npos);
  }
}

// Lone CRs and lone LFs are kept apart in generated files (each file uses CR LF and one of
// them), so that no replacement brings one next to the other; that meeting is in the table.
std::string Generate(std::mt19937& rng, std::size_t length, const std::vector<std::string>& pieces) {
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  for (std::size_t i = 0; i < length; ++i) out += pieces[pick(rng)];
  return out;
}

TEST(ReplaceAll, AgreesWithTheLoopOnTheWorkingText) {
  std::mt19937 rng(7);
  const std::vector<std::string> withLf = {"a", "b", "a", "b", "\n", "\r\n", std::string(1, '\0')};
  const std::vector<std::string> withCr = {"a", "b", "a", "b", "\r", "\r\n"};
  const std::vector<std::string> findPieces = {"a", "b", "a", "b", "\n", "\r\n"};
  const std::vector<std::string> replacePieces = {"a", "b", "\n", "c"};
  std::size_t compared = 0, several = 0;
  for (int round = 0; round < 20000; ++round) {
    SCOPED_TRACE(round);
    std::string file = round % 2 ? Generate(rng, rng() % 24, withLf)
                                 : Generate(rng, rng() % 24, withCr);
    if (round % 5 == 0) file += std::string("\0", 1);
    const std::string find = Generate(rng, 1 + rng() % 4, findPieces);
    const std::string replace = Generate(rng, rng() % 5, replacePieces);
    const std::string wFind = slowswap::WorkingText(find), wReplace = slowswap::WorkingText(replace);
    std::optional<slowswap::Result> slow;
    if (wReplace.find(wFind) != std::string::npos)
      slow = slowswap::Once(file, find, replace);
    else
      slow = slowswap::Loop(file, find, replace, 5000);
    if (!slow) continue;  // a loop that grows for long; the runaway bound is tested above
    const swapcore::Replaced fast = ReplaceAll(file, find, replace);
    // Keeping only a few bytes of the result gives the same bytes: the window moves on, and a
    // cascade reaching back past it starts the pass again with everything kept.
    const swapcore::Replaced narrow = ReplaceAll(file, find, replace, 1);
    ASSERT_EQ(narrow.count, fast.count) << Shown(file) << " / " << Shown(find) << " / " << Shown(replace);
    ASSERT_EQ(Shown(narrow.bytes), Shown(fast.bytes))
        << Shown(file) << " / " << Shown(find) << " / " << Shown(replace);
    ASSERT_EQ(fast.count, slow->count) << Shown(file) << " / " << Shown(find) << " / " << Shown(replace);
    ASSERT_EQ(Shown(slowswap::WorkingText(fast.count ? fast.bytes : file)), Shown(slow->text))
        << Shown(file) << " / " << Shown(find) << " / " << Shown(replace);
    ++compared;
    if (slow->count > 1) ++several;
  }
  EXPECT_GT(compared, 15000u);
  EXPECT_GT(several, 1000u);
}

}  // namespace
