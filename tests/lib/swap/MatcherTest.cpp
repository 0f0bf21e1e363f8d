// The regular-expression and option-driven replacement: worked examples, refused patterns and
// replacements, and the regex mode with an escaped literal against the plain replacement.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Matcher.h"
#include "Swap.h"

namespace {

using swapcore::Matcher;
using swapcore::MatchOptions;

// Turns bytes into readable text for failure messages: CR and LF become \r and \n, and any other
// control or non-ASCII byte becomes \x plus its decimal value, so 0xE9 shows as \x233. Both sides
// of a comparison go through it.
std::string Shown(const std::string& bytes) {
  std::string out;
  // The bytes are read as unsigned char, so a byte such as 0xFF is 255 and is caught by the >=
  // 0x80 test instead of being negative.
  for (unsigned char c : bytes) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 32 || c >= 0x80) out += "\\x" + std::to_string(c);
    else out += static_cast<char>(c);
  }
  return out;
}

// These use designated initializers, so every MatchOptions field not named keeps its default
// value; the bool argument only chooses the regex mode.
MatchOptions Regex() { return {.regex = true}; }
MatchOptions Caseless(bool regex = false) { return {.regex = regex, .ignoreCase = true}; }
MatchOptions Word(bool regex = false) { return {.regex = regex, .wholeWord = true}; }
MatchOptions Legacy(bool regex = false) { return {.regex = regex, .legacy = true}; }

// One table row. count is the number of replacements expected, and expected is the whole file
// afterwards.
struct Case {
  const char* name;
  MatchOptions options;
  std::string file, find, replace;
  std::string expected;
  std::size_t count;
};

TEST(Matcher, Table) {
  using namespace std::string_literals;
  // Worked example from the rows: "aab" with a* matches "aa" (one "-"), then the empty match at
  // offset 2 (a second "-"), keeps "b", then matches empty at the end, giving "--b-" and 3. In
  // "$$$1", "$$" is a dollar and "$1" is the digit, giving "$5".
  const Case cases[] = {
      {"groups by number", Regex(), "a=1, b=22", "(\\w)=(\\d+)", "$2=$1", "1=a, 22=b", 2},
      {"a group by name and by number in braces", Regex(), "key: v", "(?<k>\\w+):", "${k}${1}=",
       "keykey= v", 1},
      {"$$ is a dollar", Regex(), "price 5", "(\\d)", "$$$1", "price $5", 1},
      {"an unset group is empty", Regex(), "b", "(a)|b", "[$1]", "[]", 1},
      {"a name used twice stands for the group that took part", Regex(), "ab",
       "(?J)(?<n>a)|(?<n>b)", "${n}${n}", "aabb", 2},
      {"empty matches around every character", Regex(), "ab", "x*", "-", "-a-b-", 3},
      {"an empty match after a longer one", Regex(), "aab", "a*", "-", "--b-", 3},
      {"an empty match steps over a whole UTF-8 character", Regex(), "\xC3\xA9", "x*", "-",
       "-\xC3\xA9-", 2},
      {"\\R matches every kind of line break", Regex(), "a\r\nb\nc\rd", "\\R", " ", "a b c d", 3},
      {"a break typed in the replacement follows the file", Regex(), "x\r\ny", "x", "1\n2",
       "1\r\n2\r\ny", 1},
      {"captured breaks are kept as they are", Regex(), "a\r\nb\nc", "a(\\R)b", "[$1]",
       "[\r\n]\nc", 1},
      {"invalid UTF-8 bytes are kept and never matched", Regex(), "caf\xE9 old \xFF", "o.d|f.",
       "new", "caf\xE9 new \xFF", 1},
      {"NUL bytes kept", Regex(), "a\0foo\0b"s, "o+", "0", "a\0f0\0b"s, 1},
      {"one pass: a replacement is not searched again", Caseless(), "AAB", "ab", "b", "Ab", 1},
      {"case-insensitive pattern", Caseless(true), "Foo FOO foo", "fo+", "bar", "bar bar bar", 3},
      {"case-insensitive literal folds beyond ASCII", Caseless(), "\xC3\x89" "COLE \xC3\xA9" "cole",
       "\xC3\xA9" "cole", "x", "x x", 2},
      {"a literal's dot is a dot", Caseless(), "A.B a.b axb", "a.b", "x", "x x axb", 2},
      {"a literal's break matches any break", Caseless(), "A\r\nB", "a\nb", "c\nd", "c\r\nd", 1},
      {"a literal typed in Windows-1252 is matched as bytes", Caseless(), "CAF\xE9", "caf\xE9", "x",
       "x", 1},
      {"whole words", Word(), "cat concat cat_ cats cat.", "cat", "dog", "dog concat cat_ cats dog.",
       2},
      {"whole words: letters of any script count", Word(), "caf\xC3\xA9 caf", "caf", "x",
       "caf\xC3\xA9 x", 1},
      {"whole words: a match may begin with a sign", Word(), "(x) a(x)b", "(x)", "[y]",
       "[y] a(x)b", 1},
      {"whole words: the pattern tries its other branches", Word(true), "foobar foo", "foo|foobar",
       "X", "X X", 2},
      {"whole words: a \\Q without \\E", Word(true), "a.b a.bc", "\\Qa.b", "X", "X a.bc", 1},
      {"whole words: a comment at the end of an extended pattern", Word(true), "cat cats",
       "(?x) cat # the animal", "X", "X cats", 1},
      {"whole words: options at the start of the pattern", Word(true), "ab cd", "(*UCP)\\w+", "X",
       "X X", 2},
      {"whole words: invalid bytes are no word characters", Word(), "\xE9" "cat\xFF", "cat", "X",
       "\xE9X\xFF", 1},
      {"Windows-1252 form in a file that is not UTF-8", Legacy(), "caf\xE9 au lait",
       "caf\xC3\xA9", "th\xC3\xA9", "th\xE9 au lait", 1},
      {"both forms in one file, each with its own replacement", Legacy(),
       "caf\xC3\xA9 caf\xE9", "caf\xC3\xA9", "th\xC3\xA9", "th\xC3\xA9 th\xE9", 2},
      {"without the option only the UTF-8 form", {}, "caf\xE9", "caf\xC3\xA9", "x", "", 0},
      {"a character Windows-1252 lacks: that form is not tried", Legacy(), "caf\xE9 \x80",
       "caf\xC3\xA9 \xE2\x86\x92", "x", "", 0},
      {"the pattern's own dot takes one Windows-1252 byte", Legacy(true), "caf\xE9!", "caf.", "X",
       "X!", 1},
      {"a valid UTF-8 file gets the UTF-8 form only", Legacy(true), "caf\xC3\xA9!", "caf.!", "X",
       "X", 1},
  };
  // Every row gets its own Matcher, so no state carries over from one row to the next.
  for (const Case& c : cases) {
    // Failures inside the loop are labelled with the row's name.
    SCOPED_TRACE(c.name);
    // Replace returns both the number of replacements and the rewritten bytes. Both are checked,
    // since a wrong count can still produce the right bytes.
    const swapcore::Replaced r = Matcher(c.find, c.replace, c.options).Replace(c.file);
    EXPECT_EQ(r.count, c.count);
    // Both sides pass through Shown, so a mismatch prints CR, LF and high bytes as escapes instead
    // of raw bytes.
    EXPECT_EQ(Shown(r.bytes), Shown(c.expected));
  }
}

