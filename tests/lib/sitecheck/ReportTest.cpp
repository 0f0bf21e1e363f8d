// The reports of a small site: the listing, JSON lines and CSV files exactly, and the HTML
// report's escaping and self-containment (tests/lib/sitecheck/browser opens it in a browser).
#include "FileIo.h"
#include "FileTestSupport.h"
#include "SiteFixture.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>

namespace sitecheck {
namespace {

using fixture::Link;
using fixture::Page;
using filetest::Read;

// A fresh folder, removed with what it holds.
class TempDir {
 public:
  // mkdtemp fills in the XXXXXX in the writable buffer and creates the folder. If it fails, path_
  // stays empty.
  TempDir() {
    std::string path = (std::filesystem::temp_directory_path() / "sitecheck-XXXXXX").string();
    if (mkdtemp(path.data())) path_ = path;
  }
  // The error_code form of remove_all keeps the destructor from throwing; an empty path means no
  // folder was made, so nothing is removed.
  ~TempDir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Two pages: one with a broken link and words, one with a title that needs quoting and escaping.
SiteReport TinySite() {
  // Summarize runs last, once every page and link target is in place.
  SiteReport site;
  site.start = "site";
  site.folder = true;
  site.pages.push_back(Page("index.html", 200, "Home", "Fruit, \"fresh\"", 1,
                            {"b.html", "x.html"}));
  site.pages[0].facts.wordCount = 4;
  site.pages[0].facts.words = {{"apple", 3, 75.0}};
  site.pages[0].facts.allWords = {{"apple", 3}, {"pear", 1}};
  // The second page's title holds a tab, a backslash and byte 0x01 to test each report's escaping,
  // and its empty description is reported as missing.
  site.pages.push_back(Page("b.html", 200, "Tab\there \\ \x01", "", 1, {"index.html"}));
  site.links.emplace("b.html", Link("b.html", true, 200));
  site.links.emplace("index.html", Link("index.html", true, 200));
  // x.html answers 404, so index.html, which links to it, gets the site's one broken link.
  site.links.emplace("x.html", Link("x.html", true, 404));
  Summarize(site);
  return site;
}

// Control bytes in the title show as \xNN while the backslash stays single. Site words give apple
// 3 and pear 1 out of 4, hence 75.00% and 25.00%.
TEST(Reports, ListingHasEverySection) {
  EXPECT_EQ(Listing(TinySite()),
            "Audit of site: 2 pages, 3 link targets\n"
            "\n"
            "Pages\n"
            "  200  index.html  \"Home\"  (4 words)\n"
            "      broken link: x.html\n"
            "  200  b.html  \"Tab\\x09here \\ \\x01\"  (0 words)\n"
            "      description missing\n"
            "\n"
            "Broken links\n"
            "  x.html  (404)\n"
            "      index.html\n"
            "\n"
            "Redirects\n"
            "  none\n"
            "\n"
            "Duplicate titles\n"
            "  none\n"
            "\n"
            "Duplicate descriptions\n"
            "  none\n"
            "\n"
            "Orphan pages\n"
            "  none\n"
            "\n"
            "Site words\n"
            "  apple  3  75.00%\n"
            "  pear  1  25.00%\n"
            "\n"
            "Site two-word phrases\n"
            "  none\n"
            "\n"
            "Site three-word phrases\n"
            "  none\n"
            "\n"
            "Status: 200: 2, 404: 1; 1 broken links\n");
}

TEST(Reports, JsonLinesArePagesThenASummary) {
  EXPECT_EQ(
      JsonLines(TinySite()),
      "{\"address\":\"index.html\",\"depth\":0,\"status\":200,\"error\":\"\",\"redirect\":\"\","
      "\"bytes\":0,\"title\":\"Home\",\"description\":\"Fruit, \\\"fresh\\\"\",\"keywords\":\"\","
      "\"h1\":1,\"words\":4,\"imagesWithoutAlt\":0,"
      "\"topWords\":[{\"text\":\"apple\",\"count\":3,\"density\":75.00}],\"topPairs\":[],"
      "\"topTriples\":[],\"links\":[{\"target\":\"b.html\",\"status\":200,\"internal\":true,"
      "\"broken\":false},{\"target\":\"x.html\",\"status\":404,\"internal\":true,"
      "\"broken\":true}],\"problems\":[\"broken link: x.html\"]}\n"
      "{\"address\":\"b.html\",\"depth\":0,\"status\":200,\"error\":\"\",\"redirect\":\"\","
      "\"bytes\":0,\"title\":\"Tab\\u0009here \\\\ \\u0001\",\"description\":\"\","
      "\"keywords\":\"\",\"h1\":1,\"words\":0,\"imagesWithoutAlt\":0,\"topWords\":[],"
      "\"topPairs\":[],\"topTriples\":[],\"links\":[{\"target\":\"index.html\",\"status\":200,"
      "\"internal\":true,\"broken\":false}],\"problems\":[\"description missing\"]}\n"
      "{\"summary\":{\"start\":\"site\",\"folder\":true,\"pages\":2,\"linkTargets\":3,"
      "\"brokenLinks\":[{\"target\":\"x.html\",\"reason\":\"404\",\"pages\":[\"index.html\"]}],"
      "\"redirects\":[],\"duplicateTitles\":[],\"duplicateDescriptions\":[],\"orphans\":[],"
      "\"words\":[{\"text\":\"apple\",\"count\":3,\"density\":75.00},{\"text\":\"pear\","
      "\"count\":1,\"density\":25.00}],\"pairs\":[],\"triples\":[],"
      "\"statusCounts\":{\"200\":2,\"404\":1},\"seconds\":0.000}}\n");
}

// The lone byte 0xE9 is not valid UTF-8, so the title is read as Windows-1252 and written as UTF-8
// é in both the JSON and the listing.
TEST(Reports, TextThatIsNotUtf8IsReadAsWindows1252) {
  SiteReport site = TinySite();
  site.pages[0].facts.title = "Caf\xE9";
  const std::string json = JsonLines(site);
  EXPECT_NE(json.find("\"title\":\"Caf\xC3\xA9\""), std::string::npos);
  EXPECT_NE(Listing(site).find("\"Caf\xC3\xA9\""), std::string::npos);
}

// Rows end with \r\n. Only fields holding a comma or a quote are quoted, with inner quotes
// doubled, so the tab and 0x01 go out raw. Booleans are yes or no, and exactly these five files
// are written.
TEST(Reports, CsvFilesHoldTheTablesQuoted) {
  TempDir dir;
  const std::string folder = dir.Path() + "/tables";  // made when missing
  WriteCsv(TinySite(), folder);
  EXPECT_EQ(Read(folder + "/pages.csv"),
            "address,depth,status,error,redirect,bytes,title,description,keywords,h1,words,"
            "images_without_alt,problems\r\n"
            "index.html,0,200,,,0,Home,\"Fruit, \"\"fresh\"\"\",,1,4,0,broken link: x.html\r\n"
            "b.html,0,200,,,0,Tab\there \\ \x01,,,1,0,0,description missing\r\n");
  EXPECT_EQ(Read(folder + "/links.csv"),
            "target,internal,status,error,redirect,skipped,broken\r\n"
            "b.html,yes,200,,,,no\r\n"
            "index.html,yes,200,,,,no\r\n"
            "x.html,yes,404,,,,yes\r\n");
  EXPECT_EQ(Read(folder + "/broken.csv"),
            "target,reason,page\r\nx.html,404,index.html\r\n");
  EXPECT_EQ(Read(folder + "/problems.csv"),
            "page,problem\r\nindex.html,broken link: x.html\r\nb.html,description missing\r\n");
  EXPECT_EQ(Read(folder + "/words.csv"),
            "kind,text,count,density\r\nword,apple,3,75.00\r\nword,pear,1,25.00\r\n");
  EXPECT_EQ(filetest::Names(folder), (std::vector<std::string>{"broken.csv", "links.csv",
                                                               "pages.csv", "problems.csv",
                                                               "words.csv"}));
}

// A plain file stands where the folder's parent should be, so the folder cannot be made, and the
// FileError message must name the folder path that was asked for.
TEST(Reports, CsvFolderThatCannotBeMadeNamesIt) {
  TempDir dir;
  const std::string file = dir.Path() + "/plain";
  filetest::Write(file, "x");
  try {
    WriteCsv(TinySite(), file + "/tables");
    FAIL() << "no error";
  } catch (const fileio::FileError& error) {
    EXPECT_NE(std::string(error.what()).find(file + "/tables"), std::string::npos) << error.what();
  }
}

// <, >, " and & are escaped but ' is not, in the title, the address attribute and the start name
// alike.
TEST(Reports, HtmlReportEscapesEveryValueAndLoadsNothing) {
  SiteReport site = TinySite();
  site.start = "<b>site</b>";
  site.pages[1].facts.title = "<script>alert(1)</script> \"quoted\" & 'single'";
  site.pages[1].address = "x\" onmouseover=\"alert(2)";
  const std::string html = HtmlReport(site);
  EXPECT_NE(html.find("&lt;script&gt;alert(1)&lt;/script&gt; &quot;quoted&quot; &amp; 'single'"),
            std::string::npos);
  EXPECT_NE(html.find("x&quot; onmouseover=&quot;alert(2)"), std::string::npos);
  EXPECT_NE(html.find("Site audit of &lt;b&gt;site&lt;/b&gt;"), std::string::npos);
  // One script, the report's own; no attribute that would load or lead anywhere.
  EXPECT_EQ(html.find("<script"), html.rfind("<script"));
  // None of these substrings may appear anywhere in the report, text included, so it holds no
  // address, import or url() value.
  for (const char* attribute : {"src=", "href=", "http:", "https:", "@import", "url("})
    EXPECT_EQ(html.find(attribute), std::string::npos) << attribute;
  // The page also declares default-src 'none' as its content policy, so a browser loads nothing
  // for it.
  EXPECT_NE(html.find("Content-Security-Policy\" content=\"default-src 'none'"), std::string::npos);
}

}  // namespace
}  // namespace sitecheck
