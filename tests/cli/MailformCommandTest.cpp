// webmaster mailform run as a real process: the printed form code and the files written
// beside the script agree, messages are read as RTF or text, the script's options reach the
// files, and refusals write nothing.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileDevice>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "WebmasterHarness.h"

// PrintTo sits in Qt's namespace so gtest finds it by argument-dependent lookup, and a failed
// comparison of QString values prints them as quoted text.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace {

// Splits text at each CR LF pair and returns the lines without their terminators. For example,
// "a\r\nb\r\n" gives {"a", "b"}, while "a\r\nb" gives {"a"} and also records a non-fatal failure.
// Every count taken through it therefore also checks that the text ends with CR LF. Empty text
// gives no lines and passes.
std::vector<std::string> CrLfLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t from = 0;
  // Each search starts at from, and from then moves past the two terminator bytes, so consecutive
  // CR LF pairs give empty lines rather than being merged.
  for (std::size_t end; (end = text.find("\r\n", from)) != std::string::npos; from = end + 2)
    lines.push_back(text.substr(from, end - from));
  // from reaches the end only when the last CR LF closes the text, so any trailing bytes without a
  // terminator show up here.
  EXPECT_EQ(from, text.size()) << "text does not end with CR LF";
  return lines;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// Each test gets a fresh temporary folder, which is removed when the test ends. P, Get and Entries
// all work inside that folder, so a test sees only the files its own runs wrote.
class MailformCommand : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString P(const QString& name) const { return dir.filePath(name); }
  std::string Get(const QString& name) const { return ReadAll(P(name)); }
  // These four options are the ones the refusal test removes one at a time, each with its value.
  // Every successful run passes all four.
  QStringList Owner() const {
    return {"--item", "Quillstack", "--url", "http://example.com/q.zip", "--owner-name",
            "Ann Owner", "--owner-email", "ann@example.com"};
  }
  // Hidden files are listed so that .htaccess counts. Sorting by name puts it first, which is the
  // order the expected lists use.
  QStringList Entries() const {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                      QDir::Name);
  }
};

// --no-protect leaves the plain set of three files, and the printed code is the 13-line form.
TEST_F(MailformCommand, WritesTheScriptAndPagesAndPrintsTheFormCode) {
  const Outcome r = Webmaster(QStringList{"mailform", P("get.php"), "--no-protect"} + Owner());
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.err, "");
  // The comparison is exact, so any extra file written beside the script fails it.
  EXPECT_EQ(Entries(), (QStringList{"dl2mlErr.html", "dl2mlSuc.html", "get.php"}));

  const std::vector<std::string> code = CrLfLines(r.out);
  ASSERT_EQ(code.size(), 13u);
  // The form posts to the script's file name alone, not to the full path the command was given.
  EXPECT_EQ(code[2], R"(<form method="POST" action="get.php" style="margin-bottom:-1">)");
  EXPECT_TRUE(Contains(code[5], "link to download Quillstack will be sent"));
  // The error page repeats the printed form, indented by two blanks.
  const std::vector<std::string> error = CrLfLines(Get("dl2mlErr.html"));
  // 25 lines: the 13 form lines sit at indexes 10 to 22, leaving two lines after them.
  ASSERT_EQ(error.size(), 25u);
  for (std::size_t i = 0; i < code.size(); ++i) EXPECT_EQ(error[10 + i], "  " + code[i]) << i;
  EXPECT_EQ(CrLfLines(Get("dl2mlSuc.html")).size(), 14u);

  const std::string script = Get("get.php");
  EXPECT_TRUE(Contains(script, "\t$eSubject = \"Download link inclosed\";\r\n"));
  EXPECT_TRUE(Contains(script, "\t$eSubject = \"[download] A file has been downloaded\";\r\n"));
  // The visitor's posted name is spliced into the greeting by closing and reopening the PHP string
  // with dots.
  EXPECT_TRUE(Contains(script, "\t\t\tHello \".$_POST['name'].\",\r\n"));
  EXPECT_TRUE(Contains(script, "interest in Quillstack, download it from here\r\n"
                               "http://example.com/q.zip. If you have"));
  EXPECT_TRUE(Contains(script, "\t$dlOwner = 'ann@example.com';\r\n"));
  // The owner's copy is sent to $dlOwner, which is the --owner-email value checked just above.
  EXPECT_TRUE(Contains(script, "\t\t\tmail($dlOwner, $eSubject, $eBody, $eFrom, $dlSender);"));

  const QString php = QStandardPaths::findExecutable(QStringLiteral("php"));
  // The check is skipped when no php program is on the path. Any failures recorded above still
  // count.
  if (php.isEmpty()) GTEST_SKIP() << "no php to check the script with";
  QProcess lint;
  lint.start(php, {"-l", P("get.php")});
  // The wait is up to 30 s, and a timeout fails here before the exit code is read.
  ASSERT_TRUE(lint.waitForFinished(30000));
  // php -l exits with 0 only when the script parses. Its report is printed on failure.
  EXPECT_EQ(lint.exitCode(), 0) << lint.readAllStandardOutput().toStdString();
}

