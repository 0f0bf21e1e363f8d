// The crawl over a generated site, served from 127.0.0.1 and laid out as a folder: every planted
// link checked against what was planted.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <map>
#include <string>
#include <vector>

#include "Audit.h"
#include "HttpServer.h"

namespace {

using sitecheck::LinkStatus;
using sitecheck::SiteReport;

// The title and body are pasted in unescaped, so callers pass markup exactly as it should appear
// in the page.
QByteArray Html(const std::string& title, const std::string& body) {
  return QByteArray::fromStdString("<html><head><title>" + title + "</title></head><body>" + body +
                                   "</body></html>");
}

QByteArray Page(const QByteArray& html) {
  return HttpServer::Response("200 OK", "Content-Type: text/html; charset=utf-8\r\n", html);
}

// The pages both forms of the site share; links to the second host use its port.
std::map<std::string, QByteArray> SharedPages(const std::string& other) {
  // Keys are paths relative to the site root, so the same map writes the folder's files and
  // answers the web server's paths. Each call builds a fresh map. a.html has id top but not
  // nowhere. b.html names end with a name attribute but has no x, which decides which fragment
  // links fail.
  return {
      {"index.html",
       Html("Home", "<h1>Home</h1><a href=\"a.html\">a</a> <a href=\"a.html#top\">top</a> "
                    "<a href=\"a.html#nowhere\">gone</a> <a href=\"missing.html\">missing</a> "
                    "<a href=\"loop1.html\">loop</a> <a href=\"sub/\">sub</a> "
                    "<a href=\"#intro\">intro</a> <a href=\"#absent\">absent</a> <p id=\"intro\">x</p>"
                    "<a href=\"mailto:me@example.com\">mail</a> "
                    "<a href=\"" + other + "/ok\">ok</a> <a href=\"" + other + "/gone\">gone</a> "
                    "<a href=\"" + other + "/head-only\">head only</a>")},
      {"a.html", Html("A", "<h2 id=\"top\">A</h2><a href=\"index.html\">home</a> "
                           "<a href=\"b.html?x=1\">b</a> <img src=\"img/logo.png\">")},
      {"b.html", Html("B", "<a name=\"end\"></a><a href=\"./a.html#top\">a</a> "
                           "<a href=\"img/none.png\">no picture</a>")},
      {"loop1.html", Html("Loop 1", "<a href=\"loop2.html\">2</a>")},
      {"loop2.html", Html("Loop 2", "<a href=\"loop1.html\">1</a> <a href=\"/index.html\">home</a>")},
      {"sub/index.html", Html("Sub", "<a href=\"../b.html#end\">b end</a> <a href=\"../b.html#x\">b x</a>")},
  };
}

// /gone is given no answer, and both crawl tests expect it to come back as 404.
void ServeOther(HttpServer& other) {
  other.Answer("/ok", Page(Html("Ok", "fine")));
  // HEAD on /head-only is refused with 405 while GET answers. The crawl still records it as 200,
  // and the other server sees both methods for it.
  other.AnswerMethod("HEAD", "/head-only", HttpServer::Response("405 Method Not Allowed", "", ""));
  other.Answer("/head-only", Page(Html("Head", "only GET")));
}

// Rows are brace-initialised by position (target, status, error, redirect, internal, skipped). The
// defaults describe an internal, unskipped link with no redirect.
struct Expected {
  std::string target;
  int status;
  std::string error;
  std::string redirect = {};
  bool internal = true;
  bool skipped = false;
};

// ASSERT_NE returns from this helper, so a target missing from the link table also ends the checks
// of every later row. SCOPED_TRACE tags each failure with its target.
void ExpectLinks(const SiteReport& site, const std::vector<Expected>& table) {
  for (const Expected& e : table) {
    SCOPED_TRACE(e.target);
    const auto found = site.links.find(e.target);
    ASSERT_NE(found, site.links.end());
    const LinkStatus& l = found->second;
    EXPECT_EQ(l.status, e.status);
    EXPECT_EQ(l.error, e.error);
    EXPECT_EQ(l.redirect, e.redirect);
    EXPECT_EQ(l.internal, e.internal);
    EXPECT_EQ(l.skipped, e.skipped) << l.skipReason;
  }
}

// Sorted, so the comparison ignores crawl order. Tests that care about order check it separately.
std::vector<std::string> Addresses(const SiteReport& site) {
  std::vector<std::string> out;
  for (const auto& p : site.pages) out.push_back(p.address);
  std::sort(out.begin(), out.end());
  return out;
}

class CrawlTest : public ::testing::Test {
 protected:
  // The base has no trailing slash; callers append paths that start with "/".
  std::string Base(const HttpServer& s) const { return s.Url("").toStdString(); }

