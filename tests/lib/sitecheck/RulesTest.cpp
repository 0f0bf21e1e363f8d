// The page rules and the site's tables worked out from a hand-made site.
#include "SiteFixture.h"

#include <gtest/gtest.h>

namespace sitecheck {
namespace {

using Texts = std::vector<std::string>;
using fixture::SmallSite;

struct ProblemCase {
  std::size_t page;
  Texts problems;
};

class PageProblems : public ::testing::TestWithParam<ProblemCase> {};

TEST_P(PageProblems, AreListedInRuleOrder) {
  SiteReport site = SmallSite();
  Summarize(site);
  EXPECT_EQ(site.pages[GetParam().page].problems, GetParam().problems)
      << site.pages[GetParam().page].address;
}

INSTANTIATE_TEST_SUITE_P(
    SmallSite, PageProblems,
    ::testing::Values(
        ProblemCase{0,
                    {"title duplicate", "broken link: missing.html", "broken link: gone.html",
                     "broken link: http://example.net/"}},
        ProblemCase{1,
                    {"title duplicate", "description missing", "no h1", "2 images without alt",
                     "broken link: missing.html"}},
        ProblemCase{2,
                    {"title longer than 60 characters", "description longer than 160 characters",
                     "more than one h1", "1 image without alt",
                     "broken link: about.html#team"}},
        ProblemCase{3, {"status 404"}},
        ProblemCase{4, {}}));

TEST(SiteTables, BrokenLinksNameEveryPageHoldingThem) {
  SiteReport site = SmallSite();
  Summarize(site);
  const std::map<std::string, Texts> broken = {
      {"about.html#team", {"long.html"}},
      {"gone.html", {"index.html"}},
      {"http://example.net/", {"index.html"}},
      {"missing.html", {"index.html", "about.html"}}};
  EXPECT_EQ(site.brokenLinks, broken);
  EXPECT_EQ(site.redirects, (std::map<std::string, std::string>{
                                {"http://example.org/old", "http://example.org/new"}}));
}

TEST(SiteTables, DuplicatesCountOnlyExaminedPagesWithAValue) {
  SiteReport site = SmallSite();
  site.pages[3].facts.description = "Welcome";  // a 404 page's value is no duplicate
  Summarize(site);
  EXPECT_EQ(site.duplicateTitles, (std::map<std::string, Texts>{{"Home", {"index.html", "about.html"}}}));
  EXPECT_TRUE(site.duplicateDescriptions.empty());
}

TEST(SiteTables, OrphansAreFolderPagesNoOtherPageLinksTo) {
  SiteReport site = SmallSite();
  // fine.html is linked by nobody; about.html links itself, which does not count, but index.html
  // links it too. The start page is never an orphan.
  Summarize(site);
  EXPECT_EQ(site.orphans, Texts{"fine.html"});

  site.pages[0].linksOut.push_back("/srv/site/fine.html");  // a folder link written as the file's path
  Summarize(site);
  EXPECT_EQ(site.orphans, Texts{});

  site.folder = false;
  site.pages[0].linksOut.clear();
  Summarize(site);
  EXPECT_EQ(site.orphans, Texts{}) << "a web site has no orphans that a crawl could find";
}

TEST(SiteTables, StatusCountsHoldPagesAndOtherCheckedAddresses) {
  SiteReport site = SmallSite();
  Summarize(site);
  // Pages: four 200 and one 404; then missing.html (404), the redirecting address (200) and
  // the one that timed out (0); the skipped one is not counted.
  EXPECT_EQ(site.statusCounts, (std::map<int, int>{{0, 1}, {200, 5}, {404, 2}}));
}

TEST(SiteTables, SiteWordsAreExactSumsOfEveryPageRow) {
  SiteReport site = SmallSite();
  // A word below each page's top lists still counts for the site.
  site.pages[0].facts.wordCount = 10;
  site.pages[0].facts.allWords = {{"apple", 3}, {"pear", 1}};
  site.pages[1].facts.wordCount = 10;
  site.pages[1].facts.allWords = {{"pear", 5}, {"fig", 3}};
  site.pages[1].facts.allPairs = {{"pear fig", 2}};
  Tally(site, site.pages[1].facts);  // as the crawl does; the page keeps no rows
  EXPECT_TRUE(site.pages[1].facts.allWords.empty());
  Summarize(site);
  const std::vector<Count> words = {{"pear", 6, 30.0}, {"apple", 3, 15.0}, {"fig", 3, 15.0}};
  EXPECT_EQ(site.words, words);
  EXPECT_EQ(site.pairs, (std::vector<Count>{{"pear fig", 2, 10.0}}));
  EXPECT_TRUE(site.triples.empty());
}

TEST(SiteTables, SumsStayExactAsTheirTableGrows) {
  RowSums sums;
  for (int round = 0; round < 2; ++round)
    for (int k = 0; k < 5000; ++k) sums.Add("phrase number " + std::to_string(k), k + 1);
  ASSERT_EQ(sums.Size(), 5000u);
  for (int k = 0; k < 5000; ++k) {
    EXPECT_EQ(sums.Rows()[std::size_t(k)].word, "phrase number " + std::to_string(k));
    EXPECT_EQ(sums.Rows()[std::size_t(k)].count, 2 * (k + 1));
  }
  sums.Add("phrase number 0", -1);  // back to one: dropped with the rows counted once
  sums.DropSingles();
  EXPECT_EQ(sums.Size(), 4999u);
  sums.Add("phrase number 1", 1);
  EXPECT_EQ(sums.Rows()[0].count, 5);
}

}  // namespace
}  // namespace sitecheck
