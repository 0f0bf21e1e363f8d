// The search run against a stand-in search host: result pages loaded by the real browser
// engine (scripts included) and ranked, the phrase as the host receives it, hosts that refuse
// or never answer, Stop while a page is on its way, and closing the window in the middle.
#include <QMovie>
#include <QTcpServer>
#include <QTimer>

#include "HiddenPage.h"
#include "WindowFixture.h"

namespace {

using SerpmetaSearch = SerpmetaWindow;

// Latin-1 text, compared with the messages gathered in errors.
const QString kUnableToConnect = QString::fromLatin1(serp::kUnableToConnect);

TEST_F(SerpmetaSearch, TheWindowStartsIdleWithTheHostOfItsSettingsFile) {
  // The title ends in a space.
  EXPECT_EQ(form->windowTitle(), "Serpmeta ");
  // The host is read from the settings file the fixture wrote, with the http scheme.
  EXPECT_EQ(form->SearchHost(), (serp::SearchHost{"http", Host().toStdString()}));
  ExpectIdle();
  EXPECT_FALSE(Gauge()->isTextVisible());
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_FALSE(form->WebBrowser1->NavigationDone());
  // The pictures come from the program's resources.
  QMovie* busy = Find<QLabel>("Image1")->movie();
  ASSERT_NE(busy, nullptr);
  EXPECT_TRUE(busy->isValid());
  EXPECT_EQ(busy->frameCount(), 18);
  EXPECT_EQ(Find<QLabel>("Image2")->pixmap().size(), QSize(18, 18));

  // Without the file the default host is asked.
  ASSERT_TRUE(QFile::remove(programFolder.filePath(QString::fromLatin1(serp::kSettingsFile))));
  EXPECT_EQ(Open()->SearchHost(), serp::SearchHost{});
}

TEST_F(SerpmetaSearch, TheStoredResultPagesAreRankedWithNoRankShownTwice) {
  // An empty string means the stored file is absent, and then the test is skipped rather than
  // failed.
  const std::string first = Stored("howdoyou_2023-09_google0_js.html");
  const std::string second = Stored("howdoyou_2019-08_google_js.html");
  if (first.empty() || second.empty())
    GTEST_SKIP() << "the stored result pages are not beside the repository: " << SERP_CORPUS_DIR;
  // Two paths, one for each result page the run asks for.
  const std::vector<QByteArray> paths = PagePaths("how do you");
  server.Answer(paths[0], Page(QByteArray::fromStdString(first)));
  server.Answer(paths[1], Page(QByteArray::fromStdString(second)));

  Search("how do you");

  // The expected rows come from the program's own parser run on the raw page, so the page loaded
  // in the engine must yield the same links in the same order.
  const std::vector<std::string> firstLinks = serp::ResultLinksOfPage(first);
  const std::vector<std::string> secondLinks = serp::ResultLinksOfPage(second);
  ASSERT_EQ(firstLinks.size(), 18u);  // more than ten: the second page goes on from 19
  ASSERT_EQ(secondLinks.size(), 10u);
  // Each row reads "<rank> <address>": 18 rows for the first page, then 10 numbered 19 to 28.
  std::vector<std::string> expected;
  for (std::size_t i = 0; i < firstLinks.size(); ++i)
    expected.push_back(std::to_string(1 + i) + " " + firstLinks[i]);
  for (std::size_t i = 0; i < secondLinks.size(); ++i)
    expected.push_back(std::to_string(19 + i) + " " + secondLinks[i]);
  EXPECT_EQ(Rows(), expected);
  EXPECT_TRUE(errors.empty());
  ExpectIdle();
  EXPECT_FALSE(Gauge()->isTextVisible());
}

TEST_F(SerpmetaSearch, ResultsThatOnlyAScriptWritesAreListedAndInspected) {
  // The body is empty until the script runs; the addresses are assembled so that not even
  // the script's text holds them.
  const QByteArray scripted = R"(<html><head><title>results</title></head><body><script>
var links = ['http:' + '//' + location.host + '/site1', 'https:' + '//example.com/a',
             '/local', 'http:' + '//www.go' + 'ogle.com/x', 'https:' + '//example.com/a'];
document.currentScript.remove();
for (var i = 0; i < links.length; ++i) {
  var a = document.createElement('a');
  a.setAttribute('href', links[i]);
  a.textContent = 'result ' + i;
  document.body.appendChild(a);
}
</script></body></html>)";
  // The parser finds no links in the raw text, so any listed row must come from the page after its
  // script has run in the engine.
  ASSERT_TRUE(serp::ResultLinksOfPage(scripted.toStdString()).empty());
  const std::vector<QByteArray> paths = PagePaths("web design");
  server.Answer(paths[0], Page(scripted));
  // The second page has no links, so only the first page ranks.
  server.Answer(paths[1], Page("<html><body><p>no results</p></body></html>"));

