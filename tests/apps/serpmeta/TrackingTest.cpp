// The rank tracking tab: my sites and tracked phrases kept in the rank history, Check all
// running each phrase through the search run against a stand-in host whose results change
// between checks, Stop during a search or a pause, the table of ranks and changes, the chart
// of one phrase's ranks over time, and the table exported as CSV.
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLegendMarker>
#include <QLineSeries>
#include <QListWidget>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QValueAxis>
#include <map>

#include "DialogAnswer.h"
#include "RankHistory.h"
#include "WindowFixture.h"

namespace {

using Table = std::vector<std::vector<std::string>>;

// Each tracking test starts with no pause between phrases, so Check all runs the phrases back to
// back; a test that wants a pause sets its own.
class SerpmetaTracking : public SerpmetaWindow {
 protected:
  void SetUp() override {
    SerpmetaWindow::SetUp();
    // Applies only to the window opened here; a window opened later in a test starts with its own
    // value.
    form->pauseSeconds = 0;
  }

  // Showing this tab is what first opens the history, as the first test below checks.
  void ShowTrackingTab() const {
    Find<QTabWidget>("Tabs")->setCurrentWidget(Find<QWidget>("TrackingPage"));
  }
  QListWidget* Sites() const { return Find<QListWidget>("SitesList"); }
  QListWidget* Phrases() const { return Find<QListWidget>("PhrasesList"); }
  QTableWidget* RankTable() const { return Find<QTableWidget>("RankTable"); }
  QString CheckStatus() const { return Find<QLabel>("CheckStatus")->text(); }
  QProgressBar* CheckProgress() const { return Find<QProgressBar>("CheckProgress"); }
  QChart* Chart() const { return Find<QChartView>("RankChart")->chart(); }

  // Typed and entered as a user does: Enter in the site box, the Add button for a phrase.
  void AddSite(const QString& typed) const {
    // Return in the box enters the site, with no button pressed.
    Find<QLineEdit>("SiteEdit")->setText(typed);
    QTest::keyClick(Find<QLineEdit>("SiteEdit"), Qt::Key_Return);
  }
  void AddPhrase(const QString& phrase) const {
    Find<QLineEdit>("PhraseEdit")->setText(phrase);
    Find<QPushButton>("PhraseAddButton")->click();
  }
  void CheckAll() const { Find<QPushButton>("CheckAllButton")->click(); }

  // The text of each entry, from top to bottom.
  static std::vector<std::string> Texts(const QListWidget* list) {
    std::vector<std::string> texts;
    for (int i = 0; i < list->count(); ++i) texts.push_back(list->item(i)->text().toStdString());
    return texts;
  }
  // Reads every cell row by row and assumes that each cell holds an item.
  Table TableTexts() const {
    Table rows;
    for (int row = 0; row < RankTable()->rowCount(); ++row) {
      rows.emplace_back();
      for (int column = 0; column < RankTable()->columnCount(); ++column)
        rows.back().push_back(RankTable()->item(row, column)->text().toStdString());
    }
    return rows;
  }

  // Both result pages of a phrase, each a list of result addresses.
  void ServeResults(const std::string& phrase, const std::vector<QByteArray>& first,
                    const std::vector<QByteArray>& second = {}) {
    // Both pages are always answered; the second defaults to an empty list, so a phrase with one
    // page still answers the second request.
    const std::vector<QByteArray> paths = PagePaths(phrase);
    const std::vector<QByteArray>* pages[] = {&first, &second};
    for (int i = 0; i < 2; ++i) {
      QByteArray body = "<html><body>";
      for (const QByteArray& link : *pages[i]) body += "<p><a href=\"" + link + "\">r</a></p>";
      // One link per paragraph, in the order given, so a link's place in the list is its place on
      // the page.
      server.Answer(paths[std::size_t(i)], Page(body + "</body></html>"));
    }
  }

