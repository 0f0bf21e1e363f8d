// The word scan: small pages whose rows are worked out by hand, a second Begin, and the scan
// against its slow transcription on generated and real pages.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "Density.h"
#include "SlowScan.h"
#include "TestSupport.h"

namespace {

using density::Row;
using density::Rows;

std::string Show(const Rows& rows) {
  std::string out;
  for (const Row& r : rows) out += (out.empty() ? "" : " ") + r.word + "=" + std::to_string(r.count);
  return out;
}

Rows ScanOnce(const std::string& bytes,
              const std::vector<std::string>& common = density::DesignCommonWords()) {
  density::Page page = density::LoadPage(bytes);
  density::Scan(page, common);
  return page.rows;
}

struct PageCase {
  const char* name;
  std::string page;
  std::string rows;
};

TEST(DensityScan, SmallPagesUnderTheDesignCommonWords) {
  const PageCase cases[] = {
      {"cat CAT dog", "<body>The cat, the CAT; the dog.</body>", "cat=2 dog=1"},
      {"hyphen joins, apostrophe splits", "<body>e-mail don't e-mail</body>", "e-mail=2 don=1 t=1"},
      // "</body>" loses its slash, so what follows it is not cut off.
      {"text after the body", "<body>stay</body> after", "stay=1 after=1"},
      // Tags go without a trace, so the title joins the page's last word unless a blank
      // stands between them.
      {"title joins the last word", "<title>Cat</title><body>the cat</body>", "catcat=1"},
      // Line breaks are dropped, joining the words around them.
      {"line break joins", "<body>big\r\ncat big\ncat</body>", "bigcat=2"},
      {"title counted once", "<html><title>Hello World</title><body>hello </body></html>",
       "hello=2 world=1"},
      // The title is appended after the punctuation pass, so its own punctuation stays.
      {"title keeps its punctuation", "<title>Cats, dogs</title><body>cats </body>",
       "cats=1 cats,=1 dogs=1"},
      // Tags whose attributes held punctuation are still removed.
      {"attributes with punctuation", "<body><a href=\"http://x.org/a?b=c\">link</a></body>",
       "link=1"},
      {"common words ignore case", "<body>To TO to top Top</body>", "top=2"},
      // In the page an entity loses its "&" and ";"; in the title, appended after that pass,
      // a decoded &quot; starts a quoted field, which may hold blanks.
      {"entities in the page", "<body>&quot;x&quot; &amp;</body>", "quot=2 x=1 amp=1"},
      {"quoted field", "<title>x &quot;New York&quot; y</title><body></body>",
       "x=1 new york=1 y=1"},
      {"doubled quote inside", "<title>&quot;a&quot;&quot;b&quot;</title><body></body>",
       "a\"b=1"},
      {"empty quoted field", "<title>&quot;&quot; z</title><body></body>", "=1 z=1"},
      {"letters above ASCII kept", "<body>\xC3\x89T\xC3\x89 \xC3\xA9t\xC3\xA9</body>",
       "\xC3\x89t\xC3\x89=1 \xC3\xA9t\xC3\xA9=1"},
      {"Windows-1252 page", "<body>caf\xE9 CAF\xC9</body>", "caf\xC3\xA9=1 caf\xC3\x89=1"},
      {"text ends at a NUL", std::string("<body>one\0two</body>", 20), "one=1"},
      {"nothing but common words", "<body>the a THE</body>", ""},
  };
  for (const PageCase& c : cases) EXPECT_EQ(Show(ScanOnce(c.page)), c.rows) << c.name;
}

TEST(DensityScan, EqualCountsKeepTheirOrderOfFirstAppearance) {
  EXPECT_EQ(Show(ScanOnce("<body>d c b a2 c b d d b</body>", {})), "d=3 b=3 c=2 a2=1");
}

TEST(DensityScan, AnEmptyOrUserCommonWordList) {
  EXPECT_EQ(Show(ScanOnce("<body>The the cat</body>", {})), "the=2 cat=1");
  EXPECT_EQ(Show(ScanOnce("<body>The the cat</body>", {"CAT"})), "the=2");
  // An empty entry leaves out empty quoted fields only.
  EXPECT_EQ(Show(ScanOnce("<title>&quot;&quot; z</title><body></body>", {""})), "z=1");
}

TEST(DensityScan, SecondBeginAddsEveryCountAgainAndTheTitleOnceMore) {
  density::Page page = density::LoadPage("<title>Cat, Dog</title><body>the cat</body>");
  ASSERT_EQ(page.title, "Cat, Dog");
  density::Scan(page, density::DesignCommonWords());
  EXPECT_EQ(Show(page.rows), "catcat,=1 dog=1");
  density::Scan(page, density::DesignCommonWords());
  // The first title lost its comma in the second pass and joins the second one.
  EXPECT_EQ(Show(page.rows), "dog=2 catcat,=1 catcat=1 dogcat,=1");
  Rows slow;
  std::string source = density::LoadPage("<title>Cat, Dog</title><body>the cat</body>").source;
  slowscan::Scan(source, "Cat, Dog", density::DesignCommonWords(), slow);
  slowscan::Scan(source, "Cat, Dog", density::DesignCommonWords(), slow);
  EXPECT_EQ(Show(page.rows), Show(slow));
}

TEST(DensityScan, ProgressEndsFullAndTheSourceKeepsItsChanges) {
  density::Page page = density::LoadPage("<body>a.b</body>");
  std::vector<int> seen;
  density::Scan(page, {}, [&](int p) { seen.push_back(p); });
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), 5);
  EXPECT_EQ(seen.back(), 100);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_EQ(page.source.find('.'), std::string::npos);
  EXPECT_NE(page.source.find("< body>"), std::string::npos);
}

