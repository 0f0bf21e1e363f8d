// The texts the composer makes: colour texts, the tag, the preview page, and a file's bytes
// with the tag in place of its placeholder.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "BodyTag.h"

namespace {

using namespace std::string_literals;

// ColorToHex reads the colour as 0x00BBGGRR: the low byte becomes the first hex pair, so 0x0A0B0C
// gives #0C0B0A, and the top byte of 0xFF123456 is dropped, leaving #563412.
TEST(ColorToHex, RedIsTheLowByteAndDigitsAreUpperCase) {
  const struct {
    std::uint32_t colour;
    const char* hex;
  } cases[] = {
      {0x000000, "#000000"}, {0x0000FF, "#FF0000"}, {0x00FF00, "#00FF00"},
      {0xFF0000, "#0000FF"}, {0xFFFFFF, "#FFFFFF"}, {0x0A0B0C, "#0C0B0A"},
      // Only the three colour bytes count.
      {0xFF123456, "#563412"},
  };
  for (const auto& c : cases) EXPECT_EQ(bodytag::ColorToHex(c.colour), c.hex) << c.colour;
}

// An empty TagValues still yields the margins 10, 10, 15, 15, 0 and 0, while each colour attribute
// stays empty.
TEST(ComposeTag, NothingPickedGivesEmptyColoursAndTheDialogsMargins) {
  EXPECT_EQ(bodytag::ComposeTag({}),
            R"(<body bgcolor="" text="" link="" vlink="" alink="" leftmargin="10" )"
            R"(rightmargin="10" topmargin="15" bottommargin="15" marginwidth="0" marginheight="0">)");
}

TEST(ComposeTag, AttributesInTheirOrderWithValuesAsTyped) {
  bodytag::TagValues v;
  v.colours = {"#FFFFFF", "#000000", "#0000FF", "#800080", "#FF0000"};
  v.leftmargin = "1";
  v.rightmargin = "2";
  v.topmargin = "3";
  v.bottommargin = "4";
  // Values are copied in without escaping: an empty margin stays an empty attribute, and the quote
  // in marginheight closes the attribute early.
  v.marginwidth = "";
  v.marginheight = "a b\"";
  EXPECT_EQ(bodytag::ComposeTag(v),
            R"(<body bgcolor="#FFFFFF" text="#000000" link="#0000FF" vlink="#800080" )"
            R"(alink="#FF0000" leftmargin="1" rightmargin="2" topmargin="3" bottommargin="4" )"
            R"(marginwidth="" marginheight="a b"">)");
  // CreatedTagText is the tag followed by one CR LF.
  EXPECT_EQ(bodytag::CreatedTagText(v), bodytag::ComposeTag(v) + "\r\n");
}

TEST(PreviewPage, ByteForByteAfterCreateTag) {
  const std::string tag = "<body bgcolor=\"#FF0000\">";
  const std::string expected =
      "<html><head><title></title></head>\r\n" + tag +
      "\r\n"
      "\r\n"
      "<center><a href=\"http://\">Hyperlink</a></p>\r\n"
      "<center>More text and writing and stuff, wow eh!.</p>\r\n"
      "<center><a href=\"http://\">Hyperlink</a> | <a href=\"https://duckduckgo.com/\">"
      "Hyperlink</a> | <a href=\"http://\">Hyperlink</a> </p>\r\n"
      "<center>Text preview so see what your colors and fonts look like.<br><center> Very "
      "handy tool\r\n"
      "</body></html>\r\n";
  // The tag box text goes in after the head line, and one more CR LF follows it, which is the
  // blank line before the first center.
  EXPECT_EQ(bodytag::PreviewPage(tag + "\r\n"), expected);
  // A text box that ends its lines with LF gives the same page.
  EXPECT_EQ(bodytag::PreviewPage(tag + "\n"), expected);
}

TEST(PreviewPage, HandEditedTagBoxGoesInAsEditedWithCrLfLines) {
  // Every lone LF or CR in the box becomes CR LF, and CR LF is added after the last line, so an
  // empty box leaves just the blank line.
  const std::string page = bodytag::PreviewPage("<body>\nmore\rtext");
  EXPECT_NE(page.find("</head>\r\n<body>\r\nmore\r\ntext\r\n<center><a"), std::string::npos);
  EXPECT_TRUE(bodytag::PreviewPage("").starts_with(
      "<html><head><title></title></head>\r\n\r\n<center>"));
}

// Only the exact lowercase placeholder matches, and only its first occurrence. Each break in the
// tag, whether CR, LF or CR LF, takes the style of the file's first break, or CR LF when the file
// has none.
TEST(InsertTag, FirstPlaceholderOnlyAndEveryOtherByteKept) {
  const struct {
    const char* name;
    std::string file, tag;
    std::optional<std::string> out;
  } cases[] = {
      {"two placeholders", "a%bodytag%b%bodytag%c", "T", "aTb%bodytag%c"},
      {"capital placeholder", "x%BODYTAG%y", "T", std::nullopt},
      {"cut placeholder", "x%bodytag y%bodyta", "T", std::nullopt},
      {"empty tag text", "a%bodytag%b", "", "ab"},
      {"LF file, CR LF tag", "l1\nl2 %bodytag%\n", "<body>\r\n", "l1\nl2 <body>\n\n"},
      {"CR LF file", "l1\r\n%bodytag%\r\n", "<body>\r\n", "l1\r\n<body>\r\n\r\n"},
      {"CR file", "l1\r%bodytag%\r", "<body>\n", "l1\r<body>\r\r"},
      {"no line break: CR LF", "%bodytag%", "<body>\n", "<body>\r\n"},
      {"every break of the tag", "a\nb%bodytag%", "1\r\n2\r3\n", "a\nb1\n2\n3\n"},
      // The file's first line break sets the style; its other breaks keep their bytes.
      {"mixed file", "a\r\nb\nc\rd %bodytag%", "x\ny", "a\r\nb\nc\rd x\r\ny"},
      {"NUL bytes kept", "a\0b\n%bodytag%\0c\r\n"s, "T\r\n", "a\0b\nT\n\0c\r\n"s},
  };
  for (const auto& c : cases) {
    // Presetting out shows that a failed insert leaves it unwritten.
    std::string out = "untouched";
    const bool inserted = bodytag::InsertTag(c.file, c.tag, out);
    EXPECT_EQ(inserted, c.out.has_value()) << c.name;
    EXPECT_EQ(out, c.out.value_or("untouched")) << c.name;
    // HoldsPlaceholder must agree with InsertTag on every file.
    EXPECT_EQ(bodytag::HoldsPlaceholder(c.file), inserted) << c.name;
  }
}

TEST(InsertTag, ASecondInsertFindsNoPlaceholder) {
  // Once the placeholder is replaced by a tag that does not contain it, a second insert has
  // nothing to match and returns false.
  std::string once;
  ASSERT_TRUE(bodytag::InsertTag("<html>%bodytag%</html>", "<body>\r\n", once));
  std::string twice;
  EXPECT_FALSE(bodytag::InsertTag(once, "<body>\r\n", twice));
}

}  // namespace
