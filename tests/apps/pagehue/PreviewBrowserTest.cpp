// The preview page as a person sees it: the colours picked in the window, loaded by a real
// browser engine (headless Chromium) and checked on its screenshot.
#include <QImage>
#include <QProcess>

#include "WindowFixture.h"

namespace {

const char kChromium[] = "/usr/bin/chromium";

// Whether some pixel lies within tolerance of the colour on each channel (text is smoothed).
bool HasPixelNear(const QImage& image, const QColor& colour, int tolerance) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      if (std::abs(p.red() - colour.red()) <= tolerance &&
          std::abs(p.green() - colour.green()) <= tolerance &&
          std::abs(p.blue() - colour.blue()) <= tolerance)
        return true;
    }
  return false;
}

}  // namespace

TEST_F(PagehueWindow, ThePreviewShowsThePickedColoursInABrowser) {
  if (!QFileInfo::exists(kChromium)) GTEST_SKIP() << kChromium << " is not installed";
  const QColor background(0x33, 0x66, 0x99), text(0xFF, 0xCC, 0x00), link(0xCC, 0x00, 0x33);
  Pick(1, background);
  Pick(2, text);
  Pick(3, link);
  Button(1)->click();
  Button(4)->click();
  ASSERT_EQ(opened.size(), 1u);
  ASSERT_TRUE(reports.empty());

  QTemporaryDir work;
  const QString shot = QDir(work.path()).filePath("preview.png");
  QProcess browser;
  browser.setProcessChannelMode(QProcess::MergedChannels);
  browser.start(kChromium, {"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                            "--no-first-run", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync",
                            "--user-data-dir=" + QDir(work.path()).filePath("profile"),
                            "--window-size=400,300", "--screenshot=" + shot,
                            opened[0].toString()});
  ASSERT_TRUE(browser.waitForStarted(10000));
  if (!browser.waitForFinished(60000)) {
    browser.kill();
    browser.waitForFinished();
    FAIL() << "the browser did not finish within 60 s";
  }
  const QImage image(shot);
  ASSERT_FALSE(image.isNull()) << browser.readAll().toStdString();
  ASSERT_EQ(image.size(), QSize(400, 300));

  // The page's margins and the space below the short text are the body's background.
  for (const QPoint corner : {QPoint(0, 0), QPoint(399, 0), QPoint(0, 299), QPoint(399, 299)})
    EXPECT_EQ(image.pixelColor(corner), background) << corner.x() << "," << corner.y();
  EXPECT_TRUE(HasPixelNear(image, text, 24)) << "no pixel of the text colour";
  EXPECT_TRUE(HasPixelNear(image, link, 24)) << "no pixel of the link colour";
  // Neither colour is the browser's own default.
  EXPECT_FALSE(HasPixelNear(image, Qt::black, 24));
  EXPECT_FALSE(HasPixelNear(image, QColor(0, 0, 0xEE), 24));
}
