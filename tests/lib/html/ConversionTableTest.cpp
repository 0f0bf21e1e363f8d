// The HTML-to-text conversion and its string helpers on small inputs, one row per rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "UHTML2Text.h"
#include "UVBasic.h"

using namespace std::string_literals;

namespace {

// One case of the conversion table: `what` names the case in the failure trace, `html` is the
// input, and `text` is the exact expected output, compared byte for byte.
struct Row {
  const char* what;
  std::string html, text;
};

// Rows are grouped by rule. Expected line breaks are written as CR LF pairs and accented letters
// as UTF-8 byte escapes. Rows holding a NUL byte use the `s` suffix, because a plain char literal
// turned into std::string would stop at the NUL and lose the rest of the case.
const std::vector<Row> kRows = {
    // The listed cases.
    {"no body keeps the head", "<html><head><title>T</title><script>var a;</script><style>p{}</style></head>x",
     "Tvar a;p{}x"},
    {"body only", "<body bgcolor=white>Hi</body>", "Hi"},
    {"br", "one<br>two", "one\r\ntwo"},
    {"BR", "one<BR>two", "one\r\ntwo"},
    {"closing div", "a</div>b", "a\r\n\r\nb"},
    {"paragraphs", "<p class=x>A<p class=x>B", "\r\n\r\nA\r\n\r\nB"},
    {"lines joined", "big\r\ncat", "bigcat"},
    {"blanks collapsed", "a    b", "a b"},
    {"stray '<' without a '>'", "x < y", "x < y"},
    {"entities are case-sensitive", "&eacute;t&eacute; &EACUTE;", "\xC3\xA9t\xC3\xA9 &EACUTE;"},
    {"numeric percent", "100&#37;", "100%"},

    // Body.
    {"body in capitals, text after it dropped", "head<BODY>x</BODY>tail", "x"},
    {"body start without '>'", "head<body x", "<body x"},
    {"closing body before the body", "</body><body>x", "x"},
    {"head dropped", "<head><title>T</title></head><body>b</body>", "b"},

    // Line breaks and blanks.
    {"blanks around a line break", "a \r\n b", "a b"},
    {"lone CR and LF", "a\rb\nc", "abc"},
    {"tabs untouched", "a\t\t b", "a\t\t b"},
    {"line break inside a tag word", "a<b\nr>b", "a\r\nb"},
    {"nbsp after the collapse", "a&nbsp;&nbsp;b", "a  b"},

    // Break tags.
    {"br with slash is an ordinary tag", "one<br/>two", "onetwo"},
    {"br with a blank is an ordinary tag", "one<br >two", "onetwo"},
    {"closing div in any case", "a</DiV>b", "a\r\n\r\nb"},

    // Paragraph tags.
    {"upper-case P alone falls to the other tags", "A<P>B", "AB"},
    {"upper-case P goes with a lower-case one", "<P class=a>A<p>B", "\r\n\r\nA\r\n\r\nB"},
    {"copies differing in case", "<p>A<P>B", "\r\n\r\nA\r\n\r\nB"},
    {"pre counts, its end does not", "a<pre>b</pre>c", "a\r\n\r\nbc"},
    {"param counts", "a<param name=x>b", "a\r\n\r\nb"},
    {"unclosed p", "a<p unclosed", "a<p unclosed"},
    {"unclosed p after a closed one", "<p>a<p b", "\r\n\r\na<p b"},

    // Other tags.
    {"tags removed", "<b>x</b> <B>y</B>", "x y"},
    {"stray '<' eats up to the next '>'", "a < b <i>c", "a c"},
    {"lone '>'", "a > b", "a > b"},
    {"nested opening", "<<a>b>c", "b>c"},
    {"unclosed tag after closed ones", "<i>a</i> b <c", "a b <c"},

    // Entities: after the tags, in the table's order.
    {"escaped tag", "&lt;b&gt;", "<b>"},
    {"doubly escaped tag", "&amp;lt;b&amp;gt;", "<b>"},
    {"amp once only", "&amp;amp;", "&amp;"},
    {"amp does not reopen an earlier entity", "&amp;eacute;", "&eacute;"},
    {"amp before quot and nbsp", "&amp;quot;&amp;nbsp;", "\" "},
    {"near misses", "&amp &lt &eacute &#38; &#187 &Amp;", "&amp &lt &eacute &#38; &#187 &Amp;"},
    {"angle quotes", "&#187;&raquo;", "\xC2\xBB\xC2\xBB"},
    {"the rest of the table", "&#36;&aacute;&Otilde;&copy;&reg;&Uacute;&uacute;&uuml;",
     "$\xC3\xA1\xC3\x95\xC2\xA9\xC2\xAE\xC3\x9A\xC3\xBA\xC3\xBC"},
    {"decoded text is not a tag", "&lt;i&gt;x", "<i>x"},

    // Bytes: only ASCII letters fold, so these tags are not copies of each other.
    {"Latin-1 letters", "<\xE9>a<<\xC9>b>c", "ab>c"},
    {"UTF-8 letters", "<\xC3\xA9>a<<\xC3\x89>b>c", "ab>c"},
    {"NUL bytes are ordinary", "a\0b<i>c\0"s, "a\0bc\0"s},
};

// Each row converts on its own. SCOPED_TRACE tags any failure with the row's `what`, and EXPECT_EQ
// rather than ASSERT lets the loop go on, so one run reports every failing row.
TEST(ConversionTable, EveryRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(html::HTML2Text(row.html), row.text);
  }
}

