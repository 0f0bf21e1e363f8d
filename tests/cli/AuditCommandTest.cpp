// webmaster audit run as a real process over a folder and a site served from 127.0.0.1: its exit
// status, its JSON lines, the files it writes and its bounds.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "WebmasterHarness.h"

namespace {

// The title fills the title element, the description as "<title> page" and the h1, so each page
// carries all three; links are inserted unescaped into the body.
std::string PageHtml(const std::string& title, const std::string& links) {
  return "<html><head><title>" + title + "</title><meta name=\"description\" content=\"" + title +
         " page\"></head><body><h1>" + title + "</h1>" + links + "</body></html>";
}

// A parse error is a nonfatal failure; the returned object is then empty, so later field lookups
// give empty values.
QJsonObject JsonLine(const std::string& line) {
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
  return doc.object();
}

class AuditCommandTest : public ::testing::Test {
 protected:
  // A chain of pages p0 → p1 → ... → p9, each also linking home.
  QString Chain(bool broken) {
    QDir(dir.path()).mkpath("chain");
    for (int i = 0; i < 10; ++i) {
      std::string links = "<a href=\"index.html\">home</a>";
      if (i < 9) links += " <a href=\"p" + std::to_string(i + 1) + ".html\">next</a>";
      if (broken && i == 3) links += " <a href=\"nowhere.html\">lost</a>";
      WriteAll(dir.filePath(QString("chain/%1").arg(i == 0 ? "index.html" : QString("p%1.html").arg(i))),
               PageHtml("Page " + std::to_string(i), links));
    }
    return dir.filePath("chain");
  }
  QTemporaryDir dir;
};

// Exit 0 when no link is broken and 1 when one is; p9.html in the listing shows the whole chain
// was reached.
TEST_F(AuditCommandTest, ExitStatusSaysWhetherALinkIsBroken) {
  const Outcome clean = Webmaster({"audit", Chain(false)});
  EXPECT_EQ(clean.status, 0) << clean.err;
  EXPECT_NE(clean.out.find("p9.html"), std::string::npos) << clean.out;
  EXPECT_EQ(clean.err, "");  // no progress when standard error is no terminal
  const Outcome broken = Webmaster({"audit", Chain(true)});
  EXPECT_EQ(broken.status, 1) << broken.err;
  EXPECT_NE(broken.out.find("nowhere.html"), std::string::npos) << broken.out;
}

// Ten pages and one summary make 11 lines, starting with the index page.
TEST_F(AuditCommandTest, JsonLinesAreOnePerPageThenTheSummary) {
  const Outcome r = Webmaster({"audit", Chain(true), "--json"});
  ASSERT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 11u) << r.out;
  EXPECT_EQ(JsonLine(lines.front())["address"].toString(), "index.html");
  const QJsonObject summary = JsonLine(lines.back())["summary"].toObject();
  EXPECT_EQ(summary["pages"].toInt(), 10);
  const QJsonArray broken = summary["brokenLinks"].toArray();
  ASSERT_EQ(broken.size(), 1);
  EXPECT_EQ(broken[0].toObject()["target"].toString(), "nowhere.html");
  // Only p3 links to the lost page, so the broken link lists only p3.
  EXPECT_EQ(broken[0].toObject()["pages"].toArray(), QJsonArray{"p3.html"});
}

// Links back home add no new page: depth 2 reaches index, p1 and p2, so 3 pages; depth 0 only the
// start; no bound gives all 10, and each count gains one summary line.
TEST_F(AuditCommandTest, PagesAndDepthAreBounded) {
  struct Case {
    QStringList bounds;
    std::size_t pages;
  };
  const QString site = Chain(false);
  for (const Case& c : {Case{{"--max-pages", "4"}, 4}, Case{{"--max-depth", "2"}, 3},
                        Case{{"--max-depth", "0"}, 1}, Case{{}, 10}}) {
    SCOPED_TRACE(c.bounds.join(' ').toStdString());
    const Outcome r = Webmaster(QStringList{"audit", site, "--json"} + c.bounds);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out).size(), c.pages + 1) << r.out;
  }
}