// The message file is read as RTF when its bytes are RTF, whatever its extension, and otherwise as
// Windows-1252 text. The subject options land in the script's two $eSubject lines.
TEST_F(MailformCommand, ReadsTheMessageAndSubjectsGiven) {
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    std::string expected;  // the filled message's lines in the script
  };
  const Case cases[] = {
      {"RTF, whatever the name", "msg.txt",
       "{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0 Arial;}}\\f0 Hi *NAME*,\\par get "
       "*product* \\'e9t\\'e9 \\u1046?\\par}",
       "\t\t\tHi \".$_POST['name'].\",\r\nget Quillstack \xC3\xA9t\xC3\xA9 \xD0\x96\r\n"},
      {"RTF by its extension too", "msg.rtf",
       "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 *url*}", "\t\t\thttp://example.com/q.zip\r\n"},
      {"Windows-1252 text", "msg.txt", "Gr\xFC\xDF" "e *yourname*\n\x80",
       "\t\t\tGr\xC3\xBC\xC3\x9F" "e Ann Owner\r\n\xE2\x82\xAC\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All cases share the fixture folder, so the third case overwrites the first case's msg.txt,
    // and each run rewrites the script.
    WriteAll(P(c.file), c.bytes);
    const Outcome r = Webmaster(QStringList{"mailform", P("dl2eml.php"), "--message", P(c.file),
                                            "--owner-subject", "Taken", "--visitor-subject",
                                            "Your \"link\""} +
                                Owner());
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string script = Get("dl2eml.php");
    // Only the message's first line carries the three-tab indent. The body opens with `$eBody = "`
    // and CR LF, and it closes on its own line with three tabs and `";`.
    EXPECT_TRUE(Contains(script, "\t$eBody = \"\r\n" + c.expected + "\t\t\t\";\r\n")) << script;
    EXPECT_TRUE(Contains(script, "\t$eSubject = \"Taken\";\r\n"));
    // The double quotes in the visitor subject are escaped with backslashes, so they stay inside
    // the PHP string literal.
    EXPECT_TRUE(Contains(script, "\t$eSubject = \"Your \\\"link\\\"\";\r\n"));
  }
}

