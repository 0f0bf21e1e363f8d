// webmaster serp run as a real process over stored result pages.
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTemporaryDir>

#include <cstring>
#include <string>

#include "HttpServer.h"
#include "WebmasterHarness.h"

namespace {

// The file is written under the given name inside a temporary folder, which lives as long as the
// test.
class SerpCommandTest : public ::testing::Test {
 protected:
  QString File(const std::string& bytes, const QString& name) {
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
  }
  QTemporaryDir dir;
};

// The folder comes from a macro set at build time. Tests that need stored pages skip when it is
// absent.
const QString kCorpus = QStringLiteral(CLI_TESTS_CORPUS_DIR "/serp/");

TEST_F(SerpCommandTest, RanksBothPagesTheSecondFromEleven) {
  // The relative /search and /url?q= links, the unquoted google link, the upper-case HTTP scheme
  // and the address without a scheme are all left out. google in a path is kept, and the repeated
  // one.example is ranked again as 3.
  const QString one = File(
      "<a href=/search?q=x>next</a><a href=\"https://one.example/\">1</a>"
      "<a href=\"/url?q=http://skip.example/\">s</a><a href=http://www.google.com/>g</a>"
      "<a href=\"http://two.example/GOOGLE\">2</a><a href=\"https://one.example/\">again</a>"
      "<a href=\"HTTP://caps.example/\">c</a><a href=\"www.bare.example\">b</a>",
      QStringLiteral("one.html"));
  const QString two = File("<a href=\"http://three.example/?a=1&b=2\">3</a>", QStringLiteral("two.html"));
  const Outcome r = Webmaster({"serp", "web design", "--page", one, "--page", two});
  EXPECT_EQ(r.status, 0) << r.err;
  // The second page starts at rank 11 even though the first page gave only three results.
  EXPECT_EQ(r.out,
            "1\thttps://one.example/\n2\thttp://two.example/GOOGLE\n3\thttps://one.example/\n"
            "11\thttp://three.example/?a=1&b=2\n");
  EXPECT_EQ(r.err, "");

  const Outcome j = Webmaster({"serp", "web design", "--page", one, "--page", two, "--json"});
  EXPECT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out,
            R"([{"rank":1,"url":"https://one.example/"},{"rank":2,"url":"http://two.example/GOOGLE"},)"
            R"({"rank":3,"url":"https://one.example/"},{"rank":11,"url":"http://three.example/?a=1&b=2"}])"
            "\n");
  // A page from standard input stands for either page.
  EXPECT_EQ(Webmaster({"serp", "x", "--page", "-", "--page", two},
                      "<a href=\"https://in.example/\">i</a>").out,
            "1\thttps://in.example/\n11\thttp://three.example/?a=1&b=2\n");
}

// After twelve results on the first page, the second page starts at 13 instead of 11.
TEST_F(SerpCommandTest, AFirstPageOfMoreThanTenHasTheSecondGoOnFromItsLastRank) {
  std::string many;
  for (int i = 1; i <= 12; ++i)
    many += "<a href=\"https://r" + std::to_string(i) + ".example/\">r</a>";
  const QString one = File(many, QStringLiteral("one.html"));
  const QString two =
      File("<a href=\"https://s1.example/\">1</a><a href=\"https://s2.example/\">2</a>",
           QStringLiteral("two.html"));
  const Outcome r = Webmaster({"serp", "x", "--page", one, "--page", two});
  EXPECT_EQ(r.status, 0) << r.err;
  std::string expected;
  for (int i = 1; i <= 12; ++i)
    expected += std::to_string(i) + "\thttps://r" + std::to_string(i) + ".example/\n";
  expected += "13\thttps://s1.example/\n14\thttps://s2.example/\n";
  EXPECT_EQ(r.out, expected);
}

TEST_F(SerpCommandTest, AddressesAreTheOnesABrowserFollows) {
  // &amp; and &#233; are decoded, the second as UTF-8 bytes. As browsers do in attribute values,
  // "&copy" followed by "=" is kept as written.
  const QString page = File(
      "<a href=\"https://a.example/p?x=1&amp;y=2\">a</a>"
      "<a href=\"https://b.example/?q=caf&#233;&copy=1\">b</a>",
      QStringLiteral("p.html"));
  const QString empty = File("", QStringLiteral("e.html"));
  EXPECT_EQ(Webmaster({"serp", "x", "--page", page, "--page", empty}).out,
            "1\thttps://a.example/p?x=1&y=2\n2\thttps://b.example/?q=caf\xC3\xA9&copy=1\n");
  EXPECT_EQ(Webmaster({"serp", "x", "--page", page, "--page", empty, "--json"}).out,
            "[{\"rank\":1,\"url\":\"https://a.example/p?x=1&y=2\"},"
            "{\"rank\":2,\"url\":\"https://b.example/?q=caf\xC3\xA9&copy=1\"}]\n");
}

