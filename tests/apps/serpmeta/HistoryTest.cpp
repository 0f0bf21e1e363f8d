// Every completed search kept in the rank history (not one ended by Stop or a failure, nor any
// with record=0), a SearXNG instance asked through its JSON answers instead of the result
// pages, and a history that is damaged or locked by another program: the results still
// shown, the failure in the status line and no message box.
#include <sqlite3.h>

#include <QDir>
#include <QListWidget>
#include <QTabWidget>
#include <QTcpServer>

#include "HiddenPage.h"
#include "RankHistory.h"
#include "WindowFixture.h"

namespace {

using SerpmetaHistory = SerpmetaWindow;

// The text the window reports when a host cannot be reached.
const QString kUnableToConnect = QString::fromLatin1(serp::kUnableToConnect);

std::string DatabasePath() { return rankhistory::DefaultDatabasePath(); }
// Reads the runs back through a newly opened Store on the default path, apart from the window's
// own.
std::vector<rankhistory::Run> KeptRuns() {
  return rankhistory::Store::Open(DatabasePath()).Runs({});
}

// An OK HTTP answer marked as JSON.
QByteArray Json(const QByteArray& body) {
  return HttpServer::Response("200 OK", "Content-Type: application/json\r\n", body);
}

TEST_F(SerpmetaHistory, ACompletedSearchIsKeptAndAStoppedOrFailedOneIsNot) {
  const std::vector<QByteArray> paths = PagePaths("web design");
  server.Answer(paths[0], Page("<body><a href=\"http://example.com/1\">1</a></body>"));
  server.Answer(paths[1], Page("<body><a href=\"http://example.com/2\">2</a></body>"));

  // Turned off, nothing is written, not even the file.
  WriteSettings("host=" + Host().toUtf8() + "\nrecord=off\n");
  form = Open();
  EXPECT_FALSE(form->Recording());
  Search("web design");
  EXPECT_EQ(List()->topLevelItemCount(), 2);
  EXPECT_FALSE(QFile::exists(QString::fromStdString(DatabasePath())));

  WriteSettings("host=" + Host().toUtf8() + "\n");
  form = Open();
  Search("web design");
  ExpectIdle();
  std::vector<rankhistory::Run> runs = KeptRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].phrase, "web design");
  EXPECT_EQ(runs[0].host, "http://" + Host().toStdString());
  EXPECT_EQ(runs[0].engine, "google");
  EXPECT_EQ(runs[0].pages, 2);
  EXPECT_EQ(runs[0].outcome, "complete");
  // Ranks are kept by position with empty slots. The second page's first link is rank 11, at index
  // 10, so the first page spans ten ranks.
  std::vector<std::string> ranked(11);
  ranked[0] = "http://example.com/1";
  ranked[10] = "http://example.com/2";
  EXPECT_EQ(runs[0].ranked, ranked);

  // Stopped while the first page comes.
  bool stopped = false;
  // Stops on the first page that finishes loading. std::exchange keeps the second page, if any,
  // from clicking Stop again.
  QObject::connect(form->WebBrowser1, &browser::HiddenPage::navigationComplete, form.get(),
                   [&] {
                     if (std::exchange(stopped, true)) return;
                     StopButton()->click();
                   });
  Search("web design");
  ASSERT_TRUE(stopped);
  // The stopped run added nothing to the one already kept.
  EXPECT_EQ(KeptRuns().size(), 1u);

  // A host that refuses.
  WriteClosedHost();
  form = Open();
  Search("web design");
  EXPECT_EQ(errors, std::vector<QString>{kUnableToConnect});
  EXPECT_EQ(KeptRuns().size(), 1u);
}

