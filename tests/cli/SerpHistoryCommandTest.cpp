// webmaster serp --record and webmaster serp-history run as real processes over a real SQLite
// file: runs recorded from stored pages and from a SearXNG stand-in on 127.0.0.1, read back as
// text, CSV and JSON; a locked or damaged history; the README's timer unit run as written.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "HttpServer.h"
#include "RankHistory.h"
#include "WebmasterHarness.h"

namespace {

// Splits a line at every tab, keeping empty fields, so a trailing tab yields an empty last field:
// "t\tp\ts\t-\t" gives {"t", "p", "s", "-", ""}, which is how an absent site's empty change column
// is counted among the five fields.
std::vector<std::string> Fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t at = 0;
  for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
    fields.push_back(line.substr(at, tab - at));
  fields.push_back(line.substr(at));
  return fields;
}

// Checks only the shape YYYY-MM-DDThh:mm:ssZ (UTC to the second, capital T and Z), not whether the
// day or hour exists; the pattern is compiled once and reused.
bool IsTimeText(const std::string& text) {
  static const QRegularExpression time(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ$"));
  return time.match(QString::fromStdString(text)).hasMatch();
}

// A result page linking to these addresses, in order.
std::string Page(const std::vector<std::string>& addresses) {
  // Addresses are pasted in unescaped, so they must not hold a double quote; each becomes one
  // anchor, in the given order.
  std::string page = "<html><body>";
  for (const std::string& a : addresses) page += "<a href=\"" + a + "\">r</a>";
  return page + "</body></html>";
}

// Each test gets its own temporary folder, removed with the fixture; db names a history file in it
// that does not exist until a run is recorded.
class SerpHistoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir.isValid());
    db = dir.filePath("ranks.sqlite");
    empty = File("", "empty.html");
  }

  // Writes the bytes under that name in the test's folder, replacing any file already there, and
  // returns the full path.
  QString File(const std::string& bytes, const QString& name) {
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
  }

  // serp --record over a first result page linking to addresses (the second page empty).
  Outcome Record(const QString& phrase, const std::vector<std::string>& addresses,
                 const QString& into = {}) {
    // The counter gives each call a fresh file (page1.html, page2.html, ...), so no run overwrites
    // a page that another run read.
    const QString page = File(Page(addresses), QStringLiteral("page%1.html").arg(++pages));
    QStringList args{"serp", phrase, "--page", page, "--page", empty, "--record"};
    // into overrides db; with db cleared and no into, no --db is passed at all, so webmaster falls
    // back to its default history.
    if (!into.isEmpty() || !db.isEmpty()) args << "--db" << (into.isEmpty() ? db : into);
    return Webmaster(args);
  }

  // --db goes after the caller's arguments and is always the fixture's file, so this helper never
  // reads the default history.
  Outcome History(QStringList args) {
    args.prepend(QStringLiteral("serp-history"));
    args << "--db" << db;
    return Webmaster(args);
  }

  QTemporaryDir dir;
  QString db, empty;
  int pages = 0;
};

