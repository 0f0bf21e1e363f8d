// The meta tags of a listed page, fetched from a page server on 127.0.0.1: the tags shown
// lower-cased one per line with the phrase's words in blue, the request's headers, and every
// kind of failure ending in the failure text with the window left usable.
#include <QTimer>

#include "PageFetch.h"
#include "WindowFixture.h"

namespace {

// Read as Latin-1, so each byte of the text becomes one character, and the box must match it
// character for character.
const QString kFailureText = QString::fromLatin1(serp::kMetaFailureText);

using SerpmetaMeta = SerpmetaWindow;

// One case: the page served as raw bytes, the phrase typed into the search box, and the box's
// expected text, where square brackets mark the words that are coloured.
struct MetaCase {
  const char* name;
  QByteArray page;
  QString phrase;
  QString marked;
};

TEST_F(SerpmetaMeta, TheMetaTagsAreShownWithThePhrasesWordsInBlue) {
  const MetaCase cases[] = {
      {"two tags in capitals, lower-cased, one per line",
       "<HTML><HEAD><TITLE>Shop</TITLE>\r\n<META NAME=\"Keywords\" CONTENT=\"Web Design, Web Site\">"
       "\r\n<META NAME=\"Description\" CONTENT=\"Pages\"></HEAD><BODY>web design</BODY></HTML>",
       "web design",
       "<meta name=\"keywords\" content=\"[web] [design], [web] site\">\n"
       "<meta name=\"description\" content=\"pages\">"},
      {"a script's comparison before the tags",
       "<head><script>if (a > b && c < d) go();</script><meta name=\"keywords\" content=\"web\">"
       "</head>",
       "web", "<meta name=\"keywords\" content=\"[web]\">"},
      {"a word with capitals colours nothing", "<meta name=\"keywords\" content=\"web\">", "Web",
       "<meta name=\"keywords\" content=\"web\">"},
      {"a later word never matches inside an earlier one's place",
       "<meta content=\"website web\">", "web website", "<meta content=\"[web]site [web]\">"},
      {"a quoted part stays one keyword", "<meta content=\"web design, design web\">",
       "\"design web\"", "<meta content=\"web design, [design web]\">"},
      {"a tag over several lines keeps its breaks", "<meta name=\"keywords\"\r\ncontent=\"web\">",
       "web", "<meta name=\"keywords\"\ncontent=\"[web]\">"},
      {"Windows-1252 bytes before a keyword", "<meta content=\"caf\xE9 web\">", "web",
       u"<meta content=\"caf\u00E9 [web]\">"_qs},
      {"UTF-8 outside the basic plane before a keyword",
       "<meta content=\"\xF0\x9F\x98\x80 caf\xC3\xA9 web\">", u"caf\u00E9 web"_qs,
       u"<meta content=\"\U0001F600 [caf\u00E9] [web]\">"_qs},
  };
  for (const MetaCase& c : cases) {
    // Names the case in any failure, since every case shares one window and one path.
    SCOPED_TRACE(c.name);
    // The same path is answered with each case's page in turn, and the window is reused, so each
    // case also starts from where the previous one left it.
    server.Answer("/page", Page(c.page));
    Inspect("/page", c.phrase);
    // In the first case the phrase gives "web" and "design", and each occurrence in both tags is
    // bracketed while "site" and "pages" stay plain; the CRLF between the two tags becomes one
    // newline.
    EXPECT_EQ(Marked(), c.marked);
    // After a successful fetch the status, the pictures and the gauge are back at rest, as before
    // any fetch.
    EXPECT_EQ(Status(), "Idle....");
    EXPECT_TRUE(IdleShown());
    EXPECT_FALSE(BusyShown());
    EXPECT_EQ(Gauge()->value(), 0);
  }
}

TEST_F(SerpmetaMeta, TheBoxIsPlainTextAndTheWorkingCopyMasksThePlaces) {
  // The tag ends at the first ">" after "<meta", here the one closing "<b", so neither searched
  // word is inside it and nothing is bracketed.
  server.Answer("/page", Page("<meta content=\"<b>web</b> &amp; design\">"));
  Inspect("/page", "web design");
  // Markup in the page's tags is shown as written, never as rich text.
  EXPECT_EQ(MetaBox()->toPlainText(), "<meta content=\"<b>");
  EXPECT_EQ(Marked(), "<meta content=\"<b>");

  server.Answer("/page", Page("<meta name=\"keywords\" content=\"web design\">"));
  Inspect("/page", "web design");
  // The working copy puts "#" in place of each character of a found word and keeps the length, so
  // "web" becomes three and "design" six, and places stay aligned with the shown text.
  EXPECT_EQ(form->RichEdit2(), "<meta name=\"keywords\" content=\"### ######\">");
}

TEST_F(SerpmetaMeta, TheFetchCarriesTheHeadersAndFollowsARedirectWithItsCookie) {
  // The first answer sends the fetch on to "/new" and sets a cookie that the second request must
  // carry back.
  server.Answer("/old", HttpServer::Response(
                            "302 Found", "Location: /new\r\nSet-Cookie: visit=1; Path=/\r\n", ""));
  server.Answer("/new", Page("<meta name=\"keywords\" content=\"moved\">"));
  Inspect("/old", "moved");
  EXPECT_EQ(Marked(), "<meta name=\"keywords\" content=\"[moved]\">");

  // There are exactly two requests, the redirect and its target; the header checks use the first
  // and the cookie check the second.
  ASSERT_EQ(server.Requests().size(), 2);
  const HttpServer::Request& first = server.Requests()[0];
  EXPECT_EQ(first.headers.value("accept"), pagefetch::kAccept);
  EXPECT_EQ(first.headers.value("content-type"), pagefetch::kContentType);
  EXPECT_EQ(first.headers.value("user-agent"), pagefetch::kUserAgent);
  EXPECT_EQ(server.Requests()[1].headers.value("cookie"), "visit=1");
}

// The lambda sets up the server for its case and returns the address put in the list; cases that
// never reach the server return a fixed string.
struct FailureCase {
  const char* name;
  std::function<QString(HttpServer&)> address;  // sets the server up, gives the row's address
  int fetchTimeoutMs;
  QString marked;
};

// A fetch that fails leaves the failure text in the box, which is then coloured like any box
// text; a page that came without tags is not coloured.
const QString kColouredFailure =
    "Could not retrieve meta tags, either url is invalid, your internet isn't working or there "
    "[site] contains none";

TEST_F(SerpmetaMeta, AFailedFetchShowsTheFailureTextAndLeavesTheWindowUsable) {
  const FailureCase cases[] = {
      {"an error status",
       [](HttpServer& s) {
         // The 404 body holds a meta tag, yet the fetch fails, because an error status counts as a
         // failure whatever the body carries.
         s.Answer("/missing", HttpServer::Response("404 Not Found", "", "<meta name=\"x\">"));
         return s.Url("/missing");
       },
       serp::kFetchTimeoutMs, kColouredFailure},
      {"a page without a tag holding the word",
       [](HttpServer& s) {
         s.Answer("/plain", Page("<html><head><title>site</title></head></html>"));
         return s.Url("/plain");
       },
       serp::kFetchTimeoutMs, kFailureText},
      {"a server that never answers",
       [](HttpServer& s) {
         // Nothing is ever sent back, so the case's 1000 ms read bound ends the wait in place of
         // the default one.
         s.NeverAnswer("/silent");
         return s.Url("/silent");
       },
       1000, kColouredFailure},
      {"not a web address", [](HttpServer&) { return QStringLiteral("ftp://127.0.0.1/x"); },
       serp::kFetchTimeoutMs, kColouredFailure},
      {"an address that cannot be parsed", [](HttpServer&) { return QStringLiteral("http://"); },
       serp::kFetchTimeoutMs, kColouredFailure},
  };
  // A good row, answered once for all cases, shows after each failure that the window still works.
  server.Answer("/good", Page("<meta name=\"keywords\" content=\"site\">"));
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Set for every case, so a short bound from one case does not carry over to the next.
    form->fetchTimeoutMs = c.fetchTimeoutMs;
    Find<QLineEdit>("Edit2")->setText("site");
    // Cleared so the failing row is always row 0 and the good row added after it is row 1.
    List()->clear();
    AddRow(c.address(server));
    ClickRow(0);
    EXPECT_EQ(Marked(), c.marked);
    EXPECT_EQ(Status(), "Failed, could not retrieve data");
    EXPECT_TRUE(IdleShown());
    EXPECT_FALSE(BusyShown());
    EXPECT_EQ(Gauge()->value(), 0);
    // The fetch has fully ended, and not just shown its failure, before the next click.
    EXPECT_FALSE(form->Inspecting());

    AddRow(server.Url("/good"));
    ClickRow(1);
    // Only "site" in the tag is bracketed, and the status goes from the failure text back to idle.
    EXPECT_EQ(Marked(), "<meta name=\"keywords\" content=\"[site]\">");
    EXPECT_EQ(Status(), "Idle....");
  }
}

