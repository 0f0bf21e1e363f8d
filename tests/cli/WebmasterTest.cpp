// The webmaster command run as a real process over real files.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "ExeMod.h"
#include "WebmasterHarness.h"

namespace {

// A 12-pixel-high JPEG in one colour; a different colour or width gives different bytes, which the
// rebranding test relies on.
std::string Jpeg(QColor colour, int width) {
  QImage image(width, 12, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, "JPEG"));
  return bytes.toStdString();
}

// A trailer as the branding format has it: the text, then its length plus 4, little-endian.
std::string Trailer(const std::string& text) {
  // The stored length counts the text plus its own 4 bytes. For example, "\"T\"\r\n" is 5 bytes,
  // so 9 is stored as 09 00 00 00.
  std::string t = text;
  const std::uint32_t length = static_cast<std::uint32_t>(text.size() + 4);
  for (int i = 0; i < 4; ++i) t += static_cast<char>((length >> (8 * i)) & 0xFF);
  return t;
}

std::string BannerSection(const std::string& jpeg) {
  // The exact bytes that brand is expected to put in front of the trailer: the picture passed
  // through runtime::ScrambleText, framed by the "JPG2" start and end markers.
  return runtime::StartMarker("JPG2") + runtime::ScrambleText(jpeg) + runtime::EndMarker("JPG2");
}

// ---------------------------------------------------------------------------------------- count

class CountTest : public ::testing::Test {
 protected:
  // Overwrites the file of that name in the fixture's folder each time it is called, and returns
  // its path.
  QString File(const std::string& bytes, const QString& name = QStringLiteral("text.txt")) {
    const QString path = dir.filePath(name);
    WriteAll(path, bytes);
    return path;
  }
  QTemporaryDir dir;
};

// Each case is counted from a file and again from standard input. Every line break counts as two
// characters, whether it is CR LF, LF or CR: "a\nb" gives 4. A tab is a character that does not
// split words. A character past U+FFFF counts once, and a byte that is not UTF-8 counts as one
// character. For example, "one two\r\nthree\nfour\rfive\n" has 19 letters plus 4 breaks times 2,
// which gives 27.
TEST_F(CountTest, CountsAsTheCounterLoadsTheText) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* json;
  };
  const Case cases[] = {
      {"empty file", "", R"({"chars":0,"spaces":0,"total":0,"words":0})"},
      {"letter blank letter", "a b", R"({"chars":2,"spaces":1,"total":3,"words":2})"},
      {"two blanks", "a  b", R"({"chars":2,"spaces":2,"total":4,"words":2})"},
      {"blanks only", "   ", R"({"chars":0,"spaces":3,"total":3,"words":0})"},
      {"leading blank", " word", R"({"chars":4,"spaces":1,"total":5,"words":1})"},
      {"two lines CR LF", "a\r\nb", R"({"chars":4,"spaces":0,"total":4,"words":2})"},
      {"two lines LF", "a\nb", R"({"chars":4,"spaces":0,"total":4,"words":2})"},
      {"two lines CR", "a\rb", R"({"chars":4,"spaces":0,"total":4,"words":2})"},
      {"mixed breaks, final LF", "one two\r\nthree\nfour\rfive\n",
       R"({"chars":27,"spaces":1,"total":28,"words":5})"},
      {"tab joins words", "a\tb", R"({"chars":3,"spaces":0,"total":3,"words":1})"},
      {"UTF-8 with emoji", "caf\xC3\xA9 \xF0\x9F\x98\x80!",
       R"({"chars":6,"spaces":1,"total":7,"words":2})"},
      {"Windows-1252 bytes", "caf\xE9 \x93x\x94", R"({"chars":7,"spaces":1,"total":8,"words":2})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Webmaster({"count", "--json", File(c.bytes)});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::string(c.json) + "\n");
    EXPECT_EQ(r.err, "");
    // Standard input gives the same.
    EXPECT_EQ(Webmaster({"count", "--json"}, c.bytes).out, std::string(c.json) + "\n");
  }
}