// One recorded run, read back in each of the three forms, for the sites and without them.
TEST_F(SerpHistoryTest, ARecordedRunReadsBack) {
  // The comma and the quotes make CSV output quote the field and double the inner quotes, which
  // the expected CSV below checks.
  const QString phrase = QStringLiteral("web, \"design\"");
  const Outcome r = Record(phrase, {"https://other.example/", "https://www.Mine.example/a",
                                    "http://mine.example/b", "https://elsewhere.example/"});
  ASSERT_EQ(r.status, 0) << r.err;
  // The search's own output is as without --record.
  EXPECT_EQ(r.out, "1\thttps://other.example/\n2\thttps://www.Mine.example/a\n"
                   "3\thttp://mine.example/b\n4\thttps://elsewhere.example/\n");
  EXPECT_EQ(r.err, "");

  // A full URL in mixed case and a www address both reduce to the host mine.example; the site
  // takes the first matching rank (2, not 3), and rows come out in --site order.
  const Outcome text = History({"--site", "https://MINE.example/x", "--site", "gone.example"});
  ASSERT_EQ(text.status, 0) << text.err;
  const std::vector<std::string> lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 2u) << text.out;
  const std::vector<std::string> mine = Fields(lines[0]);
  ASSERT_EQ(mine.size(), 5u);
  EXPECT_TRUE(IsTimeText(mine[0])) << mine[0];
  // Every row of one run carries the same time, so the first row's time is reused to build all the
  // expected lines.
  const std::string time = mine[0];
  EXPECT_EQ(lines[0], time + "\tweb, \"design\"\tmine.example\t2\tnew");
  // A site missing from the results prints "-" as its rank and an empty change.
  EXPECT_EQ(lines[1], time + "\tweb, \"design\"\tgone.example\t-\t");

  // The phrase as a positional argument filters by phrase; CSV has a header, CRLF line ends, and
  // an empty field where text shows "-".
  const Outcome csv = History({"web, \"design\"", "--site", "mine.example", "--site", "gone.example", "--csv"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  EXPECT_EQ(csv.out, "time,phrase,site,rank,change\r\n" + time +
                         ",\"web, \"\"design\"\"\",mine.example,2,new\r\n" + time +
                         ",\"web, \"\"design\"\"\",gone.example,,\r\n");

  // JSON gives one object per asked site; previous is null because no earlier run of this phrase
  // exists.
  const Outcome json = History({"--site", "mine.example", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(json.out)).array();
  ASSERT_EQ(rows.size(), 1) << json.out;
  const QJsonObject row = rows[0].toObject();
  EXPECT_EQ(row["time"].toString().toStdString(), time);
  EXPECT_EQ(row["phrase"].toString(), phrase);
  EXPECT_EQ(row["site"].toString(), "mine.example");
  EXPECT_EQ(row["rank"].toInt(), 2);
  EXPECT_TRUE(row["previous"].isNull());
  EXPECT_EQ(row["change"].toString(), "new");

  // Without sites: the run's ranked addresses.
  const Outcome all = History({});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_EQ(all.out, time + "\tweb, \"design\"\t1\thttps://other.example/\n" + time +
                         "\tweb, \"design\"\t2\thttps://www.Mine.example/a\n" + time +
                         "\tweb, \"design\"\t3\thttp://mine.example/b\n" + time +
                         "\tweb, \"design\"\t4\thttps://elsewhere.example/\n");
  const Outcome allCsv = History({"--csv"});
  // The header here has rank and address in place of site, rank and change.
  EXPECT_EQ(allCsv.out.substr(0, allCsv.out.find('\n') + 1), "time,phrase,rank,address\r\n");
  EXPECT_NE(allCsv.out.find(time + ",\"web, \"\"design\"\"\",4,https://elsewhere.example/\r\n"),
            std::string::npos) << allCsv.out;
  const QJsonArray runs =
      QJsonDocument::fromJson(QByteArray::fromStdString(History({"--json"}).out)).array();
  ASSERT_EQ(runs.size(), 1);
  const QJsonObject run = runs[0].toObject();
  EXPECT_EQ(run["time"].toString().toStdString(), time);
  EXPECT_EQ(run["phrase"].toString(), phrase);
  // Pages read from files are recorded with host "file" and, without --engine, engine "google".
  EXPECT_EQ(run["host"].toString(), "file");
  EXPECT_EQ(run["engine"].toString(), "google");
  EXPECT_EQ(run["outcome"].toString(), "complete");
  const QJsonArray results = run["results"].toArray();
  ASSERT_EQ(results.size(), 4);
  EXPECT_EQ(results[3].toObject()["rank"].toInt(), 4);
  EXPECT_EQ(results[3].toObject()["url"].toString(), "https://elsewhere.example/");
}

// Runs one after the other move the sites up, down, in and out of the results.
TEST_F(SerpHistoryTest, SeveralRunsGiveEachSitesChange) {
  const std::vector<std::vector<std::string>> runs = {
      {"https://x1.example/", "https://a.example/", "https://x2.example/", "https://b.example/"},
      {"https://b.example/", "https://x1.example/", "https://x2.example/", "https://www.a.example/p"},
      {"https://b.example/", "https://x1.example/"},
      {"https://x1.example/", "https://a.example/"},
  };
  for (const auto& results : runs) ASSERT_EQ(Record("web design", results).status, 0);
  // Another phrase's runs do not count as runs before.
  ASSERT_EQ(Record("other", {"https://a.example/"}).status, 0);

  // One expected output row; rank and change are text as printed, so "-" and an empty change can
  // be compared directly.
  struct Row {
    const char* site;
    const char* rank;
    const char* change;
  };
  // Rows go run by run, oldest first, and within a run in --site order.
  const Row expected[] = {
      {"a.example", "2", "new"},     {"b.example", "4", "new"},   {"c.example", "-", ""},
      {"a.example", "4", "down 2"},  {"b.example", "1", "up 3"},  {"c.example", "-", ""},
      {"a.example", "-", "lost"},    {"b.example", "1", "same"},  {"c.example", "-", ""},
      {"a.example", "2", "new"},     {"b.example", "-", "lost"},  {"c.example", "-", ""},
  };
  // Naming the phrase keeps the "other" run out of these rows.
  const Outcome r = History({"web design", "--site", "a.example", "--site", "b.example", "--site", "c.example"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), std::size(expected)) << r.out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(lines[i]);
    const std::vector<std::string> f = Fields(lines[i]);
    ASSERT_EQ(f.size(), 5u);
    EXPECT_TRUE(IsTimeText(f[0]));
    EXPECT_EQ(f[1], "web design");
    EXPECT_EQ(f[2], expected[i].site);
    EXPECT_EQ(f[3], expected[i].rank);
    EXPECT_EQ(f[4], expected[i].change);
  }

  // --since leaves out earlier runs but keeps the change from the run before.
  const Outcome later = History({"web design", "--site", "a.example", "--since", "2000-01-01T00:00Z"});
  EXPECT_EQ(Lines(later.out).size(), 4u) << later.out;
  // A --since with nothing after it is not an error: status 0 and no output.
  const Outcome future = History({"--site", "a.example", "--since", "2999-01-01"});
  EXPECT_EQ(future.status, 0) << future.err;
  EXPECT_EQ(future.out, "");
  // Every phrase, each with its own runs before.
  const std::vector<std::string> both = Lines(History({"--site", "a.example"}).out);
  ASSERT_EQ(both.size(), 5u);
  EXPECT_EQ(Fields(both[4])[1], "other");
  EXPECT_EQ(Fields(both[4])[4], "new");
}

// Without --db the history is the one in the user's data folder, and without --site the sites
// are the ones kept in it (the serpmeta window's).
TEST_F(SerpHistoryTest, DefaultFileAndItsSites) {
  // The default history lives under XDG_DATA_HOME, pointed at a temporary folder for the webmaster
  // runs below and put back at the end of the block.
  QTemporaryDir data;
  const QByteArray saved = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  const QString file = data.filePath("webmaster/serpmeta.sqlite");
  // With db empty, no helper adds --db, so each run below uses the default file.
  db.clear();
  const QString page = File(Page({"https://x.example/", "https://shop.mine.example/"}), "p.html");
  const Outcome r = Webmaster({"serp", "shoes", "--page", page, "--page", empty, "--record"});
  // Both pages empty: the run is still recorded, with no results.
  const Outcome none = Webmaster({"serp", "nothing", "--page", empty, "--page", empty, "--record"});
  // Whether the file exists is noted and the assertions wait until after XDG_DATA_HOME is
  // restored, since a failing ASSERT returns at once and would leave the variable changed for
  // later tests.
  const bool made = QFile::exists(file);
  // The sites are stored straight through the library, standing in for ones kept by the serpmeta
  // window.
  if (made) rankhistory::Store::Open(file.toStdString()).SetSites({"mine.example"});
  const Outcome history = Webmaster({"serp-history"});
  const Outcome runs = Webmaster({"serp-history", "nothing", "--json"});
  qputenv("XDG_DATA_HOME", saved);

  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(none.status, 0) << none.err;
  ASSERT_TRUE(made);
  ASSERT_EQ(history.status, 0) << history.err;
  const std::vector<std::string> lines = Lines(history.out);
  ASSERT_EQ(lines.size(), 2u) << history.out;
  // The time is cut off at the first tab; shop.mine.example, at rank 2, counts for the kept site
  // mine.example.
  EXPECT_EQ(lines[0].substr(lines[0].find('\t')), "\tshoes\tmine.example\t2\tnew");
  EXPECT_EQ(lines[1].substr(lines[1].find('\t')), "\tnothing\tmine.example\t-\t");
  // Kept sites name the sites; a run is still there to list by phrase.
  EXPECT_EQ(runs.status, 0) << runs.err;
  const QJsonArray rows = QJsonDocument::fromJson(QByteArray::fromStdString(runs.out)).array();
  ASSERT_EQ(rows.size(), 1) << runs.out;
  EXPECT_EQ(rows[0].toObject()["site"].toString(), "mine.example");
  // A run without results is kept as empty.
  rankhistory::Query nothing;
  nothing.phrase = "nothing";
  const std::vector<rankhistory::Run> kept =
      rankhistory::Store::Open(file.toStdString()).Runs(nothing);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].outcome, "empty");
  EXPECT_EQ(kept[0].pages, 2);
}