  // The directory form /sub/ and the query form /b.html?x=1 are distinct request paths, so each
  // gets its own answer next to the map's plain keys. "/" is left for each test to answer.
  void ServeSite(HttpServer& site, const std::string& other) {
    for (const auto& [path, html] : SharedPages(other)) site.Answer(QByteArray("/") + path.c_str(), Page(html));
    site.Answer("/sub/", Page(SharedPages(other)["sub/index.html"]));
    site.Answer("/b.html?x=1", Page(SharedPages(other)["b.html"]));
    site.Answer("/img/logo.png", HttpServer::Response("200 OK", "Content-Type: image/png\r\n", "PNG"));
    // The generic group forbids everything, but the group named after the crawl's agent only
    // forbids /private/ and allows open.html. The crawl sends that agent name, so the secret page
    // is skipped while everything else is fetched.
    site.Answer("/robots.txt",
                HttpServer::Response("200 OK", "Content-Type: text/plain\r\n",
                                     "User-agent: *\nDisallow: /\n\n"
                                     "User-agent: webmaster-audit\nDisallow: /private/\n"
                                     "Allow: /private/open.html\n"));
    // The first redirect stays on this host, and the second leaves for the other server.
    // /slow.html is never answered, so it runs into the crawl's timeout.
    site.Answer("/old.html", HttpServer::Response("301 Moved Permanently", "Location: /a.html\r\n", ""));
    site.Answer("/far.html", HttpServer::Response("302 Found", "Location: " + QByteArray::fromStdString(other) + "/ok\r\n", ""));
    site.Answer("/error.html", HttpServer::Response("500 Internal Server Error", "Content-Type: text/html\r\n", "oops"));
    site.NeverAnswer("/slow.html");
    site.Answer("/private/open.html", Page(Html("Open", "open")));
    site.Answer("/private/secret.html", Page(Html("Secret", "secret")));
  }

