// The preview's diff against the real `diff -u` on the same before and after files.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "FileTestSupport.h"
#include "UnifiedDiff.h"

namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own, made in SetUp and removed with everything in it in
// TearDown; RealDiff writes its two files there.
class UnifiedDiffTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array and not a
    // string literal.
    char pattern[] = "/tmp/diff-test-XXXXXX";
    // If the directory can't be made, the failed assertion ends the test before dir is used.
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // What diff -u prints for the two texts, labelled as the preview labels them.
  std::string RealDiff(const std::string& before, const std::string& after) {
    // Each call overwrites the same two files, so the cases run one after another and never side
    // by side.
    filetest::Write(dir / "old", before);
    filetest::Write(dir / "new", after);
    // The labels are the ones passed to UnifiedDiff, so the header lines compare equal; the paths
    // are single-quoted for the shell.
    const std::string command = "diff -u --label a/page.html --label b/page.html '" +
                                (dir / "old").string() + "' '" + (dir / "new").string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    std::string out;
    char buf[4096];
    // Reads until fread returns 0. diff's exit status (1 when the files differ) is never checked;
    // only what it prints is compared.
    for (std::size_t n; (n = fread(buf, 1, sizeof buf, pipe)) > 0;) out.append(buf, n);
    pclose(pipe);
    return out;
  }

  fs::path dir;
};

std::string Numbered(int from, int to, const char* lineBreak = "\n") {
  std::string out;
  for (int i = from; i <= to; ++i) out += "<p>line " + std::to_string(i) + "</p>" + lineBreak;
  return out;
}

std::string Replaced(std::string text, const std::string& find, const std::string& with) {
  // Going on after the inserted text means a replacement that holds the find text is not replaced
  // again: Replaced("aa", "a", "ba") gives "baba".
  for (std::size_t at = 0; (at = text.find(find, at)) != std::string::npos; at += with.size())
    text.replace(at, find.size(), with);
  return text;
}

TEST_F(UnifiedDiffTest, HunksAreThoseOfDiff) {
  const std::string page = Numbered(1, 30);
  struct Case {
    const char* name;
    std::string before, after;
  };
  const Case cases[] = {
      {"one change", page, Replaced(page, "line 15<", "LINE 15<")},
      {"changes six lines apart share a hunk", page,
       Replaced(Replaced(page, "line 10<", "x<"), "line 17<", "y<")},
      {"changes seven lines apart get two hunks", page,
       Replaced(Replaced(page, "line 10<", "x<"), "line 18<", "y<")},
      {"at the start and at the end", page,
       Replaced(Replaced(page, "line 1<", "first<"), "line 30<", "last<")},
      {"the last line without a line break, changed", Numbered(1, 8) + "end",
       Numbered(1, 8) + "END"},
      {"the line break at the end taken away", Numbered(1, 8), Numbered(1, 7) + "<p>line 8</p>"},
      {"the line break at the end added", Numbered(1, 7) + "<p>line 8</p>", Numbered(1, 8)},
      {"CR LF lines keep their CR", Numbered(1, 20, "\r\n"),
       Replaced(Numbered(1, 20, "\r\n"), "line 9<", "nine<")},
      {"lone CRs do not split lines", "a\rb\rc\n", "a\rB\rc\n"},
      {"a replacement adding lines", page, Replaced(page, "<p>line 12</p>", "<p>\n12\n</p>")},
      {"a replacement removing lines", page, Replaced(page, "<p>line 12</p>\n<p>line 13</p>\n", "")},
      {"a replacement repeating a line among equal ones", "x\nx\nx\ny\n", "x\nx\nx\nx\ny\n"},
      {"everything from nothing", "", page},
      {"nothing left", page, ""},
      {"changes all through", page, Replaced(page, "1", "one")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(swapcore::UnifiedDiff(c.before, c.after, "a/page.html", "b/page.html"),
              RealDiff(c.before, c.after));
  }
  // For equal texts diff prints nothing, so the expected result is the empty string.
  EXPECT_EQ(swapcore::UnifiedDiff(page, page, "a/x", "b/x"), "");
}

// Replacements of a word in generated pages whose other lines are each of their own.
TEST_F(UnifiedDiffTest, GeneratedReplacementsAsDiffPrintsThem) {
  std::mt19937 rng(7);
  const char* withs[] = {"new", "", "n\r\new", "<br>"};
  for (int round = 0; round < 200; ++round) {
    std::string page;
    const int lines = static_cast<int>(rng() % 80);
    for (int i = 0; i < lines; ++i) {
      // Cases 0 and 3 both fall to default, so about half the lines are numbered paragraphs.
      switch (rng() % 4) {
        case 1: page += "<p>old " + std::to_string(i) + "</p>\r\n"; break;
        case 2: page += "old\n"; break;
        default: page += "<p>" + std::to_string(i) + "</p>\n";
      }
    }
    // On a page whose last line is "<p>old …</p>\r\n", this leaves a lone CR at the end.
    if (rng() % 4 == 0 && !page.empty()) page.pop_back();
    const std::string after = Replaced(page, "old", withs[rng() % std::size(withs)]);
    SCOPED_TRACE(page + "=>\n" + after);
    // ASSERT stops at the first mismatch, so the trace shows just one failing page.
    ASSERT_EQ(swapcore::UnifiedDiff(page, after, "a/page.html", "b/page.html"), RealDiff(page, after));
  }
}

}  // namespace