// The search's results are printed whatever becomes of the record; a history that cannot be
// written is named with the reason, and the status is 1.
TEST_F(SerpHistoryTest, AHistoryThatCannotBeWrittenFailsAfterTheResults) {
  // One earlier run is recorded so the history exists and a later failed write can be told apart
  // from it.
  ASSERT_EQ(Record("web design", {"https://first.example/"}).status, 0);
  const std::string results = "1\thttps://a.example/\n";

  // A second connection holds an exclusive transaction, so webmaster cannot take the write lock;
  // it is committed and closed right after the run, so the reads later in the test are not
  // blocked.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(db.toUtf8().constData(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  const Outcome locked = Record("web design", {"https://a.example/"});
  sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  EXPECT_EQ(locked.status, 1);
  EXPECT_EQ(locked.out, results);
  // rfind at position 0 returning 0 means the error begins with "webmaster: <path>: ".
  EXPECT_EQ(locked.err.rfind("webmaster: " + db.toStdString() + ": ", 0), 0u) << locked.err;
  EXPECT_NE(locked.err.find("locked"), std::string::npos) << locked.err;
  // The locked-out run is not there; the earlier one is.
  EXPECT_EQ(Lines(History({}).out).size(), 1u);

  const QString damaged = dir.filePath("damaged.sqlite");
  std::string garbage;
  // 8192 bytes from a fixed arithmetic pattern, the same on every run, which webmaster is expected
  // to refuse as a history.
  for (int i = 0; i < 8192; ++i) garbage += char((i * 131 + 7) & 0xFF);
  WriteAll(damaged, garbage);
  const Outcome broken = Record("web design", {"https://a.example/"}, damaged);
  EXPECT_EQ(broken.status, 1);
  EXPECT_EQ(broken.out, results);
  EXPECT_EQ(broken.err.rfind("webmaster: " + damaged.toStdString() + ": ", 0), 0u) << broken.err;
  // Neither the failed write nor the failed read below may change the file: it is compared byte
  // for byte.
  EXPECT_EQ(ReadAll(damaged), garbage);
  const Outcome read = Webmaster({"serp-history", "--db", damaged});
  EXPECT_EQ(read.status, 1);
  EXPECT_EQ(read.out, "");
  EXPECT_EQ(read.err.rfind("webmaster: " + damaged.toStdString() + ": ", 0), 0u) << read.err;
  EXPECT_EQ(ReadAll(damaged), garbage);
}

