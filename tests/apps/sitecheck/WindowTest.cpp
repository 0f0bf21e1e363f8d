// The window around a stand-in audit: the run on a thread of its own with Start, Stop and the
// progress, the four tables filled from a report, sorting, errors, saving and closing.
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QTabWidget>
#include <thread>
#include <tuple>

#include "FileIo.h"
#include "WindowFixture.h"

namespace {

using Strings = std::vector<std::string>;

// Only the fields the pages table and the problems table show are set. The problems vector is
// moved into the report.
sitecheck::PageReport Page(const std::string& address, int status, const std::string& title,
                           std::int64_t words, int h1, int imagesWithoutAlt,
                           std::vector<std::string> problems) {
  sitecheck::PageReport page;
  page.address = address;
  page.status = status;
  page.facts.title = title;
  page.facts.wordCount = words;
  page.facts.h1Count = h1;
  page.facts.imagesWithoutAlt = imagesWithoutAlt;
  page.problems = std::move(problems);
  return page;
}

// A small audited site: three pages, one of which did not load, two broken links.
sitecheck::SiteReport SmallSite() {
  sitecheck::SiteReport site;
  // Four pages: the last one has status 0 and an error, so the table shows the error text in place
  // of a status.
  site.start = "http://127.0.0.1:8000/";
  site.pages = {
      Page("http://127.0.0.1:8000/", 200, "Oak & walnut", 120, 1, 0, {}),
      Page("http://127.0.0.1:8000/about", 200, "", 9, 0, 2, {"title missing", "h1 missing"}),
      Page("http://127.0.0.1:8000/big", 200, "Big <page>", 1000, 2, 0, {"2 h1 headings"}),
      Page("http://127.0.0.1:8000/slow", 0, "", 0, 0, 0, {"timed out"}),
  };
  site.pages[3].error = "timed out";
  // Three links are checked. The one to /about answers 200 and is not listed in brokenLinks, so
  // the summary reads "3 links checked, 2 broken".
  for (auto [target, status, error] : {std::tuple{"http://127.0.0.1:8000/gone", 404, ""},
                                       {"http://127.0.0.1:9/x", 0, "connection refused"},
                                       {"http://127.0.0.1:8000/about", 200, ""}}) {
    sitecheck::LinkStatus& link = site.links[target];
    link.target = target;
    link.status = status;
    link.error = error;
  }
  // brokenLinks maps each broken target to the pages that hold it, and the table joins those pages
  // with ", ".
  site.brokenLinks["http://127.0.0.1:8000/gone"] = {"http://127.0.0.1:8000/",
                                                    "http://127.0.0.1:8000/about"};
  site.brokenLinks["http://127.0.0.1:9/x"] = {"http://127.0.0.1:8000/big"};
  // The orphan and the redirect each add one problems row after the four page problems, for six in
  // all.
  site.orphans = {"http://127.0.0.1:8000/big"};
  site.redirects["http://127.0.0.1:8000/old"] = "http://127.0.0.1:8000/about";
  // Each entry is a phrase, a count and a figure that the words table shows with two decimals, so
  // 4.5 shows as "4.50".
  site.words = {{"oak", 12, 4.5}, {"walnut", 7, 2.7}};
  site.pairs = {{"oak table", 3, 1.25}};
  site.triples = {{"oak table top", 2, 0.5}};
  return site;
}

}  // namespace

