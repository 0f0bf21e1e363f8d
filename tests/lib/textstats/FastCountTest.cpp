// The fast counter against the reference: decoding the text as the import does, then counting.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FastCount.h"
#include "TextImport.h"

namespace textstats {
namespace {

TextCounts Reference(std::string_view bytes) { return CountText(DecodeForImport(bytes)); }

std::string Describe(std::string_view bytes) {
  std::ostringstream out;
  out << bytes.size() << " bytes:";
  for (unsigned char c : bytes.substr(0, 200)) out << ' ' << std::hex << int(c);
  return out.str();
}

std::vector<CountPath> SupportedPaths() {
  std::vector<CountPath> paths;
  for (CountPath p : {CountPath::Scalar, CountPath::Sse2, CountPath::Avx2})
    if (CountPathSupported(p)) paths.push_back(p);
  return paths;
}

// Counts bytes on every path, whole and cut into pieces at the given points, and compares
// each result and the first NUL with the reference.
void ExpectSameAsReference(std::string_view bytes, const std::vector<std::size_t>& cuts = {}) {
  const TextCounts expected = Reference(bytes);
  const std::optional<std::size_t> nul = FirstNul(bytes);
  for (CountPath path : SupportedPaths()) {
    std::optional<std::uint64_t> firstNul;
    EXPECT_EQ(CountBytes(bytes, &firstNul, path), expected)
        << "path " << int(path) << ", " << Describe(bytes);
    EXPECT_EQ(firstNul, nul) << Describe(bytes);
    if (cuts.empty()) continue;
    ByteCounter counter(path);
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
      counter.Add(bytes.substr(from, cut - from));
      from = cut;
    }
    counter.Add(bytes.substr(from));
    EXPECT_EQ(counter.Result(&firstNul), expected)
        << "path " << int(path) << " in pieces, " << Describe(bytes);
    EXPECT_EQ(firstNul, nul) << Describe(bytes);
  }
}

// Pieces of text the counter must tell apart: separators, tabs, line breaks in all three
// forms, UTF-8 of every length, and byte runs that are not UTF-8.
const std::vector<std::string> kValidPieces = {
    "a",        "word",         " ",           "  ",           "\t",
    "\r\n",     "\r",           "\n",          "\n\r",         "\r\r\n",
    "\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "\xEF\xBB\xBF",
    "\xC2\xA0", "\xED\x9F\xBF", "\xEE\x80\x80",     "x\x7Fy",          "0123456789"};
const std::vector<std::string> kInvalidPieces = {
    "\x80",                 // stray continuation byte
    "\xBF",                 //
    "\xC0\xAF",             // overlong '/'
    "\xC1\xBF",             // overlong
    "\xE0\x80\xAF",         // overlong three-byte
    "\xF0\x80\x80\xAF",     // overlong four-byte
    "\xED\xA0\x80",         // surrogate D800
    "\xED\xBF\xBF",         // surrogate DFFF
    "\xF4\x90\x80\x80",     // above U+10FFFF
    "\xF5\x80\x80\x80",     //
    "\xFF",    "\xFE",      //
    "\xE2\x82",             // cut short
    "\xF0\x9F\x98",         //
    "\xC3",                 //
    "\x93quoted\x94",       // Windows-1252 quotes
    "\xE9t\xE9"};           // Latin-1 letters

std::string RandomText(std::mt19937& rng, std::size_t length, bool allowInvalid) {
  std::string s;
  std::uniform_int_distribution<std::size_t> valid(0, kValidPieces.size() - 1);
  std::uniform_int_distribution<std::size_t> invalid(0, kInvalidPieces.size() - 1);
  std::uniform_int_distribution<int> percent(0, 99);
  while (s.size() < length) {
    if (allowInvalid && percent(rng) < 3)
      s += kInvalidPieces[invalid(rng)];
    else
      s += kValidPieces[valid(rng)];
  }
  s.resize(length);  // may cut a sequence at the very end: that, too, is a case
  return s;
}

std::vector<std::size_t> RandomCuts(std::mt19937& rng, std::size_t length) {
  std::vector<std::size_t> cuts;
  if (length == 0) return cuts;
  std::uniform_int_distribution<std::size_t> at(0, length);
  std::uniform_int_distribution<int> count(0, 6);
  for (int k = count(rng); k > 0; --k) cuts.push_back(at(rng));
  std::sort(cuts.begin(), cuts.end());
  return cuts;
}

TEST(FastCount, EdgeCasesOfTheCounter) {
  struct Case {
    const char* name;
    std::string bytes;
    TextCounts expected;  // chars, spaces, total, words
  };
  const Case cases[] = {
      {"empty", "", {0, 0, 0, 0}},
      {"letter blank letter", "a b", {2, 1, 3, 2}},
      {"two blanks", "a  b", {2, 2, 4, 2}},
      {"blanks only", "   ", {0, 3, 3, 0}},
      {"leading blank", " word", {4, 1, 5, 1}},
      {"two lines", "a\r\nb", {4, 0, 4, 2}},
      {"tab joins", "a\tb", {3, 0, 3, 1}},
      {"lone LF becomes CR LF", "a\nb", {4, 0, 4, 2}},
      {"lone CR becomes CR LF", "a\rb", {4, 0, 4, 2}},
      {"LF CR is two breaks", "a\n\rb", {6, 0, 6, 2}},
      {"final CR", "a\r", {3, 0, 3, 1}},
      {"emoji counts once", "\xF0\x9F\x98\x80 x", {2, 1, 3, 2}},
      {"not UTF-8: one character per byte", "\xE9t\xE9", {3, 0, 3, 1}},
      {"cut sequence at the end", "ab\xE2\x82", {4, 0, 4, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Reference(c.bytes), c.expected);
    ExpectSameAsReference(c.bytes);
  }
}

TEST(FastCount, RandomTextsOfEveryLengthAroundTheBlocks) {
  std::mt19937 rng(20240601);
  // Lengths around the 64-byte blocks and the rounds of blocks the lane counters sum.
  std::vector<std::size_t> lengths;
  for (std::size_t n = 0; n <= 200; ++n) lengths.push_back(n);
  for (std::size_t base : {255u, 256u, 1024u, 4032u, 8128u, 16256u})
    for (std::size_t d = 0; d < 3; ++d) lengths.push_back(base + d * 63);
  for (int round = 0; round < 12; ++round) {
    for (std::size_t n : lengths) {
      const bool allowInvalid = round % 2 == 1;
      const std::string s = RandomText(rng, n, allowInvalid);
      ExpectSameAsReference(s, RandomCuts(rng, n));
      if (HasFailure()) return;
    }
  }
}

TEST(FastCount, SequencesCutAtEveryPoint) {
  // A valid multi-byte sequence (or an invalid one) at each position around a block edge,
  // with the input cut into pieces right inside it.
  for (const std::string seq : {"\xF0\x9F\x98\x80", "\xE2\x82\xAC", "\xC3\xA9", "\xED\xA0\x80",
                                "\xF0\x9F\x98", "\r\n"}) {
    for (std::size_t at = 56; at < 72; ++at) {
      std::string s(at, 'x');
      s[at / 2] = ' ';
      s += seq;
      s += " tail";
      for (std::size_t k = 0; k <= seq.size(); ++k) ExpectSameAsReference(s, {at + k});
      // Every byte a piece of its own.
      std::vector<std::size_t> all;
      for (std::size_t i = 1; i < s.size(); ++i) all.push_back(i);
      ExpectSameAsReference(s, all);
    }
  }
}

TEST(FastCount, FirstNulIsFoundWhereverItIs) {
  std::mt19937 rng(7);
  for (std::size_t n : {1u, 63u, 64u, 65u, 4031u, 4032u, 4033u, 9000u, 20000u}) {
    std::string s = RandomText(rng, n, false);
    for (std::size_t at : {std::size_t{0}, n / 3, n - 1}) {
      std::string t = s;
      t[at] = '\0';
      if (at + 7 < n) t[at + 7] = '\0';  // the first of two is reported
      ExpectSameAsReference(t, RandomCuts(rng, n));
    }
  }
}

TEST(FastCount, CorpusFilesCountAsTheReference) {
  // The shared corpus beside the repository, when this machine has it.
  const auto corpus =
      std::filesystem::path(__FILE__).parent_path() / "../../../../shared/corpus";
  std::error_code ec;
  if (!std::filesystem::is_directory(corpus, ec)) GTEST_SKIP() << "no corpus at " << corpus;
  int files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus, ec)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    SCOPED_TRACE(entry.path().string());
    const std::string bytes = content.str();
    ExpectSameAsReference(bytes, {bytes.size() / 3, bytes.size() / 2 + 1});
    ++files;
  }
  EXPECT_GT(files, 0);
}

}  // namespace
}  // namespace textstats