TEST_F(SerpHistoryTest, AMissingHistoryIsNotMadeByReadingIt) {
  // Its parent folder does not exist either; reading must create neither.
  const QString missing = dir.filePath("none/ranks.sqlite");
  const Outcome r = Webmaster({"serp-history", "--site", "a.example", "--db", missing});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "webmaster: " + missing.toStdString() +
                       ": no rank history here yet (record one with webmaster serp --record)\n");
  EXPECT_FALSE(QFileInfo::exists(dir.filePath("none")));
}

TEST_F(SerpHistoryTest, Misuse) {
  // A run is recorded first so every failure below comes from the arguments, not from a missing
  // history.
  ASSERT_EQ(Record("x", {"https://a.example/"}).status, 0);
  struct Case {
    QStringList args;
    const char* message;
  };
  // Each case is a usage error: status 2, nothing on stdout, the reason and the pointer to --help
  // on stderr. "2026-02-30" has the right shape but is not a calendar day; "--record" belongs to
  // serp, not serp-history.
  const Case cases[] = {
      {{"--json", "--csv"}, "give one of --json and --csv"},
      {{"--since", "yesterday"}, "--since takes a day YYYY-MM-DD"},
      {{"--since", "2026-02-30"}, "--since takes a day YYYY-MM-DD"},
      {{"--site", "a.example", "--site", "http://"}, "--site takes a host name: 'http://'"},
      {{"--site", " "}, "--site takes a host name"},
      {{"x", "y"}, "unexpected argument 'y'"},
      {{""}, "the phrase is empty"},
      {{"--record"}, "Unknown option"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = History(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("See 'webmaster serp-history --help'."), std::string::npos) << r.err;
  }
}

// Runs from a SearXNG instance keep their host and engine, ranked on over both pages.
TEST_F(SerpHistoryTest, SearxngRunsAreRecordedWithTheirHost) {
  // Builds a JSON answer holding one result with the given address, pasted in unescaped.
  auto answer = [](const char* url) {
    return HttpServer::Response("200 OK", "Content-Type: application/json\r\n",
                                QByteArray("{\"results\":[{\"url\":\"") + url + "\"}]}");
  };
  HttpServer server;
  // The server answers only these exact paths, one result per page, so the two results rank 1 and
  // 2 across both pages.
  server.Answer("/search?q=web%20design&format=json&pageno=1", answer("https://first.example/"));
  server.Answer("/search?q=web%20design&format=json&pageno=2", answer("https://www.mine.example/"));
  // The host recorded for the run is expected to be this same text as passed to --host.
  const QString host = server.Url("");
  const Outcome r = WebmasterServed({"serp", "web design", "--engine", "searxng", "--host", host,
                                     "--record", "--db", db});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\thttps://first.example/\n2\thttps://www.mine.example/\n");
  const QJsonArray runs =
      QJsonDocument::fromJson(QByteArray::fromStdString(History({"--json"}).out)).array();
  ASSERT_EQ(runs.size(), 1);
  EXPECT_EQ(runs[0].toObject()["host"].toString(), host);
  EXPECT_EQ(runs[0].toObject()["engine"].toString(), "searxng");
  // mine.example's rank comes from the second page's single result.
  EXPECT_EQ(Fields(Lines(History({"--site", "mine.example"}).out).at(0))[3], "2");
}

// The README's systemd units, as a user copies them.
struct Unit {
  // name is the file name given in the README's marker, text the ini block after it, ending with
  // its last newline.
  std::string name, text;
};
// Each "<!-- systemd unit NAME " marker is paired with the next ```ini block; the name runs up to
// the next space, and the text skips the 7 characters of "```ini\n" and stops just after the
// newline before the closing fence. A marker with no complete block after it ends the scan.
std::vector<Unit> ReadmeUnits() {
  std::vector<Unit> units;
  const std::string readme = ReadAll(QStringLiteral(CLI_TESTS_README));
  const std::string marker = "<!-- systemd unit ";
  for (std::size_t at = readme.find(marker); at != std::string::npos;
       at = readme.find(marker, at + 1)) {
    const std::size_t nameAt = at + marker.size();
    const std::string name = readme.substr(nameAt, readme.find(' ', nameAt) - nameAt);
    const std::size_t open = readme.find("```ini\n", at);
    const std::size_t close = readme.find("\n```\n", open);
    if (open == std::string::npos || close == std::string::npos) break;
    units.push_back({name, readme.substr(open + 7, close + 1 - open - 7)});
  }
  return units;
}

// Returns what follows "ExecStart=" on the first such line, looking through the units in order;
// empty if none has one.
std::string ExecStart(const std::vector<Unit>& units) {
  for (const Unit& u : units)
    for (const std::string& line : Lines(u.text))
      if (line.rfind("ExecStart=", 0) == 0) return line.substr(std::strlen("ExecStart="));
  return {};
}

TEST(SerpTimerExample, TheReadmesServiceRecordsARun) {
  const std::vector<Unit> units = ReadmeUnits();
  // Exactly two units, service then timer; Persistent=true makes systemd start a run missed while
  // the machine was off.
  ASSERT_EQ(units.size(), 2u);
  EXPECT_EQ(units[0].name, "webmaster-serp.service");
  EXPECT_EQ(units[1].name, "webmaster-serp.timer");
  EXPECT_NE(units[1].text.find("\nPersistent=true\n"), std::string::npos) << units[1].text;
  std::string command = ExecStart(units);
  ASSERT_FALSE(command.empty());

  // The command as the user's manager runs it: the installed webmaster in the home folder, here
  // the built one, and the host a stand-in on 127.0.0.1. systemd and bash read the rest alike.
  const std::string program = "%h/.local/bin/webmaster ";
  ASSERT_EQ(command.rfind(program, 0), 0u) << command;
  // Only the program path is replaced (size - 1 keeps the space after it), so the arguments stay
  // as written.
  command.replace(0, program.size() - 1, WEBMASTER_BIN);
  // The host value starts 8 characters on, just past " --host ", and runs to the next space or the
  // end of the command.
  const std::size_t host = command.find(" --host ");
  ASSERT_NE(host, std::string::npos) << command;
  const std::size_t hostEnd = command.find(' ', host + 8);
  // Checked after %h is replaced: any other % specifier would be expanded by systemd but not by
  // bash, so this run would no longer match the timer's.
  EXPECT_EQ(command.find('%'), std::string::npos) << "a specifier systemd would expand: " << command;

  HttpServer server;
  const QByteArray answer = HttpServer::Response(
      "200 OK", "Content-Type: application/json\r\n", "{\"results\":[{\"url\":\"https://r.example/\"}]}");
  // Both pages answer the same result, so the run ranks that address twice.
  for (const char* page : {"1", "2"})
    server.Answer(QByteArray("/search?q=web%20design&format=json&pageno=") + page, answer);
  // With no space after the host, npos replaces to the end of the command.
  command.replace(host + 8, hostEnd == std::string::npos ? std::string::npos : hostEnd - host - 8,
                  server.Url("").toStdString());

  QTemporaryDir data;
  QProcess bash;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Set only in the child's environment, so the default history lands in the temporary folder
  // without touching this process.
  environment.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
  bash.setProcessEnvironment(environment);
  // The loop ends when bash finishes or after 30 seconds; if bash failed to start it is already
  // NotRunning and the loop is skipped.
  QEventLoop wait;
  QObject::connect(&bash, &QProcess::finished, &wait, &QEventLoop::quit);
  QTimer::singleShot(30000, &wait, &QEventLoop::quit);
  bash.start(QStringLiteral("bash"), {QStringLiteral("-c"), QString::fromStdString(command)});
  if (bash.state() != QProcess::NotRunning) wait.exec();
  // Still running here means the 30-second limit was reached.
  ASSERT_EQ(bash.state(), QProcess::NotRunning) << command;
  EXPECT_EQ(bash.exitCode(), 0) << command << "\n" << bash.readAllStandardError().toStdString();

  const QString file = data.filePath("webmaster/serpmeta.sqlite");
  ASSERT_TRUE(QFile::exists(file));
  // A default Query lists every run in the file.
  const std::vector<rankhistory::Run> runs = rankhistory::Store::Open(file.toStdString()).Runs({});
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].phrase, "web design");
  EXPECT_EQ(runs[0].engine, "searxng");
  // Results of both pages are kept in order, duplicates included.
  EXPECT_EQ(runs[0].ranked, std::vector<std::string>({"https://r.example/", "https://r.example/"}));
}

