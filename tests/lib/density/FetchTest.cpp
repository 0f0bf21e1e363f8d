// A fetched body turned into UTF-8: which charset wins (byte-order mark, header, the page's
// own declaration, none) and how bytes invalid in it come out.
#include <gtest/gtest.h>

#include <string>

#include "Fetch.h"

namespace {

// One row of a charset table: a label that SCOPED_TRACE shows on failure, the text fed in, and the
// expected charset name. The name is lower-cased, or empty when none is found.
struct CharsetCase {
  const char* name;
  std::string input;
  std::string charset;
};

// The parameter name matches whatever its case and the blanks around it. Quotes around the value
// are stripped, and the charset is picked out from among other parameters. A missing or empty
// value gives an empty string, not an error.
TEST(DensityFetch, CharsetOfTheContentTypeHeader) {
  const CharsetCase cases[] = {
      {"plain", "text/html; charset=windows-1252", "windows-1252"},
      {"case and blanks", "Text/HTML ;  CharSet = ISO-8859-1 ", "iso-8859-1"},
      {"quoted", "text/html; charset=\"koi8-r\"", "koi8-r"},
      {"among other parameters", "text/html; q=1; charset=utf-8; x=y", "utf-8"},
      {"none", "text/html", ""},
      {"empty header", "", ""},
      {"charset without a value", "text/html; charset=", ""},
  };
  for (const auto& c : cases) {
    // All rows share one loop body, so the trace is what tells which row failed.
    SCOPED_TRACE(c.name);
    EXPECT_EQ(density::CharsetOfContentType(c.input), c.charset);
  }
}

// Only a meta element declares a charset, either through its own charset attribute or through the
// charset inside a content attribute. Attribute order and quote style don't matter. The first
// declaration found wins, and a meta without one is skipped.
TEST(DensityFetch, CharsetThePageDeclares) {
  // Exactly kMetaScanBytes blanks, so a declaration placed after "<html>" and this run begins
  // beyond the part of the page that is searched.
  const std::string far(density::kMetaScanBytes, ' ');
  const CharsetCase cases[] = {
      {"meta charset", "<html><head><meta charset=\"Windows-1251\"><title>x</title>", "windows-1251"},
      {"unquoted", "<META CHARSET=koi8-r>", "koi8-r"},
      {"http-equiv", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-2\">",
       "iso-8859-2"},
      {"single quotes, content first",
       "<meta content='text/html;charset=shift_jis' http-equiv='content-type'>", "shift_jis"},
      {"the first declaration counts", "<meta charset=utf-8><meta charset=koi8-r>", "utf-8"},
      {"a meta without one is passed over", "<meta name=x content=y><meta charset=gbk>", "gbk"},
      {"charset in the text is no declaration", "<p>charset=koi8-r</p>", ""},
      {"too far into the page", "<html>" + far + "<meta charset=koi8-r>", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(density::DeclaredCharset(c.input), c.charset);
  }
}

// body holds the raw fetched bytes, contentType the header value (possibly empty), and utf8 the
// exact bytes expected out.
struct DecodeCase {
  const char* name;
  std::string body;
  std::string contentType;
  std::string utf8;
};

// Together the rows fix the order of precedence: a byte-order mark, then a recognised header
// charset, then the page's own declaration, then UTF-8 if the bytes are valid UTF-8, and otherwise
// windows-1252. An unknown header name counts as no header. Each invalid byte run, and a sequence
// cut short at the end, becomes one U+FFFD.
TEST(DensityFetch, BodyDecodedByTheCharsetThatWins) {
  const DecodeCase cases[] = {
      {"header windows-1252", "caf\xE9 \x80 \x93", "text/html; charset=windows-1252",
       "caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9C"},
      // Pages labelled Latin-1 are written by Windows tools, as browsers assume.
      {"header iso-8859-1 reads as windows-1252", "\x80", "text/html; charset=iso-8859-1",
       "\xE2\x82\xAC"},
      {"header beats valid UTF-8", "\xC3\xA9", "text/html; charset=windows-1252", "\xC3\x83\xC2\xA9"},
      {"header beats the page", "<meta charset=windows-1252>\xC3\xA9", "text/html; charset=utf-8",
       "<meta charset=windows-1252>\xC3\xA9"},
      {"header koi8-r", "\xF0\xD2\xC9", "text/html; charset=KOI8-R", "\xD0\x9F\xD1\x80\xD0\xB8"},
      {"page koi8-r", "<meta charset=koi8-r>\xF0\xD2\xC9", "text/html",
       "<meta charset=koi8-r>\xD0\x9F\xD1\x80\xD0\xB8"},
      {"page declares UTF-16 in ASCII: read as UTF-8", "<meta charset=utf-16>\xC3\xA9", "",
       "<meta charset=utf-16>\xC3\xA9"},
      {"no charset, valid UTF-8 kept", "\xE2\x82\xAC", "text/html", "\xE2\x82\xAC"},
      {"no charset, not UTF-8: windows-1252", "\xE9t\xE9", "", "\xC3\xA9t\xC3\xA9"},
      {"unknown charset: as with none", "\xE9", "text/html; charset=x-no-such-set", "\xC3\xA9"},
      {"UTF-8 byte-order mark beats the header", "\xEF\xBB\xBF\xC3\xA9",
       "text/html; charset=windows-1252", "\xC3\xA9"},
      {"UTF-16LE byte-order mark", std::string("\xFF\xFEh\0\xE9\0", 6), "", "h\xC3\xA9"},
      {"UTF-16BE byte-order mark", std::string("\xFE\xFF\0h\0\xE9", 6), "", "h\xC3\xA9"},
      {"invalid bytes in declared UTF-8 become U+FFFD", "a\xFF" "b", "text/html; charset=utf-8",
       "a\xEF\xBF\xBD" "b"},
      {"a sequence cut short at the end becomes U+FFFD", "a\xE2\x82", "text/html; charset=utf-8",
       "a\xEF\xBF\xBD"},
      {"invalid bytes in a named charset", "\x82\xA0\xFF", "text/html; charset=shift_jis",
       "\xE3\x81\x82\xEF\xBF\xBD"},
      {"empty body", "", "text/html; charset=windows-1252", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(density::DecodeFetchedBody(c.body, c.contentType), c.utf8);
  }
}

// 20000 three-byte groups make 60000 input bytes. Each 0xF0 decodes to two bytes, so the output is
// 80000 bytes, and input and output chunk edges fall at different places.
TEST(DensityFetch, ALargeBodyInANamedCharsetDecodesWhole) {
  // Larger than the decoder's working buffer, with a multi-byte character across its edges.
  std::string body;
  std::string expected;
  for (int i = 0; i < 20000; ++i) {
    body += "ab\xF0";
    expected += "ab\xD0\x9F";
  }
  EXPECT_EQ(density::DecodeFetchedBody(body, "text/html; charset=koi8-r"), expected);
}

}  // namespace