// The three arguments of TextBetween in call order, the include flag, and the expected result. The
// rows expect an empty result whenever a mark is missing or nothing lies between the marks.
struct BetweenRow {
  std::string text, start, end;
  bool include;
  std::string result;
};

// The start mark is found without regard to ASCII case ("<p" finds "<P"), but the result keeps the
// document's own case. `include` decides whether the marks belong to the result: "xx<P a>yy" gives
// "<P a>" with it and " a" without. The end mark is looked for only after the start mark, so
// "b>a<p" yields nothing. The last row shows that non-ASCII bytes do not fold.
TEST(ConversionTable, TextBetween) {
  const std::vector<BetweenRow> rows = {
      {"xx<P a>yy", "<p", ">", true, "<P a>"},
      {"xx<P a>yy", "<p", ">", false, " a"},
      {"aSTARTbENDc", "start", "end", false, "b"},
      {"aSTARTbENDc", "Start", "End", true, "STARTbEND"},
      {"a<p>b<p>c", "<p", ">", false, ""},
      {"<p", "<p", ">", true, ""},
      {"<p", "<p", ">", false, ""},
      {"b>a<p", "<p", ">", true, ""},
      {"<p>", "<p", "p>", true, ""},  // the end mark is searched behind the start mark
      {"no mark here", "<p", ">", true, ""},
      {"no mark here", "<p", ">", false, ""},
      {"\xE9START\xC9", "\xC9start", "\xE9", true, ""},
  };
  for (const BetweenRow& r : rows) {
    // Joins all four inputs so that a failing row can be told apart from its neighbours; " |
    // include" is added only when the flag is set.
    SCOPED_TRACE(r.text + " | " + r.start + " | " + r.end + (r.include ? " | include" : ""));
    EXPECT_EQ(html::TextBetween(r.text, r.start, r.end, r.include), r.result);
  }
}

// InStr and Mid count positions from 1. InStr(start, text, sub) gives the position of sub at or
// after start, or 0 when it is absent, when start is past the end, when case differs, or when sub
// is longer than text. For example, {4, "abcabc", "c"} skips the first c and returns 6. Mid(s, n)
// returns s from position n to the end, so n one past the length gives "".
TEST(ConversionTable, InStrAndMid) {
  struct InStrRow {
    std::size_t start;
    std::string text, sub;
    std::size_t at;
  };
  // In the last row the `s` suffix keeps the NUL, so "b" stands at position 3; this shows that the
  // search counts NUL bytes like any other byte.
  const std::vector<InStrRow> inStr = {
      {1, "abcabc", "c", 3}, {4, "abcabc", "c", 6}, {3, "abcabc", "c", 3}, {7, "abcabc", "c", 0},
      {1, "ABC", "b", 0},    {9, "abc", "a", 0},    {1, "abc", "abcd", 0}, {2, "a\0b"s, "b", 3},
  };
  // There is no SCOPED_TRACE here, so the streamed start and text identify the failing row.
  for (const InStrRow& r : inStr) EXPECT_EQ(html::InStr(r.start, r.text, r.sub), r.at) << r.start << " " << r.text;
  EXPECT_EQ(html::Mid("hello", 1), "hello");
  EXPECT_EQ(html::Mid("hello", 2), "ello");
  EXPECT_EQ(html::Mid("hello", 5), "o");
  EXPECT_EQ(html::Mid("hello", 6), "");
  EXPECT_EQ(html::Mid("", 1), "");
}

}  // namespace
