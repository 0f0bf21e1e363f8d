// The result-page addresses, the result filter and ranks, the meta cut and the keyword
// colouring, by tables of small cases.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Serp.h"
#include "SlowSerp.h"

namespace serp {
// gtest finds PrintTo by argument-dependent lookup, so it has to sit in namespace serp; with it, a
// failed span comparison prints as {position,length} instead of raw bytes.
void PrintTo(const Span& s, std::ostream* os) { *os << "{" << s.position << "," << s.length << "}"; }
}  // namespace serp

namespace {

using Strings = std::vector<std::string>;

// Only blanks, &, #, %, +, control bytes and bytes above 0x7E are escaped, each byte on its own
// with upper-case hex. So UTF-8 é gives two escapes and a single 0xE9 byte gives one, while
// quotes, colons, slashes, ?, = and ; pass through and letter case is kept.
TEST(ResultPageAddresses, PhraseIsKeptAsTypedExceptWhatWouldBreakTheQuery) {
  struct Case {
    const char* phrase;
    const char* encoded;
  };
  const Case cases[] = {
      {"ipod", "ipod"},
      {"web design", "web%20design"},
      {"  two  blanks ", "%20%20two%20%20blanks%20"},
      {"salt & pepper", "salt%20%26%20pepper"},
      {"c# tutorial", "c%23%20tutorial"},
      {"100% c++", "100%25%20c%2B%2B"},
      {"caf\xC3\xA9", "caf%C3%A9"},
      {"caf\xE9", "caf%E9"},
      {"tab\there\x7F", "tab%09here%7F"},
      // Everything else the address syntax tolerates in a query goes in as typed.
      {"\"exact words\" site:example.org -x ?a=b/c;d", "\"exact%20words\"%20site:example.org%20-x%20?a=b/c;d"},
      {"Mixed CASE", "Mixed%20CASE"},
      {"", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase);
    EXPECT_EQ(serp::EncodePhrase(c.phrase), c.encoded);
    // The first page's address puts q last. The second puts q first and adds start=10, the offset
    // of the eleventh result, with sa=N. Both carry the same encoded phrase.
    const auto pages = serp::ResultPageAddresses("http", "search.test", c.phrase);
    EXPECT_EQ(pages[0], std::string("http://search.test/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=") +
                            c.encoded);
    EXPECT_EQ(pages[1], std::string("http://search.test/search?q=") + c.encoded +
                            "&hl=en&lr=&ie=UTF-8&oe=UTF-8&start=10&sa=N");
  }
}

TEST(ResultPageAddresses, SchemeAndHostAsGiven) {
  // Scheme and host go in unchanged, port included, joined by ://; only the phrase is encoded, so
  // a&b becomes a%26b.
  const auto pages = serp::ResultPageAddresses("https", "127.0.0.1:8080", "a&b");
  EXPECT_EQ(pages[0], "https://127.0.0.1:8080/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=a%26b");
  EXPECT_EQ(pages[1], "https://127.0.0.1:8080/search?q=a%26b&hl=en&lr=&ie=UTF-8&oe=UTF-8&start=10&sa=N");
}

TEST(ResultLinks, KeepsOnlyResultAddresses) {
  struct Case {
    const char* link;
    bool kept;
  };
  const Case cases[] = {
      {"http://www.apple.com/ipod/", true},
      {"https://www.apple.com/ipod/", true},
      {"/url?q=http://www.apple.com/", false},
      {"/search?q=ipod&start=10", false},
      {"http://example.com/search?q=ipod", false},
      {"www.apple.com/ipod/", false},
      {"ftp://files.example.com/x", false},
      {"mailto:me@example.com", false},
      {"http://www.google.com/", false},
      {"https://maps.google.com/", false},
      {"http://example.com/?ref=google", false},
      {"http://example.com/GOOGLE-tips.html", true},
      {"http://www.Google.com/", true},
      {"HTTP://example.com/", false},
      {"Https://example.com/", false},
      // Found inside, not only at the start: the tests are substring tests.
      {"x http://example.com/", true},
      {"redirect?to=https://example.com/", true},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    EXPECT_EQ(serp::IsResultLink(c.link), c.kept);
  }
}

// Filtering keeps page order and does not remove duplicates: a.example is there twice before and
// after. Only the relative / and the google address drop out.
TEST(ResultLinks, PageOrderAndDuplicatesKept) {
  const Strings links = {"http://a.example/", "/", "http://b.example/", "http://a.example/",
                         "http://www.google.com/", "https://c.example/"};
  EXPECT_EQ(serp::ResultLinks(links),
            (Strings{"http://a.example/", "http://b.example/", "http://a.example/",
                     "https://c.example/"}));
}

// Hrefs are read whether double-quoted, single-quoted or bare, with tag and attribute names in any
// case, and then pass the same filter as ResultLinks. The bare /search, the /url redirect and the
// google preferences link drop out, and the repeated one.example stays.
TEST(ResultLinks, OfPageMarkup) {
  const std::string page =
      "<body><a href=/search?q=x>x</a><h3 class=r><a href=\"https://one.example/\" class=l>One</a>"
      "</h3><a href=\"/url?q=https://two.example/\">Two</a><A HREF='http://three.example/p?a=1'>"
      "3</A><a href=https://www.google.com/preferences>P</a>"
      "<a href=\"https://one.example/\">again</a></body>";
  EXPECT_EQ(serp::ResultLinksOfPage(page),
            (Strings{"https://one.example/", "http://three.example/p?a=1", "https://one.example/"}));
}

// Decoding runs before the filter: D holds https only once &#104; is read as h, so it is kept,
// while C is dropped once &amp; has become &. In B, &#233; becomes UTF-8 é, but &copy= stays
// literal because it has no ; and is followed by =.
TEST(ResultLinks, OfPageMarkupAreTheAddressesABrowserFollows) {
  // A browser engine's copy of a page writes every "&" of an attribute as "&amp;".
  const std::string page =
      "<body><a href=\"https://a.example/p?x=1&amp;y=2\">A</a>"
      "<a href=\"https://b.example/?q=caf&#233;&amp;copy=1&copy=2\">B</a>"
      "<a href=\"https://c.example/&amp;search?q=x\">C</a>"
      "<a href=\"&#104;ttps://d.example/\">D</a></body>";
  EXPECT_EQ(serp::ResultLinksOfPage(page),
            (Strings{"https://a.example/p?x=1&y=2",
                     "https://b.example/?q=caf\xC3\xA9&copy=1&copy=2", "https://d.example/"}));
}

// The rank is i+1 on the first page and max(10, firstPageCount)+i+1 on the second. For {1, 9, 18}
// that is 18+9+1 = 28; for {1, 0, 3} it is 10+0+1 = 11, so the second page never starts below
// eleven.
TEST(Ranks, SecondPageCountsFromElevenOrOnFromTheFirstPagesLastRank) {
  struct Case {
    int pageIndex;
    std::size_t i, firstPageCount;
    int rank;
  };
  const Case cases[] = {
      {0, 0, 10, 1},
      {0, 9, 10, 10},
      {0, 17, 18, 18},
      {1, 0, 10, 11},
      {1, 9, 10, 20},
      // Fewer than ten on the first page: the second still starts at the eleventh result.
      {1, 0, 3, 11},
      {1, 0, 0, 11},
      // More than ten: no rank is shown twice.
      {1, 0, 11, 12},
      {1, 0, 18, 19},
      {1, 9, 18, 28},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.pageIndex << " " << c.i << " " << c.firstPageCount);
    EXPECT_EQ(serp::RankOf(c.pageIndex, c.i, c.firstPageCount), c.rank);
  }
}

