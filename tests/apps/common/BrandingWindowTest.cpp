// Branding, banner, link and waits on real windows in this process.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDesktopServices>
#include <QImage>
#include <QLabel>
#include <QTest>
#include <QTimer>

#include "AppRuntime.h"
#include "BrandingCases.h"
#include "ExeMod.h"

namespace {

using T = common::BrandTarget;

// Stands in for a program's window: both labels are Qt children of `window`, and `address`
// receives the link address; the constructor sets the application and window titles to their
// design value. Target hands out raw pointers to these members, so the Window must outlive the
// target it returns.
struct Window {
  QWidget window;
  QLabel* title = new QLabel(QStringLiteral("Common words not to add"), &window);
  QLabel* link = new QLabel(QStringLiteral("Vist my website"), &window);
  QString address;
  Window() {
    window.setWindowTitle(QStringLiteral("Pagedensity"));
    common::SetApplicationTitle(QStringLiteral("Pagedensity"));
  }
  common::BrandedWindow Target(std::vector<T> order) {
    return {&window, title, link, &address, std::move(order)};
  }
};

// Picks the trailer's field when it is present, else the design text, for example no title gives
// "Pagedensity".
QString Or(const std::optional<std::string>& field, const QString& design) {
  return field ? QString::fromStdString(*field) : design;
}

class BrandingOnWindow : public testing::TestWithParam<branding_cases::Case> {};

// The title label order of one program and the plain order of another; with the title the
// first field, both stop at the same missing field.
TEST_P(BrandingOnWindow, AssignsTheFieldsInOrderUpToTheFirstMissingOne) {
  const auto& c = GetParam();
  for (std::vector<T> order :
       {std::vector<T>{T::AppTitle, T::TitleLabel, T::WindowCaption, T::LinkCaption,
                       T::LinkAddress},
        std::vector<T>{T::AppTitle, T::WindowCaption, T::LinkCaption, T::LinkAddress}}) {
    Window w;
    // The two orders differ at the second place; in the order without TitleLabel the label is
    // never assigned and keeps its design text.
    const bool hasLabel = order[1] == T::TitleLabel;
    common::ApplyBranding(w.Target(order), runtime::TrailerOf(c.file));
    EXPECT_EQ(common::ApplicationTitle(), Or(c.title, "Pagedensity"));
    EXPECT_EQ(w.window.windowTitle(), Or(c.title, "Pagedensity"));
    EXPECT_EQ(w.title->text(), hasLabel ? Or(c.title, "Common words not to add")
                                        : QString("Common words not to add"));
    EXPECT_EQ(w.link->text(), Or(c.linkCaption, "Vist my website"));
    // Without a link address in the trailer the address stays empty.
    EXPECT_EQ(w.address, Or(c.linkAddress, ""));
  }
}

// Each case's name becomes the test name, so the names must be unique and valid gtest identifiers.
INSTANTIATE_TEST_SUITE_P(Cases, BrandingOnWindow, testing::ValuesIn(branding_cases::Cases()),
                         [](const testing::TestParamInfo<branding_cases::Case>& info) {
                           return std::string(info.param.name);
                         });

TEST(Branding, StopsAtTheFirstMissingFieldInTheWindowsOwnOrder) {
  // An order that reads the link caption before the title label: with one field only the
  // label keeps its design text.
  Window w;
  common::ApplyBranding(w.Target({T::AppTitle, T::LinkCaption, T::TitleLabel}),
                        runtime::TrailerOf(branding_cases::WithTrailer("\"Only\"")));
  // AppTitle is filled from the only field; LinkCaption finds no field and stops the walk, so
  // TitleLabel after it is never reached.
  EXPECT_EQ(common::ApplicationTitle(), "Only");
  EXPECT_EQ(w.link->text(), "Vist my website");
  EXPECT_EQ(w.title->text(), "Common words not to add");
}

TEST(Branding, TextIsUtf8WhenValidElseWindows1252AndShownPlain) {
  Window w;
  common::ApplyBranding(
      w.Target({T::AppTitle, T::TitleLabel, T::LinkCaption}),
      runtime::TrailerOf(branding_cases::WithTrailer("\"Caf\xE9 \x80\"|\"<b>Caf\xC3\xA9</b>\"")));
  EXPECT_EQ(w.title->text(), QString::fromUtf8("Caf\u00e9 \u20ac"));
  EXPECT_EQ(w.link->text(), QString::fromUtf8("<b>Caf\u00e9</b>"));
  EXPECT_EQ(w.link->textFormat(), Qt::PlainText);
  EXPECT_EQ(w.title->textFormat(), Qt::PlainText);
}

struct LinkCase {
  const char* address;
  // An empty `opened` means LinkUrl must return an invalid URL.
  const char* opened;  // empty: refused
};

TEST(Link, OpensWebAndMailAddressesOnly) {
  for (LinkCase c :
       {LinkCase{"www.example.com", "http://www.example.com"},
        LinkCase{" https://example.com/a?b=1 ", "https://example.com/a?b=1"},
        LinkCase{"ftp://files.example.com/x", "ftp://files.example.com/x"},
        LinkCase{"mailto:sales@example.com", "mailto:sales@example.com"}, LinkCase{"", ""},
        LinkCase{"javascript:alert(1)", ""}, LinkCase{"file:///etc/passwd", ""},
        LinkCase{"/etc/passwd", ""}, LinkCase{"smb://host/share", ""}}) {
    QUrl url = common::LinkUrl(QString::fromUtf8(c.address));
    EXPECT_EQ(url.isValid() ? url.toString() : QString(), QString::fromUtf8(c.opened)) << c.address;
  }
}

// QDesktopServices calls the handler by its slot name "Open", so Open must stay a slot; Q_OBJECT
// needs the moc include at the end of the file.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  QList<QUrl> urls;
 public slots:
  void Open(const QUrl& url) { urls << url; }
};