  // Opens the store at the default path on each call and reads whatever the window has written so
  // far.
  static rankhistory::Store History() {
    return rankhistory::Store::Open(rankhistory::DefaultDatabasePath());
  }
  static std::vector<std::string> KeptPhrases() {
    std::vector<std::string> phrases;
    // One entry per run, not per phrase, so a phrase checked twice appears twice.
    for (const rankhistory::Run& run : History().Runs({})) phrases.push_back(run.phrase);
    return phrases;
  }
  // The time of the last run of each phrase, as the table shows it.
  static std::map<std::string, std::string> LastChecked() {
    std::map<std::string, std::string> checked;
    // A later run in the list overwrites an earlier run of the same phrase.
    for (const rankhistory::Run& run : History().Runs({}))
      checked[run.phrase] = rankhistory::TimeText(run.time);
    return checked;
  }

  // Three phrases and two sites entered through the tab.
  void TrackThreePhrases() {
    ShowTrackingTab();
    AddSite("https://www.Example.com/about");
    AddSite("shop.test");
    // The phrases are entered in this order, and the table's rows follow it.
    for (const char* phrase : {"oak table", "walnut chair", "pine shelf"}) AddPhrase(phrase);
    // The first address is lower-cased and loses its scheme and path.
    ASSERT_EQ(Texts(Sites()), (std::vector<std::string>{"www.example.com", "shop.test"}));
  }
};

TEST_F(SerpmetaTracking, TheSearchPageKeepsItsSizeBesideTheTrackingTab) {
  auto* tabs = Find<QTabWidget>("Tabs");
  ASSERT_EQ(tabs->count(), 2);
  EXPECT_EQ(tabs->tabText(0), "Search");
  EXPECT_EQ(tabs->tabText(1), "Rank tracking");
  EXPECT_EQ(tabs->currentWidget(), Find<QWidget>("SearchPage"));
  // The search page keeps a fixed size, and the window, taller than the page because of the tabs,
  // has equal minimum and maximum size.
  EXPECT_EQ(Find<QWidget>("SearchPage")->size(), QSize(657, 446));
  EXPECT_EQ(Find<QWidget>("Panel2")->geometry(), QRect(8, 120, 641, 238));
  EXPECT_EQ(Find<QWidget>("lblTextLink")->geometry(), QRect(8, 426, 641, 13));
  EXPECT_EQ(form->minimumSize(), form->maximumSize());
  EXPECT_GT(form->height(), 446);
  // The history is not touched until the tab is looked at.
  EXPECT_FALSE(QFile::exists(QString::fromStdString(rankhistory::DefaultDatabasePath())));
}

TEST_F(SerpmetaTracking, SitesAreKeptNormalAndBadEntriesAreRefused) {
  ShowTrackingTab();
  // Trimmed and lower-cased, with scheme, port, path and query dropped, this is listed as
  // "shop.example.com".
  AddSite("  HTTPS://Shop.Example.COM:8443/path?x=1 ");
  AddSite("oak.test");
  AddSite("shop.example.com");  // already listed: selected, not added again
  EXPECT_EQ(Find<QLineEdit>("SiteEdit")->text(), "");
  // Each bad entry adds one error and stays in the box.
  for (const char* bad : {"http://", "not a host", "oak!test", ".hidden"}) {
    AddSite(bad);
    EXPECT_EQ(Find<QLineEdit>("SiteEdit")->text(), bad) << "kept for correction";
  }
  ASSERT_EQ(errors.size(), 4u);
  // errors[1] belongs to the second bad entry.
  EXPECT_TRUE(errors[1].startsWith("\"not a host\" is not a site")) << errors[1].toStdString();
  EXPECT_EQ(Texts(Sites()), (std::vector<std::string>{"shop.example.com", "oak.test"}));
  // The list and the stored sites agree, in the order entered.
  EXPECT_EQ(History().Sites(), (std::vector<std::string>{"shop.example.com", "oak.test"}));

  // Delete in the list removes the current entry; so does Remove.
  Sites()->setCurrentRow(0);
  Sites()->setFocus();
  // Row 0, "shop.example.com", is removed from the history as well.
  QTest::keyClick(Sites(), Qt::Key_Delete);
  EXPECT_EQ(History().Sites(), std::vector<std::string>{"oak.test"});

  // A phrase is trimmed, a repeat is ignored, and a blank entry adds nothing.
  AddPhrase("  oak table ");
  AddPhrase("walnut chair");
  AddPhrase("oak table");
  AddPhrase("   ");
  EXPECT_EQ(History().TrackedPhrases(), (std::vector<std::string>{"oak table", "walnut chair"}));
  Phrases()->setCurrentRow(1);
  // Row 1 is "walnut chair".
  Find<QPushButton>("PhraseRemoveButton")->click();
  EXPECT_EQ(History().TrackedPhrases(), std::vector<std::string>{"oak table"});
  // One row per phrase and site; a phrase never checked shows "-" for rank and best and leaves
  // change and time empty.
  EXPECT_EQ(TableTexts(), (Table{{"oak table", "oak.test", "-", "", "-", ""}}));

  // A new window reads them back.
  form = Open();
  ShowTrackingTab();
  EXPECT_EQ(Texts(Sites()), std::vector<std::string>{"oak.test"});
  EXPECT_EQ(Texts(Phrases()), std::vector<std::string>{"oak table"});
}

TEST_F(SerpmetaTracking, CheckAllTwiceShowsEachSitesRankAndItsChange) {
  TrackThreePhrases();
  const QByteArray other = "http://other.org/x";
  ServeResults("oak table", {"http://www.example.com/a", other, "https://shop.test/1"});
  ServeResults("walnut chair", {other, "http://news.www.example.com/c"}, {"http://shop.test/2"});
  // Both pages are empty, so neither site ranks.
  ServeResults("pine shelf", {});

  CheckAll();

  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(CheckStatus(), "Checked 3 phrases");
  // Progress counts phrases, one step per phrase.
  EXPECT_EQ(CheckProgress()->value(), 3);
  EXPECT_EQ(CheckProgress()->maximum(), 3);
  // The Search tab shows the last phrase's run.
  EXPECT_EQ(Find<QLineEdit>("Edit2")->text(), "pine shelf");
  // pine shelf's run found nothing, so the Search tab lists no rows.
  EXPECT_EQ(List()->topLevelItemCount(), 0);
  ExpectIdle();
  std::map<std::string, std::string> checked = LastChecked();
  EXPECT_EQ(TableTexts(), (Table{
                              {"oak table", "www.example.com", "1", "new", "1", checked["oak table"]},
                              {"oak table", "shop.test", "3", "new", "3", checked["oak table"]},
                              {"walnut chair", "www.example.com", "2", "new", "2", checked["walnut chair"]},
                              {"walnut chair", "shop.test", "11", "new", "11", checked["walnut chair"]},
                              {"pine shelf", "www.example.com", "-", "", "-", checked["pine shelf"]},
                              {"pine shelf", "shop.test", "-", "", "-", checked["pine shelf"]},
                          }));

  ServeResults("oak table", {other, "http://www.example.com/a", "https://shop.test/1"});
  ServeResults("walnut chair", {"http://shop.test/2", other});
  ServeResults("pine shelf", {"http://www.example.com/p"});

  CheckAll();

  EXPECT_TRUE(errors.empty());
  EXPECT_EQ(Rows(), std::vector<std::string>{"1 http://www.example.com/p"});
  checked = LastChecked();
  EXPECT_EQ(TableTexts(), (Table{
                              {"oak table", "www.example.com", "2", "down 1", "1", checked["oak table"]},
                              {"oak table", "shop.test", "3", "same", "3", checked["oak table"]},
                              {"walnut chair", "www.example.com", "-", "lost", "2", checked["walnut chair"]},
                              {"walnut chair", "shop.test", "1", "up 10", "1", checked["walnut chair"]},
                              {"pine shelf", "www.example.com", "1", "new", "1", checked["pine shelf"]},
                              {"pine shelf", "shop.test", "-", "", "-", checked["pine shelf"]},
                          }));

  // Every run is kept as searched.
  const std::vector<rankhistory::Run> runs = History().Runs({});
  // Three phrases checked twice gives six runs.
  ASSERT_EQ(runs.size(), 6u);
  // runs[2] is walnut chair's first check, whose second page added a result.
  const rankhistory::Run& walnut = runs[2];
  EXPECT_EQ(walnut.phrase, "walnut chair");
  EXPECT_EQ(walnut.host, "http://" + Host().toStdString());
  EXPECT_EQ(walnut.engine, "google");
  EXPECT_EQ(walnut.pages, 2);
  EXPECT_EQ(walnut.outcome, "complete");
  // The first page's two results fill slots 0 and 1 of ten, and the second page's result follows
  // at index 10, rank 11; empty strings stand for places with no result.
  std::vector<std::string> ranked(10);
  ranked[0] = other.toStdString();
  ranked[1] = "http://news.www.example.com/c";
  ranked.push_back("http://shop.test/2");
  EXPECT_EQ(walnut.ranked, ranked);
  // runs[4] is pine shelf's first check, which found nothing.
  EXPECT_EQ(runs[4].phrase, "pine shelf");
  EXPECT_EQ(runs[4].outcome, "empty");
}

struct StopCase {
  const char* name;
  int pauseSeconds;
  // When Stop is clicked: the status of the tab at that moment starts with this.
  const char* stopAt;
};

TEST_F(SerpmetaTracking, StopEndsCheckAllWithOnlyTheFinishedPhrasesKept) {
  // The first case presses Stop during a 60 s pause after oak table; the second presses it during
  // walnut chair's search with no pause.
  const StopCase cases[] = {
      {"during the pause after the first phrase", 60, "Waiting"},
      {"during the second phrase's search", 0, "Checking walnut chair (2 of 3)"},
  };
  for (const char* phrase : {"oak table", "walnut chair", "pine shelf"})
    ServeResults(phrase, {"http://www.example.com/a"});
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A history of each case's own.
    form.reset();
    qputenv("XDG_DATA_HOME", (dataHome.path() + "/" + c.name).toLocal8Bit());
    form = Open();
    TrackThreePhrases();
    // The window just opened does not get SetUp's zero pause, so each case sets its own.
    form->pauseSeconds = c.pauseSeconds;
    QString statusAtStop;
    QTimer poll;
    // Polls every 5 ms; with no pause it also waits until a search is running, so that Stop lands
    // inside the search.
    QObject::connect(&poll, &QTimer::timeout, form.get(), [&] {
      if (!CheckStatus().startsWith(c.stopAt) || (c.pauseSeconds == 0 && !form->Searching()))
        return;
      poll.stop();
      statusAtStop = CheckStatus();
      Find<QPushButton>("CheckStopButton")->click();
    });
    poll.start(5);

    CheckAll();

    EXPECT_FALSE(statusAtStop.isEmpty());
    // Only oak table had finished.
    EXPECT_EQ(CheckStatus(), "Stopped after 1 of 3 phrases");
    EXPECT_EQ(CheckProgress()->value(), 1);
    EXPECT_FALSE(form->Checking());
    EXPECT_TRUE(Find<QPushButton>("CheckAllButton")->isEnabled());
    EXPECT_FALSE(Find<QPushButton>("CheckStopButton")->isEnabled());
    EXPECT_TRUE(SearchButton()->isEnabled());
    // Only oak table's run is recorded; the stopped walnut chair run leaves nothing.
    EXPECT_EQ(KeptPhrases(), std::vector<std::string>{"oak table"});
    // Row 2 is walnut chair with the first site; column 2 is its rank.
    EXPECT_EQ(TableTexts()[2][2], "-") << "walnut chair was not kept";
    EXPECT_TRUE(errors.empty());
  }
}