TEST_F(SerpCommandTest, AddressesAreTerminalSafe) {
  const QString page = File("<a href=\"https://x.example/\x1B[2J\x7F\">x</a>", QStringLiteral("p.html"));
  const QString empty = File("", QStringLiteral("e.html"));
  const Outcome r = Webmaster({"serp", "x", "--page", page, "--page", empty});
  EXPECT_EQ(r.out, "1\thttps://x.example/\\x1B[2J\\x7F\n");
  const Outcome j = Webmaster({"serp", "x", "--page", page, "--page", empty, "--json"});
  EXPECT_EQ(j.out, "[{\"rank\":1,\"url\":\"https://x.example/\\u001b[2J\\u007f\"}]\n");
}

TEST_F(SerpCommandTest, StoredResultPages) {
  if (!QFile::exists(kCorpus)) GTEST_SKIP() << "no stored result pages";
  // Secure results are kept; pages that route every result through "/url?q=" give none.
  const Outcome r = Webmaster({"serp", "vim", "--page", kCorpus + "howdoyou_2023-09_google0_js.html",
                               "--page", kCorpus + "serp-parser_nojs_google-nojs.html"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.substr(0, r.out.find('\n')), "1\thttps://stackoverflow.com/questions/11828270/how-do-i-exit-vim");
  // 18 lines in all, which the existing comment puts down to the first page alone.
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 18);

  const Outcome both = Webmaster({"serp", "x", "--page", kCorpus + "serp-parser_desktop_google.html",
                                  "--page", kCorpus + "jsoup_2010-01_google-ipod.html"});
  EXPECT_EQ(both.status, 0) << both.err;
  // The first page's last result is rank 4, and the second page still starts at 11 and reaches
  // rank 24.
  EXPECT_NE(both.out.find("4\thttps://twitter.com/Google\n11\thttp://www.youtube.com/"), std::string::npos)
      << both.out;
  EXPECT_NE(both.out.find("\n24\thttp://ipodlinux.org/\n"), std::string::npos);
}