TEST_F(CountTest, ReadableOutputHasFourLines) {
  // 15 visible characters plus 2 for the CR LF give 17; with the one blank, the total is 18.
  const std::string text = "Hello, world.\r\nBye";
  const std::string lines =
      "Characters (no blanks): 17\nBlanks: 1\nTotal characters: 18\nWords: 3\n";
  const Outcome r = Webmaster({"count", File(text)});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, lines);
  // "-" names standard input, as for other text tools.
  EXPECT_EQ(Webmaster({"count", "-"}, text).out, lines);
}

// The figures the character counter shows under its counts, in the same words. "Reading is
// beautiful." and "We wanted more!": 6 words of 10 syllables in 2 sentences give a reading ease
// of 206.835 - 1.015 * 3 - 84.6 * 10 / 6 = 62.79 and a grade of 0.39 * 3 + 11.8 * 10 / 6 - 15.59
// = 5.25; "is" is a common word.
TEST_F(CountTest, ReadabilityAddsTheFiguresAfterTheCounts) {
  // Characters: 32 visible plus two CR LF at 2 each give 36. The blank line makes two paragraphs.
  // "is" is left out of the top words, and words of equal count are listed in alphabetical order,
  // in lower case. The scores are printed with one decimal.
  const std::string text = "Reading is beautiful.\r\n\r\nWe wanted more!";
  const std::string lines =
      "Characters (no blanks): 36\nBlanks: 4\nTotal characters: 40\nWords: 6\n"
      "Sentences: 2\nParagraphs: 2\nReading time: 2 s\nSpeaking time: 2 s\n"
      "Reading ease: 62.8\nGrade level: 5.2\n"
      "Top words: beautiful 1, more 1, reading 1, wanted 1, we 1\n";
  Outcome r = Webmaster({"count", "--readability", File(text)});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, lines);
  EXPECT_EQ(Webmaster({"count", "--readability"}, text).out, lines);

  // The JSON form adds the same figures after the four counts, with null-free numbers here, and
  // lists the top words as objects.
  r = Webmaster({"count", "--readability", "--json", File(text)});
  EXPECT_EQ(r.out,
            R"({"chars":36,"spaces":4,"total":40,"words":6,"sentences":2,"paragraphs":2,)"
            R"("readingSeconds":2,"speakingSeconds":2,"readingEase":62.8,"gradeLevel":5.2,)"
            R"("topWords":[{"word":"beautiful","count":1},{"word":"more","count":1},)"
            R"({"word":"reading","count":1},{"word":"wanted","count":1},{"word":"we","count":1}]})"
            "\n");
}

// Where no score can be worked out, the readable form prints the same placeholder for each score
// and for an empty word list, and JSON gives null and [].
TEST_F(CountTest, ReadabilityOfTextsWithoutScores) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* tail;  // the lines after the four counts
    const char* json;  // the fields after the four counts
  };
  const Case cases[] = {
      {"empty", "",
       "Sentences: 0\nParagraphs: 0\nReading time: 0 s\nSpeaking time: 0 s\n"
       "Reading ease: \xE2\x80\x94\nGrade level: \xE2\x80\x94\nTop words: \xE2\x80\x94\n",
       R"("sentences":0,"paragraphs":0,"readingSeconds":0,"speakingSeconds":0,)"
       R"("readingEase":null,"gradeLevel":null,"topWords":[]})"},
      // Cyrillic letters: no scores, the words still listed.
      {"not English", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xD0\xBC\xD0\xB8\xD1\x80.",
       "Sentences: 1\nParagraphs: 1\nReading time: 1 s\nSpeaking time: 1 s\n"
       "Reading ease: \xE2\x80\x94\nGrade level: \xE2\x80\x94\n"
       "Top words: \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 1, \xD0\xBC\xD0\xB8\xD1\x80 1\n",
       R"("sentences":1,"paragraphs":1,"readingSeconds":1,"speakingSeconds":1,)"
       R"("readingEase":null,"gradeLevel":null,"topWords":[{"word":")"
       "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"
       R"(","count":1},{"word":")" "\xD0\xBC\xD0\xB8\xD1\x80" R"(","count":1}]})"},
      // Windows-1252 bytes are decoded as the counter's import decodes them.
      {"Windows-1252", "Caf\xE9 caf\xE9 and the caf\xE9!",
       "Sentences: 1\nParagraphs: 1\nReading time: 1 s\nSpeaking time: 2 s\n"
       "Reading ease: 117.2\nGrade level: -1.8\nTop words: caf\xC3\xA9 3\n",
       R"("sentences":1,"paragraphs":1,"readingSeconds":1,"speakingSeconds":2,)"
       R"("readingEase":117.2,"gradeLevel":-1.8,"topWords":[{"word":"caf)" "\xC3\xA9"
       R"(","count":3}]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string out = Webmaster({"count", "--readability", File(c.bytes)}).out;
    // Only the part from "Sentences: " on is compared, since the four counts are checked by the
    // tests above.
    const std::size_t counts = out.find("Sentences: ");
    ASSERT_NE(counts, std::string::npos) << out;
    EXPECT_EQ(out.substr(counts), c.tail);
    const std::string json = Webmaster({"count", "--readability", "--json", File(c.bytes)}).out;
    const std::size_t fields = json.find("\"sentences\"");
    ASSERT_NE(fields, std::string::npos) << json;
    EXPECT_EQ(json.substr(fields), std::string(c.json) + "\n");
  }
}

