// webmaster density run as a real process: the word list, the common words, the report, and
// agreement with the keyword-density tool's own scan on real pages.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <string>

#include "Density.h"
#include "WebmasterHarness.h"

namespace {

class DensityCommandTest : public ::testing::Test {
 protected:
  QString File(const std::string& bytes, const QString& name = QStringLiteral("page.html")) {
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
  }
  QTemporaryDir dir;
};

constexpr char kCatsAndDogs[] =
    "<html><head><title>Cats &amp; Dogs</title></head><body>The cat, the CAT; the "
    "dog.</body></html>";

TEST_F(DensityCommandTest, JsonListsTheTitleAndTheWordsMostFrequentFirst) {
  // Punctuation, the ampersand and the semicolon of "&amp;" included, turns into blanks; the
  // title is added after that, so its entity survives and decodes to a word of its own.
  const std::string expected =
      R"({"title":"Cats &amp; Dogs","words":[["cat",2],["dog",1],["cats",1],["&",1],["dogs",1]]})"
      "\n";
  const Outcome r = Webmaster({"density", "--json", File(kCatsAndDogs)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(Webmaster({"density", "--json"}, kCatsAndDogs).out, expected);
  EXPECT_EQ(Webmaster({"density", "-", "--json"}, kCatsAndDogs).out, expected);
}

TEST_F(DensityCommandTest, JsonOfPages) {
  struct Case {
    const char* name;
    std::string page, json;
  };
  const Case cases[] = {
      {"no title", "<body>The cat, the CAT; the dog.</body>",
       R"({"title":"","words":[["cat",2],["dog",1]]})"},
      {"common words are whole words in any case", "<body>To top TO tO</body>",
       R"({"title":"","words":[["top",1]]})"},
      {"hyphen joins, apostrophe splits", "<body>well-known don't Don</body>",
       R"({"title":"","words":[["don",2],["well-known",1],["t",1]]})"},
      {"line break joins the words around it", "<body>big\r\ncat\nnap</body>",
       R"({"title":"","words":[["bigcatnap",1]]})"},
      {"text after the body end tag counts", "<body>one</body> two",
       R"({"title":"","words":[["one",1],["two",1]]})"},
      {"equal counts keep their first appearance", "<body>b a c b c d</body>",
       R"({"title":"","words":[["b",2],["c",2],["d",1]]})"},
      // The title line is joined to the text before it; the title's own blank keeps it apart.
      {"quoted title stays one word, blanks and all", "<title> \"Big Top\" x&lt;y</title>",
       R"({"title":" \"Big Top\" x&lt;y","words":[["big",1],["top",1],["x",1],["lt",1],["y",1],["big top",1],["x<y",1]]})"},
      {"Windows-1252 page, only ASCII lower-cased", "<title>Caf\xE9</title><body>CAF\xC9 </body>",
       "{\"title\":\"Caf\xC3\xA9\",\"words\":[[\"caf\xC3\x89\",1],[\"caf\xC3\xA9\",1]]}"},
      {"text ends at the first NUL", std::string("<body>one\0two</body>", 20),
       R"({"title":"","words":[["one",1]]})"},
      {"controls escaped", "<title>\"a\x1B[2Jb\"</title>",
       R"({"title":"\"a\u001b[2Jb\"","words":[["2jb",1],["a\u001b[2jb",1]]})"},
      {"empty page", "", R"({"title":"","words":[]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Webmaster({"density", "--json", File(c.page)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.json + "\n");
  }
}

TEST_F(DensityCommandTest, ListingShowsCountTabWordAndNoControlCharacters) {
  Outcome r = Webmaster({"density", File(kCatsAndDogs)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2\tcat\n1\tdog\n1\tcats\n1\t&\n1\tdogs\n");

  // A quoted title keeps tabs, escape sequences, C1 controls and backslashes inside a word
  // (in the page itself the escape is a blank and the backslash punctuation).
  r = Webmaster({"density", File("<title>\"x\ty\x1B[2J\xC2\x9B\\\"</title>")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\tx\n1\ty\n1\t2j\\x9B\n1\tx\\x09y\\x1B[2j\\x9B\\\\\n");

  r = Webmaster({"density", File("<body>the and a</body>")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
}

TEST_F(DensityCommandTest, CommonWordsFromAFile) {
  const QString page = File("<body>cat dog bird fish ant cat the</body><title>\"\"</title>");
  struct Case {
    const char* name;
    std::string common, json;
  };
  // The quoted empty title is an empty word; only an empty line in the list leaves it out.
  const Case cases[] = {
      {"CR, LF and CR LF lines, compared ignoring case", "CAT\rdog\nBird\r\nfish",
       R"({"title":"\"\"","words":[["ant",1],["the",1],["",1]]})"},
      {"an empty line is an entry", "cat\r\n\r\ndog\r\n",
       R"({"title":"\"\"","words":[["bird",1],["fish",1],["ant",1],["the",1]]})"},
      {"an empty file leaves nothing out", "",
       R"({"title":"\"\"","words":[["cat",2],["dog",1],["bird",1],["fish",1],["ant",1],["the",1],["",1]]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString common = File(c.common, QStringLiteral("common.dat"));
    const Outcome r = Webmaster({"density", page, "--json", "--common", common});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.json + "\n");
  }
  // The list may come from standard input when the page does not.
  const Outcome r = Webmaster({"density", page, "--common", "-"}, "cat\ndog\nbird\nfish\nthe\n");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "1\tant\n1\t\n");
}

TEST_F(DensityCommandTest, ReportIsWrittenByteForByteWithValuesEscaped) {
  const QString page = File(
      "<html><head><title>Q&amp;A \"x&lt;y\"</title></head>"
      "<body>Cats, cats &amp; dogs.</body></html>");
  const QString out = dir.filePath(QStringLiteral("report.html"));
  const Outcome r =
      Webmaster({"density", page, "--report", out, "--address", "http://h/?a=<script>&b=\"1\""});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "2\tcats\n1\tamp\n1\tdogs\n1\tq&a\n1\tx<y\n");
  auto row = [](const std::string& word, const std::string& count) {
    return "<tr>\r\n<td width=\"150\"><font face=\"Verdana\" size=\"2\">" + word +
           "</font></td>\r\n<td width=\"343\"><font face=\"Verdana\" size=\"2\">" + count +
           "</font></td>\r\n</tr>\r\n";
  };
  const std::string head =
      "<html>\r\n<head>\r\n<title>Q&amp;amp;A &quot;x&amp;lt;y&quot;</title>\r\n</head>\r\n"
      "<body>\r\n<body bgcolor=\"#3399FF\">\r\n<p>\r\n<center>\r\n"
      "<table border=\"0\" cellpadding=\"3\" cellspacing=\"0\" width=\"600\">\r\n<tr>\r\n"
      "<td colspan=\"2\" width=\"500\"><font face=\"Verdana\" size=\"2\"><b>Keyword Results for "
      "http://h/?a=&lt;script&gt;&amp;b=&quot;1&quot;</b></font></td>\r\n</tr>\r\n";
  EXPECT_EQ(ReadAll(out), head + row("cats", "2") + row("amp", "1") + row("dogs", "1") +
                              row("q&amp;a", "1") + row("x&lt;y", "1") +
                              "</table>\r\n</body>\r\n</html>\r\n");
}

TEST_F(DensityCommandTest, ReportAddressDefaultsToTheFileAsGiven) {
  const QString out = dir.filePath(QStringLiteral("report.html"));
  auto addressLine = [&](const std::string& report) {
    const std::string from = "Keyword Results for ", to = "</b>";
    const std::size_t start = report.find(from);
    if (start == std::string::npos) return std::string("<no address line>");
    return report.substr(start + from.size(), report.find(to, start) - start - from.size());
  };
  File("<body>x</body>", QStringLiteral("a&b.html"));
  QProcess p;
  p.setWorkingDirectory(dir.path());
  p.start(QStringLiteral(WEBMASTER_BIN), {"density", "a&b.html", "--report", out});
  ASSERT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_EQ(addressLine(ReadAll(out)), "a&amp;b.html");

  // Standard input has no address; an existing report is replaced.
  const Outcome r = Webmaster({"density", "--report", out}, "<title>T</title>");
  EXPECT_EQ(r.status, 0) << r.err;
  const std::string report = ReadAll(out);
  EXPECT_EQ(addressLine(report), "");
  EXPECT_NE(report.find("<title>T</title>\r\n"), std::string::npos) << report;
  EXPECT_EQ(report.find("a&amp;b"), std::string::npos) << report;
}

TEST_F(DensityCommandTest, WrongUseAndFilesThatCannotBeReadOrWritten) {
  const QString page = File("<body>words</body>");
  struct Case {
    const char* name;
    QStringList args;
    int status;
    std::string err;  // the first line of the message
  };
  const std::string missing = dir.filePath("missing.html").toStdString();
  const std::string report = dir.filePath("no/such/folder/report.html").toStdString();
  const Case cases[] = {
      {"address without report",
       {"density", page, "--address", "x"},
       2,
       "webmaster: --address needs --report"},
      {"two pages", {"density", page, "b.html"}, 2, "webmaster: unexpected argument 'b.html'"},
      {"unknown option", {"density", "--bogus"}, 2, "webmaster: Unknown option 'bogus'."},
      {"report without a name",
       {"density", page, "--report", ""},
       2,
       "webmaster: --report needs a file name"},
      {"missing page",
       {"density", QString::fromStdString(missing)},
       1,
       "webmaster: " + missing + ": No such file or directory"},
      {"folder as page",
       {"density", dir.path()},
       1,
       "webmaster: " + dir.path().toStdString() + ": Is a directory"},
      {"missing common-word list",
       {"density", page, "--common", QString::fromStdString(missing)},
       1,
       "webmaster: " + missing + ": No such file or directory"},
      {"report in a missing folder",
       {"density", page, "--report", QString::fromStdString(report)},
       1,
       "webmaster: " + report + ": No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Webmaster(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.err) << r.err;
  }
  EXPECT_EQ(Webmaster({"density", File("<body>x</body>")}, {}, QStringLiteral("/dev/full")).err,
            "webmaster: standard output: No space left on device\n");
}

TEST_F(DensityCommandTest, PhrasesWithTheirDensity) {
  // Six words; "cat the" and "the dog" touch a common word and are left out, but "the" still
  // counts in the base of the density.
  const QString page = File("<body>big cat big cat the dog</body>");
  struct Case {
    QStringList args;
    std::string out;
  };
  const Case cases[] = {
      {{"--phrase", "2"}, "2\t33.33\tbig cat\n1\t16.67\tcat big\n"},
      {{"--phrase", "2", "--json"},
       R"({"title":"","phrase":2,"wordsCounted":6,"words":[["big cat",2,33.33],["cat big",1,16.67]]})"
       "\n"},
      // A common word inside a phrase keeps it.
      {{"--phrase", "3"}, "1\t16.67\tbig cat big\n1\t16.67\tcat big cat\n1\t16.67\tcat the dog\n"},
      // One word counts as without the option, with the density added.
      {{"--phrase", "1"}, "2\t33.33\tbig\n2\t33.33\tcat\n1\t16.67\tdog\n"},
      {{}, "2\tbig\n2\tcat\n1\tdog\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(QStringList{"density", page} + c.args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.out);
  }

  // The report of phrases has a third column; the word list's report has none.
  const QString out = dir.filePath(QStringLiteral("report.html"));
  ASSERT_EQ(Webmaster({"density", page, "--phrase", "2", "--report", out}).status, 0);
  const std::string report = ReadAll(out);
  EXPECT_NE(report.find("<td colspan=\"3\" width=\"500\">"), std::string::npos) << report;
  EXPECT_NE(report.find(">big cat</font></td>\r\n<td width=\"343\"><font face=\"Verdana\" "
                        "size=\"2\">2</font></td>\r\n<td width=\"107\"><font face=\"Verdana\" "
                        "size=\"2\">33.33 %</font></td>\r\n</tr>"),
            std::string::npos)
      << report;
  ASSERT_EQ(Webmaster({"density", page, "--phrase", "1", "--report", out}).status, 0);
  EXPECT_EQ(ReadAll(out).find("%"), std::string::npos);

  for (const char* wrong : {"0", "4", "two", "", "2x"}) {
    const Outcome r = Webmaster({"density", page, "--phrase", wrong});
    EXPECT_EQ(r.status, 2) << wrong;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
              std::string("webmaster: --phrase takes 1, 2 or 3: '") + wrong + "'");
  }
}

TEST_F(DensityCommandTest, JsonLinesCountManyPagesALineEach) {
  const QString cats = File(kCatsAndDogs, "cats.html");
  const QString phrases = File("<body>big cat big cat the dog</body>", "phrases.html");
  const QString missing = dir.filePath("missing.html");
  struct Case {
    QStringList args;
    int status;
    std::string out;
  };
  const Case cases[] = {
      {{cats, phrases},
       0,
       "{\"file\":\"" + cats.toStdString() +
           R"(","wordsCounted":9,"title":"Cats &amp; Dogs","words":[["cat",2],["dog",1],["cats",1],["&",1],["dogs",1]]})"
           "\n{\"file\":\"" + phrases.toStdString() +
           R"(","wordsCounted":6,"title":"","words":[["big",2],["cat",2],["dog",1]]})"
           "\n"},
      {{phrases, missing, "--phrase", "2"},
       1,
       "{\"file\":\"" + phrases.toStdString() +
           R"(","title":"","phrase":2,"wordsCounted":6,"words":[["big cat",2,33.33],["cat big",1,16.67]]})"
           "\n{\"file\":\"" + missing.toStdString() + R"(","error":"No such file or directory"})"
           "\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(QStringList{"density", "--json-lines"} + c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
  }
  for (const QStringList& wrong : {QStringList{"density", "--json-lines"},
                                   QStringList{"density", cats, phrases},
                                   QStringList{"density", "--json-lines", cats, "--json"},
                                   QStringList{"density", "--json-lines", cats, "--report", "r.html"}}) {
    SCOPED_TRACE(wrong.join(' ').toStdString());
    const Outcome r = Webmaster(wrong);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
  }
}

