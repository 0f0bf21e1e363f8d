// The protected form with expiring links in the browser engine, served by PHP's own server: the
// page fetches its stamp, a post sent at once is turned back with the reason, one sent seconds
// later mails a UTF-8 link that leads to the file until it expires.
#include "BrowserTestSetup.h"
#include "PhpSite.h"
#include "SampleValues.h"
#include "Wait.h"
#include "WatchedPage.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QWebEngineProfile>

#include <ctime>

namespace {

using namespace phpsite;

constexpr int kWaitMs = 15000;
QWebEngineProfile* profile = nullptr;

class FormInBrowser : public PhpSite {
 protected:
  QVariant Eval(browser::WatchedPage& page, const QString& script) {
    const std::optional<QVariant> value = page.RunScript(script, kWaitMs);
    EXPECT_TRUE(value.has_value()) << script.toStdString();
    return value.value_or(QVariant());
  }
  // Runs a script that starts a navigation and waits for the page it leads to.
  bool Navigate(browser::WatchedPage& page, const QString& script) {
    const int before = page.LoadsFinished();
    page.RunScript(script, kWaitMs);
    return browser::ServeUntil([&] { return page.LoadsFinished() > before; }, kWaitMs);
  }
  QString Text(browser::WatchedPage& page) {
    return Eval(page, "document.body ? document.body.innerText : ''").toString();
  }
  QString Base() const { return QString("http://127.0.0.1:%1").arg(Port()); }
};

TEST_F(FormInBrowser, APersonSendsTheFormAndTheMailedLinkWorksUntilItExpires) {
  Values v = ProtectedOwner();
  v.options.expiringLinks = true;
  Serve(v);
  v.fileUrl = Base().toStdString() + "/quillstack.txt";
  mailform::GenerateFiles(Script().string(), v);
  filetest::Write(Site("quillstack.txt"), "the download itself");
  filetest::Write(Site("form.html"), "<html><head><meta charset=\"utf-8\"></head><body>\r\n" +
                                         mailform::JoinLines(mailform::FormCode(v, "dl2eml.php")) +
                                         "</body></html>\r\n");

  browser::WatchedPage page(profile);
  ASSERT_TRUE(page.LoadAndWait(QUrl(Base() + "/form.html"), kWaitMs));
  EXPECT_TRUE(Eval(page, "document.getElementsByName('dl_stamp')[0].value").toString().contains('.'));
  const QString fill =
      "document.getElementsByName('name')[0].value = 'Zo\\u00eb';"
      "document.getElementsByName('email')[0].value = 'zoe@example.org';"
      "document.getElementsByName('B1')[0].click();";

  // Sent at once, as a robot sends it: turned back with the reason, nothing mailed.
  ASSERT_TRUE(Navigate(page, fill));
  EXPECT_TRUE(Text(page).contains("too quickly")) << Text(page).toStdString();
  EXPECT_TRUE(Mails().empty());

  // A person takes a few seconds.
  ASSERT_TRUE(page.LoadAndWait(QUrl(Base() + "/form.html"), kWaitMs));
  QElapsedTimer typing;
  typing.start();
  browser::ServeUntil([&] { return typing.elapsed() > 3500; }, 10000);
  ASSERT_TRUE(Navigate(page, fill));
  EXPECT_TRUE(Text(page).contains("Congratulations")) << Text(page).toStdString();

  const auto mails = ReadMails();
  ASSERT_EQ(mails.size(), 2u);
  EXPECT_EQ(mails[0].at("charset"), "\"utf-8\"");
  const std::string body = mails[0].at("body");
  EXPECT_NE(body.find("Hello Zo\xC3\xAB,"), std::string::npos) << body;
  const std::string start = Base().toStdString() + "/dl2eml.php?d=";
  const std::size_t at = body.find(start);
  ASSERT_NE(at, std::string::npos) << body;
  std::string link = body.substr(at, body.find(' ', at) - at);
  link.pop_back();  // the sentence's full stop

  ASSERT_TRUE(page.LoadAndWait(QUrl(QString::fromStdString(link)), kWaitMs));
  EXPECT_EQ(page.CurrentUrl().toString(), Base() + "/quillstack.txt");
  EXPECT_EQ(Text(page).trimmed(), "the download itself");

  // The same link once its time has passed.
  const std::string past = std::to_string(std::time(nullptr) - 1);
  const std::string expired = "/dl2eml.php?d=" + past + "." +
                              Sign("d|" + past + "|" + v.fileUrl);
  // The engine counts a load answered 410 as failed, and shows the page the script sent.
  page.LoadAndWait(QUrl(Base() + QString::fromStdString(expired)), kWaitMs);
  EXPECT_TRUE(Text(page).contains("expired")) << Text(page).toStdString();
}

}  // namespace

int main(int argc, char** argv) {
  PrepareBrowserTests();
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  profile = new QWebEngineProfile(&app);  // off the record: nothing kept on disk
  const int failed = RUN_ALL_TESTS();
  delete profile;
  return failed;
}