TEST_F(SerpmetaTracking, ClosingTheWindowDuringAPauseEndsTheCheckAndThenTheWindow) {
  TrackThreePhrases();
  for (const char* phrase : {"oak table", "walnut chair", "pine shelf"})
    ServeResults(phrase, {"http://www.example.com/a"});
  // A long pause, so the close lands during it.
  form->pauseSeconds = 60;
  form->setAttribute(Qt::WA_DeleteOnClose);
  QPointer<TForm1> alive(form.get());
  // Released so that WA_DeleteOnClose deletes the window and alive turns null.
  TForm1* window = form.release();
  auto* status = window->findChild<QLabel*>("CheckStatus");
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, window, [&] {
    // Closes the window once the tab reports the pause after the first phrase.
    if (!status->text().startsWith("Waiting")) return;
    poll.stop();
    window->close();
  });
  poll.start(5);

  window->findChild<QPushButton*>("CheckAllButton")->click();

  EXPECT_TRUE(WaitFor([&] { return alive.isNull(); }));
  // The run that finished before the pause is kept, and closing adds no error.
  EXPECT_EQ(KeptPhrases(), std::vector<std::string>{"oak table"});
  EXPECT_TRUE(errors.empty());
}

// Four days of one phrase: example.com ranked, missed, then ranked twice; shop.test ranked
// twice, then missed.
class SerpmetaRankChart : public SerpmetaTracking {
 protected:
  // Times here are counted in seconds.
  static constexpr std::int64_t kDay = 86400;
  static constexpr std::int64_t kFirst = 1767225600;  // 2026-01-01T00:00:00Z
  // The quotes and the comma make the export quote this field and double its inner quotes.
  const std::string phrase = "oak \"solid\", table";