// Every case exits with 2 and prints nothing. A bare host with a port passes the --host check.
// Exactly two --page options are needed. --db requires --record. The searxng engine with neither
// --host nor --page is refused. The case without a keyword expects the empty message, which any
// error text contains.
TEST_F(SerpCommandTest, Misuse) {
  const QString page = File("", QStringLiteral("p.html"));
  struct Case {
    QStringList args;
    const char* message;
  };
  const Case cases[] = {
      {{"serp", "x", "--host", "a.test/path?q="}, "--host takes a host name"},
      {{"serp", "x", "--host", "ftp://a.test"}, "--host takes a host name"},
      {{"serp", "x", "--timeout", "0"}, "--timeout takes a whole number"},
      {{"serp", "", "--host", "127.0.0.1:1"}, "You must have a keyword to search for"},
      {{"serp", "x", "--page", page}, "--page must be given twice"},
      {{"serp", "x", "--page", page, "--page", page, "--page", page}, "--page must be given twice"},
      {{"serp", "", "--page", page, "--page", page}, "You must have a keyword to search for"},
      {{"serp", "x", "--page", "-", "--page", "-"}, "cannot both come from standard input"},
      {{"serp", "--page", page, "--page", page}, ""},
      {{"serp", "x", "--page", page, "--page", page, "--db", dir.filePath("h.sqlite")},
       "--db names the file that --record writes"},
      {{"serp", "x", "--page", page, "--page", page, "--record", "--db", ""}, "--db takes a file name"},
      {{"serp", "x", "--page", page, "--page", page, "--engine", "bing"}, "--engine takes google or searxng"},
      {{"serp", "x", "--engine", "searxng"}, "--engine searxng asks the SearXNG instance"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
  }
  // A page file that cannot be read is a run failure with status 1, not a usage error, and the
  // error names the file.
  const Outcome missing = Webmaster({"serp", "x", "--page", page, "--page", dir.filePath("none.html")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none.html"), std::string::npos) << missing.err;
}

// Without stored pages the result pages come from the search host through the browser engine,
// which runs their scripts.
TEST_F(SerpCommandTest, LoadsResultPagesFromTheHostThroughTheBrowserEngine) {
  const QString stored = kCorpus + "howdoyou_2023-09_google0_js.html";
  QFile real(stored);
  // Without the stored page there is nothing to serve as the second page, so the test skips.
  if (!real.open(QIODevice::ReadOnly)) GTEST_SKIP() << "no corpus at " << stored.toStdString();
  HttpServer server;
  // The results of the first page exist only once its script has run.
  server.Answer("/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=web%20%26%20design",
                HttpServer::Response("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                                     "<html><body><script>\n"
                                     "for (const u of ['https://made.example/1', '/local',\n"
                                     "    'https://www.google.com/x', 'https://made.example/1'])\n"
                                     "  document.body.insertAdjacentHTML('beforeend',\n"
                                     "      '<a href=\"' + u + '\">r</a>');\n"
                                     "</script></body></html>"));
  // The second page's path puts q first and adds start=10&sa=N. "web & design" is encoded with %20
  // for the blanks and %26 for the ampersand.
  server.Answer("/search?q=web%20%26%20design&hl=en&lr=&ie=UTF-8&oe=UTF-8&start=10&sa=N",
                HttpServer::Response("200 OK", "Content-Type: text/html; charset=utf-8\r\n",
                                     real.readAll()));
  const QString host = server.Url("").mid(int(std::strlen("http://")));
  const Outcome r = WebmasterServed({"serp", "web & design", "--host", host});
  ASSERT_EQ(r.status, 0) << r.err;

  // The engine's copy of the stored page keeps the links the stored page gives.
  const Outcome offline = Webmaster({"serp", "x", "--page", File("", "none.html"), "--page", stored});
  ASSERT_EQ(offline.status, 0) << offline.err;
  ASSERT_FALSE(offline.out.empty());
  // The script's links give 1 and 2: /local and the google address are left out, and the repeated
  // address is kept. Both runs read the stored page as the second page, so its lines match from
  // rank 11 unchanged.
  EXPECT_EQ(r.out, "1\thttps://made.example/1\n2\thttps://made.example/1\n" + offline.out);
  // Besides the two result pages the engine asks for what the pages refer to.
  QList<QByteArray> searches;
  for (const HttpServer::Request& request : server.Requests())
    if (request.path.startsWith("/search")) searches.push_back(request.path);
  EXPECT_EQ(searches, (QList<QByteArray>{"/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=web%20%26%20design",
                                         "/search?q=web%20%26%20design&hl=en&lr=&ie=UTF-8&oe=UTF-8&start=10&sa=N"}));
}

TEST_F(SerpCommandTest, HostThatCannotBeReachedGivesTheConnectionMessage) {
  HttpServer server;
  server.NeverAnswer("/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=x");
  QTcpServer closed;
  // Port 0 picks a free port, and closing the listener right away makes connections to it be
  // refused.
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString refused = QStringLiteral("127.0.0.1:%1").arg(closed.serverPort());
  closed.close();
  struct Case {
    QStringList args;
    const char* reason;
  };
  const Case cases[] = {
      {{"serp", "x", "--host", refused}, "could not load http://127.0.0.1"},
      {{"serp", "x", "--host", server.Url(""), "--timeout", "1"}, "within 1 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = WebmasterServed(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("webmaster: Unable to connect to google, check your internet connection "
                          "and try again (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
}

// A SearXNG answer holding these result addresses (and an entry without an address, as
// instances give for answers and infoboxes).
QByteArray SearxngAnswer(const QStringList& urls) {
  // Each URL becomes a result entry, and one entry without a url is added last. The document is
  // written as compact JSON.
  QJsonArray results;
  for (const QString& url : urls)
    results.append(QJsonObject{{"url", url}, {"title", "t"}, {"engine", "duckduckgo"}});
  results.append(QJsonObject{{"title", "no address"}});
  return QJsonDocument(QJsonObject{{"query", "web design"},
                                   {"number_of_results", 0},
                                   {"results", results},
                                   {"answers", QJsonArray{}}})
      .toJson(QJsonDocument::Compact);
}

// This wraps a body in a 200 response that declares application/json.
QByteArray Json(const QByteArray& body) {
  return HttpServer::Response("200 OK", "Content-Type: application/json\r\n", body);
}

// SearXNG gives no fixed number of results a page: the ranks go on over both pages, in the
// answers' order, and only http and https addresses count.
TEST_F(SerpCommandTest, SearxngAnswersAreRankedOnOverBothPages) {
  HttpServer server;
  // ftp is dropped and the google address is kept, unlike on google pages. Page 2 goes on at 4
  // rather than 11, and the repeated one.example is ranked 5.
  server.Answer("/search?q=web%20design&format=json&pageno=1",
                Json(SearxngAnswer({"https://one.example/", "ftp://files.example/",
                                    "http://two.example/a?b=1&c=2", "https://www.google.com/x"})));
  server.Answer("/search?q=web%20design&format=json&pageno=2",
                Json(SearxngAnswer({"https://three.example/", "https://one.example/"})));
  const QString host = server.Url("").mid(int(std::strlen("http://")));
  const Outcome r = WebmasterServed({"serp", "web design", "--engine", "searxng", "--host", host});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "1\thttps://one.example/\n2\thttp://two.example/a?b=1&c=2\n3\thttps://www.google.com/x\n"
            "4\thttps://three.example/\n5\thttps://one.example/\n");
  EXPECT_EQ(r.err, "");
  QList<QByteArray> asked;
  for (const HttpServer::Request& request : server.Requests()) asked.push_back(request.path);
  // Exactly two requests are made, the two pages numbered by pageno.
  EXPECT_EQ(asked, (QList<QByteArray>{"/search?q=web%20design&format=json&pageno=1",
                                      "/search?q=web%20design&format=json&pageno=2"}));

  // Stored answers stand for the two pages as stored result pages do for google.
  const QString one = File(SearxngAnswer({"https://one.example/"}).toStdString(), "1.json");
  const QString two = File(SearxngAnswer({"https://two.example/"}).toStdString(), "2.json");
  // With --engine searxng, each --page file is read as a stored JSON answer.
  const Outcome j = Webmaster({"serp", "x", "--engine", "searxng", "--page", one, "--page", two, "--json"});
  EXPECT_EQ(j.status, 0) << j.err;
  EXPECT_EQ(j.out, "[{\"rank\":1,\"url\":\"https://one.example/\"},{\"rank\":2,\"url\":\"https://two.example/\"}]\n");
  // The same stored answers read as google result pages hold no links.
  EXPECT_EQ(Webmaster({"serp", "x", "--page", one, "--page", two}).out, "");
}

// Every case exits with 1, prints nothing, and leaves no record database. The html answer is named
// as not JSON, while the 404, the 403 and the one-second timeout all report the load failure.
TEST_F(SerpCommandTest, AnAnswerThatIsNotSearxngJsonEndsTheRun) {
  HttpServer server;
  server.Answer("/search?q=x&format=json&pageno=1", Json(SearxngAnswer({"https://one.example/"})));
  server.Answer("/search?q=html&format=json&pageno=1",
                HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                     "<html><a href=\"https://one.example/\">1</a></html>"));
  server.Answer("/search?q=refused&format=json&pageno=1",
                HttpServer::Response("403 Forbidden", "Content-Type: text/html\r\n", "no json"));
  server.NeverAnswer("/search?q=silent&format=json&pageno=1");
  const QString host = server.Url("");
  struct Case {
    QString phrase;
    const char* reason;
  };
  const Case cases[] = {
      {"html", "/search?q=html&format=json&pageno=1: not a SearXNG JSON answer"},
      // Page 2 of "x" is missing: the server's 404.
      {"x", "could not load http://127.0.0.1"},
      {"refused", "could not load http://127.0.0.1"},
      {"silent", "could not load http://127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.phrase.toStdString());
    // Each case gets its own database path in the fixture folder, so checking that it does not
    // exist shows this run wrote nothing.
    const QString db = dir.filePath(c.phrase + ".sqlite");
    const Outcome r = WebmasterServed(
        {"serp", c.phrase, "--engine", "searxng", "--host", host, "--timeout", "1", "--record", "--db", db});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.rfind("webmaster: Unable to connect to google, check your internet connection "
                          "and try again (", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // A run that did not complete is not recorded.
    EXPECT_FALSE(QFile::exists(db));
  }
  // Page 2 is not asked for once page 1 was no answer.
  for (const HttpServer::Request& request : server.Requests())
    EXPECT_NE(request.path, "/search?q=html&format=json&pageno=2");
  const QString html = File("<html></html>", "p.html");
  // A stored page that is not JSON ends the run with an error giving only its path and the reason.
  const Outcome stored = Webmaster({"serp", "x", "--engine", "searxng", "--page", html, "--page", html});
  EXPECT_EQ(stored.status, 1);
  EXPECT_EQ(stored.err, "webmaster: " + html.toStdString() + ": not a SearXNG JSON answer\n");
}

}  // namespace
