// The audit's HTML report in the browser engine: it opens without a script error or a refused
// load, a hostile title stays text, and a click on a header sorts its table.
#include "BrowserTestSetup.h"
#include "SiteFixture.h"
#include "WatchedPage.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QWebEngineProfile>

#include <unistd.h>

namespace sitecheck {
namespace {

constexpr int kWaitMs = 15000;
const char kHostileTitle[] = "<script>alert(1)</script> \"quoted\" & 'single'";

QWebEngineProfile* profile = nullptr;

class ReportPage : public ::testing::Test {
 protected:
  void SetUp() override {
    SiteReport site = fixture::SmallSite();
    site.pages[4].facts.title = kHostileTitle;
    // Word counts whose order as numbers differs from their order as text.
    site.pages[0].facts.wordCount = 9;
    site.pages[1].facts.wordCount = 100;
    site.pages[2].facts.wordCount = 10;
    Summarize(site);
    ASSERT_TRUE(dir_.isValid());
    QFile file(dir_.filePath("report.html"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const std::string html = HtmlReport(site);
    file.write(html.data(), qint64(html.size()));
    file.close();
    page_ = std::make_unique<browser::WatchedPage>(profile);
    ASSERT_TRUE(page_->LoadAndWait(QUrl::fromLocalFile(file.fileName()), kWaitMs));
  }

  QVariant Eval(const QString& script) {
    const std::optional<QVariant> value = page_->RunScript(script, kWaitMs);
    EXPECT_TRUE(value.has_value()) << script.toStdString();
    return value.value_or(QVariant());
  }

  // The first cells of a table's rows, after a click on its header number column (from 1).
  QString ClickAndReadColumn(const char* table, int column, int read) {
    return Eval(QString("document.querySelector('#%1 th:nth-child(%2)').click();"
                        "Array.from(document.querySelectorAll('#%1 tbody tr'))"
                        ".map(r => r.cells[%3].textContent).join('|')")
                    .arg(table)
                    .arg(column)
                    .arg(read - 1))
        .toString();
  }

  QTemporaryDir dir_;
  std::unique_ptr<browser::WatchedPage> page_;
};

TEST_F(ReportPage, OpensWithoutScriptErrorsOrOutsideLoads) {
  // A refused load is reported on the console as an error too.
  QStringList errors;
  for (const auto& message : page_->ConsoleMessages())
    if (message.level == QWebEnginePage::ErrorMessageLevel) errors << message.text;
  EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  EXPECT_EQ(Eval("performance.getEntriesByType('resource').length").toInt(), 0);
  EXPECT_EQ(Eval("document.querySelectorAll('#status-chart rect').length").toInt(), 3);
}

TEST_F(ReportPage, AHostileTitleStaysText) {
  EXPECT_TRUE(page_->Alerts().isEmpty());
  EXPECT_EQ(Eval("document.querySelectorAll('script').length").toInt(), 1);
  EXPECT_EQ(Eval("document.querySelector('#pages tbody tr:nth-child(5) td:nth-child(3)').textContent")
                .toString(),
            QString::fromUtf8(kHostileTitle));
}

TEST_F(ReportPage, AClickOnAHeaderSortsItsTable) {
  // Words, as numbers: 0 (gone.html, fine.html, in their order), 9, 10, 100; then the other way.
  EXPECT_EQ(ClickAndReadColumn("pages", 5, 1),
            "gone.html|fine.html|index.html|long.html|about.html");
  EXPECT_EQ(ClickAndReadColumn("pages", 5, 1),
            "about.html|long.html|index.html|gone.html|fine.html");
  EXPECT_EQ(Eval("document.querySelector('#pages th:nth-child(5)').getAttribute('aria-sort')")
                .toString(),
            "descending");
  // Addresses, as text.
  EXPECT_EQ(ClickAndReadColumn("pages", 1, 1),
            "about.html|fine.html|gone.html|index.html|long.html");
  // Another table sorts on its own: broken links by the number of pages holding them.
  EXPECT_EQ(ClickAndReadColumn("broken", 3, 1).section('|', -1), "missing.html");
}

}  // namespace
}  // namespace sitecheck

int main(int argc, char** argv) {
  PrepareBrowserTests();
  QGuiApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  sitecheck::profile = new QWebEngineProfile(&app);  // off the record: nothing kept on disk
  const int failed = RUN_ALL_TESTS();
  delete sitecheck::profile;
  return failed;
}