// Usage errors exit with 2 and failures while reading or writing exit with 1. In both cases
// nothing goes to standard output and no file is left in the folder.
TEST_F(MailformCommand, RefusalsAndFailuresWriteNothingAndPrintNothing) {
  struct Case {
    const char* name;
    QStringList args;
    int status;
    std::string named;  // what the error names
  };
  const QString script = P("dl2eml.php");
  // The option must be in Owner(), because it is removed together with the value that follows it.
  auto without = [&](const QString& option) {
    QStringList args = Owner();
    const qsizetype at = args.indexOf(option);
    args.remove(at, 2);
    return QStringList{"mailform", script} + args;
  };
  // The two-line --item and the carriage-return subject are appended after Owner(), so a second
  // --item follows the first. The last two cases exit with 1 and name the path that could not be
  // used. When the folder is missing, the error names the error page in that folder rather than
  // the script.
  const Case cases[] = {
      {"no --item", without("--item"), 2, "--item"},
      {"no --url", without("--url"), 2, "--url"},
      {"no --owner-name", without("--owner-name"), 2, "--owner-name"},
      {"no --owner-email", without("--owner-email"), 2, "--owner-email"},
      {"no script", QStringList{"mailform"} + Owner(), 2, "missing argument"},
      {"script name with a blank", QStringList{"mailform", P("my script.php")} + Owner(), 2,
       "blank"},
      {"script name with a quote", QStringList{"mailform", P("a\"b.php")} + Owner(), 2, "'\"'"},
      {"item of two lines", QStringList{"mailform", script} + Owner() + QStringList{"--item", "a\nb"}, 2,
       "--item must be one line"},
      {"subject with a carriage return",
       QStringList{"mailform", script} + Owner() + QStringList{"--visitor-subject", "a\rb"}, 2,
       "--visitor-subject must be one line"},
      {"message file missing",
       QStringList{"mailform", script, "--message", P("absent.txt")} + Owner(), 1,
       P("absent.txt").toStdString()},
      {"folder missing", QStringList{"mailform", P("missing/get.php")} + Owner(), 1,
       P("missing/dl2mlErr.html").toStdString()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Webmaster(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.named)) << r.err;
    // The cases share one folder, so a file left by one case would also fail every later case.
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
  }
}

// Each option's effect is checked in three places: the set of files written, text that must or
// must not appear in the script, and text in the printed form code.
TEST_F(MailformCommand, TheScriptsOptionsReachTheFiles) {
  struct Case {
    const char* name;
    QStringList options;
    QStringList files;                 // in the folder afterwards
    // inScript parts must appear in the script, notInScript parts must not, and inCode parts must
    // appear in standard output.
    std::vector<std::string> inScript, notInScript, inCode;
  };
  const QStringList plain = {"dl2mlErr.html", "dl2mlSuc.html", "get.php"};
  // Protection, which is on by default, and the link options add a secret file and an .htaccess
  // beside the script.
  const QStringList signing = {".htaccess", "dl2mlErr.html", "dl2mlSuc.html", "get-secret.php",
                               "get.php"};
  // The log is kept from the web too, without a secret.
  const QStringList logged = {".htaccess", "dl2mlErr.html", "dl2mlSuc.html", "get.php"};
  const std::string consent = "are kept in a log of requests";
  const std::string limited = "Too many requests";
  const Case cases[] = {
      {"robots kept out by default", {}, signing, {limited, "), 5))"}, {"$_GET['d']"}, {}},
      {"--protect as the default", {"--protect"}, signing, {limited}, {}, {}},
      {"--limit", {"--limit", "12"}, signing, {limited, "), 12))"}, {}, {}},
      {"--no-protect", {"--no-protect"}, plain, {}, {limited}, {}},
      // The link is the script's, valid for 5 hours (18000 s), at the file's folder.
      {"--expire-hours",
       {"--no-protect", "--expire-hours", "5"},
       signing,
       {"$_GET['d']", "18000", "http://example.com/get.php"},
       {limited},
       {}},
      {"--script-url",
       {"--expire-hours", "1", "--script-url", "https://dl.example.org/x/get.php"},
       signing,
       {"https://dl.example.org/x/get.php"},
       {"http://example.com/get.php"},
       {}},
      {"--double-opt-in", {"--no-protect", "--double-opt-in"}, signing, {"Please confirm"}, {}, {}},
      {"--log", {"--no-protect", "--log"}, logged, {}, {}, {consent}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own folder, because the sets of files differ and are compared exactly.
    QTemporaryDir folder;
    const QString script = folder.filePath("get.php");
    const Outcome r = Webmaster(QStringList{"mailform", script} + c.options + Owner());
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                                            QDir::Name),
              c.files);
    const std::string text = ReadAll(script);
    for (const std::string& part : c.inScript) EXPECT_TRUE(Contains(text, part)) << part;
    for (const std::string& part : c.notInScript) EXPECT_FALSE(Contains(text, part)) << part;
    for (const std::string& part : c.inCode) EXPECT_TRUE(Contains(r.out, part)) << part;
    // The form code grows only with what the form shows or sends.
    const bool plainForm = c.options.contains("--no-protect") && !c.options.contains("--log");
    EXPECT_EQ(CrLfLines(r.out).size() == 13u, plainForm) << r.out;
    if (c.files.contains("get-secret.php")) {
      // The secret file must carry only read and write bits for its owner, with no group or other
      // bits.
      EXPECT_EQ(QFile::permissions(folder.filePath("get-secret.php")),
                QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser |
                    QFileDevice::WriteUser);
      EXPECT_TRUE(Contains(ReadAll(folder.filePath(".htaccess")), "secret"));
    }
  }
}