TEST(SerpTimerExample, TheReadmesUnitsVerify) {
  const QString analyze = QStandardPaths::findExecutable(QStringLiteral("systemd-analyze"));
  // The check needs systemd-analyze; without it the test is skipped rather than failed.
  if (analyze.isEmpty()) GTEST_SKIP() << "no systemd-analyze";
  const std::vector<Unit> units = ReadmeUnits();
  ASSERT_EQ(units.size(), 2u);
  // A user's manager of its own: the units as written, %h the home folder given here, where
  // the installed command is a link to the built one.
  QTemporaryDir home, runtime;
  // %h expands to HOME, so the unit's ExecStart path must exist there; a link to the built binary
  // stands in for the installed one.
  ASSERT_TRUE(QDir(home.path()).mkpath(QStringLiteral(".local/bin")));
  ASSERT_TRUE(QFile::link(QStringLiteral(WEBMASTER_BIN), home.filePath(".local/bin/webmaster")));
  // Unit files are passed by path, each written under its README name so the timer and service
  // refer to each other.
  QStringList args{QStringLiteral("--user"), QStringLiteral("verify")};
  for (const Unit& u : units) {
    const QString path = home.filePath(QString::fromStdString(u.name));
    WriteAll(path, u.text);
    args << path;
  }
  QProcess verify;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(QStringLiteral("HOME"), home.path());
  // A runtime folder of its own lets systemd-analyze bring up a user manager.
  environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime.path());
  verify.setProcessEnvironment(environment);
  verify.start(analyze, args);
  ASSERT_TRUE(verify.waitForFinished(60000));
  const std::string warnings = verify.readAllStandardError().toStdString();
  // Where no user manager can start, the units cannot be verified, so the test is skipped.
  if (verify.exitCode() != 0 && warnings.find("Failed to initialize manager") != std::string::npos)
    GTEST_SKIP() << "systemd-analyze cannot start a user manager here: " << warnings;
  EXPECT_EQ(verify.exitCode(), 0) << warnings;
  // Unknown keys and misspelt sections are only warned about.
  EXPECT_EQ(warnings, "");
}

}  // namespace