TEST_F(SerpmetaHistory, ASearxngInstanceIsAskedForBothPagesAndRankedOn) {
  WriteSettings("host=" + Host().toUtf8() + "\nengine=searxng\n");
  form = Open();
  ASSERT_EQ(form->SearchEngine(), serp::Engine::Searxng);
  std::vector<QByteArray> paths;
  for (int page : {1, 2})
    paths.push_back(QByteArray::fromStdString(
                        serp::SearxngPageAddress("http", Host().toStdString(), "web design", page))
                        .mid(7 + Host().size()));
  // The ftp result is skipped, and ranks run on across pages: 1, 2, then 3 from the second page.
  server.Answer(paths[0], Json(R"({"query": "web design", "results": [
      {"url": "http://example.com/1", "title": "One"},
      {"url": "ftp://example.com/f", "title": "not a web page"},
      {"url": "https://example.com/2", "title": "Two", "engines": ["a", "b"]}]})"));
  server.Answer(paths[1], Json(R"({"results": [{"url": "http://example.com/3"}]})"));

  Search("web design");

  EXPECT_EQ(Rows(), (std::vector<std::string>{"1 http://example.com/1", "2 https://example.com/2",
                                              "3 http://example.com/3"}));
  EXPECT_TRUE(errors.empty());
  ExpectIdle();
  QList<QByteArray> asked;
  // Only the two JSON addresses were asked, in page order.
  for (const HttpServer::Request& request : server.Requests()) asked << request.path;
  EXPECT_EQ(asked, (QList<QByteArray>{paths[0], paths[1]}));
  const std::vector<rankhistory::Run> runs = KeptRuns();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].engine, "searxng");
  EXPECT_EQ(runs[0].ranked, (std::vector<std::string>{"http://example.com/1", "https://example.com/2",
                                                      "http://example.com/3"}));

  // An answer that is not one, or an error status, ends the run as a host that cannot be
  // reached does; nothing is kept.
  struct Failure {
    const char* name;
    QByteArray first, second;
    std::vector<std::string> rows;
  };
  const Failure failures[] = {
      {"the first page is a web page", Page("<html><body>no</body></html>"), Json("{}"), {}},
      {"the second page fails", Json(R"({"results": [{"url": "http://example.com/1"}]})"),
       HttpServer::Response("500 Internal Server Error", "", "busy"),
       {"1 http://example.com/1"}},
  };
  for (const Failure& failure : failures) {
    SCOPED_TRACE(failure.name);
    errors.clear();
    server.Answer(paths[0], failure.first);
    server.Answer(paths[1], failure.second);
    Search("web design");
    EXPECT_EQ(errors, std::vector<QString>{kUnableToConnect});
    EXPECT_EQ(Rows(), failure.rows);
    ExpectIdle();
    EXPECT_EQ(KeptRuns().size(), 1u);
  }
}

// Another program holding the history's write lock while it lives.
class Lock {
 public:
  // BEGIN EXCLUSIVE takes the write lock on open, so the window's writes meet a locked database
  // until the destructor.
  explicit Lock(const std::string& path) {
    EXPECT_EQ(sqlite3_open(path.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~Lock() {
    // ROLLBACK ends the transaction and releases the lock before the connection closes.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
  }
  Lock(const Lock&) = delete;
  Lock& operator=(const Lock&) = delete;

 private:
  sqlite3* db_ = nullptr;
};

TEST_F(SerpmetaHistory, AHistoryThatCannotBeWrittenLeavesTheResultsShownAndSaysWhy) {
  const std::vector<QByteArray> paths = PagePaths("web design");
  server.Answer(paths[0], Page("<body><a href=\"http://example.com/1\">1</a></body>"));
  server.Answer(paths[1], Page("<body></body>"));
  const QString path = QString::fromStdString(DatabasePath());
  const auto expectSaidWhy = [&](const QString& text) {
    EXPECT_TRUE(text.startsWith("Rank history not saved: ")) << text.toStdString();
    EXPECT_TRUE(text.contains(path)) << text.toStdString();
  };

  // Damaged: not a database at all.
  ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Lines of plain text repeated, so the file does not start as a SQLite database.
    file.write(QByteArray("this is not a rank history\n").repeated(200));
  }
  Search("web design");
  EXPECT_EQ(Rows(), std::vector<std::string>{"1 http://example.com/1"});
  expectSaidWhy(Status());
  // The status label's tooltip holds the same text.
  EXPECT_EQ(Find<QLabel>("Label3")->toolTip(), Status());
  EXPECT_TRUE(SearchButton()->isEnabled());
  EXPECT_FALSE(StopButton()->isEnabled());
  EXPECT_TRUE(errors.empty());

  // Locked by another program: the window tries again at the next search.
  ASSERT_TRUE(QFile::remove(path));
  // A valid history with one tracked phrase, so Check all has exactly one phrase to search.
  rankhistory::Store::Open(DatabasePath()).SetTrackedPhrases({"web design"});
  form = Open();
  form->pauseSeconds = 0;
  {
    // The lock lives only for this search; the one after the block can write and is kept.
    Lock lock(DatabasePath());
    Search("web design");
    EXPECT_EQ(Rows(), std::vector<std::string>{"1 http://example.com/1"});
    expectSaidWhy(Status());
  }
  Search("web design");
  ExpectIdle();
  EXPECT_EQ(KeptRuns().size(), 1u);

  // Nor does Check all stop for a message box.
  Find<QTabWidget>("Tabs")->setCurrentIndex(1);
  ASSERT_EQ(Find<QListWidget>("PhrasesList")->count(), 1);
  {
    Lock lock(DatabasePath());
    Find<QPushButton>("CheckAllButton")->click();
    const QString checked = Find<QLabel>("CheckStatus")->text();
    EXPECT_TRUE(checked.startsWith("Checked 1 phrase; ")) << checked.toStdString();
    // After the count, the status holds the same reason a single search gives.
    expectSaidWhy(checked.mid(int(std::strlen("Checked 1 phrase; "))));
    EXPECT_EQ(Rows(), std::vector<std::string>{"1 http://example.com/1"});
  }
  EXPECT_TRUE(errors.empty());
  // Of all the searches here, only the one made with the lock released was kept.
  EXPECT_EQ(KeptRuns().size(), 1u);
}

}  // namespace