// Every case exits with 2, prints nothing and writes nothing. The error quotes the rejected value.
TEST_F(MailformCommand, AnOptionOutOfRangeOrOutOfPlaceIsAUsageError) {
  struct Case {
    QStringList options;
    std::string named;  // what the error names
  };
  // --limit takes plain digits from 1 to 1000, so a sign, a leading blank, an empty value and a
  // value too long are all quoted back. --expire-hours takes 1 to 8760, which is 365 × 24.
  // --no-protect clashes with --protect and with --limit. --script-url on its own is refused, and
  // the last case shows that --double-opt-in lets it through to the one-line check.
  const Case cases[] = {
      {{"--limit", "0"}, "--limit: '0'"},
      {{"--limit", "1001"}, "from 1 to 1000"},
      {{"--limit", "many"}, "--limit: 'many'"},
      {{"--limit", "+5"}, "--limit: '+5'"},
      {{"--limit", " 5"}, "--limit: ' 5'"},
      {{"--limit", ""}, "--limit: ''"},
      {{"--limit", "99999999999"}, "--limit: '99999999999'"},
      {{"--limit"}, "--limit"},
      {{"--expire-hours", "0"}, "--expire-hours: '0'"},
      {{"--expire-hours", "8761"}, "from 1 to 8760"},
      {{"--expire-hours", "2.5"}, "--expire-hours: '2.5'"},
      {{"--expire-hours", "-3"}, "--expire-hours: '-3'"},
      {{"--protect", "--no-protect"}, "--no-protect"},
      {{"--no-protect", "--limit", "3"}, "--limit"},
      {{"--script-url", "https://example.com/get.php"}, "--script-url"},
      {{"--double-opt-in", "--script-url", "https://example.com/\nget.php"}, "--script-url must be one line"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options.join(' ').toStdString());
    // Here the options follow Owner(), whereas the options test puts them before it.
    const Outcome r = Webmaster(QStringList{"mailform", P("get.php")} + Owner() + c.options);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.named)) << r.err;
    EXPECT_TRUE(Entries().isEmpty()) << Entries().join(' ').toStdString();
  }
}

// --help needs no script and no owner options. It exits with 0 and writes no file.
TEST_F(MailformCommand, HelpShowsTheOptionsAndAnExample) {
  const Outcome r = Webmaster({"mailform", "--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* part : {"--owner-email", "--visitor-subject", "--message", "--no-protect",
                           "--limit <N>", "--expire-hours <N>", "--double-opt-in", "--log",
                           "--script-url <URL>", "Example:", "webmaster mailform site/get.php"})
    EXPECT_TRUE(Contains(r.out, part)) << part;
  EXPECT_TRUE(Entries().isEmpty());
}

}  // namespace