  void SetUp() override {
    SerpmetaTracking::SetUp();
    rankhistory::Store store = History();
    store.SetSites({"example.com", "shop.test"});
    store.SetTrackedPhrases({phrase, "pine shelf"});
    const std::vector<std::vector<std::pair<int, std::string>>> days = {
        {{3, "http://example.com/a"}, {5, "http://shop.test/1"}},
        {{6, "https://www.shop.test/2"}, {1, "http://other.org/"}},
        {{2, "http://example.com/a"}},
        {{1, "http://example.com/b"}, {4, "http://example.com/a"}},
    };
    // One complete two-page run per day, each a day after the last.
    for (std::size_t day = 0; day < days.size(); ++day)
      store.Record({phrase, kFirst + std::int64_t(day) * kDay, "http://search.test", "google", 2,
                    "complete", days[day]});
  }

  using Points = std::vector<std::pair<std::int64_t, int>>;
  // Each site's line as the chart draws it, in segments.
  std::map<std::string, std::vector<Points>> Lines() const {
    std::map<std::string, std::vector<Points>> lines;
    for (QAbstractSeries* series : Chart()->series()) {
      auto* line = qobject_cast<QLineSeries*>(series);
      if (!line) continue;
      Points points;
      for (const QPointF& point : line->points())
        points.emplace_back(std::int64_t(point.x() / 1000), int(point.y()));
      lines[line->name().toStdString()].push_back(points);
    }
    return lines;
  }
};