TEST_F(SitecheckWindowTest, StartRunsTheAuditOffTheWindowsThreadWithTheOptionsShown) {
  Find<QSpinBox>("MaxPagesSpin")->setValue(250);
  Find<QSpinBox>("JobsSpin")->setValue(3);
  Find<QCheckBox>("ExternalCheck")->setChecked(false);
  // Each step gives pages done, pages queued and an address. The last step, 3 done and 5 queued,
  // sets the bar to 3 of a maximum of 8.
  fake.steps = {{1, 4, "http://127.0.0.1:8000/"}, {3, 5, "http://127.0.0.1:8000/big"}};
  Start("http://127.0.0.1:8000/");

  // The fake keeps reporting its last step until Release, so the run is still going while these
  // checks are made.
  EXPECT_TRUE(form->Running());
  EXPECT_FALSE(Button("StartButton")->isEnabled());
  EXPECT_TRUE(Button("StopButton")->isEnabled());
  EXPECT_FALSE(Button("BrowseButton")->isEnabled());
  // The window keeps serving events while the audit runs and shows its counts as they come.
  ASSERT_TRUE(QTest::qWaitFor([this] { return ProgressText() == "3 pages done, 5 queued"; }, 10000))
      << ProgressText().toStdString();
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->value(), 3);
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->maximum(), 8);
  // The fake records the id of the thread it ran on, and that differs from this test's thread.
  EXPECT_NE(fake.Thread(), std::this_thread::get_id());
  const sitecheck::Options options = fake.Options();
  EXPECT_EQ(options.start, "http://127.0.0.1:8000/");
  EXPECT_EQ(options.maxPages, 250);
  EXPECT_EQ(options.jobs, 3);
  EXPECT_FALSE(options.external);
  // No control in the test sets the common words, so the window fills them in itself.
  EXPECT_FALSE(options.commonWords.empty());

  fake.result = SmallSite();
  fake.Release();
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(Button("StartButton")->isEnabled());
  EXPECT_FALSE(Button("StopButton")->isEnabled());
  EXPECT_TRUE(Button("SaveButton")->isEnabled());
  // Once the run ends, the counts come from the report: its four pages are done and nothing is
  // queued.
  EXPECT_EQ(ProgressText(), "4 pages done, 0 queued");
  EXPECT_EQ(Find<QProgressBar>("ProgressBar")->value(),
            Find<QProgressBar>("ProgressBar")->maximum());
  EXPECT_EQ(Table("PagesTable")->rowCount(), 4);
  EXPECT_TRUE(errors.empty());
  EXPECT_TRUE(reports.empty());
}

TEST_F(SitecheckWindowTest, TheStartIsTakenAsAFolderOrAWebAddress) {
  const QString folder = dir.path();
  const struct {
    QString typed;
    std::string start;
  } cases[] = {
      {"  https://example.com/shop  ", "https://example.com/shop"},
      {"example.com", "http://example.com"},
      {folder, folder.toStdString()},
      {"~/site", (QDir::homePath() + "/site").toStdString()},
      {"file://" + folder, folder.toStdString()},
  };
  // CurrentOptions only reads the controls, so the fake is never called here.
  for (const auto& c : cases) {
    Find<QLineEdit>("StartEdit")->setText(c.typed);
    EXPECT_EQ(form->CurrentOptions().start, c.start) << c.typed.toStdString();
  }
}

TEST_F(SitecheckWindowTest, EnterInTheStartBoxStarts) {
  auto* edit = Find<QLineEdit>("StartEdit");
  edit->setText("http://127.0.0.1:8000/");
  // Return starts the run, and Calls() equal to 1 shows that it started only once.
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_TRUE(form->Running());
  fake.Release();
  ASSERT_TRUE(Ended());
  EXPECT_EQ(fake.Calls(), 1);
}

TEST_F(SitecheckWindowTest, StopEndsTheAuditAndKeepsWhatWasDone) {
  // There is a single step and no Release, so only a stop can end this run.
  fake.steps = {{2, 40, "http://127.0.0.1:8000/about"}};
  fake.result = SmallSite();
  Start("http://127.0.0.1:8000/");
  ASSERT_TRUE(
      QTest::qWaitFor([this] { return ProgressText() == "2 pages done, 40 queued"; }, 10000));

  // Stop turns off at once, before the audit thread has returned.
  Button("StopButton")->click();
  EXPECT_FALSE(Button("StopButton")->isEnabled());
  ASSERT_TRUE(Ended());
  EXPECT_TRUE(fake.SawStop());
  EXPECT_TRUE(Button("StartButton")->isEnabled());
  EXPECT_FALSE(Button("StopButton")->isEnabled());
  EXPECT_TRUE(Button("SaveButton")->isEnabled());
  // The page count comes from the returned report (four pages), while the queue count stays at the
  // last progress figure of 40.
  EXPECT_TRUE(Find<QLabel>("SummaryLabel")->text().startsWith("Stopped: 4 pages"))
      << Find<QLabel>("SummaryLabel")->text().toStdString();
  // What was left in the queue stays in sight.
  EXPECT_EQ(ProgressText(), "4 pages done, 40 queued");
  EXPECT_EQ(Table("PagesTable")->rowCount(), 4);
  EXPECT_TRUE(errors.empty());

  // Escape stops a run as Stop does.
  Start("http://127.0.0.1:8000/");
  ASSERT_TRUE(form->Running());
  QTest::keyClick(Find<QLineEdit>("StartEdit"), Qt::Key_Escape);
  ASSERT_TRUE(Ended());
  EXPECT_EQ(fake.Calls(), 2);
}