// The offset counts from the start of whichever text is refused. "a(b" fails at 3, its end. "x$10"
// fails at 1, where the "$" sits, and is read as group 10, not as group 1 followed by "0".
// InReplacement tells the two texts apart.
TEST(Matcher, RefusedPatternsAndReplacementsSayWhereAndWhy) {
  struct Refused {
    std::string find, replace;
    std::string message;
    bool inReplacement;
  };
  const Refused cases[] = {
      {"a(b", "x", "a(b: missing closing parenthesis at offset 3", false},
      {"a[", "x", "a[: missing terminating ] for character class at offset 2", false},
      {"caf\xE9", "x", "caf\xE9: UTF-8 error: 2 bytes missing at end at offset 3", false},
      {"(a)", "$2", "$2: no group 2 in the pattern at offset 0", true},
      {"(a)", "x$10", "x$10: no group 10 in the pattern at offset 1", true},
      {"(?<k>a)", "x${nope}", "x${nope}: no group named \"nope\" in the pattern at offset 1", true},
      {"a", "5$", "5$: \"$\" must be followed by a group number, {name} or $ (\"$$\" stands for a "
                  "\"$\") at offset 1", true},
      {"a", "$x", "$x: \"$\" must be followed by a group number, {name} or $ (\"$$\" stands for a "
                  "\"$\") at offset 0", true},
      {"a", "${1", "${1: \"${\" without its \"}\" at offset 0", true},
      {"", "x", ": the text to find is empty at offset 0", false},
  };
  // Every case uses the regex mode. The literal mode takes these texts, as the last check shows.
  for (const Refused& c : cases) {
    SCOPED_TRACE(c.find + " / " + c.replace);
    try {
      // Constructing the Matcher is enough to be refused: no Replace call is made. So compiling
      // and checking both texts happen in the constructor.
      Matcher(c.find, c.replace, Regex());
      ADD_FAILURE() << "accepted";
    } catch (const swapcore::PatternError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
      EXPECT_EQ(e.InReplacement(), c.inReplacement);
    }
  }
  // The literal mode takes any text; its replacement has no groups.
  EXPECT_EQ(Matcher("a(b$", "$9", Caseless()).Replace("A(B$").bytes, "$9");
}