  Search("web design");

  const std::string site = server.Url("/site1").toStdString();
  // Of the five links the script writes, the relative "/local" and the google.com one are not
  // listed; the repeated example.com address is kept and holds both rank 2 and rank 3.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 " + site, "2 https://example.com/a",
                                              "3 https://example.com/a"}));
  EXPECT_TRUE(errors.empty());
  ExpectIdle();

  // A listed result's meta tags, with the searched words in blue.
  server.Answer("/site1", Page("<HTML><HEAD><TITLE>Studio</TITLE>\r\n"
                               "<META NAME=\"keywords\" CONTENT=\"web design, web site\">\r\n"
                               "<META NAME=\"description\" CONTENT=\"Design for the web\">"
                               "</HEAD></HTML>"));
  // Row 0 is the server's "/site1" page, fetched at the address the script built.
  ClickRow(0);
  // Both tags are lower-cased, and "web" and "design" are marked wherever they stand, in the
  // description too.
  EXPECT_EQ(Marked(), "<meta name=\"keywords\" content=\"[web] [design], [web] site\">\n"
                      "<meta name=\"description\" content=\"[design] for the [web]\">");
  EXPECT_EQ(Status(), "Idle....");
  // SERPMETA_LOOK=picture.png keeps a picture of the window as it is now.
  if (const QString look = qEnvironmentVariable("SERPMETA_LOOK"); !look.isEmpty()) {
    EXPECT_TRUE(form->grab().save(look));
  }
}

TEST_F(SerpmetaSearch, AResultIsListedAndFetchedAtTheAddressABrowserFollows) {
  const std::vector<QByteArray> paths = PagePaths("web design");
  // Written as a page writes it; the engine's copy of the page has "&amp;" for every "&".
  server.Answer(paths[0], Page("<body><a href=\"" + server.Url("/page?x=1&amp;y=2").toUtf8() +
                               "\">1</a><a href=\"" + server.Url("/page?x=2&y=1").toUtf8() +
                               "\">2</a></body>"));
  server.Answer(paths[1], Page("<body></body>"));
  server.Answer("/page?x=1&y=2", Page("<meta name=\"keywords\" content=\"web\">"));

  Search("web design");

  const std::string page = server.Url("/page").toStdString();
  // Both rows show a bare "&", so the entity was decoded before listing.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 " + page + "?x=1&y=2", "2 " + page + "?x=2&y=1"}));
  ClickRow(0);
  // The fetch asks for the decoded address, which is the path answered above.
  EXPECT_EQ(server.Requests().back().path, "/page?x=1&y=2");
  EXPECT_EQ(Marked(), "<meta name=\"keywords\" content=\"[web]\">");
  EXPECT_EQ(Status(), "Idle....");
}

TEST_F(SerpmetaSearch, AnEmptyPhraseAsksNothing) {
  Search("");
  // One message, and the empty phrase ends the run before any request.
  EXPECT_EQ(errors, std::vector<QString>{QString::fromLatin1(serp::kNoKeyword)});
  EXPECT_TRUE(server.Requests().isEmpty());
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  ExpectIdle();
}

TEST_F(SerpmetaSearch, ThePhraseReachesTheHostPercentEncoded) {
  // The phrase has spaces and an "&", and both must be encoded inside the query.
  const std::vector<QByteArray> paths = PagePaths("salt & pepper");
  server.Answer(paths[0], Page("<body><a href=\"http://example.com/1\">1</a></body>"));
  server.Answer(paths[1], Page("<body><a href=\"http://example.com/2\">2</a></body>"));

  Search("salt & pepper");

  QList<QByteArray> asked;
  for (const HttpServer::Request& request : server.Requests())
    if (request.path.startsWith("/search")) asked << request.path;
  // A space becomes %20 and "&" becomes %26, so the phrase cannot split the query; the two pages'
  // queries put their parameters in different orders, and the second adds start=10.
  EXPECT_EQ(asked, (QList<QByteArray>{
                       "/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=salt%20%26%20pepper",
                       "/search?q=salt%20%26%20pepper&hl=en&lr=&ie=UTF-8&oe=UTF-8&start=10&sa=N"}));
  // With one result on the first page, the second page's result is still numbered 11.
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 http://example.com/1", "11 http://example.com/2"}));
}

TEST_F(SerpmetaSearch, AHostThatRefusesEndsTheRunWithTheMessage) {
  // The settings now name a host that refuses; a new window is opened because a window reads its
  // host when it opens.
  WriteClosedHost();
  form = Open();

  Search("web design");
  // One message for the run, although the run has two pages to ask.
  EXPECT_EQ(errors, std::vector<QString>{kUnableToConnect});
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  ExpectIdle();

  // Nothing of the failed run hangs over the next one.
  Search("web design");
  // errors keeps every message across runs, so the second refusal adds a second entry.
  EXPECT_EQ(errors, (std::vector<QString>{kUnableToConnect, kUnableToConnect}));
  ExpectIdle();
}

