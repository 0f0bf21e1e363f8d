// webmaster links and webmaster text run as real processes over real files.
#include <gtest/gtest.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>
#include <string>

#include "WebmasterHarness.h"

namespace {

// File writes the bytes to page.html in the test's temporary folder, replacing the last page, and
// returns the path.
class HtmlCommandTest : public ::testing::Test {
 protected:
  QString File(const std::string& bytes) {
    const QString path = dir.filePath(QStringLiteral("page.html"));
    WriteAll(path, bytes);
    return path;
  }
  QTemporaryDir dir;
};

using Values = std::map<std::string, std::string>;

// The JSON object of a parse: every published name in order, each with its value from found
// (as JSON text) or else empty.
std::string Json(const Values& found) {
  // Values are JSON text already (quoted strings, arrays, objects) and are pasted in as they
  // stand; names missing from found get the empty default, so a case lists only what it finds.
  std::string json;
  auto add = [&](const char* name, const char* empty) {
    auto it = found.find(name);
    // The first name opens the object with {" and every later one is preceded by a comma.
    json.append(json.empty() ? "{\"" : ",\"").append(name).append("\":");
    json.append(it == found.end() ? empty : it->second);
  };
  for (const char* name : {"Title", "Keyword", "Description"}) add(name, "\"\"");
  for (const char* name :
       {"Hyperlinks", "Images", "EMails", "HTTPlinks", "FTPlinks", "Locallinks", "FramePages"})
    add(name, "[]");
  for (const char* name : {"HTML", "Image", "Media", "Java", "ActiveX", "ASP", "PHP", "PERL"})
    add(name, R"({"Local":[],"Remote":[]})");
  // The command ends its JSON with a newline.
  return json.append("}\n");
}

TEST_F(HtmlCommandTest, LinksJsonHasEveryPublishedNameInOrder) {
  const Outcome r = Webmaster({"links", "--json", File("")});
  EXPECT_EQ(r.status, 0) << r.err;
  // Spelled out literally rather than built by Json, so this also checks the helper's names, order
  // and defaults.
  EXPECT_EQ(r.out,
            R"({"Title":"","Keyword":"","Description":"","Hyperlinks":[],"Images":[],)"
            R"("EMails":[],"HTTPlinks":[],"FTPlinks":[],"Locallinks":[],"FramePages":[],)"
            R"("HTML":{"Local":[],"Remote":[]},"Image":{"Local":[],"Remote":[]},)"
            R"("Media":{"Local":[],"Remote":[]},"Java":{"Local":[],"Remote":[]},)"
            R"("ActiveX":{"Local":[],"Remote":[]},"ASP":{"Local":[],"Remote":[]},)"
            R"("PHP":{"Local":[],"Remote":[]},"PERL":{"Local":[],"Remote":[]}})"
            "\n");
}

TEST_F(HtmlCommandTest, LinksJsonOfPages) {
  struct Case {
    const char* name;
    std::string page;
    Values found;
  };
  const Case cases[] = {
      {"local page link", "x<a href=p.html>y</a>z",
       {{"Hyperlinks", R"(["p.html"])"},
        {"Locallinks", R"(["p.html"])"},
        {"HTML", R"({"Local":["p.html"],"Remote":[]})"}}},
      {"remote picture, case kept", "<A HREF=HTTP://Host/Pic.JPG?s=1>",
       {{"Hyperlinks", R"(["HTTP://Host/Pic.JPG?s=1"])"},
        {"HTTPlinks", R"(["HTTP://Host/Pic.JPG?s=1"])"},
        {"Image", R"({"Local":[],"Remote":["HTTP://Host/Pic.JPG?s=1"]})"}}},
      {"mail, ftp, image, frame",
       "<a href=mailto:me.example><a href=ftp://f/x.zip><img src=\"i.gif\"><frame src='f.htm'>",
       {{"Hyperlinks", R"(["mailto:me.example","ftp://f/x.zip"])"},
        {"Images", R"(["i.gif"])"},
        {"EMails", R"(["me.example"])"},
        {"FTPlinks", R"(["ftp://f/x.zip"])"},
        {"FramePages", R"(["f.htm"])"}}},
      {"meta values", "<META NAME=KEYWORD CONTENT=\"x, y\"><META NAME=DESCRIPTION VALUE=d>",
       {{"Keyword", R"("x, y")"}, {"Description", R"("d")"}}},
      {"lines glued: a tag split over two lines", "<a\r\nhref=x.html>", {}},
      {"title over CR, LF and CR LF", "<title>A\rB\nC\r\nD</title>", {{"Title", R"("ABCD")"}}},
      {"Windows-1252 read as such", "<title>caf\xE9 \x93q\x94</title>",
       {{"Title", "\"caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D\""}}},
      {"UTF-8 kept", "<title>\xE6\x97\xA5\xE6\x9C\xAC</title>",
       {{"Title", "\"\xE6\x97\xA5\xE6\x9C\xAC\""}}},
      {"NUL byte is a character", std::string("<title>a\0b</title>", 18),
       {{"Title", R"("a\u0000b")"}}},
      {"quote, backslash and tab escaped", "<title>\"x\\y\tz\"</title>",
       {{"Title", R"("\"x\\y\tz\"")"}}},
      {"anchor without href", "<a name=top>",
       {{"Hyperlinks", R"([""])"}, {"Locallinks", R"([""])"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Webmaster({"links", "--json", File(c.page)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Json(c.found));
    // Nothing may go to standard error for any of these pages.
    EXPECT_EQ(r.err, "");
  }
  // Standard input, with or without "-", reads the same.
  const std::string page = "<title>T</title><a href=x.php>";
  const std::string expected = Json({{"Title", R"("T")"},
                                     {"Hyperlinks", R"(["x.php"])"},
                                     {"Locallinks", R"(["x.php"])"},
                                     {"PHP", R"({"Local":["x.php"],"Remote":[]})"}});
  // The second argument of Webmaster is fed to standard input.
  EXPECT_EQ(Webmaster({"links", "--json"}, page).out, expected);
  EXPECT_EQ(Webmaster({"links", "--json", "-"}, page).out, expected);
}

TEST_F(HtmlCommandTest, LinksListingShowsTheValuesAndEachListFound) {
  const std::string page =
      "<title>Home</title><META NAME=KEYWORD CONTENT=\"x, y\">"
      "<a href=a.html><a href=http://h/b.html><img src=p.png>";
  const Outcome r = Webmaster({"links", File(page)});
  EXPECT_EQ(r.status, 0) << r.err;
  // The three values are always printed; each list appears only when not empty, after a blank line
  // and with its count, and each kind is split into local and remote.
  EXPECT_EQ(r.out,
            "Title: Home\nKeyword: x, y\nDescription: \n"
            "\nHyperlinks (2):\n  a.html\n  http://h/b.html\n"
            "\nImages (1):\n  p.png\n"
            "\nHTTPlinks (1):\n  http://h/b.html\n"
            "\nLocallinks (1):\n  a.html\n"
            "\nHTML local (1):\n  a.html\n"
            "\nHTML remote (1):\n  http://h/b.html\n");
}

TEST_F(HtmlCommandTest, LinksListingNeverPassesControlCharactersToTheTerminal) {
  // An escape sequence, a C1 control in UTF-8 and a backslash in a title and a link.
  const std::string page = "<title>A\x1B[2Jb\xC2\x9B\\</title><a href=\"x\ty.html\">";
  const Outcome r = Webmaster({"links", File(page)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out.find('\x1B'), std::string::npos);
  // Control bytes, including the UTF-8 encoded C1 one, are written as \xNN text and the backslash
  // is doubled, so an escape in the output cannot be confused with a backslash the page contained.
  EXPECT_NE(r.out.find("Title: A\\x1B[2Jb\\x9B\\\\\n"), std::string::npos) << r.out;
  // The tab inside the link becomes \x09 too.
  EXPECT_NE(r.out.find("  x\\x09y.html\n"), std::string::npos) << r.out;
}

TEST_F(HtmlCommandTest, TextWritesTheConversionByteForByte) {
  struct Case {
    const char* name;
    std::string page, text;
  };
  // The cases show that <br> ends a line with CR LF while </div> and <p> leave a blank line, that
  // line breaks in the source are removed and runs of blanks shrink to one, and that &amp;lt;
  // comes out as <, so an entity an &amp; produces is decoded as well.
  const Case cases[] = {
      {"body only", "<head><title>T</title></head><body bgcolor=white>Hi</body>", "Hi"},
      {"breaks", "one<br>two</div>three<p class=x>four", "one\r\ntwo\r\n\r\nthree\r\n\r\nfour"},
      {"lines joined, blanks cut", "big\r\ncat  and   dog", "bigcat and dog"},
      {"entities as UTF-8", "&eacute;t&eacute; 100&#37; &amp;lt;b&gt;", "\xC3\xA9t\xC3\xA9 100% <b>"},
      {"Windows-1252 page", "caf\xE9 <b>\x80</b>", "caf\xC3\xA9 \xE2\x82\xAC"},
      {"NUL bytes pass through", std::string("a\0<b>b\0", 7), std::string("a\0b\0", 4)},
      {"stray < keeps the rest", "x < y", "x < y"},
      {"empty page", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Webmaster({"text", File(c.page)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.text);
    // The same page through standard input must give the same bytes.
    EXPECT_EQ(Webmaster({"text"}, c.page).out, c.text);
  }
}

// Malformed input of every shape gives a result; the large forms are timed by hand.
TEST_F(HtmlCommandTest, AnyBytesGiveAResult) {
  auto repeat = [](const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
  };
  struct Case {
    const char* name;
    std::string page, text;
    int hyperlinks;
  };
  // Every piece is malformed: "<p" without > and a lone < stay text; each "<<<a>" yields one link
  // and no text; in the quoted case the tag still ends at the first >, leaving y" ' as text; raw
  // 0xFF bytes come out as two-byte UTF-8 and controls pass.
  const Case cases[] = {
      {"paragraph starts without '>'", repeat("<p", 20000), repeat("<p", 20000), 0},
      {"lone '<'", repeat("<", 20000), repeat("<", 20000), 0},
      {"nested '<' before one tag text", repeat("<<<a>", 5000), "", 5000},
      {"unbalanced quotes", repeat("<a href=\"x>y\" '", 3000), repeat("y\" '", 3000), 3000},
      {"invalid UTF-8 and controls", repeat("\xFF\x01<a href=\xC0>", 2000),
       repeat("\xC3\xBF\x01", 2000), 2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome text = Webmaster({"text", File(c.page)});
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.out, c.text);
    const Outcome links = Webmaster({"links", "--json", File(c.page)});
    EXPECT_EQ(links.status, 0) << links.err;
    QJsonParseError error;
    // The links output must parse as JSON and hold one hyperlink per tag that the case counts.
    const QJsonDocument json = QJsonDocument::fromJson(QByteArray::fromStdString(links.out), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(json.object().value("Hyperlinks").toArray().size(), c.hyperlinks);
  }
}

// Pages of several megabytes are converted where they lie and come through standard input in
// pieces: the results are the same as from a file, also where the text outgrows the page.
TEST_F(HtmlCommandTest, LargePagesGiveTheSameResultFromAFileAndFromStandardInput) {
  auto repeat = [](const std::string& piece, int times) {
    std::string s;
    for (int i = 0; i < times; ++i) s += piece;
    return s;
  };
  struct Case {
    const char* name;
    std::string page, text;
  };
  // "<p>x" is 4 bytes of page but 5 of text (\r\n\r\nx), so 600000 pieces turn 2.4 MB into 3.0 MB;
  // in the first case the line breaks after each x are dropped.
  const Case cases[] = {
      {"paragraphs on lines", "<body>" + repeat("<p>x\r\n", 400000), repeat("\r\n\r\nx", 400000)},
      {"text longer than the page", repeat("<p>x", 600000) + "</body>",
       repeat("\r\n\r\nx", 600000)},
      {"tags and entities", repeat("<b>a&amp;b</b> <br>\n", 150000), repeat("a&b \r\n", 150000)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome fromFile = Webmaster({"text", File(c.page)});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    // EXPECT_TRUE on == keeps megabytes of text out of the failure message, which shows the sizes
    // instead.
    EXPECT_TRUE(fromFile.out == c.text) << fromFile.out.size() << " bytes instead of " << c.text.size();
    EXPECT_TRUE(Webmaster({"text"}, c.page).out == c.text);
  }
  // Each href is split by CR LF inside its quotes; the output must still hold p.html, including
  // where standard input arrives in pieces.
  const std::string page = repeat("<a href=\"p\r\n.html\">x</a>\n<img src=i.gif>", 50000);
  // "--" ends the options, so the second pass checks the plain listing with the same file
  // argument.
  for (const char* option : {"--json", "--"}) {
    SCOPED_TRACE(option);
    const Outcome fromFile = Webmaster({"links", option, File(page)});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_NE(fromFile.out.find("p.html"), std::string::npos);
    EXPECT_TRUE(Webmaster({"links", option, "-"}, page).out == fromFile.out);
  }
}

TEST_F(HtmlCommandTest, FilesThatCannotBeReadNameTheFileAndTheReason) {
  const std::string missing = dir.filePath("missing.html").toStdString();
  for (const char* command : {"links", "text"}) {
    SCOPED_TRACE(command);
    Outcome r = Webmaster({command, QString::fromStdString(missing)});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Read failures exit with 1 and a line of the form "webmaster: <name>: <system error text>".
    EXPECT_EQ(r.err, "webmaster: " + missing + ": No such file or directory\n");
    r = Webmaster({command, dir.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "webmaster: " + dir.path().toStdString() + ": Is a directory\n");
    // /dev/full as standard output makes every write fail; the error names standard output, not
    // the file.
    r = Webmaster({command, File("<a href=x>words")}, {}, QStringLiteral("/dev/full"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "webmaster: standard output: No space left on device\n");
    // A second file or an unknown option is wrong use, status 2.
    r = Webmaster({command, "a.html", "b.html"});
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unexpected argument 'b.html'"), std::string::npos) << r.err;
    r = Webmaster({command, "--bogus"});
    EXPECT_EQ(r.status, 2);
  }
}

// An endless input is read up to the limit and refused with a message naming it, instead of
// taking every byte of memory.
TEST(HtmlCommands, AnEndlessInputStopsAtTheLimitWithAClearMessage) {
  for (const char* command : {"links", "text", "density", "meta"}) {
    SCOPED_TRACE(command);
    // /dev/zero never ends, so each of these four commands must stop at the same 1 GiB limit and
    // exit with 1.
    const Outcome r = Webmaster({command, "/dev/zero"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "webmaster: /dev/zero: more than 1 GiB, the most that is read of one input\n");
  }
}

}  // namespace