// ToWindows1252 maps valid UTF-8 to one byte per character. It yields nullopt when a character has
// no Windows-1252 byte or when the input is not valid UTF-8.
TEST(Matcher, ToWindows1252) {
  // Here "é" becomes 0xE9 and the euro sign becomes 0x80.
  EXPECT_EQ(swapcore::ToWindows1252("caf\xC3\xA9 \xE2\x82\xAC"), "caf\xE9 \x80");
  EXPECT_EQ(swapcore::ToWindows1252("\xE2\x86\x92"), std::nullopt);  // an arrow
  EXPECT_EQ(swapcore::ToWindows1252("caf\xE9"), std::nullopt);       // not UTF-8
}

// A literal text given to the regex mode, escaped with \Q...\E or by hand, replaces what the
// plain replacement does, when the replacement shares no character with it (so that the plain
// replacement's repeated search finds nothing new).
TEST(Matcher, AnEscapedLiteralReplacesAsThePlainReplacement) {
  // A fixed seed makes the same 3000 cases come back on every run, so a failure can be repeated.
  std::mt19937 rng(20261215);
  // The file also holds tokens find can never contain ("x", "$", a lone 0xE9 and a lone CR). This
  // tests bytes around matches, invalid UTF-8 and each kind of line break.
  const std::vector<std::string> fileTokens = {"a", "b", "\xC3\xA9", "\xE9", " ", "\r", "\n",
                                               "\r\n", "x", "$"};
  const std::vector<std::string> findTokens = {"a", "b", "\xC3\xA9", " ", "\n", "\r\n"};
  const std::vector<std::string> replaceTokens = {"x", "y", "$", "\n"};
  // Picks between least and most tokens, both ends included. For most 3 and least 1, n is 1 +
  // rng() % 3, so 1 to 3 tokens.
  auto pick = [&](const std::vector<std::string>& from, std::size_t most, std::size_t least) {
    std::string out;
    const std::size_t n = least + rng() % (most - least + 1);
    for (std::size_t i = 0; i < n; ++i) out += from[rng() % from.size()];
    return out;
  };
  // Builds a pattern for a find that holds breaks. Each break becomes an atomic group that tries
  // CR LF first, so CR LF is taken whole and not as a lone CR. Spaces are escaped; the other find
  // tokens have no regex meaning.
  auto byHand = [](const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '\r' || text[i] == '\n') {
        // A CR followed by LF is one break, so "\r\n" yields one group, not two.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "(?>\\r\\n|\\r|\\n)";
      } else if (text[i] == ' ') {
        out += "\\ ";
      } else {
        out += text[i];
      }
    }
    return out;
  };
  // Counts rounds where something was replaced, so the final check can show the comparison was not
  // made on files with no matches.
  std::size_t replaced = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string file = pick(fileTokens, 40, 0);
    const std::string find = pick(findTokens, 3, 1);
    std::string replace = pick(replaceTokens, 3, 0);
    // The replacement is never empty and never shares a character with find. When find has a
    // break, a replacement holding "\n" is swapped for "y", since the plain replacement searches
    // again and could then find more.
    const bool findHasBreak = find.find_first_of("\r\n") != std::string::npos;
    if (replace.empty() || (findHasBreak && replace.find('\n') != std::string::npos)) replace = "y";
    std::string escapedReplace;
    // In the regex replacement "$$" stands for one dollar, so each "$" is doubled to mean the same
    // literal text.
    for (char c : replace) escapedReplace += c == '$' ? std::string("$$") : std::string(1, c);
    // A find with breaks goes through byHand, so each break matches any break kind, as in the
    // plain replacement. Any other find is quoted whole with \Q...\E.
    const std::string pattern = findHasBreak ? byHand(find) : "\\Q" + find + "\\E";
    SCOPED_TRACE(Shown(file) + " / " + Shown(find) + " / " + Shown(replace));
    const swapcore::Replaced plain = swapcore::ReplaceAll(file, find, replace);
    // The same file goes through both paths. The count and the bytes must agree exactly, including
    // the break style the replacement takes from the file.
    const swapcore::Replaced regex = Matcher(pattern, escapedReplace, Regex()).Replace(file);
    ASSERT_EQ(regex.count, plain.count);
    ASSERT_EQ(Shown(regex.bytes), Shown(plain.bytes));
    replaced += plain.count > 0;
  }
  // Must exceed 300 of the 3000 rounds, so most of the agreement is not on files with no matches.
  EXPECT_GT(replaced, 300u);  // the generated cases do replace
}

}  // namespace