// A broken link in the chain shows in broken.csv and in the report, and still sets exit status 1.
TEST_F(AuditCommandTest, WritesTheCsvTablesAndTheHtmlReport) {
  const QString csv = dir.filePath("tables"), report = dir.filePath("audit.html");
  const Outcome r = Webmaster({"audit", Chain(true), "--csv", csv, "--report", report});
  EXPECT_EQ(r.status, 1) << r.err;
  for (const char* name : {"pages.csv", "links.csv", "broken.csv", "problems.csv", "words.csv"})
    EXPECT_TRUE(QFile::exists(csv + "/" + name)) << name;
  EXPECT_NE(ReadAll(csv + "/broken.csv").find("nowhere.html"), std::string::npos);
  const std::string html = ReadAll(report);
  EXPECT_NE(html.find("nowhere.html"), std::string::npos);
  // The report must not load any external script.
  EXPECT_EQ(html.find("<script src"), std::string::npos);
}

// The home page links to a redirect back home, a path never answered, a 500 and a 404 on the other
// server; the 0.3 s timeout keeps the unanswered one short.
TEST_F(AuditCommandTest, ServedSiteWithItsFailuresAndTheStartsOwnHost) {
  HttpServer site, other;
  other.Answer("/gone", HttpServer::Response("404 Not Found", "", ""));
  const QByteArray page = QByteArray::fromStdString(PageHtml(
      "Home", "<a href=\"/moved\">moved</a> <a href=\"/slow\">slow</a> <a href=\"/broken\">500</a> "
              "<a href=\"" + other.Url("/gone").toStdString() + "\">gone</a>"));
  site.Answer("/", HttpServer::Response("200 OK", "Content-Type: text/html\r\n", page));
  site.Answer("/moved", HttpServer::Response("301 Moved Permanently", "Location: /\r\n", ""));
  site.Answer("/broken", HttpServer::Response("500 Internal Server Error", "", ""));
  site.NeverAnswer("/slow");

  const Outcome r = WebmasterServed({"audit", site.Url("/"), "--json", "--timeout", "0.3"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  // Only the home page gets a page line, since the redirect leads back to it; the second line is
  // the summary.
  ASSERT_EQ(lines.size(), 2u) << r.out;
  EXPECT_EQ(JsonLine(lines[0])["address"].toString(), site.Url("/"));
  std::map<QString, QString> broken;
  for (const QJsonValue& b : JsonLine(lines[1])["summary"].toObject()["brokenLinks"].toArray())
    broken[b.toObject()["target"].toString()] = b.toObject()["reason"].toString();
  // Each reason is the status code or "timed out"; the redirect counts as no broken link.
  EXPECT_EQ(broken, (std::map<QString, QString>{{site.Url("/slow"), "timed out"},
                                                {site.Url("/broken"), "500"},
                                                {other.Url("/gone"), "404"}}));
  // --no-external leaves the other host alone.
  const std::size_t asked = other.Requests().size();
  // Without the other host the status is still 1, from /slow and /broken on site.
  const Outcome inside = WebmasterServed({"audit", site.Url("/"), "--no-external", "--timeout", "0.3"});
  EXPECT_EQ(inside.status, 1) << inside.err;
  EXPECT_EQ(other.Requests().size(), asked);
}

// Once the crawl is waiting on /wait, SIGINT must stop it with status 130 and still print the home
// page line and the summary.
TEST_F(AuditCommandTest, InterruptStopsTheCrawlAndPrintsWhatWasFound) {
  HttpServer site;
  site.Answer("/", HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                        QByteArray::fromStdString(PageHtml("Home", "<a href=\"/wait\">w</a>"))));
  site.NeverAnswer("/wait");
  QProcess p;
  QEventLoop wait;
  QObject::connect(&p, &QProcess::finished, &wait, &QEventLoop::quit);
  // Once the waiting page has been asked for, the crawl can only be waiting on it.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (const auto& r : site.Requests())
      if (r.path == "/wait") {
        ::kill(pid_t(p.processId()), SIGINT);
        poll.stop();
      }
  });
  poll.start(20);
  // The 20 s guard ends the wait if the process never stops; the ASSERT below then fails instead
  // of the test hanging.
  QTimer::singleShot(20000, &wait, &QEventLoop::quit);
  // The 60 s timeout is far beyond the guard, so only the signal can end the run in time.
  p.start(QStringLiteral(WEBMASTER_BIN), {"audit", site.Url("/"), "--json", "--timeout", "60"});
  wait.exec();
  ASSERT_EQ(p.state(), QProcess::NotRunning);
  // 130 is 128 plus SIGINT's number 2, the usual status for a run ended by that signal.
  EXPECT_EQ(p.exitCode(), 130);
  const std::vector<std::string> lines = Lines(p.readAllStandardOutput().toStdString());
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(JsonLine(lines[0])["address"].toString(), site.Url("/"));
}