TEST_F(SerpmetaRankChart, ASelectedRowShowsItsPhrasesRanksOverTimeWithGaps) {
  ShowTrackingTab();
  const std::string last = rankhistory::TimeText(kFirst + 3 * kDay);
  // example.com went from 2 to 1 over the last two days ("up 1"); shop.test was missed on both, so
  // no change shows and its best stays 5.
  EXPECT_EQ(TableTexts(), (Table{{phrase, "example.com", "1", "up 1", "1", last},
                                 {phrase, "shop.test", "-", "", "5", last},
                                 {"pine shelf", "example.com", "-", "", "-", ""},
                                 {"pine shelf", "shop.test", "-", "", "-", ""}}));
  // No row is selected yet, so the chart has no series.
  EXPECT_TRUE(Lines().empty());

  RankTable()->selectRow(1);

  // The day-1 gap splits example.com's line into a single point and a two-point segment; shop.test
  // has one segment over the first two days and nothing after its misses.
  const std::map<std::string, std::vector<Points>> expected = {
      {"example.com", {{{kFirst, 3}}, {{kFirst + 2 * kDay, 2}, {kFirst + 3 * kDay, 1}}}},
      {"shop.test", {{{kFirst, 5}, {kFirst + kDay, 6}}}},
  };
  EXPECT_EQ(Lines(), expected);
  // The same points as the history's ranked rows.
  rankhistory::Query query;
  query.phrase = phrase;
  query.sites = {"example.com", "shop.test"};
  std::map<std::string, Points> history;
  // Rows without a rank are the gaps and are left out.
  for (const rankhistory::SiteRank& row : History().History(query))
    if (row.rank) history[row.site].emplace_back(row.time, *row.rank);
  for (const auto& [site, segments] : Lines()) {
    Points joined;
    for (const Points& segment : segments) joined.insert(joined.end(), segment.begin(), segment.end());
    EXPECT_EQ(joined, history[site]) << site;
  }
  // Rank 1 on top; each site once in the legend, its segments in one colour.
  const QList<QAbstractAxis*> rankAxes = Chart()->axes(Qt::Vertical);
  ASSERT_EQ(rankAxes.size(), 1);
  EXPECT_TRUE(rankAxes.front()->isReverse());
  ASSERT_EQ(Chart()->axes(Qt::Horizontal).size(), 1);
  EXPECT_NE(qobject_cast<QDateTimeAxis*>(Chart()->axes(Qt::Horizontal).front()), nullptr);
  // The legend shows its markers once the chart has been laid out.
  const auto legend = [this] {
    QStringList names;
    for (QLegendMarker* marker : Chart()->legend()->markers())
      if (marker->isVisible()) names << marker->label();
    return names;
  };
  // Waits up to 5 s for the chart's layout.
  EXPECT_TRUE(WaitFor([&] { return legend() == QStringList{"example.com", "shop.test"}; }, 5000))
      << legend().join(',').toStdString();
  const QList<QAbstractSeries*> series = Chart()->series();
  // Two segments for example.com and one for shop.test.
  ASSERT_EQ(series.size(), 3);
  EXPECT_EQ(static_cast<QLineSeries*>(series[0])->color(),
            static_cast<QLineSeries*>(series[1])->color());

  // A row of a phrase without runs draws nothing.
  RankTable()->selectRow(3);
  EXPECT_TRUE(Lines().empty());

  // SERPMETA_LOOK=picture.png keeps a picture of the tab.
  RankTable()->selectRow(0);
  if (const QString look = qEnvironmentVariable("SERPMETA_LOOK"); !look.isEmpty()) {
    EXPECT_TRUE(form->grab().save(look));
  }
}

