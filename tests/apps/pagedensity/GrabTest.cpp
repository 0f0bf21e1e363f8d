// Grabbing a page from a real HTTP server on 127.0.0.1: the body decoded by its charset,
// redirects and cookies, the request's headers, and every kind of failure ending in the one
// message with the window left usable.
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTest>
#include <QTimer>
#include <optional>

#include "HttpServer.h"
#include "WindowFixture.h"

namespace {

const QString kGrabFailed = QStringLiteral(
    "Error, could not retrieve html page, please check url and internet connection");

// Adds a local HTTP server to the window fixture; Grab switches the source to a web address, types
// it into Edit2 and clicks Button3, which loads the page.
class PagedensityGrab : public PagedensityWindow {
 protected:
  HttpServer server;

  void Grab(const QString& address) {
    Find<QRadioButton>("RadioButton2")->click();
    Find<QLineEdit>("Edit2")->setText(address);
    Button(3)->click();
  }
  // The state that every failed grab must leave: exactly one message, no source, no shown counts,
  // the placeholder title, and both Load and Begin enabled again.
  void ExpectNothingLoaded() {
    EXPECT_EQ(errors, std::vector<QString>{kGrabFailed});
    EXPECT_TRUE(form->LoadedPage().source.empty());
    EXPECT_EQ(Shown(), QString());
    EXPECT_EQ(Title(), "( no html loaded)");
    EXPECT_TRUE(Button(3)->isEnabled());
    EXPECT_TRUE(Button(5)->isEnabled());
  }
};

struct CharsetCase {
  const char* name;
  QByteArray contentType;
  QByteArray body;
  QString title;
  // The expected source is the page re-encoded as UTF-8 after decoding, whatever charset the reply
  // used.
  std::string source;  // UTF-8
};

TEST_F(PagedensityGrab, TheBodyIsDecodedByTheCharsetOfTheReply) {
  // A charset in the header wins over both the page's meta tag and bytes that happen to be valid
  // UTF-8; the meta tag counts only when the header has none, and with neither the body is read as
  // UTF-8.
  const CharsetCase cases[] = {
      {"windows-1252 by the header", "text/html; charset=windows-1252",
       "<title>Caf\xE9 \x80</title><body>na\xEFve</body>", u"Caf\u00E9 \u20AC"_qs,
       "<title>Caf\xC3\xA9 \xE2\x82\xAC</title><body>na\xC3\xAFve</body>"},
      {"the header beats bytes that are valid UTF-8", "text/html; charset=windows-1252",
       "<title>\xC3\xA9</title>", u"\u00C3\u00A9"_qs, "<title>\xC3\x83\xC2\xA9</title>"},
      {"koi8-r by the page", "text/html",
       "<meta charset=\"koi8-r\"><title>\xF0\xD2\xC9\xD7\xC5\xD4</title>",
       u"\u041F\u0440\u0438\u0432\u0435\u0442"_qs,
       "<meta charset=\"koi8-r\"><title>\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82</title>"},
      {"UTF-8 without a charset", "text/html", "<title>\xE2\x82\xAC</title>", u"\u20AC"_qs,
       "<title>\xE2\x82\xAC</title>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server.Answer("/page", HttpServer::Response("200 OK", "Content-Type: " + c.contentType + "\r\n",
                                                c.body));
    Grab(server.Url("/page"));
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Title(), c.title);
    EXPECT_EQ(form->LoadedPage().source, c.source);
  }
}

TEST_F(PagedensityGrab, ARedirectIsFollowedWithItsCookieAndTheRequestHeaders) {
  server.Answer("/old", HttpServer::Response("302 Found",
                                             "Location: /new\r\nSet-Cookie: session=42; Path=/\r\n",
                                             ""));
  server.Answer("/new", HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                             "<title>Moved</title><body>The cat, the CAT; the dog.</body>"));
  Grab(server.Url("/old"));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Title(), "Moved");
  // The address stays as typed.
  EXPECT_EQ(Address(), server.Url("/old"));
  Button(5)->click();
  // Counting lowercases words, strips punctuation, includes the title and lists words in name
  // order: "cat, CAT" counts as cat=2, and "the" does not appear among the counts.
  EXPECT_EQ(Shown(), "cat=2 dog=1 moved=1");

  const QList<HttpServer::Request>& requests = server.Requests();
  // One request to the old address and one to the new.
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[1].path, "/new");
  EXPECT_EQ(requests[1].headers.value("cookie"), "session=42");
  // Qt drops the content type of a body-less request when it follows a redirect.
  EXPECT_EQ(requests[0].headers.value("content-type"), "text/html");
  for (const HttpServer::Request& r : requests) {
    // Both requests, including the one made for the redirect, carry the same accept and user-agent
    // headers.
    EXPECT_EQ(r.headers.value("accept"), "text/html, */*");
    EXPECT_EQ(r.headers.value("user-agent"), "Mozilla/3.0 (compatible; Indy Library)");
  }
}