// Word sums of the parts of a site, audited each from a list, add up to the whole site's words.
std::map<QString, qint64> Sums(const QJsonObject& summary, const char* kind) {
  std::map<QString, qint64> sums;
  for (const QJsonValue& row : summary["sums"].toObject()[kind].toArray())
    sums[row.toArray()[0].toString()] += row.toArray()[1].toInteger();
  return sums;
}

TEST_F(AuditCommandTest, ListedPagesAreAuditedAloneAndTheirPartsAddUp) {
  const QString site = Chain(true);
  const Outcome whole = Webmaster({"audit", site, "--json"});
  const QJsonObject all = JsonLine(Lines(whole.out).back())["summary"].toObject();
  // Two parts in an order of their own; a blank line, a page twice and a missing page.
  WriteAll(dir.filePath("first.txt"), "p5.html\n./p3.html\n\nindex.html\np3.html\nmissing.html\n");
  // The second list holds the other seven pages, so the two lists cover the site.
  WriteAll(dir.filePath("second.txt"), "p1.html\np2.html\np4.html\np6.html\np7.html\np8.html\np9.html\n");
  std::map<QString, qint64> words;
  qint64 counted = 0;
  std::vector<QString> order;
  std::set<QString> brokenPages;
  for (const char* list : {"first.txt", "second.txt"}) {
    const Outcome part = Webmaster({"audit", site, "--pages", dir.filePath(list)});
    const std::vector<std::string> lines = Lines(part.out);
    ASSERT_FALSE(lines.empty()) << part.err;
    for (std::size_t k = 0; k + 1 < lines.size(); ++k) order.push_back(JsonLine(lines[k])["address"].toString());
    const QJsonObject summary = JsonLine(lines.back())["summary"].toObject();
    EXPECT_TRUE(summary["orphans"].toArray().isEmpty());  // only the whole site shows them
    for (const auto& [word, count] : Sums(summary, "words")) words[word] += count;
    counted += summary["sums"].toObject()["wordsCounted"].toInteger();
    for (const QJsonValue& b : summary["brokenLinks"].toArray())
      for (const QJsonValue& page : b.toObject()["pages"].toArray()) brokenPages.insert(page.toString());
    // Only the first list holds p3, whose link is broken, and the missing page.
    EXPECT_EQ(part.status, std::string(list) == "first.txt" ? 1 : 0) << part.err;
  }
  EXPECT_EQ(order, (std::vector<QString>{"p5.html", "p3.html", "index.html", "missing.html", "p1.html",
                                         "p2.html", "p4.html", "p6.html", "p7.html", "p8.html", "p9.html"}));
  EXPECT_EQ(brokenPages, std::set<QString>{"p3.html"});
  // The whole site's top words, as the parts' sums give them.
  for (const QJsonValue& row : all["words"].toArray())
    EXPECT_EQ(words[row.toObject()["text"].toString()], row.toObject()["count"].toInteger())
        << row.toObject()["text"].toString().toStdString();
  // Words counted in the parts must equal the sum of the words fields of the whole run's page
  // lines.
  qint64 wholeCounted = 0;
  for (std::size_t k = 0; k + 1 < Lines(whole.out).size(); ++k)
    wholeCounted += JsonLine(Lines(whole.out)[k])["words"].toInteger();
  EXPECT_EQ(counted, wholeCounted);
}