TEST_F(SitecheckWindowTest, TheTablesShowTheReport) {
  // The steps are empty, so the fake waits in its loop until the Release below.
  fake.result = SmallSite();
  Start("http://127.0.0.1:8000/");
  fake.Release();
  ASSERT_TRUE(Ended());

  // Columns are address, status, title, words, h1, pictures without alt and number of problems.
  // The tool tip on the problems cell lists them one per line.
  EXPECT_EQ(Rows(Table("PagesTable")),
            (Strings{"http://127.0.0.1:8000/ | 200 | Oak & walnut | 120 | 1 | 0 | 0",
                     "http://127.0.0.1:8000/about | 200 |  | 9 | 0 | 2 | 2",
                     "http://127.0.0.1:8000/big | 200 | Big <page> | 1000 | 2 | 0 | 1",
                     "http://127.0.0.1:8000/slow | timed out |  | 0 | 0 | 0 | 1"}));
  EXPECT_EQ(Table("PagesTable")->item(1, 6)->toolTip(), "title missing\nh1 missing");
  EXPECT_EQ(Rows(Table("BrokenTable")),
            (Strings{"http://127.0.0.1:8000/gone | 404 | http://127.0.0.1:8000/, "
                     "http://127.0.0.1:8000/about",
                     "http://127.0.0.1:9/x | connection refused | http://127.0.0.1:8000/big"}));
  // Rows go by kind, word, then two words, then three words, with the figure shown to two
  // decimals.
  EXPECT_EQ(
      Rows(Table("WordsTable")),
      (Strings{"word | oak | 12 | 4.50", "word | walnut | 7 | 2.70",
               "two words | oak table | 3 | 1.25", "three words | oak table top | 2 | 0.50"}));
  // Page problems come first in page order, then pages no page links to, then redirects.
  EXPECT_EQ(
      Rows(Table("ProblemsTable")),
      (Strings{
          "http://127.0.0.1:8000/about | title missing", "http://127.0.0.1:8000/about | h1 missing",
          "http://127.0.0.1:8000/big | 2 h1 headings", "http://127.0.0.1:8000/slow | timed out",
          "http://127.0.0.1:8000/big | no page links to it",
          "http://127.0.0.1:8000/old | redirects to "
          "http://127.0.0.1:8000/about"}));
  auto* tabs = Find<QTabWidget>("Tabs");
  EXPECT_EQ(tabs->tabText(0), "Pages (4)");
  EXPECT_EQ(tabs->tabText(1), "Broken links (2)");
  EXPECT_EQ(tabs->tabText(3), "Problems (6)");
  EXPECT_EQ(Find<QLabel>("SummaryLabel")->text(), "4 pages, 3 links checked, 2 broken, 6 problems");

  // A second audit replaces every table, also with nothing.
  fake.result = {};
  Start("http://127.0.0.1:8000/");
  ASSERT_TRUE(Ended());
  for (const char* name : {"PagesTable", "BrokenTable", "WordsTable", "ProblemsTable"})
    EXPECT_EQ(Table(name)->rowCount(), 0) << name;
  EXPECT_EQ(ProgressText(), "0 pages done, 0 queued");
}

// Numbers sort by value, so 9 comes before 120, which a text sort would not do.
TEST_F(SitecheckWindowTest, NumberColumnsSortAsNumbers) {
  fake.result = SmallSite();
  Start("http://127.0.0.1:8000/");
  fake.Release();
  ASSERT_TRUE(Ended());
  QTableWidget* pages = Table("PagesTable");

  pages->sortByColumn(3, Qt::AscendingOrder);
  EXPECT_EQ(Column(pages, 3), (Strings{"0", "9", "120", "1000"}));
  pages->sortByColumn(3, Qt::DescendingOrder);
  EXPECT_EQ(Column(pages, 3), (Strings{"1000", "120", "9", "0"}));
  // A page that gave no answer sorts below every status.
  pages->sortByColumn(1, Qt::AscendingOrder);
  EXPECT_EQ(Column(pages, 1).front(), "timed out");
  pages->sortByColumn(0, Qt::AscendingOrder);
  EXPECT_EQ(Column(pages, 0).back(), "http://127.0.0.1:8000/slow");

  QTableWidget* words = Table("WordsTable");
  words->sortByColumn(3, Qt::DescendingOrder);
  EXPECT_EQ(Column(words, 3), (Strings{"4.50", "2.70", "1.25", "0.50"}));

  // A new report keeps the order the user chose.
  Start("http://127.0.0.1:8000/");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(Column(words, 3), (Strings{"4.50", "2.70", "1.25", "0.50"}));
}

