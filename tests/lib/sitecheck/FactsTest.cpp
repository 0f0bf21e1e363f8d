// One page's facts from its bytes: what the tag walk counts, what the link parser finds, and the
// words and phrases of its text.
#include "SiteFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace sitecheck {

namespace {

using Links = std::vector<FoundLink>;
using Texts = std::vector<std::string>;

// One page's expected facts. Anchors gathers the decoded id values of any element and the name
// values of a elements only, leaving out empty ones; links holds the addresses found, each with
// its kind.
struct TagCase {
  const char* name;
  std::string html;
  int h1Count;
  int imagesWithoutAlt;
  Texts anchors;
  Links links;
};

class TagFacts : public testing::TestWithParam<TagCase> {};

// Examine gets an empty common-word list, since these cases check only the tag walk.
TEST_P(TagFacts, AreCountedAsABrowserReadsTheTags) {
  const TagCase& c = GetParam();
  const PageFacts facts = Examine(c.html, {});
  EXPECT_EQ(facts.h1Count, c.h1Count);
  EXPECT_EQ(facts.imagesWithoutAlt, c.imagesWithoutAlt);
  EXPECT_EQ(facts.anchors, c.anchors);
  EXPECT_EQ(facts.links, c.links);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, TagFacts,
    testing::Values(
        TagCase{"H1InAnyCaseButNotInCommentsOrScripts",
                "<h1>a</h1><H1 class=x>b</H1><!-- <h1>c</h1> --><h2>d</h2>"
                "<script>document.write('<h1>e</h1>')</script><STYLE>h1 {}</STYLE><h1\n>f</h1>",
                3, 0, {}, {}},
        TagCase{"ImagesWithoutAnAltAttribute",
                "<img src=a.png><img src=b.png alt=\"\"><IMG SRC=c.png ALT=x>"
                "<img src=\"d.png\" title=\"alt\"><img alt src=e.png>",
                0, 2, {},
                {{"a.png", LinkKind::Image}, {"b.png", LinkKind::Image},
                 {"c.png", LinkKind::Image}, {"d.png", LinkKind::Image},
                 {"e.png", LinkKind::Image}}},
        TagCase{"QuotedValuesMayHoldTheTagEnd",
                "<h1 title=\"a > b\">t</h1><p title='<h1>'>x</p>", 1, 0, {}, {}},
        TagCase{"IdsEverywhereNamesOnAnchorsOnly",
                "<div id=\"top\"></div><a name=\"sec-1\"></a><p ID='x y'>"
                "<input name=\"q\"><a id=\"a&amp;b\" href=\"#top\">up</a><span id=\"\">",
                0, 0, {"top", "sec-1", "x y", "a&b"}, {{"#top", LinkKind::Anchor}}},
        TagCase{"MetaValuesDoNotCount", "<meta name=\"id\" content=\"x\"><meta id=m>", 0, 0,
                {"m"}, {}},
        TagCase{"LinksOfEachKindWithReferencesDecoded",
                "<frameset><frame src=\"menu.html\"></frameset>"
                "<a href=\"/q?a=1&amp;b=2\">q</a><img src=\"p&#46;png\" alt=\"\">"
                "<a href=\"/q?a=1&copy=2\">c</a><a href=\"caf&eacute;.html\">e</a>"
                "<a href=\"page.html\">again</a><a href=\"page.html\">again</a>",
                0, 0, {},
                {{"/q?a=1&b=2", LinkKind::Anchor},
                 {"/q?a=1&copy=2", LinkKind::Anchor},
                 {"caf\xC3\xA9.html", LinkKind::Anchor},
                 {"page.html", LinkKind::Anchor},
                 {"page.html", LinkKind::Anchor},
                 {"p.png", LinkKind::Image},
                 {"menu.html", LinkKind::Frame}}},
        TagCase{"AnEmptyPage", "", 0, 0, {}, {}},
        TagCase{"AnUnclosedTagAtTheEnd", "<h1>x</h1><img src=\"a", 1, 1, {}, {}}),
    [](const testing::TestParamInfo<TagCase>& info) { return std::string(info.param.name); });

// Title and meta content are decoded and trimmed of blanks and line breaks at both ends.
TEST(PageFacts, TitleAndMetaValuesAreTrimmedAndDecoded) {
  const PageFacts facts = Examine(
      "<html><head><title>\n  Tom &amp; Jerry  \n</title>"
      "<meta name=\"description\" content=\" About &quot;us&quot; \">"
      "<meta name=\"keywords\" content=\"cats, mice\"></head><body></body></html>",
      {});
  EXPECT_EQ(facts.title, "Tom & Jerry");
  EXPECT_EQ(facts.description, "About \"us\"");
  EXPECT_EQ(facts.keywords, "cats, mice");
}

// Without a head, the text still counts: five words, and empty strings for title and meta.
TEST(PageFacts, APageWithoutHeadHasNoTitleOrMeta) {
  const PageFacts facts = Examine("<p>Just a few words here</p>", {});
  EXPECT_EQ(facts.title, "");
  EXPECT_EQ(facts.description, "");
  EXPECT_EQ(facts.keywords, "");
  EXPECT_EQ(facts.h1Count, 0);
  EXPECT_EQ(facts.wordCount, 5);
}

// Eleven words: Apple in the title and five in each paragraph. Apple, case-folded, occurs 4 times,
// so its density is 4*100/11. The and and are left out of the rows but still count among the
// eleven. Pear apple counts 2: once across the two paragraphs and once inside the second.
TEST(PageFacts, WordsAndPhrasesAreCountedOverEveryWord) {
  // The title is counted as words of the text too, as the density tool counts it, and kept
  // apart from the page's last word. A phrase that begins or ends with a common word is left out.
  const PageFacts facts = Examine(
      "<title>Apple</title><body><p>The apple and the pear.</p><p>Apple pear apple pear "
      "plum</p></body>",
      {"the", "and"});
  EXPECT_EQ(facts.wordCount, 11);
  const std::vector<Count> words = {{"apple", 4, 400.0 / 11}, {"pear", 3, 300.0 / 11},
                                    {"plum", 1, 100.0 / 11}};
  EXPECT_EQ(facts.words, words);
  ASSERT_FALSE(facts.pairs.empty());
  EXPECT_EQ(facts.pairs[0], (Count{"pear apple", 2, 200.0 / 11}));
  ASSERT_FALSE(facts.triples.empty());
  EXPECT_EQ(facts.triples[0], (Count{"pear apple pear", 2, 200.0 / 11}));
  // The full rows stay for the site's sums.
  EXPECT_EQ(facts.allWords.size(), 3u);
}

// Thirty distinct words, each used once, give 30 word rows, 29 pairs and 28 triples, all beyond
// kTopCount. Each top list is cut to kTopCount while allWords keeps all 30.
TEST(PageFacts, TopListsHoldAtMostTenRows) {
  std::string page = "<body>";
  for (int k = 0; k < 30; ++k) page += "w" + std::string(1, char('a' + k % 26)) + std::to_string(k) + " ";
  const PageFacts facts = Examine(page, {});
  EXPECT_EQ(facts.wordCount, 30);
  EXPECT_EQ(facts.words.size(), kTopCount);
  EXPECT_EQ(facts.pairs.size(), kTopCount);
  EXPECT_EQ(facts.triples.size(), kTopCount);
  EXPECT_EQ(facts.allWords.size(), 30u);
}

struct RealPage {
  const char* file;  // under the corpus's pages folder
  std::string description, keywords;
};

// Values published with the pages (or read off them by hand): meta tags in capitals, with
// content before name, twice, with references and with non-ASCII letters.
TEST(PageFacts, RealPagesGiveTheirMetaValues) {
  // SITECHECK_TESTS_CORPUS_DIR comes from the build; when the folder is missing the test is
  // skipped rather than failed.
  const std::filesystem::path corpus = SITECHECK_TESTS_CORPUS_DIR "/pages";
  if (!std::filesystem::is_directory(corpus)) GTEST_SKIP() << "no corpus beside the repository";
  const RealPage pages[] = {
      {"metainspector/meta_tags.response", "the description", "one, two, three"},
      {"metainspector/pagerankalert.com.response",
       "Track your PageRank(TM) changes and receive alerts by email",
       "pagerank, seo, optimization, google"},
      {"python-goose/test_elmondo1.html",
       "Detenida en Francia Izaskun Lesaka Izaskun Lesaka pas\u00f3 a la c\u00fapula tras la "
       "detenci\u00f3n de Ata. Su pareja y lugarteniente, Joseba Iturbe, tambi\u00e9n ha sido "
       "detenido.",
       "Detenida, Francia, Izaskun, Lesaka, Espa\u00f1a"},
      {"python-goose/test_cbslocal.html",
       "Boomer &amp; Craig were thrilled to welcome an American Hero into the Allstate Studio, as "
       "Kelly Malloy stopped-by and was given the royal treatment she deserved...",
       "vibNews"},
  };
  for (const RealPage& page : pages) {
    // Opened in binary mode so that line ends and non-ASCII bytes reach Examine unchanged.
    std::ifstream in(corpus / page.file, std::ios::binary);
    ASSERT_TRUE(in) << page.file;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    const PageFacts facts = Examine(bytes, density::DesignCommonWords());
    // The file name follows each failure, so the page whose value differs is named.
    EXPECT_EQ(facts.description, page.description) << page.file;
    EXPECT_EQ(facts.keywords, page.keywords) << page.file;
  }
}

}  // namespace
}  // namespace sitecheck