// / links to /a and /b; /a links to /c and to /gone, which answers 404; /c links to /d, which is
// not served.
TEST_F(AuditCommandTest, ListedAddressesAreFetchedAndTheirOtherLinksOnlyChecked) {
  HttpServer site;
  const auto html = [](const std::string& title, const std::string& links) {
    return HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                QByteArray::fromStdString(PageHtml(title, links)));
  };
  site.Answer("/", html("Home", "<a href=\"/a\">a</a> <a href=\"/b\">b</a>"));
  site.Answer("/a", html("A", "<a href=\"/c\">c</a> <a href=\"/gone\">gone</a>"));
  site.Answer("/b", html("B", "<a href=\"/\">home</a>"));
  site.Answer("/c", html("C", "<a href=\"/d\">d</a>"));
  site.Answer("/gone", HttpServer::Response("404 Not Found", "", ""));
  // The list names /a, /b and an address on another host.
  WriteAll(dir.filePath("list.txt"), (site.Url("/a") + "\n" + site.Url("/b") + "\nhttp://elsewhere.invalid/x\n").toStdString());
  // The start address decides the site; the list decides which pages are read.
  const Outcome r = WebmasterServed({"audit", site.Url("/"), "--pages", dir.filePath("list.txt")});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(JsonLine(lines[0])["address"].toString(), site.Url("/a"));
  EXPECT_EQ(JsonLine(lines[1])["address"].toString(), site.Url("/b"));
  EXPECT_EQ(JsonLine(lines[2])["error"].toString(), "not on the site");
  std::map<QString, int> gets;
  for (const auto& request : site.Requests())
    if (request.method == "GET") ++gets[request.path];
  // /c is linked but not listed: looked at, never read as a page; "/" neither.
  EXPECT_EQ(gets.count("/c"), 0u);
  EXPECT_EQ(gets.count("/"), 0u);
  EXPECT_EQ(gets["/a"], 1);
  const QJsonArray broken = JsonLine(lines[3])["summary"].toObject()["brokenLinks"].toArray();
  ASSERT_EQ(broken.size(), 1);
  // /d goes unreported because /c is never read as a page, so its link to /d is never seen; only
  // /gone, linked from /a, is broken.
  EXPECT_EQ(broken[0].toObject()["target"].toString(), site.Url("/gone"));
}

TEST_F(AuditCommandTest, JsonLinesReadBackGiveTheSameListingTablesAndReport) {
  const QString site = Chain(true);
  const Outcome json = Webmaster({"audit", site, "--json", "--csv", dir.filePath("csv1"), "--report",
                                  dir.filePath("one.html")});
  // The JSON output is saved as the file that --from reads back.
  WriteAll(dir.filePath("audit.jsonl"), json.out);
  const Outcome back = Webmaster({"audit", "--from", dir.filePath("audit.jsonl"), "--csv",
                                  dir.filePath("csv2"), "--report", dir.filePath("two.html")});
  EXPECT_EQ(back.status, 1) << back.err;  // the broken link read back
  // Up to the offset of its last "\n\nStatus", the read-back listing must match a direct audit's;
  // the text from there on is taken from back itself and so goes uncompared.
  EXPECT_EQ(back.out, Webmaster({"audit", site}).out.substr(0, back.out.rfind("\n\nStatus")) +
                          back.out.substr(back.out.rfind("\n\nStatus")));
  // Read back and written as JSON again, the lines come out byte for byte as first written.
  EXPECT_EQ(Webmaster({"audit", "--from", dir.filePath("audit.jsonl"), "--json"}).out, json.out);
  for (const char* table : {"pages.csv", "links.csv", "broken.csv", "problems.csv", "words.csv"})
    EXPECT_EQ(ReadAll(dir.filePath(QString("csv2/") + table)), ReadAll(dir.filePath(QString("csv1/") + table)))
        << table;
  EXPECT_EQ(ReadAll(dir.filePath("two.html")), ReadAll(dir.filePath("one.html")));

  // One file is cut just before the summary line, the other holds a broken JSON object; each must
  // fail with status 1 and the file's name on standard error.
  WriteAll(dir.filePath("pages-only.jsonl"), json.out.substr(0, json.out.rfind("{\"summary\"")));
  WriteAll(dir.filePath("not-json.jsonl"), "{\"address\":\n");
  for (const char* name : {"pages-only.jsonl", "not-json.jsonl"}) {
    const Outcome r = Webmaster({"audit", "--from", dir.filePath(name)});
    EXPECT_EQ(r.status, 1) << name;
    EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
  }
  // Giving a site and --from together is a wrong use, status 2.
  EXPECT_EQ(Webmaster({"audit", site, "--from", dir.filePath("audit.jsonl")}).status, 2);
}

TEST_F(AuditCommandTest, WrongUses) {
  // No target, zero jobs, a timeout that is no number, a negative page bound and an empty list
  // path are all wrong uses: status 2, nothing on standard output.
  for (const QStringList& args :
       {QStringList{"audit"}, QStringList{"audit", Chain(false), "--jobs", "0"},
        QStringList{"audit", Chain(false), "--timeout", "soon"},
        QStringList{"audit", Chain(false), "--max-pages", "-1"},
        QStringList{"audit", Chain(false), "--pages", ""}}) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome r = Webmaster(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
  }
  // A folder that does not exist is a failed run, status 1, not a wrong use, and the error names
  // it.
  const Outcome missing = Webmaster({"audit", dir.filePath("none")});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("none"), std::string::npos) << missing.err;
}

}  // namespace