// The command lists what the window's scan lists, on every page of the shared corpus.
TEST(DensityCommandCorpusTest, RowsEqualTheScanOfTheSamePage) {
  const QString root = QStringLiteral(CLI_TESTS_CORPUS_DIR "/pages");
  if (!QDir(root).exists()) GTEST_SKIP() << "no pages under " << root.toStdString();
  QDirIterator it(root, {"*.html", "*.htm", "*.response"}, QDir::Files,
                  QDirIterator::Subdirectories);
  int pages = 0;
  while (it.hasNext()) {
    const QString path = it.next();
    SCOPED_TRACE(path.toStdString());
    density::Page page = density::LoadPage(ReadAll(path));
    density::Scan(page, density::DesignCommonWords());

    const Outcome r = Webmaster({"density", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    QJsonParseError error;
    const QJsonObject json =
        QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(json.value("title").toString(), QString::fromStdString(page.title));
    const QJsonArray words = json.value("words").toArray();
    ASSERT_EQ(words.size(), qsizetype(page.rows.size()));
    for (qsizetype i = 0; i < words.size(); ++i) {
      const QJsonArray row = words[i].toArray();
      const density::Row& want = page.rows[std::size_t(i)];
      // Compared as QStrings: Qt's JSON reader drops a byte order mark that opens a string.
      if (row[0].toString() != QString::fromStdString(want.word) ||
          row[1].toInteger() != want.count) {
        ADD_FAILURE() << "row " << i << ": " << row[0].toString().toStdString() << " "
                      << row[1].toInteger() << ", scan: " << want.word << " " << want.count;
        break;
      }
    }
    ++pages;
  }
  EXPECT_GT(pages, 0);
}

}  // namespace