  // A per-test temporary folder, removed with the fixture; only the folder test writes into it.
  QTemporaryDir dir;
};

TEST_F(CrawlTest, WebSiteFindingsMatchWhatWasPlanted) {
  HttpServer site, other;
  ServeOther(other);
  const std::string o = Base(other), s = Base(site);
  ServeSite(site, o);
  // The HTTP-only cases hang off the start page.
  std::map<std::string, QByteArray> pages = SharedPages(o);
  // The shared index page plus the cases that exist only over HTTP, spliced in before the closing
  // body tag.
  QByteArray start = pages["index.html"];
  start.replace("</body>", "<a href=\"old.html\">old</a> <a href=\"far.html\">far</a> "
                           "<a href=\"error.html\">e</a> <a href=\"slow.html\">slow</a> "
                           "<a href=\"private/secret.html\">secret</a> "
                           "<a href=\"private/open.html\">open</a></body>");
  // "/" gets this extended page while /index.html still serves the plain shared one, so both
  // become pages and "/" is the start at depth 0.
  site.Answer("/", Page(start));

  sitecheck::Options options;
  options.start = s + "/";
  // A short timeout, so /slow.html ends as "timed out" quickly.
  options.timeoutMs = 400;
  const SiteReport report = sitecheck::Audit(options);

  // Keys are resolved addresses. b.html's "./a.html#top" and the index's "a.html#top" meet in one
  // key, "#intro" on "/" becomes s + "/#intro", and "../b.html#end" from sub/ becomes s +
  // "/b.html#end". A redirect keeps the final status and records where it led.
  ExpectLinks(report, {
      {s + "/a.html", 200, ""},
      {s + "/a.html#top", 200, ""},
      {s + "/a.html#nowhere", 200, "missing fragment #nowhere"},
      {s + "/missing.html", 404, ""},
      {s + "/loop1.html", 200, ""},
      {s + "/loop2.html", 200, ""},
      {s + "/index.html", 200, ""},
      {s + "/sub/", 200, ""},
      {s + "/#intro", 200, ""},
      {s + "/#absent", 200, "missing fragment #absent"},
      {s + "/b.html?x=1", 200, ""},
      {s + "/b.html#end", 200, ""},
      {s + "/b.html#x", 200, "missing fragment #x"},
      {s + "/a.html#top", 200, ""},
      {s + "/img/logo.png", 200, ""},
      {s + "/img/none.png", 404, ""},
      {s + "/old.html", 200, "", s + "/a.html"},
      {s + "/far.html", 200, "", o + "/ok"},
      {s + "/error.html", 500, ""},
      {s + "/slow.html", 0, "timed out"},
      {s + "/private/secret.html", 0, "", "", true, true},
      {s + "/private/open.html", 200, ""},
      {o + "/ok", 200, "", "", false},
      {o + "/gone", 404, "", "", false},
      {o + "/head-only", 200, "", "", false},
  });
  EXPECT_EQ(report.links.at(s + "/private/secret.html").skipReason, "disallowed by robots.txt");
  // rfind at position 0 is a prefix test: every key is an http address, so the mailto link gets no
  // entry.
  for (const auto& [target, link] : report.links) EXPECT_EQ(target.rfind("http://", 0), 0u) << target;
  // Every page of the site once, the redirect's target audited under the address that led there.
  EXPECT_EQ(Addresses(report),
            (std::vector<std::string>{s + "/", s + "/a.html", s + "/b.html", s + "/b.html?x=1", s + "/index.html",
                                      s + "/loop1.html", s + "/loop2.html", s + "/private/open.html",
                                      s + "/sub/"}));
  for (const auto& p : report.pages) EXPECT_NE(p.address, s + "/old.html");
  EXPECT_EQ(report.pages.front().address, s + "/");
  EXPECT_EQ(report.pages.front().depth, 0);
  // The loop's pages asked once, the secret never, a picture by HEAD.
  std::map<QByteArray, int> asked;
  // Requests are counted per "METHOD path": the looping pages, robots.txt and the failing pages
  // are each asked once, and the picture only by HEAD.
  for (const auto& r : site.Requests()) ++asked[r.method + ' ' + r.path];
  for (const char* once : {"GET /robots.txt", "GET /", "GET /loop1.html", "GET /loop2.html", "GET /index.html",
                           "HEAD /img/logo.png", "GET /error.html", "GET /missing.html"})
    EXPECT_EQ(asked[once], 1) << once;
  // count rather than operator[], so the check does not insert a zero entry.
  EXPECT_FALSE(asked.count("GET /private/secret.html"));
  std::vector<QByteArray> otherAsked;
  for (const auto& r : other.Requests()) otherAsked.push_back(r.method + ' ' + r.path);
  std::sort(otherAsked.begin(), otherAsked.end());
  // Sorted, so order is ignored. Each of the other server's three paths is asked exactly once by
  // HEAD and once by GET over the whole crawl, even though /ok is reached both by a link and
  // through far.html's redirect.
  EXPECT_EQ(otherAsked, (std::vector<QByteArray>{"GET /gone", "GET /head-only", "GET /ok", "HEAD /gone", "HEAD /head-only", "HEAD /ok"}));
  // Every request, robots.txt included, carries the agent name the robots group matches.
  for (const auto& r : site.Requests()) EXPECT_EQ(r.headers.value("user-agent"), "webmaster-audit");
}

TEST_F(CrawlTest, FolderFindingsMatchWhatWasPlantedWithItsOrphans) {
  HttpServer other;
  ServeOther(other);
  const std::string o = Base(other);
  QDir root(dir.path());
  root.mkpath("site/sub");
  root.mkpath("site/img");
  root.mkpath("site/lost");
  // html is a copy, so the extra links change only what is written for index.html. The first
  // leaves the folder to a file that exists and the second to one that does not. b%20c.html must
  // be decoded to the file "b c.html".
  for (auto [path, html] : SharedPages(o)) {
    if (path == "index.html")
      html.replace("</body>", "<a href=\"../outside.html\">out</a> <a href=\"../nothing.html\">none</a> "
                              "<a href=\"b%20c.html\">blank</a></body>");
    QFile f(dir.filePath(QString::fromStdString("site/" + path)));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(html);
  }
  // The picture and the outside file only need to exist, so one byte each is enough.
  for (const char* file : {"site/img/logo.png", "outside.html", "site/b c.html"}) {
    QFile f(dir.filePath(file));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("x");
  }
  // No page links these two. From orphan.html, ../missing-too.html points outside the folder; from
  // lost/away.htm, it points back into it. That is why the table holds both an internal and an
  // external missing-too.html.
  for (const char* orphan : {"site/orphan.html", "site/lost/away.htm"}) {
    QFile f(dir.filePath(orphan));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Html("Orphan", "<a href=\"../missing-too.html\">x</a>"));
  }