TEST_F(SitecheckWindowTest, AStartThatCannotBeUsedIsReported) {
  // With an empty start box, the window shows a message and never calls the audit.
  Button("StartButton")->click();
  EXPECT_FALSE(form->Running());
  EXPECT_EQ(errors,
            std::vector<QString>{"Type the address of a site, or choose a folder of HTML files."});
  EXPECT_EQ(fake.Calls(), 0);

  errors.clear();
  // The fake throws on the audit thread, and its text comes back as the window's error. No report
  // exists, so Save stays off.
  fake.failure = "no such folder: /nowhere";
  Start("/nowhere");
  ASSERT_TRUE(Ended());
  EXPECT_EQ(errors, std::vector<QString>{"no such folder: /nowhere"});
  EXPECT_TRUE(Button("StartButton")->isEnabled());
  EXPECT_FALSE(Button("StopButton")->isEnabled());
  EXPECT_FALSE(Button("SaveButton")->isEnabled());
}

TEST_F(SitecheckWindowTest, BrowsePutsTheChosenFolderInTheStartBox) {
  auto* edit = Find<QLineEdit>("StartEdit");
  edit->setText("http://example.com/");
  // An empty folderToChoose stands for a cancelled dialog, and the start box keeps its text.
  Button("BrowseButton")->click();  // cancelled
  EXPECT_EQ(edit->text(), "http://example.com/");
  folderToChoose = dir.path();
  Button("BrowseButton")->click();
  EXPECT_EQ(edit->text(), dir.path());
}

TEST_F(SitecheckWindowTest, SaveReportWritesTheHtmlReport) {
  EXPECT_FALSE(Button("SaveButton")->isEnabled());
  fake.result = SmallSite();
  Start("http://127.0.0.1:8000/");
  fake.Release();
  ASSERT_TRUE(Ended());
  ASSERT_TRUE(form->Report().has_value());

  // An empty reportTo cancels the save. The dialog is still asked, but no file is written.
  reportTo.clear();  // cancelled: nothing written
  Button("SaveButton")->click();
  EXPECT_EQ(saveAsked, 1);
  EXPECT_TRUE(QDir(dir.path()).isEmpty());

  reportTo = dir.filePath("audit.html");
  Button("SaveButton")->click();
  EXPECT_EQ(fileio::ReadFile(reportTo.toStdString()), sitecheck::HtmlReport(*form->Report()));
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"audit.html"});

  // A write that fails goes to the general error report, not to the window's message box.
  reportTo = dir.filePath("no such folder/audit.html");
  Button("SaveButton")->click();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].startsWith("Cannot save the report to " + reportTo + ": "))
      << reports[0].toStdString();
  EXPECT_TRUE(errors.empty());
}

TEST_F(SitecheckWindowTest, ClosingDuringAnAuditStopsItAndThenCloses) {
  fake.result = SmallSite();
  Start("http://127.0.0.1:8000/");
  ASSERT_TRUE(form->Running());
  // The fake is never released, so the window has to stop the run before it can hide.
  form->close();
  ASSERT_TRUE(QTest::qWaitFor([this] { return !form->isVisible(); }, 20000));
  EXPECT_FALSE(form->Running());
  EXPECT_TRUE(fake.SawStop());
  EXPECT_TRUE(errors.empty());
}

TEST_F(SitecheckWindowTest, AWindowDestroyedDuringAnAuditWaitsForIt) {
  Start("http://127.0.0.1:8000/");
  ASSERT_TRUE(form->Running());
  // The fake is never released, so the run can only end through a stop. SawStop is true right
  // after reset, which shows the window waited for its audit thread while being destroyed. The
  // fake is declared before form, so it outlives the window.
  form.reset();
  EXPECT_TRUE(fake.SawStop());
}