TEST_F(SerpmetaSearch, AHostThatNeverAnswersIsGivenUpAfterTheBound) {
  // Lowered so the test waits two seconds rather than the full bound.
  form->navigationTimeoutMs = 2000;
  // Only the first page goes unanswered, and the run gives up there.
  server.NeverAnswer(PagePaths("web design")[0]);

  Search("web design");
  EXPECT_EQ(errors, std::vector<QString>{kUnableToConnect});
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  ExpectIdle();

  // The window is usable: the stopped navigation does not count for the next search.
  errors.clear();
  const std::vector<QByteArray> paths = PagePaths("answered");
  server.Answer(paths[0], Page("<body><a href=\"http://example.com/1\">1</a></body>"));
  server.Answer(paths[1], Page("<body></body>"));
  Search("answered");
  EXPECT_TRUE(errors.empty());
  // Only the first page had a link; the second page is answered empty.
  EXPECT_EQ(Rows(), std::vector<std::string>{"1 http://example.com/1"});
  ExpectIdle();
}

TEST_F(SerpmetaSearch, StopWhileAPageIsOnItsWayLetsItLoadButListsNothing) {
  const std::vector<QByteArray> paths = PagePaths("web design");
  server.Answer(paths[0], Page("<body><a href=\"http://example.com/1\">1</a></body>"));
  server.Answer(paths[1], Page("<body><a href=\"http://example.com/2\">2</a></body>"));
  QString statusAtStop;
  bool stopped = false;
  // The navigation's end arrives while the run still waits for it.
  QObject::connect(form->WebBrowser1, &browser::HiddenPage::navigationComplete, form.get(),
                   [&] {
                     // The flag makes only the first finished navigation press Stop, so later
                     // navigations leave the run alone.
                     if (stopped) return;
                     stopped = true;
                     StopButton()->click();
                     statusAtStop = Status();
                   });

  Search("web design");

  ASSERT_TRUE(stopped);
  // Stop sets this status at once, while the page is still loading.
  EXPECT_EQ(statusAtStop, "Not connected - not doing anything");
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  EXPECT_TRUE(errors.empty());
  QList<QByteArray> asked;
  for (const HttpServer::Request& request : server.Requests()) asked << request.path;
  // The first page was asked for but nothing from it was listed, and the second page was never
  // asked for, so Stop ended the run before it.
  EXPECT_TRUE(asked.contains(paths[0]));
  EXPECT_FALSE(asked.contains(paths[1]));
  ExpectIdle();
}

TEST_F(SerpmetaSearch, SearchPressedAfterStopRunsOnceTheStoppedRunHasEnded) {
  const std::vector<QByteArray> paths = PagePaths("web design");
  server.Answer(paths[0], Page("<body><a href=\"http://example.com/1\">1</a></body>"));
  server.Answer(paths[1], Page("<body><a href=\"http://example.com/2\">2</a></body>"));
  bool again = false;
  QObject::connect(form->WebBrowser1, &browser::HiddenPage::navigationComplete, form.get(),
                   [&] {
                     if (again) return;
                     again = true;
                     StopButton()->click();
                     // Search is usable again right after Stop, even while the stopped run is
                     // still unwinding inside this handler.
                     ASSERT_TRUE(SearchButton()->isEnabled());
                     SearchButton()->click();
                   });

  Search("web design");

  ASSERT_TRUE(again);
  // The new run starts only once the stopped one has ended; WaitFor polls until it has listed both
  // pages' rows.
  EXPECT_TRUE(WaitFor([&] { return !form->Searching() && List()->topLevelItemCount() == 2; }));
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 http://example.com/1", "11 http://example.com/2"}));
  EXPECT_TRUE(errors.empty());
  ExpectIdle();
}

TEST_F(SerpmetaSearch, ClosingTheWindowDuringARunEndsTheRunAndThenTheWindow) {
  server.NeverAnswer(PagePaths("web design")[0]);
  // Released so that WA_DeleteOnClose alone deletes the window, which the QPointer then reports.
  auto* window = Open().release();
  window->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TForm1> alive(window);
  window->findChild<QLineEdit*>("Edit2")->setText("web design");
  // Closes the window 300 ms in, while the run waits on the unanswered page.
  QTimer::singleShot(300, window, [window] { window->close(); });

  // The wait is bounded by 30 s; closing gives it up at once.
  window->findChild<QPushButton*>("Button1")->click();

  EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }));
  // Closing reports no failed connection.
  EXPECT_TRUE(errors.empty());
}

}  // namespace