TEST_F(PagedensityGrab, EveryFailureGivesTheMessageAndLeavesNothingLoaded) {
  server.Answer("/missing", HttpServer::Response("404 Not Found", "Content-Type: text/html\r\n",
                                                 "<title>Not here</title>"));
  server.Answer("/broken", HttpServer::Response("500 Internal Server Error", "", "<title>Oops</title>"));
  // Listening on a free port and closing it at once yields a port where nothing listens, so the
  // grab is refused.
  QTcpServer closed;
  ASSERT_TRUE(closed.listen(QHostAddress::LocalHost, 0));
  const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
  closed.close();
  const struct {
    const char* name;
    QString address;
  } cases[] = {
      {"404", server.Url("/missing")},
      {"500", server.Url("/broken")},
      {"connection refused", refused},
      {"not a web address", "ftp://127.0.0.1/page.html"},
      {"empty address", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Something loaded and counted before, so that the emptying shows.
    BrowsePage("<title>Before</title><body>before</body>");
    Button(5)->click();
    // Clears anything from loading the page before, so that only the grab's message is compared.
    errors.clear();
    Grab(c.address);
    ExpectNothingLoaded();
  }
}

TEST_F(PagedensityGrab, AServerThatNeverAnswersTimesOutAndTheWindowStaysUsable) {
  server.NeverAnswer("/silent");
  server.Answer("/page", HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                              "<title>Fine</title>"));
  // A 1000 ms timeout keeps the test short.
  form->SetTransferTimeout(1000);
  // The window is served while it waits, with loading, Begin and Save Results switched off.
  bool served = false, loadEnabled = true, beginEnabled = true, saveEnabled = true;
  // Grab blocks inside the click while events keep running, so this timer fires in the middle of
  // the wait and records the window's state then.
  QTimer::singleShot(200, form.get(), [&] {
    served = form->Busy();
    loadEnabled = Button(3)->isEnabled();
    beginEnabled = Button(5)->isEnabled();
    saveEnabled = Button(6)->isEnabled();
  });
  Grab(server.Url("/silent"));
  EXPECT_TRUE(served);
  EXPECT_FALSE(loadEnabled);
  EXPECT_FALSE(beginEnabled);
  EXPECT_FALSE(saveEnabled);
  // A timeout ends like any other failure, and the next grab works normally.
  ExpectNothingLoaded();

  errors.clear();
  Grab(server.Url("/page"));
  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Title(), "Fine");
}

TEST_F(PagedensityGrab, EnterInTheAddressBoxGrabsOnlyAWebPage) {
  server.Answer("/page", HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                              "<title>Entered</title>"));
  QLineEdit* address = Find<QLineEdit>("Edit2");
  // From a file, Enter opens no dialog and loads nothing.
  pageToOpen = Write("page.html", "<title>From a file</title>");
  address->setText(server.Url("/page"));
  QTest::keyClick(address, Qt::Key_Return);
  EXPECT_EQ(Title(), "( no html loaded)");
  EXPECT_TRUE(server.Requests().isEmpty());

  Find<QRadioButton>("RadioButton2")->click();
  // Once the web source is chosen, Enter in the address box grabs without a click on Load.
  QTest::keyClick(address, Qt::Key_Return);
  EXPECT_EQ(Title(), "Entered");
  EXPECT_TRUE(errors.empty());
}

TEST_F(PagedensityGrab, AGrabShowsABusyCursorAndEscapeCancelsItWithoutAMessage) {
  server.NeverAnswer("/silent");
  server.Answer("/page", HttpServer::Response("200 OK", "Content-Type: text/html\r\n",
                                              "<title>Fine</title>"));
  BrowsePage("<title>Before</title><body>before</body>");
  std::optional<Qt::CursorShape> during;
  QTimer::singleShot(200, form.get(), [&] {
    // Reads the override cursor while the grab is still waiting, before Escape ends it.
    if (const QCursor* cursor = QGuiApplication::overrideCursor()) during = cursor->shape();
    QTest::keyClick(form.get(), Qt::Key_Escape);
  });
  Grab(server.Url("/silent"));  // would wait the full 30 s if Escape did not end it
  EXPECT_EQ(during, Qt::BusyCursor);
  // The busy cursor is removed once the cancelled grab returns.
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(form->LoadedPage().source.empty());
  EXPECT_EQ(Title(), "( no html loaded)");
  EXPECT_TRUE(Button(3)->isEnabled());

  // The next grab is not taken for cancelled, nor is Escape without a grab.
  QTest::keyClick(form.get(), Qt::Key_Escape);
  Grab(server.Url("/page"));
  EXPECT_EQ(Title(), "Fine");
  // This server has no answer for /missing, so the failure message appearing shows the earlier
  // cancel did not stay in force.
  Grab(server.Url("/missing"));
  EXPECT_EQ(errors, std::vector<QString>{kGrabFailed});
}

TEST_F(PagedensityGrab, ClosingDuringAGrabAbortsItWithoutAMessage) {
  server.NeverAnswer("/silent");
  bool closedAtOnce = true;
  // close() during the grab returns false: the close is held off while the grab runs.
  QTimer::singleShot(200, form.get(), [&] { closedAtOnce = form->close(); });
  Grab(server.Url("/silent"));  // would wait the full 30 s if the close did not end it
  EXPECT_FALSE(closedAtOnce);
  EXPECT_TRUE(errors.empty());
  // Running the pending events lets the held-off close take effect, after which the window is
  // hidden.
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->isVisible());
}

}  // namespace
