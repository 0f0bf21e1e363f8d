// webmaster meta run as a real process over files, standard input and a local web server.
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <string>

#include "HttpServer.h"
#include "WebmasterHarness.h"

namespace {

// Every failure message starts with this text, and the cause follows the parenthesis. Tests check
// it with rfind at position 0, which tests whether the message starts with it.
const std::string kFailure =
    "webmaster: Could not retrieve meta tags, either url is invalid, your internet isn't working "
    "or there site contains none (";

class MetaCommandTest : public ::testing::Test {
 protected:
  // Every call writes to the same page.html, so a later call replaces the earlier bytes.
  QString File(const std::string& bytes) {
    const QString path = dir.filePath(QStringLiteral("page.html"));
    WriteAll(path, bytes);
    return path;
  }
  QTemporaryDir dir;
};

// The page has capital tags, a script whose text holds '>', and a META tag broken by CR LF between
// its attributes.
const std::string kCapitals =
    "<HTML><HEAD><SCRIPT>if (a > b) go();</SCRIPT>\r\n"
    "<META NAME=\"Keywords\" CONTENT=\"Web Design, Web Site\">\r\n"
    "<META NAME=\"Description\"\r\nCONTENT=\"Sites\"></HEAD><BODY>Hi</BODY></HTML>";

TEST_F(MetaCommandTest, TagsLowerCasedOnePerLineAndTheKeywordPlaces) {
  const Outcome r = Webmaster({"meta", File(kCapitals)});
  EXPECT_EQ(r.status, 0) << r.err;
  // Tags are lower-cased. The line break inside the second tag prints as \x0A, so each tag stays
  // on one line, and the CR does not appear.
  EXPECT_EQ(r.out,
            "<meta name=\"keywords\" content=\"web design, web site\">\n"
            "<meta name=\"description\"\\x0Acontent=\"sites\">\n");
  // Highlights are [start, length] byte pairs in the first tag. "web" is at 31 and 43, then
  // "design" is at 35, so each keyword word's hits are listed together in the order the words are
  // given.
  const std::string json =
      R"({"tags":["<meta name=\"keywords\" content=\"web design, web site\">",)"
      R"("<meta name=\"description\"\ncontent=\"sites\">"],"highlights":[[31,3],[43,3],[35,6]]})"
      "\n";
  EXPECT_EQ(Webmaster({"meta", File(kCapitals), "--keywords", "web design", "--json"}).out, json);
  // With no file argument, the page is read from the second argument, which the harness gives as
  // standard input.
  EXPECT_EQ(Webmaster({"meta", "--keywords", "web design", "--json"}, kCapitals).out, json);
  // The tags are lower-cased but the keyword "Web" is not, so nothing matches and the highlights
  // are empty.
  EXPECT_EQ(Webmaster({"meta", "--keywords", "Web", "--json"}, kCapitals).out,
            json.substr(0, json.find("\"highlights\"")) + "\"highlights\":[]}\n");
}

// The page byte E9 becomes two UTF-8 bytes. Offsets count those bytes: the value starts at 15,
// after the 6-byte `<meta ` and the 9-byte `content="`. The next word starts at 15 + 5 + 1 = 21.
TEST_F(MetaCommandTest, Windows1252PageCountsUtf8Bytes) {
  const Outcome r =
      Webmaster({"meta", "--json", "--keywords", "caf\xC3\xA9"}, "<meta content=\"Caf\xE9 caf\xE9\">");
  EXPECT_EQ(r.out,
            "{\"tags\":[\"<meta content=\\\"caf\xC3\xA9 caf\xC3\xA9\\\">\"],"
            "\"highlights\":[[15,5],[21,5]]}\n");
}

TEST_F(MetaCommandTest, PageWithoutMetaTagsFails) {
  const Outcome r = Webmaster({"meta", File("<html><body>no tags of that kind</body></html>")});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err.rfind(kFailure, 0), 0u) << r.err;
}

// The charset in the Content-Type header decodes the E9 byte. The 302 from /moved is followed to
// /page, so the server sees exactly two requests.
TEST_F(MetaCommandTest, FetchesWithTheInspectorsHeadersAndFollowsRedirects) {
  HttpServer server;
  server.Answer("/page", HttpServer::Response("200 OK", "Content-Type: text/html; charset=windows-1252\r\n",
                                              "<META NAME=\"Keywords\" CONTENT=\"Caf\xE9\">"));
  server.Answer("/moved", HttpServer::Response("302 Found", "Location: /page\r\n", ""));
  const Outcome r = WebmasterServed({"meta", server.Url("/moved"), "--json", "--keywords", "caf\xC3\xA9"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"tags\":[\"<meta name=\\\"keywords\\\" content=\\\"caf\xC3\xA9\\\">\"],"
                   "\"highlights\":[[31,5]]}\n");
  ASSERT_EQ(server.Requests().size(), 2);
  const HttpServer::Request& asked = server.Requests()[0];
  EXPECT_EQ(asked.path, "/moved");
  EXPECT_EQ(asked.headers.value("accept"), "text/html, */*");
  // content-type is checked only on the first request, and only accept and user-agent are checked
  // on both.
  EXPECT_EQ(asked.headers.value("content-type"), "text/html");
  EXPECT_EQ(asked.headers.value("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
  // The redirected request keeps the headers Qt carries over on a redirect.
  const HttpServer::Request& followed = server.Requests()[1];
  EXPECT_EQ(followed.path, "/page");
  EXPECT_EQ(followed.headers.value("accept"), "text/html, */*");
  EXPECT_EQ(followed.headers.value("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
}

// The address the serp command prints, with &amp; already read as &, can be passed straight to
// meta.
TEST_F(MetaCommandTest, FetchesAResultAtTheAddressTheSerpCommandLists) {
  HttpServer server;
  server.Answer("/page?x=1&y=2",
                HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                     "<meta name=\"keywords\" content=\"right\">"));
  // A result page writes the address as "...?x=1&amp;y=2".
  const QString results =
      File("<a href=\"" + server.Url("/page?x=1&amp;y=2").toStdString() + "\">r</a>");
  const QString none = dir.filePath(QStringLiteral("none.html"));
  WriteAll(none, "");
  // serp needs two pages, and the empty second page adds no results.
  const Outcome listed = Webmaster({"serp", "x", "--page", results, "--page", none});
  ASSERT_EQ(listed.out.rfind("1\t", 0), 0u) << listed.out << listed.err;
  // This strips the leading "1\t" and the final newline, which holds only while serp prints
  // exactly one line with rank 1.
  const QString address = QString::fromStdString(listed.out.substr(2, listed.out.size() - 3));

  const Outcome r = WebmasterServed({"meta", address});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "<meta name=\"keywords\" content=\"right\">\n");
  ASSERT_EQ(server.Requests().size(), 1);
  EXPECT_EQ(server.Requests()[0].path, "/page?x=1&y=2");
}

TEST_F(MetaCommandTest, FailedFetchesGiveTheFailureTextAndTheReason) {
  HttpServer server;
  server.NeverAnswer("/silent");
  struct Case {
    QString address;
    const char* reason;
  };
  // Each case gives status 1 and the failure text, followed by something that names the cause: the
  // HTTP reason, the bad address, or the path that never answered.
  const Case cases[] = {
      {server.Url("/missing"), "Not Found"},
      {QStringLiteral("http://"), "http://"},
      // Gives up after five seconds without data.
      {server.Url("/silent"), "/silent"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address.toStdString());
    const Outcome r = WebmasterServed({"meta", c.address});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind(kFailure, 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

}  // namespace