// Pages made of the pieces that make the steps disagree when one is wrong.
std::string GeneratePage(std::mt19937_64& rng) {
  static const std::vector<std::string> pieces = {
      "The", "the", "CAT", "cat", "Cat's", "to", "TO", "top", "e-mail", "x.y", "a,b", "\"q\"",
      "&quot;", "&quot;&quot;", "&amp;", "&lt;b&gt;", "&eacute;t&eacute;", "&nbsp;", "&#37;",
      "<b>", "</b>", "<p class=x>", "<br>", "</div>", "<a href='u?v=w'>", "</a>", "<body>",
      "</body>", "<title>", "</title>", "\r\n", "\n", "\r", " ", " ", " ", "  ", "\t", "!",
      "?", "(", ")", "[x]", "{y}", "_", "=", "+", "\\", "/", "|", "@", "#", "$", "%", "^",
      "*", ";", ":", "\xC3\xA9", "\xE9", "caf\xC3\xA9", "Zz", "zZ", "word", "WORD", "-", "<",
      ">"};
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 400);
  std::string page;
  for (int n = length(rng); n > 0; --n) page += pieces[pick(rng)];
  return page;
}

void ExpectSameAsSlow(const std::string& bytes, const std::vector<std::string>& common,
                      const std::string& what) {
  density::Page page = density::LoadPage(bytes);
  std::string slowSource = page.source;
  Rows slow;
  for (int begin = 0; begin < 2; ++begin) {
    density::Scan(page, common);
    slowscan::Scan(slowSource, page.title, common, slow);
    ASSERT_EQ(page.rows, slow) << what << ", Begin " << begin + 1;
    if (begin == 0) {
      // The one-Begin path that works in the page's own buffer.
      std::string title;
      ASSERT_EQ(density::ScanLoaded(bytes, common, title), slow) << what;
      ASSERT_EQ(title, page.title) << what;
    }
  }
}

TEST(DensityScan, SameAsTheSlowStepsOnGeneratedPages) {
  std::mt19937_64 rng(20261215);
  const std::vector<std::vector<std::string>> lists = {
      density::DesignCommonWords(), {}, {"CAT", "", "x", "e-mail", "Top"}};
  for (int i = 0; i < 600; ++i) {
    std::string page = GeneratePage(rng);
    ExpectSameAsSlow(page, lists[std::size_t(i) % lists.size()], "page " + std::to_string(i));
  }
}

// Words that share their first eight bytes or differ only past them, quoted fields, and every
// kind of blank, laid across the 64-byte blocks the word scan looks at.
TEST(DensityScan, CountedTextSameAsTheSlowSplit) {
  static const std::vector<std::string> pieces = {
      "abcdefgh", "abcdefghi", "abcdefghij", "ABCDEFGHIJ", "abcdefghIJ", "abcdefgi", "abcdefg",
      "a", "b", "xyzxyzxyzxyzxyzxyz1", "xyzxyzxyzxyzxyzxyz2", "\"q q\"", "\"\"", "\"a\"\"b\"",
      "\"open", "x\"y", " ", " ", "  ", "\t", "\r\n", "\x01", "\x1F", "!", "\xC3\xA9t\xC3\xA9",
      "\xE9", "the", "THE", std::string(70, 'w'), std::string(70, 'w') + "v"};
  std::mt19937_64 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
  std::uniform_int_distribution<int> length(0, 300);
  const std::vector<std::vector<std::string>> lists = {
      density::DesignCommonWords(), {}, {"ABCDEFGH", "abcdefghij", "q q"}};
  for (int k = 0; k < 400; ++k) {
    std::string text;
    for (int n = length(rng); n > 0; --n) text += pieces[pick(rng)];
    const auto& common = lists[std::size_t(k) % lists.size()];
    Rows slow;
    slowscan::CountWords(text, common, slow);
    Rows fast;
    std::string scratch = text;
    density::CountWords(scratch, common, fast);
    ASSERT_EQ(fast, slow) << "text " << k << ": " << text;
  }
  // Thousands of words of one length that share their first eight bytes, so that looking one
  // up passes the others' places in the table.
  std::string text;
  std::uniform_int_distribution<int> number(0, 2999);
  for (int k = 0; k < 6000; ++k) text += "sameheadword" + std::to_string(1000 + number(rng)) + " ";
  Rows slow;
  slowscan::CountWords(text, {}, slow);
  Rows fast;
  density::CountWords(text, {}, fast);
  EXPECT_EQ(fast, slow);
}

TEST(DensityScan, SameAsTheSlowStepsOnRealPages) {
  const auto pages = htmltest::CorpusPages();
  if (pages.empty()) GTEST_SKIP() << "no pages under " << htmltest::CorpusDir();
  for (const auto& path : pages)
    ExpectSameAsSlow(htmltest::ReadFile(path), density::DesignCommonWords(), path.string());
}

}  // namespace
