/*
 * Checks the branding trailer, text stored before a 4-byte length at the end of a program file.
 * SplitFields cuts that text into fields, TrailerOf and ReadBrandingTrailer read it from memory or
 * disk, and FieldsOf takes a title, link caption and link address from the fields. MakeTrailer
 * writes the quoted form and WrittenTrailerLength recognises only that form. The cases from
 * BrandingCases.h run both in memory and from a file, and reading the file must create nothing
 * beside it.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "Branding.h"
#include "SplitFields.h"
#include "BrandingCases.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

struct SplitCase {
  const char* name;
  char delimiter;
  std::string input;
  std::vector<std::string> expected;
};
inline void PrintTo(const SplitCase& c, std::ostream* os) { *os << c.name; }

class SplitFieldsTable : public testing::TestWithParam<SplitCase> {};

// The leftover entry shows SplitFields replaces the vector's contents rather than appending.
TEST_P(SplitFieldsTable, CutsLikeTheDelimitedTextOfAStringList) {
  std::vector<std::string> fields = {"left over"};
  fields::SplitFields(GetParam().delimiter, GetParam().input, fields);
  EXPECT_EQ(fields, GetParam().expected);
}

using V = std::vector<std::string>;
// Outside quotes blanks and line breaks split like the delimiter; quotes hold both, doubled quotes
// give one, an open quote runs to the end and a NUL ends the input; "a|" keeps an empty last field
// but "a| " does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, SplitFieldsTable,
    testing::Values(
        SplitCase{"empty", '|', "", V{}}, SplitCase{"only_blanks_and_breaks", '|', " \t\r\n ", V{}},
        SplitCase{"three_quoted_fields_crlf", '|', "\"a\"|\"b\"|\"c\"\r\n", V{"a", "b", "c"}},
        SplitCase{"quoted_blank_and_delimiter", '|', "\"a b|c\"|x", V{"a b|c", "x"}},
        SplitCase{"doubled_quote", '|', "\"say \"\"hi\"\"\"", V{"say \"hi\""}},
        SplitCase{"unquoted_blank_splits", '|', "a b|c", V{"a", "b", "c"}},
        SplitCase{"two_delimiters_empty_between", '|', "a||b", V{"a", "", "b"}},
        SplitCase{"leading_delimiter", '|', "|a", V{"", "a"}},
        SplitCase{"delimiter_last_gives_empty_field", '|', "a|", V{"a", ""}},
        SplitCase{"delimiter_before_trailing_blank", '|', "a| ", V{"a"}},
        SplitCase{"unterminated_quote_runs_to_end", '|', "\"open|x", V{"open|x"}},
        SplitCase{"text_behind_closing_quote", '|', "\"a\"b|c", V{"a", "b", "c"}},
        SplitCase{"nul_ends_input", '|', "ab\0|cd"s, V{"ab"}},
        SplitCase{"high_bytes_are_text", '|', "caf\xE9|x", V{"caf\xE9", "x"}},
        SplitCase{"blank_delimiter_words", ' ', "  the quick\tbrown\r\nfox ",
                  V{"the", "quick", "brown", "fox"}},
        SplitCase{"blank_delimiter_quoted_phrase", ' ', "\"two words\" x", V{"two words", "x"}}),
    [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

class TrailerTable : public testing::TestWithParam<branding_cases::Case> {};

TEST_P(TrailerTable, GivesTheBrandingFieldsAProgramApplies) {
  const auto& c = GetParam();
  runtime::BrandingFields fields = runtime::FieldsOf(runtime::TrailerOf(c.file));
  EXPECT_EQ(fields.title, c.title);
  EXPECT_EQ(fields.linkCaption, c.linkCaption);
  EXPECT_EQ(fields.linkAddress, c.linkAddress);
}

// The notes file beside the program checks that reading leaves it as it was and that exactly two
// entries remain.
TEST_P(TrailerTable, ReadsTheSameFromTheFileWithoutWritingBesideIt) {
  fs::path dir =
      fs::temp_directory_path() / ("trailer-" + std::to_string(::getpid()) + "-" + GetParam().name);
  fs::remove_all(dir);
  fs::create_directories(dir);
  {
    std::ofstream(dir / "prog", std::ios::binary) << GetParam().file;
    std::ofstream(dir / "prog.txt", std::ios::binary) << "the user's notes";
  }
  runtime::TrailerResult fromFile = runtime::ReadBrandingTrailer((dir / "prog").string());
  runtime::TrailerResult inMemory = runtime::TrailerOf(GetParam().file);
  EXPECT_EQ(fromFile.success, inMemory.success);
  EXPECT_EQ(fromFile.text, inMemory.text);
  std::ifstream notes(dir / "prog.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(notes), {}), "the user's notes");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);
  fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, TrailerTable, testing::ValuesIn(branding_cases::Cases()),
                         [](const testing::TestParamInfo<branding_cases::Case>& info) {
                           return std::string(info.param.name);
                         });

// Lone CR, lone LF and CRLF all become CRLF, and a last line gets one; a bare length of 4 gives
// empty text with success, while three bytes cannot hold a length.
TEST(Trailer, TextIsTheLinesEachEndedByCrLf) {
  using branding_cases::WithTrailer;
  EXPECT_EQ(runtime::TrailerOf(WithTrailer("a\rb\nc\r\nd")).text, "a\r\nb\r\nc\r\nd\r\n");
  EXPECT_EQ(runtime::TrailerOf(WithTrailer("a\r\n")).text, "a\r\n");
  runtime::TrailerResult empty = runtime::TrailerOf(WithTrailer(""));
  EXPECT_TRUE(empty.success);
  EXPECT_EQ(empty.text, "");
  EXPECT_FALSE(runtime::TrailerOf("\x05\0\0"s).success);
  EXPECT_FALSE(runtime::ReadBrandingTrailer("/nonexistent/prog").success);
}

// Every field up to the last given one is quoted with inner quotes doubled, an absent one in
// between as "", then CRLF and the length: "T" gives 3 + 2 + 4 = 9 bytes, and all absent gives
// nothing.
TEST(MakeTrailer, WritesFieldsUpToTheLastGivenAndReadsBack) {
  std::string trailer = runtime::MakeTrailer({"Say \"Hi\" | there", std::nullopt, "http://x/"});
  EXPECT_EQ(trailer.substr(0, trailer.size() - 4),
            "\"Say \"\"Hi\"\" | there\"|\"\"|\"http://x/\"\r\n");
  std::string file = "program bytes" + trailer;
  EXPECT_EQ(runtime::WrittenTrailerLength(file), trailer.size());
  runtime::BrandingFields f = runtime::FieldsOf(runtime::TrailerOf(file));
  EXPECT_EQ(f.title, "Say \"Hi\" | there");
  EXPECT_EQ(f.linkCaption, "");
  EXPECT_EQ(f.linkAddress, "http://x/");
  EXPECT_EQ(runtime::MakeTrailer({"T", std::nullopt, std::nullopt}).size(), 3 + 2 + 4u);
  EXPECT_EQ(runtime::MakeTrailer({std::nullopt}), "");
}

TEST(WrittenTrailerLength, OnlyRecognisesTheWrittenFormat) {
  using branding_cases::WithTrailer;
  // Seven text bytes plus the 4 length bytes.
  EXPECT_EQ(runtime::WrittenTrailerLength(WithTrailer("\"T\"|\"C\"")), 7u + 4);
  // An empty text, an unquoted text or any bytes that happen to end in a plausible length
  // are not a trailer this suite wrote, so nothing would be cut from them.
  EXPECT_EQ(runtime::WrittenTrailerLength(WithTrailer("")), 0u);
  EXPECT_EQ(runtime::WrittenTrailerLength(WithTrailer("My Tool|x")), 0u);
  EXPECT_EQ(runtime::WrittenTrailerLength("\x01\x02\"T\"\x00\x08\x00\x00\x00"s), 0u);
  // A second line after a CRLF is not the written form either.
  EXPECT_EQ(runtime::WrittenTrailerLength(WithTrailer("\"a\"\r\n\"b\"")), 0u);
  EXPECT_EQ(runtime::WrittenTrailerLength("abc"), 0u);
}

}  // namespace