TEST_F(SerpmetaRankChart, ExportWritesTheTableAsCsv) {
  dialogtest::TemporaryHome home;
  ASSERT_TRUE(home.isValid());
  ShowTrackingTab();
  const QString file = home.path() + "/ranks.csv";

  dialogtest::StartFolderOf(Find<QPushButton>("ExportButton"), file);

  // Rows end in CRLF; the phrase field is quoted because of its comma, with each inner quote
  // doubled; cells of a phrase never checked stay empty.
  EXPECT_EQ(filetest::Read(file.toStdString()),
            "Phrase,Site,Rank,Change,Best,Checked\r\n"
            "\"oak \"\"solid\"\", table\",example.com,1,up 1,1,2026-01-04T00:00:00Z\r\n"
            "\"oak \"\"solid\"\", table\",shop.test,-,,5,2026-01-04T00:00:00Z\r\n"
            "pine shelf,example.com,-,,-,\r\n"
            "pine shelf,shop.test,-,,-,\r\n");

  // Cancelled, nothing is written.
  ASSERT_TRUE(QFile::remove(file));
  // An empty name answers the dialog as cancelled.
  dialogtest::StartFolderOf(Find<QPushButton>("ExportButton"), QString());
  EXPECT_FALSE(QFile::exists(file));
}

}  // namespace