  sitecheck::Options options;
  // The start is a folder path, not a URL, so the site itself is read from disk. Only the outside
  // links use HTTP.
  options.start = dir.filePath("site").toStdString();
  const SiteReport report = sitecheck::Audit(options);
  // canonicalPath resolves symlinks in the temporary folder, matching how links outside the site
  // folder are keyed.
  const std::string outside = QDir(dir.path()).canonicalPath().toStdString();

  // Inside the folder, keys are relative to its root. sub/ resolves to sub/index.html, "#intro" to
  // index.html#intro, and b.html?x=1 to plain b.html.
  ExpectLinks(report, {
      {"a.html", 200, ""},
      {"a.html#top", 200, ""},
      {"a.html#nowhere", 200, "missing fragment #nowhere"},
      {"missing.html", 404, ""},
      {"loop1.html", 200, ""},
      {"loop2.html", 200, ""},
      {"index.html", 200, ""},
      {"sub/index.html", 200, ""},
      {"index.html#intro", 200, ""},
      {"index.html#absent", 200, "missing fragment #absent"},
      {"b.html", 200, ""},
      {"b.html#end", 200, ""},
      {"b.html#x", 200, "missing fragment #x"},
      {"img/logo.png", 200, ""},
      {"img/none.png", 404, ""},
      {"b c.html", 200, ""},
      {outside + "/outside.html", 200, "", "", false},
      {outside + "/nothing.html", 404, "", "", false},
      {"missing-too.html", 404, ""},
      {outside + "/missing-too.html", 404, "", "", false},
      {o + "/ok", 200, "", "", false},
      {o + "/gone", 404, "", "", false},
      {o + "/head-only", 200, "", "", false},
  });
  // Both orphans are audited as pages, the .htm one included, and b c.html counts although it
  // holds only "x".
  EXPECT_EQ(Addresses(report),
            (std::vector<std::string>{"a.html", "b c.html", "b.html", "index.html", "loop1.html",
                                      "loop2.html", "lost/away.htm", "orphan.html", "sub/index.html"}));
  // Clicks from the index page; pages no link reaches are audited last, at depth -1.
  const std::map<std::string, int> depths{{"index.html", 0}, {"a.html", 1}, {"b c.html", 1},
                                          {"loop1.html", 1}, {"sub/index.html", 1}, {"b.html", 2},
                                          {"loop2.html", 2}, {"orphan.html", -1}, {"lost/away.htm", -1}};
  // depths.at throws for an unexpected address, which Google Test reports as a failure. b.html is
  // at depth 2 because it is reached only through a.html or loop pages.
  for (const auto& p : report.pages) EXPECT_EQ(p.depth, depths.at(p.address)) << p.address;
  EXPECT_EQ(report.pages.front().address, "index.html");
  std::vector<std::string> orphans = report.orphans;
  std::sort(orphans.begin(), orphans.end());
  // Sorted, because orphan order is not part of the rule.
  EXPECT_EQ(orphans, (std::vector<std::string>{"lost/away.htm", "orphan.html"}));
}