// Each reference is decoded once, so &amp;amp; leaves &amp;. Numbers take decimal or x/X hex and
// need no ;. Zero, surrogates, numbers past 0x10FFFF and overflowing digit runs each become
// U+FFFD. Named references need ; unless HTML has a legacy form without it, and even those stay
// literal before =, a letter or a digit: &copy=2 survives while &copy! decodes. Some names,
// &hellip; among them, stay as written, and so do a bare &, &# and every other byte, invalid UTF-8
// included.
TEST(DecodeCharacterReferences, AsABrowserReadsAnAttribute) {
  struct Case {
    const char* value;
    const char* decoded;
  };
  const Case cases[] = {
      {"https://a.example/?x=1&amp;y=2", "https://a.example/?x=1&y=2"},
      {"?x=1&amp;amp;y=2", "?x=1&amp;y=2"},  // decoded once
      {"?a=1&#38;b=2&#x26;c=3&#X26;d", "?a=1&b=2&c=3&d"},
      {"&#233;&#xE9;&eacute;&Eacute;", "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\x89"},
      {"&lt;&gt;&quot;&apos;&nbsp;&AMP;&COPY;", "<>\"'\xC2\xA0&\xC2\xA9"},
      // Without ";" where HTML allows it, but not before "=", a letter or a digit.
      {"?a=1&amp&b=2", "?a=1&&b=2"},
      {"?a=1&copy=2&not=3&reg2", "?a=1&copy=2&not=3&reg2"},
      {"&copy;=2 &copy! &copy", "\xC2\xA9=2 \xC2\xA9! \xC2\xA9"},
      {"&apos &apos=", "&apos &apos="},  // only with ";"
      // Numbers without ";", past Unicode, surrogates, nothing, and the C1 codes.
      {"&#38x", "&x"},
      {"&#0;&#xD800;&#1114112;&#99999999999999999999;",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"&#128;&#x9D;&#x1F600;", "\xE2\x82\xAC\xC2\x9D\xF0\x9F\x98\x80"},
      // Not references: left as written.
      {"&#;&#x;&#xg; & &; &unknown; &hellip; a&b", "&#;&#x;&#xg; & &; &unknown; &hellip; a&b"},
      {"&", "&"},
      {"&#", "&#"},
      {"", ""},
      {"caf\xC3\xA9?q=\xE9", "caf\xC3\xA9?q=\xE9"},  // other bytes untouched
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Numbers 128 to 159 go through HTML's replacement table: 128 is swapped for another
    // character, but 0x9D, which that table does not cover, stays U+009D. 0x1F600 checks the
    // four-byte UTF-8 output.
    EXPECT_EQ(serp::DecodeCharacterReferences(c.value), c.decoded);
  }
}

