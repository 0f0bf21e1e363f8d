// Real input: stored result pages give their results through the filter, and the meta cut and
// colouring agree with their step-by-step transcriptions on generated and real pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "HTMLLinkParser.h"
#include "FileTestSupport.h"
#include "Serp.h"
#include "SlowSerp.h"

namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

// The folder comes from a build definition; each test skips when the folders it reads do not
// exist.
const fs::path kCorpus = SERP_TESTS_CORPUS_DIR;

using filetest::Read;

// The page's links as a browser follows them, character references decoded.
Strings Hyperlinks(std::string page) {
  // The page is taken by value because ParseInPlace changes it, which leaves the caller's copy
  // intact.
  html::THTMLLinkParser parser;
  parser.ParseInPlace(page);
  Strings links = parser.Parsed.Hyperlinks;
  for (std::string& link : links) link = serp::DecodeCharacterReferences(link);
  return links;
}

// The addresses that follow each occurrence of marker up to the next double quote or blank:
// how the page itself marks its organic results.
Strings Marked(const std::string& page, const std::string& marker) {
  // When no quote or blank follows, find_first_of gives npos and substr takes the rest of the
  // page; the search resumes one byte after each hit.
  Strings out;
  for (std::size_t at = page.find(marker); at != std::string::npos; at = page.find(marker, at + 1)) {
    const std::size_t from = at + marker.size();
    out.push_back(
        serp::DecodeCharacterReferences(page.substr(from, page.find_first_of("\" ", from) - from)));
  }
  return out;
}

// The elements of part must appear in whole in the same order, each one after the previous match;
// an empty part is always a subsequence, and repeated strings need separate occurrences.
bool IsSubsequence(const Strings& part, const Strings& whole) {
  auto it = whole.begin();
  for (const std::string& s : part) {
    it = std::find(it, whole.end(), s);
    if (it == whole.end()) return false;
    ++it;
  }
  return true;
}

TEST(StoredResultPages, FilterKeepsTheOrganicResults) {
  struct Case {
    const char* file;
    const char* organicMarker;  // empty: the page marks no organic results this simply
    std::size_t kept, keptWithPlainHttpOnly;
    const char* first;
  };
  const Case cases[] = {
      // 2010: plain http results, among them a video and a news link.
      {"jsoup_2010-01_google-ipod.html", "<h3 class=r><a href=\"", 14, 14,
       "http://www.youtube.com/results?hl=en&q=ipod&um=1&ie=UTF-8&sa=N&tab=w1"},
      // Secure results: without https counted the filter keeps nothing at all.
      {"howdoyou_2019-08_google_js.html", "<div class=\"r\"><a href=\"", 10, 0,
       "https://stackoverflow.com/questions/36845515/mouseevent-path-equivalent-in-firefox-safari"},
      {"howdoyou_2023-09_google0_js.html", "<a jsname=\"UWckNb\" href=\"", 18, 0,
       "https://stackoverflow.com/questions/11828270/how-do-i-exit-vim"},
      // Searched for "google": the organic results that name it are dropped, the rest stay.
      {"serp-parser_desktop_google.html", "", 4, 0, "https://en.wikipedia.org/wiki/Google"},
      // Pages for browsers without scripts send every result through "/url?q=".
      {"serp-parser_nojs_google-nojs.html", "", 0, 0, ""},
      {"serp-parser_nojs_old_google-nojs.html", "", 0, 0, ""},
      {"howdoyou_2019-08_google2_nojs_with_http_headers.html", "", 0, 0, ""},
      {"howdoyou_2025-03_google0_basic_urlesrc.html", "", 0, 0, ""},
  };
  if (!fs::is_directory(kCorpus / "serp")) GTEST_SKIP() << "no stored result pages";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string page = Read(kCorpus / "serp" / c.file);
    ASSERT_FALSE(page.empty());
    const Strings links = Hyperlinks(page);
    const Strings kept = serp::ResultLinks(links);
    EXPECT_EQ(kept, serp::ResultLinksOfPage(page));
    EXPECT_EQ(kept.size(), c.kept);
    if (!kept.empty()) {
      EXPECT_EQ(kept.front(), c.first);
    }
    const auto plainHttp = std::count_if(links.begin(), links.end(), [](const std::string& l) {
      return serp::IsResultLink(l) && l.find("http://") != std::string::npos;
    });
    EXPECT_EQ(static_cast<std::size_t>(plainHttp), c.keptWithPlainHttpOnly);
    // The organic addresses the page marks itself, less those not starting with "http" or naming
    // google, must number at least 10 and appear in kept in the same order.
    if (*c.organicMarker) {
      Strings organic = Marked(page, c.organicMarker);
      // The page's own groups of news and products point back to the search service.
      std::erase_if(organic, [](const std::string& u) {
        return u.rfind("http", 0) != 0 || u.find("google") != std::string::npos;
      });
      EXPECT_GE(organic.size(), 10u);
      EXPECT_TRUE(IsSubsequence(organic, kept));
    }
  }
}