TEST_F(SerpmetaMeta, AClickWhileAFetchWaitsDoesNothingAndTheSelectionStays) {
  // This one waits out the real read time-out.
  ASSERT_EQ(form->fetchTimeoutMs, serp::kFetchTimeoutMs);
  // The first row never gets an answer, so its fetch is still waiting when the timer below fires.
  server.NeverAnswer("/silent");
  server.Answer("/good", Page("<meta name=\"keywords\" content=\"web\">"));
  Find<QLineEdit>("Edit2")->setText("web");
  AddRow(server.Url("/silent"));
  AddRow(server.Url("/good"));
  AddRow(server.Url("/good"));
  // Kept to check that the selection never moves off the row being fetched.
  QTreeWidgetItem* fetched = List()->topLevelItem(0);
  bool clickedAgain = false;
  QList<QTreeWidgetItem*> selectedMeanwhile;
  // Fires while ClickRow(0) below still waits on the fetch; every input tried here (a click, a
  // double-click, two keys and a click on empty space) must be ignored.
  QTimer::singleShot(300, form.get(), [&] {
    ClickRow(1);
    QTest::mouseDClick(List()->viewport(), Qt::LeftButton, {},
                       List()->visualItemRect(List()->topLevelItem(2)).center());
    QTest::keyClick(List(), Qt::Key_Down);
    QTest::keyClick(List(), Qt::Key_End);
    // Beside the rows: would leave no row selected.
    QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                      QPoint(20, List()->viewport()->height() - 5));
    // Read inside the timer, while the fetch still waits, and not after it has ended.
    selectedMeanwhile = List()->selectedItems();
    clickedAgain = true;
  });

  // Returns only after the fetch has given up, by which time the timer has run.
  ClickRow(0);

  ASSERT_TRUE(clickedAgain);
  // One request, to "/silent", so none of the clicks, the double-click or the keys started a fetch
  // of a "/good" row.
  ASSERT_EQ(server.Requests().size(), 1);
  EXPECT_EQ(server.Requests()[0].path, "/silent");
  EXPECT_EQ(selectedMeanwhile, QList<QTreeWidgetItem*>{fetched});
  EXPECT_EQ(List()->selectedItems(), QList<QTreeWidgetItem*>{fetched});
  EXPECT_EQ(List()->currentItem(), fetched);
  // The box shows the silent row's failure, not any "/good" page.
  EXPECT_EQ(MetaBox()->toPlainText(), kFailureText);
  EXPECT_EQ(Status(), "Failed, could not retrieve data");

  // Once the fetch has ended the list answers again.
  ClickRow(1);
  // The ordinary click path works again: row 1 is selected and fetched.
  EXPECT_EQ(List()->selectedItems(), QList<QTreeWidgetItem*>{List()->topLevelItem(1)});
  EXPECT_EQ(Marked(), "<meta name=\"keywords\" content=\"[web]\">");
}