TEST_F(CountTest, TextWithNulByteIsRefused) {
  const std::string bytes = std::string("abc def") + '\0' + "ghi";
  const QString path = File(bytes);
  Outcome r = Webmaster({"count", path});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  // The offset is zero-based: "abc def" is 7 bytes, so the NUL stands at 7.
  EXPECT_EQ(r.err, "webmaster: " + path.toStdString() +
                       ": contains a NUL byte at offset 7; not a text file\n");
  r = Webmaster({"count", "--json"}, bytes);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err,
            "webmaster: standard input: contains a NUL byte at offset 7; not a text file\n");
}

TEST_F(CountTest, FilesThatCannotBeCountedNameTheFileAndTheReason) {
  const std::string missing = dir.filePath("missing.txt").toStdString();
  Outcome r = Webmaster({"count", QString::fromStdString(missing)});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: " + missing + ": No such file or directory\n");
  r = Webmaster({"count", dir.path()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: " + dir.path().toStdString() + ": Is a directory\n");
  // Standard output goes to /dev/full, so its write fails; the command must report it and exit 1
  // even though the count itself succeeded.
  r = Webmaster({"count", File("a b")}, {}, QStringLiteral("/dev/full"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: standard output: No space left on device\n");
}

// ------------------------------------------------------------------------------ usage and help

TEST(WebmasterUsage, WrongUseExitsWithTwoAndAHint) {
  // The cases cover no arguments, an unknown command, unknown options at both levels, a second
  // file for count, brand without a program or --output, --output without a value, and --show
  // combined with a field to write.
  const QStringList cases[] = {
      {},
      {"frobnicate"},
      {"--bogus"},
      {"count", "--bogus"},
      {"count", "a.txt", "b.txt"},
      {"brand"},
      {"brand", "program"},
      {"brand", "program", "--output"},
      {"brand", "program", "--show", "--title", "x"},
  };
  for (const QStringList& args : cases) {
    SCOPED_TRACE(args.join(' ').toStdString());
    const Outcome r = Webmaster(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind with a start of 0 tests that err begins with the prefix.
    EXPECT_EQ(r.err.rfind("webmaster: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("--help"), std::string::npos) << r.err;
  }
}

// The command line is read as it always was: values after '=' or in the next argument, options
// after arguments, '-' for standard input, '--' ending the options, and the messages of each
// wrong use.
TEST(WebmasterUsage, ReadsTheCommandLineTheWayItsUsersWriteIt) {
  struct Case {
    QStringList args;
    std::string input;
    int status;
    std::string out;  // the start of standard output
    std::string err;  // the start of standard error
  };
  const std::string counted = R"({"chars":2,"spaces":1,"total":3,"words":2})";
  // Only the start of each stream is compared. "--" ends the options, so "-" after it is still
  // standard input but "--json" after it is a file name. Unknown long and short options are listed
  // together in one message. An unknown letter in a group such as -hx is named on its own. An
  // option put in front of the subcommand belongs to the command, so "--bogus count" gets the
  // top-level usage and "count --version" is refused.
  const Case cases[] = {
      {{"count", "-", "--json"}, "a b", 0, counted, ""},
      {{"count", "--json", "--", "-"}, "a b", 0, counted, ""},
      {{"count", "--", "--json"}, "", 1, "", "webmaster: --json: No such file or directory\n"},
      {{"count", "--json=1"}, "", 2, "", "webmaster: Unexpected value after '--json'.\n"},
      {{"swap", "site", "--find"}, "", 2, "", "webmaster: Missing value after '--find'.\n"},
      {{"count", "--bogus", "-x"}, "", 2, "", "webmaster: Unknown options: bogus, x.\n"},
      {{"count", "-hx"}, "", 2, "", "webmaster: Unknown option 'x'.\nSee 'webmaster count --help'.\n"},
      // Options in front of the subcommand are the command's, those after it the subcommand's.
      {{"--bogus", "count"}, "", 2, "",
       "webmaster: Unknown option 'bogus'.\nUsage: webmaster COMMAND [OPTIONS] [ARGUMENTS]; see "
       "'webmaster --help'.\n"},
      {{"count", "--version"}, "", 2, "", "webmaster: Unknown option 'version'.\n"},
      {{"--help", "count"}, "", 0, "Usage: webmaster [options] COMMAND [ARGUMENTS]\n", ""},
      {{"-v"}, "", 0, "webmaster ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(c.args, c.input);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out.substr(0, c.out.size()), c.out) << r.out;
    EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
  }
}

// Qt is loaded only by the subcommands that need it, from a module beside the command.
TEST(WebmasterUsage, TheCommandItselfLinksNoQt) {
  QProcess ldd;
  // ldd lists the shared libraries the binary loads; finding libc.so shows that the output was
  // read at all, before the absence of libQt is trusted.
  ldd.start(QStringLiteral("ldd"), {QStringLiteral(WEBMASTER_BIN)});
  ASSERT_TRUE(ldd.waitForFinished(10000));
  const QByteArray libraries = ldd.readAllStandardOutput();
  EXPECT_TRUE(libraries.contains("libc.so")) << libraries.toStdString();
  EXPECT_FALSE(libraries.contains("libQt")) << libraries.toStdString();
}

TEST(WebmasterUsage, HelpListsEveryCommandAndVersionPrints) {
  Outcome r = Webmaster({"--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("count "), std::string::npos);
  EXPECT_NE(r.out.find("brand "), std::string::npos);
  r = Webmaster({"count", "--help"});
  EXPECT_EQ(r.status, 0);
  EXPECT_NE(r.out.find("Usage: webmaster count"), std::string::npos) << r.out;
  r = Webmaster({"--version"});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out.rfind("webmaster ", 0), 0u);
}

// ---------------------------------------------------------------------------------------- brand

class BrandTest : public ::testing::Test {
 protected:
  // Each test gets a fake program and a red 40-pixel banner. TearDown checks after every test that
  // the program's own bytes are unchanged, so branding must always write to a separate output.
  void SetUp() override {
    program = dir.filePath("tool");
    out = dir.filePath("branded");
    WriteAll(program, programBytes);
    banner = dir.filePath("banner.jpg");
    bannerBytes = Jpeg(Qt::red, 40);
    WriteAll(banner, bannerBytes);
  }
  void TearDown() override {
    EXPECT_EQ(ReadAll(program), programBytes) << "the program itself was changed";
  }
  Outcome Brand(QStringList options) {
    // Every call writes to out; each case's options are appended after it.
    return Webmaster(QStringList{"brand", program, "--output", out} + options);
  }
  std::string Show(const QString& file) {
    // A failed --show fails the test, and the JSON line is returned as it is.
    const Outcome r = Webmaster({"brand", file, "--show"});
    EXPECT_EQ(r.status, 0) << r.err;
    return r.out;
  }

  QTemporaryDir dir;
  // The literal is split after "\x7F" so that 'E' is not read as part of the hex escape. The
  // explicit length of 22 keeps the final NUL: 1 + 17 + 4 bytes.
  std::string programBytes = std::string("\x7F" "ELF program image\x01\x02\x03\x00", 22);
  QString program, out, banner;
  std::string bannerBytes;
};

// Fields are written in a fixed order, title, caption, address, up to the last one given: any
// earlier field that was not given is written as "", and later ones are left off. The order of the
// options does not matter. Each field is quoted with inner quotes doubled, the fields are joined
// by '|', and the text ends with CR LF. With nothing given, no trailer is written, yet the output
// must still be executable.
TEST_F(BrandTest, WritesTheFieldsUpToTheLastOneGiven) {
  struct Case {
    const char* name;
    QStringList options;
    std::string text;  // empty: no trailer at all
  };
  const Case cases[] = {
      {"title only", {"--title", "Best Tool"}, "\"Best Tool\"\r\n"},
      {"caption only", {"--link-caption", "Visit"}, "\"\"|\"Visit\"\r\n"},
      {"address only", {"--link-address", "http://x.example/"}, "\"\"|\"\"|\"http://x.example/\"\r\n"},
      {"all three", {"--link-address", "u", "--title", "t", "--link-caption", "c"},
       "\"t\"|\"c\"|\"u\"\r\n"},
      {"quotes doubled", {"--title", "say \"hi\" | bye"}, "\"say \"\"hi\"\" | bye\"\r\n"},
      {"empty title", {"--title", ""}, "\"\"\r\n"},
      {"nothing given", {}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Brand(c.options);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(out), programBytes + (c.text.empty() ? "" : Trailer(c.text)));
    struct stat st;
    ASSERT_EQ(stat(out.toLocal8Bit().constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0111, 0111u) << "not executable";
  }
}

TEST_F(BrandTest, TakesTheOutputInEveryFormOfTheOption) {
  // -o followed by a separate value, glued to its value, or with '=', and --output= must all name
  // the same file.
  for (const QStringList& given : {QStringList{"-o", out}, QStringList{"-o" + out},
                                   QStringList{"-o=" + out}, QStringList{"--output=" + out}}) {
    SCOPED_TRACE(given.join(' ').toStdString());
    QFile::remove(out);
    const Outcome r = Webmaster(QStringList{"brand", program} + given + QStringList{"--title", "T"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(ReadAll(out), programBytes + Trailer("\"T\"\r\n"));
  }
}

TEST_F(BrandTest, BannerSectionLiesInFrontOfTheTrailer) {
  Outcome r = Brand({"--banner", banner, "--title", "T"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The order is the program, then the banner section, then the trailer; a banner alone adds no
  // trailer.
  EXPECT_EQ(ReadAll(out), programBytes + BannerSection(bannerBytes) + Trailer("\"T\"\r\n"));
  // A banner alone: no trailer.
  r = Brand({"--banner", banner});
  EXPECT_EQ(ReadAll(out), programBytes + BannerSection(bannerBytes));
}

TEST_F(BrandTest, BrandingABrandedProgramReplacesItsBranding) {
  // The first branding holds a banner, a title and an address; rebranding it must drop all of
  // them, keeping only the new options.
  ASSERT_EQ(Brand({"--banner", banner, "--title", "Old", "--link-address", "old"}).status, 0);
  const QString first = dir.filePath("first");
  ASSERT_TRUE(QFile::rename(out, first));
  const QString second = dir.filePath("banner2.jpg");
  const std::string secondBytes = Jpeg(Qt::blue, 60);
  WriteAll(second, secondBytes);

  Outcome r = Webmaster({"brand", first, "-o", out, "--title", "New", "--banner", second});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(out), programBytes + BannerSection(secondBytes) + Trailer("\"New\"\r\n"));
  // Without --banner the old banner goes too.
  r = Webmaster({"brand", first, "-o", out, "--link-caption", "C"});
  EXPECT_EQ(ReadAll(out), programBytes + Trailer("\"\"|\"C\"\r\n"));

  // A banner that a program installed into itself lies behind the trailer.
  const QString installed = dir.filePath("installed");
  // Here the banner section comes after the trailer; rebranding still removes both and writes the
  // new trailer only.
  WriteAll(installed, programBytes + Trailer("\"Old\"\r\n") + BannerSection(bannerBytes));
  r = Webmaster({"brand", installed, "-o", out, "--title", "New"});
  EXPECT_EQ(ReadAll(out), programBytes + Trailer("\"New\"\r\n"));
}

TEST_F(BrandTest, TailThatOnlyLooksLikeALengthIsKept) {
  // Unbranded, but its last four bytes read as 16, less than its size.
  const std::string bytes = std::string("an unbranded program image ", 27) +
                            std::string("\x10\x00\x00\x00", 4);
  const QString plain = dir.filePath("plain");
  WriteAll(plain, bytes);
  Outcome r = Webmaster({"brand", plain, "-o", out, "--title", "T"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(ReadAll(out), bytes + Trailer("\"T\"\r\n"));
  // So is a section start without its end.
  const std::string open = programBytes + runtime::StartMarker("JPG2") + "data";
  WriteAll(plain, open);
  r = Webmaster({"brand", plain, "-o", out, "--title", "T"});
  EXPECT_EQ(ReadAll(out), open + Trailer("\"T\"\r\n"));
}

TEST_F(BrandTest, ShowReadsWhatTheProgramWouldRead) {
  // Fields that are absent show as null, and bannerBytes is 0 without a banner.
  EXPECT_EQ(Show(program),
            R"({"title":null,"linkCaption":null,"linkAddress":null,"bannerBytes":0})" "\n");

  ASSERT_EQ(Brand({"--title", "Only"}).status, 0);
  EXPECT_EQ(Show(out), R"({"title":"Only","linkCaption":null,"linkAddress":null,"bannerBytes":0})"
                       "\n");

  ASSERT_EQ(Brand({"--title", "A \"q\" \\ b\tc | d", "--link-caption", "Caf\xC3\xA9",
                   "--link-address", "http://e.example/?a=1&b=2", "--banner", banner})
                .status,
            0);
  // In JSON, quotes, backslashes and tabs are escaped, while a '|' inside a quoted field stays
  // part of that field.
  EXPECT_EQ(Show(out), R"({"title":"A \"q\" \\ b\tc | d","linkCaption":"Café",)"
                       R"("linkAddress":"http://e.example/?a=1&b=2","bannerBytes":)" +
                           std::to_string(bannerBytes.size()) + "}\n");

  struct Case {
    const char* name;
    std::string trailerText;
    const char* json;
  };
  const Case cases[] = {
      {"unquoted title with a blank splits", "Best Tool|x\r\n",
       R"({"title":"Best","linkCaption":"Tool","linkAddress":"x","bannerBytes":0})"},
      {"no CR LF at the end", "\"a\"|\"b\"",
       R"({"title":"a","linkCaption":"b","linkAddress":null,"bannerBytes":0})"},
      {"empty text", "", R"({"title":null,"linkCaption":null,"linkAddress":null,"bannerBytes":0})"},
      {"Windows-1252 bytes", "\"\xE9t\xE9\"|\"\x93q\x94\"\r\n",
       R"({"title":"été","linkCaption":"“q”","linkAddress":null,"bannerBytes":0})"},
      {"control characters escaped", "\"a\x01\x7F\"\r\n",
       R"({"title":"a\u0001\u007f","linkCaption":null,"linkAddress":null,"bannerBytes":0})"},
  };
  const QString handMade = dir.filePath("handmade");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteAll(handMade, programBytes + Trailer(c.trailerText));
    EXPECT_EQ(Show(handMade), std::string(c.json) + "\n");
  }
  // A stored length beyond the file's size is no trailer.
  WriteAll(handMade, std::string("\"x\"\xFF\x00\x00\x00", 7));
  EXPECT_EQ(Show(handMade),
            R"({"title":null,"linkCaption":null,"linkAddress":null,"bannerBytes":0})" "\n");
}

TEST_F(BrandTest, BadInputIsRefusedAndNothingIsWritten) {
  const QString png = dir.filePath("picture.png");
  {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(png, "PNG"));
  }
  const QString text = dir.filePath("notes.txt");
  WriteAll(text, "not a picture");
  const QString missing = dir.filePath("missing.jpg");
  struct Case {
    const char* name;
    QStringList args;
    int status;
    std::string errStart;
  };
  // A banner that is not a JPEG or cannot be read is a failure with status 1, and a CR or LF in a
  // field is a wrong use with status 2. In every case no output file may appear.
  const Case cases[] = {
      {"PNG banner", {"--banner", png, "--title", "T"}, 1, "webmaster: " + png.toStdString() + ": not a JPEG picture"},
      {"text banner", {"--banner", text}, 1, "webmaster: " + text.toStdString() + ": not a JPEG picture"},
      {"missing banner", {"--banner", missing}, 1,
       "webmaster: " + missing.toStdString() + ": No such file or directory"},
      {"line break in a field", {"--title", "a\nb"}, 2, "webmaster: --title must not contain"},
      {"CR in a field", {"--link-address", "a\rb"}, 2, "webmaster: --link-address must not contain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Brand(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    EXPECT_FALSE(QFile::exists(out));
  }
  const Outcome r = Webmaster({"brand", dir.filePath("no-such-program"), "-o", out, "--title", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("no-such-program: No such file or directory"), std::string::npos);
  EXPECT_FALSE(QFile::exists(out));
}

TEST_F(BrandTest, OutputThatCannotBeWrittenLeavesNothingBehind) {
  // The listing is taken before the folder is made, so after removing "folder" from the new
  // listing, any temporary copy left behind would show up as a difference.
  const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
  // A folder in the way: the copy is written, cannot take the folder's place, and is removed.
  const QString folder = dir.filePath("folder");
  ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
  Outcome r = Webmaster({"brand", program, "-o", folder, "--title", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: " + folder.toStdString() + ": Is a directory\n");
  QStringList after = QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden);
  after.removeAll("folder");
  EXPECT_EQ(after, before);
  EXPECT_TRUE(QDir(folder).isEmpty());

  // A missing parent folder fails with the system's message for the output path.
  const QString nowhere = dir.filePath("missing-folder/out");
  r = Webmaster({"brand", program, "-o", nowhere, "--title", "T"});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "webmaster: " + nowhere.toStdString() + ": No such file or directory\n");
}

TEST_F(BrandTest, TheProgramItselfIsNeverTheOutput) {
  const QString link = dir.filePath("link");
  ASSERT_TRUE(QFile::link(program, link));
  // The same file named directly, through a link, and through a path with "/./" must all be seen
  // as the program itself and refused with status 2; TearDown then confirms the program is
  // unchanged.
  for (const QString& target : {program, link, dir.path() + "/./tool"}) {
    const Outcome r = Webmaster({"brand", program, "-o", target, "--title", "T"});
    EXPECT_EQ(r.status, 2) << target.toStdString();
    EXPECT_NE(r.err.find("is the program itself"), std::string::npos) << r.err;
  }
}

}  // namespace

int main(int argc, char** argv) {
  // QProcess and QImage need the application object, so it is made before the tests run.
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  // Every run of swap that writes keeps an undo journal in the user's data folder: the command's
  // runs here keep theirs in a folder of this test run, never in the home folder.
  QTemporaryDir data;
  // Without the temporary folder, the journals would have nowhere to go but the home folder, so
  // the run stops with status 1 instead.
  if (!data.isValid()) return 1;
  // The swap option tests override this per test and then put this value back.
  qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
  return RUN_ALL_TESTS();
}