// Answers each path after the pause set for it, so that answers come in another order than asked.
class PausingServer : public QObject {
 public:
  // Each connection serves one request. The path is the second word of the first read, a 404 goes
  // out at once for unknown paths, and the socket is closed after the delayed write. The socket is
  // the timer's context, so the answer is dropped if the socket is gone.
  PausingServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          const QByteArray path = socket->readAll().split(' ').value(1);
          const auto found = answers.find(path);
          const int pause = found == answers.end() ? 0 : found->second.first;
          const QByteArray bytes = found == answers.end() ? HttpServer::Response("404 Not Found", "", "")
                                                          : found->second.second;
          QTimer::singleShot(pause, socket, [socket, bytes] {
            socket->write(bytes);
            socket->disconnectFromHost();
          });
        });
      }
    });
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(server_.serverPort()); }
  // Must be filled before the crawl starts; looked up on each request.
  std::map<QByteArray, std::pair<int, QByteArray>> answers;  // path → pause (ms), bytes

 private:
  QTcpServer server_;
};

// Pages are listed in the order they were found, however late their answers come: the first
// child answers last, and its own children still come before those of the later ones.
TEST_F(CrawlTest, WebPagesAreFiledInTheOrderFound) {
  // b answers at once, c after 100 ms and a after 300 ms, so answers arrive b, c, a. a1 is linked
  // from both a and c, and it still comes first among the leaves because a was found first.
  PausingServer site;
  site.answers["/"] = {0, Page(Html("Home", "<a href=\"/a\">a</a> <a href=\"/b\">b</a> <a href=\"/c\">c</a>"))};
  site.answers["/a"] = {300, Page(Html("A", "<a href=\"/a1\">a1</a> <a href=\"/c\">c</a>"))};
  site.answers["/b"] = {0, Page(Html("B", "<a href=\"/b1\">b1</a>"))};
  site.answers["/c"] = {100, Page(Html("C", "<a href=\"/c1\">c1</a> <a href=\"/a1\">a1</a>"))};
  for (const char* leaf : {"/a1", "/b1", "/c1"}) site.answers[leaf] = {0, Page(Html("Leaf", "leaf"))};
  sitecheck::Options options;
  options.start = site.Base() + "/";
  const SiteReport report = sitecheck::Audit(options);
  std::vector<std::string> order;
  // Drops the base, leaving just the path for the comparison.
  for (const auto& p : report.pages) order.push_back(p.address.substr(site.Base().size()));
  EXPECT_EQ(order, (std::vector<std::string>{"/", "/a", "/b", "/c", "/a1", "/b1", "/c1"}));
}