TEST_F(SerpmetaMeta, AClickBesideTheRowsOnlyResetsTheStatus) {
  server.Answer("/page", Page("<meta name=\"keywords\" content=\"web\">"));
  Inspect("/page", "web");
  // Set by hand so that the reset to idle below can be seen.
  Find<QLabel>("Label3")->setText("something else");

  // Clicks near the bottom of the viewport, below the only row.
  QTest::mouseClick(List()->viewport(), Qt::LeftButton, {},
                    QPoint(20, List()->viewport()->height() - 5));

  EXPECT_TRUE(List()->selectedItems().isEmpty());
  EXPECT_EQ(Status(), "Idle....");
  // Still one request: the click fetched nothing and the box keeps the last page's tags.
  EXPECT_EQ(server.Requests().size(), 1);
  EXPECT_EQ(Marked(), "<meta name=\"keywords\" content=\"[web]\">");
}

TEST_F(SerpmetaMeta, ClosingTheWindowDuringAFetchEndsItAndThenTheWindow) {
  server.NeverAnswer("/silent");
  // Released from the fixture so that WA_DeleteOnClose alone deletes the window, which the
  // QPointer then reports by turning null.
  auto* window = Open().release();
  window->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TForm1> alive(window);
  auto* list = window->findChild<QTreeWidget*>("ListView1");
  // A row holds a rank in column 0 and an address in column 1, as a search would list it.
  auto* row = new QTreeWidgetItem(list);
  row->setText(0, "1");
  row->setText(1, server.Url("/silent"));
  // Closes the window while the click below still waits on the silent fetch.
  QTimer::singleShot(300, window, [window] { window->close(); });

  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(row).center());

  EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }));
}

}  // namespace