TEST(Link, ClickAndKeyboardOpenTheAddressInTheDesktopBrowser) {
  UrlCatcher catcher;
  // The file and javascript schemes are caught too, so that a refused address would show up in
  // `urls` if it were opened anyway.
  for (const char* scheme : {"http", "https", "file", "javascript"})
    QDesktopServices::setUrlHandler(scheme, &catcher, "Open");
  QWidget window;
  auto* label = new QLabel(QStringLiteral("Visit my website"), &window);
  QString address = QStringLiteral("www.example.com");
  // The lambda reads `address` by reference, so the change below applies to the next click.
  common::MakeClickable(label, [&] { common::OpenLink(address); });
  QTest::mouseClick(label, Qt::LeftButton);
  QTest::keyClick(label, Qt::Key_Return);
  address = QStringLiteral("file:///etc/passwd");
  QTest::mouseClick(label, Qt::LeftButton);
  for (const char* scheme : {"http", "https", "file", "javascript"})
    QDesktopServices::unsetUrlHandler(scheme);
  // The click and the Return key each open the web address once; the click on the file: address
  // adds nothing.
  EXPECT_EQ(catcher.urls,
            (QList<QUrl>{QUrl("http://www.example.com"), QUrl("http://www.example.com")}));
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
}

TEST(Waits, ServeTheEventQueueWhileWaiting) {
  bool fired = false;
  // The 5 ms timer can only fire if WaitProcessing serves the event queue during its 60 ms.
  QTimer::singleShot(5, [&] { fired = true; });
  QElapsedTimer clock;
  clock.start();
  common::WaitProcessing(60);
  EXPECT_TRUE(fired);
  EXPECT_GE(clock.elapsed(), 60);

  bool posted = false;
  QMetaObject::invokeMethod(
      qApp, [&] { posted = true; }, Qt::QueuedConnection);
  // Even a zero delay must run the queued call that was already posted.
  common::Delay(0);
  EXPECT_TRUE(posted);
}

TEST(ErrorReport, GuardedHandlerReportsWhatItThrowsAndReturns) {
  QStringList seen;
  common::SetReportSink([&](common::ReportKind kind, const QString& text) {
    if (kind == common::ReportKind::Error) seen << text;
  });
  bool after = false;
  // FileError's text must reach the sink as an Error, and Guarded must return normally instead of
  // passing the exception on.
  common::Guarded(nullptr, [] { throw fileio::FileError("/x/y: Permission denied"); });
  after = true;
  // The sink is cleared so that later reports do not write into `seen` after it is gone.
  common::SetReportSink(nullptr);
  EXPECT_TRUE(after);
  EXPECT_EQ(seen, QStringList{"/x/y: Permission denied"});
}

}  // namespace

#include "BrandingWindowTest.moc"