// The ways a fetch fails, as the link table words them.
TEST_F(CrawlTest, WebFetchFailuresAreNamed) {
  HttpServer site;
  int refused = 0;
  {
    // The server closes at the end of the block, so connecting to its port is refused.
    QTcpServer gone;
    gone.listen(QHostAddress::LocalHost, 0);
    refused = gone.serverPort();
  }
  const std::string s = Base(site), r = "http://127.0.0.1:" + std::to_string(refused) + "/x";
  site.Answer("/", Page(Html("Home", "<a href=\"/huge.html\">huge</a> <a href=\"/spin\">spin</a> "
                                     "<a href=\"/to-ftp\">ftp</a> <a href=\"" + r + "\">refused</a>")));
  // One byte over the page limit: the link keeps status 200 and gets the size error.
  site.Answer("/huge.html", Page(QByteArray(sitecheck::kMaxPageBytes + 1, 'x')));
  // Redirects to itself. After the redirect limit the link keeps the last 301, a redirect to
  // itself and the error.
  site.Answer("/spin", HttpServer::Response("301 Moved Permanently", "Location: /spin\r\n", ""));
  // A redirect to a scheme other than http stops there with status 302, the error names the
  // target, and no redirect is recorded.
  site.Answer("/to-ftp", HttpServer::Response("302 Found", "Location: ftp://example.com/x\r\n", ""));
  sitecheck::Options options;
  options.start = s + "/";
  const SiteReport report = sitecheck::Audit(options);
  ExpectLinks(report, {
      {s + "/huge.html", 200, "more than 10 MB"},
      {s + "/spin", 301, "more than 10 redirects", s + "/spin"},
      {s + "/to-ftp", 302, "redirect to ftp://example.com/x"},
      {r, 0, "connection refused", "", false},
  });
}

// A chain / → /p1 → ... → /p5 on the web: the page limit, the depth limit and a stop from the
// progress callback each end the crawl where they say, and the next link shows why.
TEST_F(CrawlTest, WebCrawlIsBoundedAndStops) {
  HttpServer site;
  // / links p1, each pN links pN+1, and p5 links nothing, giving six pages in a line.
  for (int i = 0; i <= 5; ++i) {
    const std::string next = i < 5 ? "<a href=\"/p" + std::to_string(i + 1) + "\">next</a>" : "";
    site.Answer(i == 0 ? QByteArray("/") : "/p" + QByteArray::number(i), Page(Html("P" + std::to_string(i), next)));
  }
  const std::string s = Base(site);
  // stopAfter 0 means never stop. next is compared whole, with LinkStatus fields given in
  // declaration order (target, internal, status, error, redirect, skipped, skipReason).
  struct Case {
    int maxPages, maxDepth, stopAfter;
    std::size_t pages;
    LinkStatus next;  // the link to the first page left out
  };
  // Page limit 2 audits / and p1 and skips p2. Depth 1 audits the same two, but still checks p2. A
  // stop once three are done leaves p3 unchecked. No limit audits all six, with p5 last checked.
  const Case cases[] = {
      {2, -1, 0, 2, {s + "/p2", true, 0, "", "", true, "beyond the page limit (2)"}},
      {100, 1, 0, 2, {s + "/p2", true, 200, "", "", false, ""}},
      {100, -1, 3, 3, {s + "/p3", true, 0, "", "", true, "not checked: the crawl was stopped"}},
      {100, -1, 0, 6, {s + "/p5", true, 200, "", "", false, ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.maxPages) + " " + std::to_string(c.maxDepth) + " " + std::to_string(c.stopAfter));
    sitecheck::Options options;
    options.start = s + "/";
    options.maxPages = c.maxPages;
    options.maxDepth = c.maxDepth;
    // One job at a time, so the expected counts do not depend on how many fetches overlap.
    options.jobs = 1;
    // The callback returns true to go on; false ends the crawl once p.done reaches stopAfter.
    const SiteReport report = sitecheck::Audit(options, [&](const sitecheck::Progress& p) {
      return c.stopAfter == 0 || p.done < c.stopAfter;
    });
    EXPECT_EQ(report.pages.size(), c.pages);
    ASSERT_TRUE(report.links.count(c.next.target));
    EXPECT_EQ(report.links.at(c.next.target), c.next);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The Qt event loop that the servers and the crawl rely on needs an application object before
  // any test runs.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