TEST(StoredResultPages, AddressesAreTheOnesABrowserFollows) {
  if (!fs::is_directory(kCorpus / "serp")) GTEST_SKIP() << "no stored result pages";
  const Strings kept =
      serp::ResultLinksOfPage(Read(kCorpus / "serp" / "jsoup_2010-01_google-ipod.html"));
  // Written "detail?&amp;entry_id=54548" in the page.
  EXPECT_NE(std::find(kept.begin(), kept.end(),
                      "http://www.sfgate.com/cgi-bin/blogs/techchron/detail?&entry_id=54548"),
            kept.end());
  // No kept address may still hold an encoded ampersand.
  for (const std::string& address : kept)
    EXPECT_EQ(address.find("&amp;"), std::string::npos) << address;
}

TEST(StoredResultPages, DesktopPageKeepsTheResultsNotNamingTheSearchedWord) {
  if (!fs::is_directory(kCorpus / "serp")) GTEST_SKIP() << "no stored result pages";
  EXPECT_EQ(serp::ResultLinksOfPage(Read(kCorpus / "serp" / "serp-parser_desktop_google.html")),
            (Strings{"https://en.wikipedia.org/wiki/Google", "https://www.youtube.com/Google",
                     "https://www.facebook.com/Google", "https://twitter.com/Google"}));
}

// Builds 0 to 50 fragments around "meta", tags, line breaks, quotes, a script containing '>', and
// both byte forms of é. No fragment has an ASCII capital, so the page can be passed as already
// lowered.
std::string GeneratePage(std::mt19937_64& rng) {
  static const Strings pieces = {
      "<", ">", "<meta", "meta", "me", "ta", "m", "eta", "met", "a", "<meta name=k content=v>",
      "<link rel=metadata>", "<p>", "</p>", "<b>", "\r\n", "\n", "\r", " ", "web", "website",
      "design", "#", "##", "\"", "<script>if (a > b) x();</script>", "x", "\xC3\xA9", "\xE9"};
  std::uniform_int_distribution<int> count(0, 50), pick(0, static_cast<int>(pieces.size()) - 1);
  std::string page;
  for (int n = count(rng); n > 0; --n) page += pieces[pick(rng)];
  return page;
}

// Gives 0 to 4 words, each followed by a blank, among them a quoted phrase, empty quotes, double
// blanks and a capital "Web".
std::string GeneratePhrase(std::mt19937_64& rng) {
  static const Strings words = {"web", "website", "design", "#", "##", "meta", "a", "e",
                                "\"web design\"", "Web", "\"\"", "  ", "\xC3\xA9"};
  std::uniform_int_distribution<int> count(0, 4), pick(0, static_cast<int>(words.size()) - 1);
  std::string phrase;
  for (int n = count(rng); n > 0; --n) phrase += words[pick(rng)] + " ";
  return phrase;
}

// Both extractions must agree on tags and rest, then both span finders run on the box text built
// from the fast tags; ASSERT stops at the first difference.
void ExpectSameAsTranscription(const std::string& lowered, const std::string& phrase) {
  const serp::MetaTags fast = serp::ExtractMetaTags(lowered);
  const serp::MetaTags slow = slowserp::ExtractMetaTags(lowered);
  ASSERT_EQ(fast.tags, slow.tags);
  ASSERT_EQ(fast.rest, slow.rest);
  const std::string box = serp::MetaBoxText(fast.tags);
  ASSERT_EQ(serp::KeywordSpans(box, phrase), slowserp::KeywordSpans(box, phrase));
}

TEST(Differential, GeneratedPages) {
  // The fixed seed makes each run see the same 20000 pages and phrases, and the loop stops at the
  // first fatal failure so that the trace shows that input.
  std::mt19937_64 rng(20260115);
  for (int i = 0; i < 20000; ++i) {
    const std::string page = GeneratePage(rng);
    const std::string phrase = GeneratePhrase(rng);
    SCOPED_TRACE("page [" + page + "] phrase [" + phrase + "]");
    ExpectSameAsTranscription(page, phrase);
    if (HasFatalFailure()) return;
  }
}

// Files from both folders are sorted so that they run in a fixed order; more than half must hold
// meta tags, so with 7 files 7 / 2 = 3 and at least 4 are needed.
TEST(Differential, RealPages) {
  std::vector<fs::path> files;
  for (const char* folder : {"serp", "pages"}) {
    if (!fs::is_directory(kCorpus / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(kCorpus / folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  if (files.empty()) GTEST_SKIP() << "no stored pages";
  std::sort(files.begin(), files.end());
  std::size_t withTags = 0;
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    const std::string lowered = serp::LowerAscii(Read(file));
    ExpectSameAsTranscription(lowered, "web design \"site map\" google news # content");
    if (HasFatalFailure()) return;
    if (!serp::ExtractMetaTags(lowered).tags.empty()) ++withTags;
  }
  EXPECT_GT(withTags, files.size() / 2);
}

}  // namespace