// The page index counts from zero but is shown from one, and the phrase appears as typed, not
// percent-encoded.
TEST(Status, SearchingLineNamesThePhraseAndPage) {
  EXPECT_EQ(serp::SearchingStatus("web design", 0), "Searching Google, with web design - page 1");
  EXPECT_EQ(serp::SearchingStatus("a&b", 1), "Searching Google, with a&b - page 2");
}

// Both implementations follow SlowSerp's loop. While the remaining text still holds a lower-case
// meta, the first < and the next > after it are cut out, and the cut is kept as a tag only if it
// contains meta. The loop stops when no meta, no < or no later > is left. In <meta>me<meta>ta<i>,
// the two cuts join me and ta into meta, so <i> is cut too and meta is left over.
TEST(ExtractMetaTags, Cases) {
  struct Case {
    const char* name;
    std::string page;  // lower-cased already, as the inspection passes it
    Strings tags;
    std::string rest;
  };
  const Case cases[] = {
      {"two meta elements, page order",
       "<html><head><meta name=\"keywords\" content=\"web design, web site\"><title>t</title>"
       "<meta name=\"description\" content=\"d\"></head><body>b</body></html>",
       {"<meta name=\"keywords\" content=\"web design, web site\">",
        "<meta name=\"description\" content=\"d\">"},
       "t</head><body>b</body></html>"},
      {"no meta anywhere: nothing cut", "<p>x</p>", {}, "<p>x</p>"},
      {"any tag holding meta, not only meta elements",
       "<link rel=\"metadata\" href=m.rdf><a href=metal.html>x</a>",
       {"<link rel=\"metadata\" href=m.rdf>", "<a href=metal.html>"},
       "x</a>"},
      {"a tag spanning lines keeps its breaks", "<meta\r\nname=a\ncontent=b>", {"<meta\r\nname=a\ncontent=b>"}, ""},
      {"script comparison before the metas",
       "<head><script>if (a > b) x();</script><meta name=k content=v></head>",
       {"<meta name=k content=v>"},
       "if (a > b) x();</head>"},
      {"a \"<\" inside a tag starts nothing new", "<a title=\"<meta\">x",
       {"<a title=\"<meta\">"},
       "x"},
      {"the scan stops as soon as meta is gone, the later tags stay",
       "<meta a><p><b>text", {"<meta a>"}, "<p><b>text"},
      {"meta in the text between tags keeps the scan going",
       "<meta a><p>metal<b>x", {"<meta a>"}, "metalx"},
      {"meta in the text before keeps it going", "metal<p><b>", {}, "metal"},
      {"meta joined by a cut keeps it going", "<meta>me<meta>ta<i>", {"<meta>", "<meta>"}, "meta"},
      {"no closing sign: stops", "<p><meta name=x", {}, "<meta name=x"},
      {"no opening sign: stops", "meta>", {}, "meta>"},
      {"\">\" before the first \"<\" is text", "> <meta>", {"<meta>"}, "> "},
      {"capitals are not lowered here", "<META NAME=X>", {}, "<META NAME=X>"},
      {"empty", "", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fast function and the slow transcription must each give exactly the table's tags and
    // rest.
    const serp::MetaTags got = serp::ExtractMetaTags(c.page);
    EXPECT_EQ(got.tags, c.tags);
    EXPECT_EQ(got.rest, c.rest);
    const serp::MetaTags slow = slowserp::ExtractMetaTags(c.page);
    EXPECT_EQ(slow.tags, c.tags);
    EXPECT_EQ(slow.rest, c.rest);
  }
}

// ExtractMetaTags only matches a lower-case meta, so the capital markup is lowered first. The \r\n
// between the two tags lies outside both, so it goes to rest, and MetaBoxText shows one tag per
// line.
TEST(ExtractMetaTags, CapitalTagsShowLowerCasedOnePerLine) {
  const std::string page =
      "<HTML><HEAD><META NAME=\"Keywords\" CONTENT=\"Web Design\">\r\n"
      "<META NAME=\"Description\" CONTENT=\"Sites\"></HEAD></HTML>";
  const serp::MetaTags got = serp::ExtractMetaTags(serp::LowerAscii(page));
  EXPECT_EQ(serp::MetaBoxText(got.tags),
            "<meta name=\"keywords\" content=\"web design\">\n"
            "<meta name=\"description\" content=\"sites\">");
}

// @ (0x40) and [ (0x5B) sit just outside A to Z, so they check both ends of the range. The UTF-8 É
// bytes and the lone 0xC9 stay as they are.
TEST(LowerAscii, OnlyAsciiLetters) {
  EXPECT_EQ(serp::LowerAscii("AbZ@[\xC3\x89\xC9"), "abz@[\xC3\x89\xC9");
}

TEST(MetaBoxText, LinesJoinedAndBreaksMadeLineFeeds) {
  EXPECT_EQ(serp::MetaBoxText({}), "");
  // Inside a tag, \r\n and a lone \r each become \n. Tags are joined by \n with none after the
  // last, and no tags give an empty string.
  EXPECT_EQ(serp::MetaBoxText({"<a\r\nb>", "<c\rd>", "<e\nf>"}), "<a\nb>\n<c\nd>\n<e\nf>");
}

// Keywords are the phrase split on blanks, with quotes keeping a group as one keyword and empty
// ones skipped. For each keyword in phrase order, the box is searched left to right,
// case-sensitive, and each match is overwritten with # before the search goes on, as SlowSerp
// does. So matches never overlap, and spans come grouped by keyword, not by position: web at 31
// and 43, then design at 35.
TEST(KeywordSpans, Cases) {
  using Spans = std::vector<serp::Span>;
  struct Case {
    const char* name;
    std::string box, phrase;
    Spans spans;
  };
  const std::string keywordsTag = "<meta name=\"keywords\" content=\"web design, web site\">";
  const Case cases[] = {
      {"each occurrence of each word", keywordsTag, "web design", {{31, 3}, {43, 3}, {35, 6}}},
      {"capitals never match the lowered box", keywordsTag, "Web", {}},
      {"an earlier word's place is masked", "<meta content=\"web website\">", "web website",
       {{15, 3}, {19, 3}}},
      {"the longer word first finds its place", "<meta content=\"web website\">",
       "website web", {{19, 7}, {15, 3}}},
      {"quoted words stay one keyword", "<meta content=\"web design, web\">",
       "\"web design\" web", {{15, 10}, {27, 3}}},
      {"runs of blanks are one separator", "<p a b>", "  a   b ", {{3, 1}, {5, 1}}},
      {"matches do not overlap", "<meta aaaa>", "aa", {{6, 2}, {8, 2}}},
      {"a keyword of # colours every # once, masks too", "<p a#b>", "a #",
       {{3, 1}, {3, 1}, {4, 1}}},
      {"empty quoted keyword matches nothing", "<meta>", "\"\"", {}},
      {"empty phrase", "<meta>", "", {}},
      {"positions are bytes of UTF-8", "<meta content=\"caf\xC3\xA9 caf\xC3\xA9\">",
       "caf\xC3\xA9", {{15, 5}, {21, 5}}},
      {"the meta of the tags matches too", "<meta a>\n<meta b>", "a", {{4, 1}, {6, 1}, {13, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In <p a#b>, a matches at 3 and is masked to give <p ##b>, so the keyword # then finds both 3
    // and 4. With web before website, web takes 15 and 19, the second inside website, so website
    // finds nothing.
    EXPECT_EQ(serp::KeywordSpans(c.box, c.phrase), c.spans);
    EXPECT_EQ(slowserp::KeywordSpans(c.box, c.phrase), c.spans);
  }
}

// kMetaFailureText is matched like any other box text, so its wording fixes these two spans;
// changing that text means changing the expected positions.
TEST(KeywordSpans, FailureTextIsColouredLikeAnyBoxText) {
  // A failed fetch leaves the failure text in the box, and the colouring still runs on it.
  const auto spans = serp::KeywordSpans(serp::kMetaFailureText, "url internet");
  EXPECT_EQ(spans, (std::vector<serp::Span>{{37, 3}, {58, 8}}));
}

}  // namespace

// The key host is matched in any case, blanks around key and value are trimmed, other lines such
// as section headers are passed over, and the first host line wins. An http or https prefix in any
// case sets the scheme, and a trailing / is dropped. An empty value, a path or query, another
// scheme or a different key gives the default.
TEST(SearchHost, SettingsLineChoosesHostAndScheme) {
  struct Case {
    const char* settings;
    serp::SearchHost expected;
  };
  // The fallback is a default-constructed SearchHost; the two checks after the loop pin it to http
  // and kDefaultHost.
  const serp::SearchHost fallback;
  const Case cases[] = {
      {"", fallback},
      {"[serpmeta]\nhost=127.0.0.1:8080\n", {"http", "127.0.0.1:8080"}},
      {"HOST = search.example.org \r\n", {"http", "search.example.org"}},
      {"host=https://search.example.org/\n", {"https", "search.example.org"}},
      {"host=HTTP://[::1]:81\n", {"http", "[::1]:81"}},
      {"other=1\nhost=a.test\nhost=b.test\n", {"http", "a.test"}},
      {"host=\n", fallback},
      {"host=evil.test/path?x=\n", fallback},
      {"host=ftp://a.test\n", fallback},
      {"hostname=a.test\n", fallback},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    EXPECT_EQ(serp::ReadSearchHost(c.settings), c.expected);
  }
  EXPECT_EQ(fallback.scheme, "http");
  EXPECT_EQ(fallback.host, serp::kDefaultHost);
}
