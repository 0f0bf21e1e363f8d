/*
 * Tests the mail form generator by comparing its output exactly with values from Owner() and
 * ProtectedOwner(): the form code, the success and error pages, placeholder filling, the PHP
 * script text, the script name check, and the files GenerateFiles writes. Script lines are found
 * by offsets from kPreambleLines or from the script's end, so a longer or shorter message does not
 * move them. The GenerateFiles fixture gives each test its own empty temporary folder, named by
 * process and test.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <sys/stat.h>

#include "FileIo.h"
#include "FileTestSupport.h"
#include "MailForm.h"
#include "SampleValues.h"

namespace {

namespace fs = std::filesystem;
using mailform::Values;

// The lines between "<?PHP" and the opening test: the post's size, and the visitor's name
// without control characters and cut to 100 characters.
const char* const kPreamble =
    "/* A post over 16 KB is refused; the name is kept to one line of at most 100 characters "
    "*/\r\n"
    "$dlSize = isset($_SERVER['CONTENT_LENGTH']) ? (int)$_SERVER['CONTENT_LENGTH'] : "
    "strlen(file_get_contents('php://input'));\r\n"
    "if (isset($_POST['name']) && is_string($_POST['name'])) {\r\n"
    "\tif (preg_match('//u', $_POST['name'])) {\r\n"
    "\t\t$_POST['name'] = preg_replace('/[\\p{Cc}\\x{2028}\\x{2029}]/u', '', "
    "$_POST['name']);\r\n"
    "\t\tpreg_match('/^.{0,100}/su', $_POST['name'], $dlCut);\r\n"
    "\t\t$_POST['name'] = $dlCut[0];\r\n"
    "\t} else {\r\n"
    "\t\t$_POST['name'] = substr(preg_replace('/[\\x00-\\x1F\\x7F]/', '', $_POST['name']), 0, "
    "100);\r\n"
    "\t}\r\n"
    "}\r\n";
constexpr std::size_t kPreambleLines = 11;

// Each name goes through the form code, the error page and the script, and only the form's action
// changes with it.
TEST(FormCode, TargetsTheScriptByNameInTheCodeAndTheErrorPage) {
  for (const char* name : {"dl2eml.php", "get.php"}) {
    SCOPED_TRACE(name);
    const std::string a3 = std::string("<form method=\"POST\" action=\"") + name +
                           "\" style=\"margin-bottom:-1\">";
    const auto form = mailform::FormCode(Owner(), name);
    ASSERT_EQ(form.size(), 13u);
    EXPECT_EQ(form[2], a3);
    const auto page = mailform::ErrorPage(Owner(), name);
    ASSERT_EQ(page.size(), 25u);
    EXPECT_EQ(page[12], "  " + a3);
    for (std::size_t i = 0; i < 13; ++i) EXPECT_EQ(page[10 + i], "  " + form[i]);
    // The script includes the pages by their fixed names whatever it is called.
    const std::string script = mailform::JoinLines(mailform::Script(Owner()));
    // Whatever the script is called, it includes the two page files by the same two names.
    EXPECT_NE(script.find("\tinclude('dl2mlSuc.html');\r\n"), std::string::npos);
    EXPECT_NE(script.find("\tinclude('dl2mlErr.html');\r\n"), std::string::npos);
  }
}

TEST(FormCode, LinesAsWritten) {
  const auto form = mailform::FormCode(Owner(), "dl2eml.php");
  EXPECT_EQ(form[0],
            "<table border=\"1\" cellpadding=\"3\" cellspacing=\"1\" width=\"358\" height=\"16\" "
            "bordercolor=\"#000000\" bordercolorlight=\"#3366FF\" bordercolordark=\"#0000CC\">");
  EXPECT_EQ(form[5], "link to download Quillstack will be sent to your email address.</font>");
  EXPECT_EQ(form[11],
            "<td width=\"224\" height=\"38\"><input type=\"submit\" value=\"    Submit    \" "
            "name=\"B1\"></td></tr></table></form>");
  EXPECT_EQ(form[12], "</center></td></tr></table>");
}

TEST(FormCode, ItemNameIsHtmlEscapedInTheCodeAndTheErrorPage) {
  Values v = Owner();
  // Holds &, <, >, double quotes and a PHP tag; the expected line shows the apostrophe left as it
  // is while the other four characters become entities.
  v.item = "Tom & Jerry's <b>\"best\"</b> <?php ?>";
  const std::string escaped =
      "link to download Tom &amp; Jerry's &lt;b&gt;&quot;best&quot;&lt;/b&gt; &lt;?php ?&gt; "
      "will be sent to your email address.</font>";
  EXPECT_EQ(mailform::FormCode(v, "get.php")[5], escaped);
  EXPECT_EQ(mailform::ErrorPage(v, "get.php")[15], "  " + escaped);
}

TEST(Pages, SuccessPageRepeatsThreeFormLines) {
  const auto page = mailform::SuccessPage();
  const auto form = mailform::FormCode(Owner(), "x.php");
  ASSERT_EQ(page.size(), 14u);
  EXPECT_EQ(page[1], "<head><title>Sucess - Email has been sent</title></head>");
  EXPECT_EQ(page[7], form[0]);
  EXPECT_EQ(page[8], form[1]);
  EXPECT_EQ(page[9], form[3]);
  EXPECT_EQ(page[13], "</center></div></body></html>");
  const auto error = mailform::ErrorPage(Owner(), "x.php");
  EXPECT_EQ(error[4],
            "<p align=\"center\"><font face=\"Arial\" size=\"2\" color=\"#FF0000\">Error - You "
            "didn't");
  EXPECT_EQ(error[24], "  </center></div></body></html>");
}

TEST(JoinLines, EveryLineEndsWithCrLf) {
  // The last line ends with CRLF as well, an empty line becomes a bare CRLF, and an empty list
  // gives an empty string.
  EXPECT_EQ(mailform::JoinLines({"a", "", "b"}), "a\r\n\r\nb\r\n");
  EXPECT_EQ(mailform::JoinLines({}), "");
}

// One row of the FillPlaceholders table: a label for SCOPED_TRACE, the message, the values to
// insert and the expected text.
struct FillCase {
  const char* what;
  std::string message;
  Values values;
  std::string filled;
};

TEST(FillPlaceholders, Table) {
  // *name* becomes PHP code that closes the double-quoted string, appends the posted name and
  // opens the string again, so the script's mail body holds the visitor's name.
  const std::string name = "\".$_POST['name'].\"";
  Values urlInItem = Owner();
  urlInItem.item = "Tool (*URL*)";
  Values nameInItem = Owner();
  nameInItem.item = "for *name*";
  Values quoted = Owner();
  quoted.item = "\"$x\\";
  quoted.ownerName = "Jo \".$_POST['email'].\" ${HOME}";
  // These cases show that placeholders match in any case, *yourname* is its own placeholder, and a
  // star pair with a blank inside stays text. Placeholders inside the inserted item are filled,
  // but an inserted URL is not searched again.
  const FillCase cases[] = {
      {"no placeholder", "Plain text, 100% *star* and *nam e*", Owner(),
       "Plain text, 100% *star* and *nam e*"},
      {"empty", "", Owner(), ""},
      {"any case", "*NAME* *Product* *uRl* *YourName* *YOUREMAIL*", Owner(),
       name + " Quillstack http://www.example.com/quillstack.zip Ann Owner ann@example.com"},
      {"yourname is not name", "*yourname*/*name*", Owner(), "Ann Owner/" + name},
      {"url inside the item", "Get *product*", urlInItem,
       "Get Tool (http://www.example.com/quillstack.zip)"},
      {"name inside the item becomes the posted name", "*product*", nameInItem, "for " + name},
      {"one pass: an inserted value is not searched for its own placeholder", "*url*",
       [] {
         Values v = Owner();
         v.fileUrl = "a*url*b";
         return v;
       }(),
       "a*url*b"},
      {"adjacent stars", "**name**name*", Owner(), "*" + name + name},
      {"quotes, dollars and backslashes stay text", "Say \"hi\" for $5 \\o/ *product* *yourname*",
       quoted,
       "Say \\\"hi\\\" for \\$5 \\\\o/ \\\"\\$x\\\\ Jo \\\".\\$_POST['email'].\\\" \\${HOME}"},
  };
  // SCOPED_TRACE labels any failure with the case's description.
  for (const FillCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(mailform::FillPlaceholders(c.message, c.values), c.filled);
  }
}

TEST(Script, DefaultMessageLinesAsWritten) {
  // The whole script for Owner() with its default message, line for line: the preamble, the size
  // and address checks, the mail to the visitor, the mail to the owner, and then whichever page is
  // included.
  const std::string expected =
      "<?PHP\r\n" + std::string(kPreamble) +
      "if ($dlSize <= 16384 && !empty($_POST['email']) && !empty($_POST['name']) && "
      "is_string($_POST['email']) && is_string($_POST['name']) && "
      "strpbrk($_POST['email'], \"\\r\\n\") === false && "
      "filter_var($_POST['email'], FILTER_VALIDATE_EMAIL) !== false) {\r\n"
      "/* We have to send two emails, 1 for DL link, 1 to admin */\r\n"
      "\r\n"
      "\t$eSubject = \"Download link inclosed\";\r\n"
      "\t$eBody = \"\r\n"
      "\t\t\tHello \".$_POST['name'].\",\r\n"
      "\r\n"
      "Thank you for your interest in Quillstack, download it from here\r\n"
      "http://www.example.com/quillstack.zip. If you have any problems just reply to this "
      "email.\r\n"
      "\r\n"
      "Have a great day,\r\n"
      "Ann Owner\r\n"
      "ann@example.com\r\n"
      "\t\t\t\";\r\n"
      "\r\n"
      "\t$dlOwner = 'ann@example.com';\r\n"
      "\t$dlSender = filter_var($dlOwner, FILTER_VALIDATE_EMAIL) !== false ? '-f' . $dlOwner : '';\r\n"
      "\t$dlMime = \"MIME-Version: 1.0\\r\\nContent-Type: text/plain; charset=UTF-8\\r\\n"
      "Content-Transfer-Encoding: 8bit\";\r\n"
      "\t$eFrom = \"From: Ann Owner <ann@example.com>\\r\\n\" . $dlMime;\r\n"
      "\tmail($_POST['email'], $eSubject, $eBody, $eFrom, $dlSender);\r\n"
      "\r\n"
      "\t$eSubject = \"[download] A file has been downloaded\";\r\n"
      "\t$eBody = \"\r\n"
      "\t\t\t\".$_POST['name'].\" has been sent the link for Quillstack\r\n"
      "\t\t\tHis/her email address is \".$_POST['email'].\"\r\n"
      "\t\t\t\";\r\n"
      "\r\n"
      "\t\t\t$eFrom = \"From: Ann Owner <ann@example.com>\\r\\nReply-To: \".$_POST['email'].\"\\r\\n\" . $dlMime;\r\n"
      "\t\t\tmail($dlOwner, $eSubject, $eBody, $eFrom, $dlSender);\r\n"
      "\r\n"
      "\tinclude('dl2mlSuc.html');\r\n"
      "} else {\r\n"
      "\t/*Missed both or 1 of them */\r\n"
      "\tinclude('dl2mlErr.html');\r\n"
      "}\r\n"
      "\r\n"
      "?>\r\n";
  // Comparing the joined text also checks that every line ends with CRLF.
  EXPECT_EQ(mailform::JoinLines(mailform::Script(Owner())), expected);
}

// The message starts on the line after "$eBody = \"", with three tabs before its first line only,
// and each CRLF in it starts a new script line.
TEST(Script, MessageSpansLinesFromD7) {
  struct Case {
    std::string message;
    std::vector<std::string> lines;  // from D7 to D8
  } cases[] = {
      {"", {"\t\t\t", "\t\t\t\";"}},
      {"one line", {"\t\t\tone line", "\t\t\t\";"}},
      {"a\r\n\r\nb\r\n", {"\t\t\ta", "", "b", "", "\t\t\t\";"}},
  };
  // "a\r\n\r\nb\r\n" gives "\t\t\ta", "", "b" and, from the trailing CRLF, one more empty line
  // before the closing line.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Values v = Owner();
    v.message = c.message;
    const auto script = mailform::Script(v);
    // Besides the preamble, the script has 30 lines when the message and its closing line are
    // counted as one: the default message gives 9 lines (11 + 30 + 9 - 1 = 49), an empty one 2
    // lines (42).
    ASSERT_EQ(script.size(), kPreambleLines + 30 + c.lines.size() - 1);
    const std::size_t d6 = kPreambleLines + 5;
    EXPECT_EQ(script[d6], "\t$eBody = \"");
    EXPECT_EQ(
        std::vector<std::string>(script.begin() + d6 + 1, script.begin() + d6 + 1 + c.lines.size()),
        c.lines);
  }
}

// Owner fields filled with quotes, dollars, backslashes and braces must end up as plain string
// text, whichever kind of PHP string holds them.
TEST(Script, OwnerValuesAreStringContent) {
  Values v = Owner();
  v.ownerName = "Jo \"JJ\" $HOME \\ O'Neil";
  v.ownerEmail = "o'neil$\\@example.com";
  v.visitorSubject = "Your \"$5\" file\\";
  v.ownerSubject = "Got {$x}";
  v.item = "Item \"$1\"";
  const auto s = mailform::Script(v);
  EXPECT_EQ(s[kPreambleLines + 4], "\t$eSubject = \"Your \\\"\\$5\\\" file\\\\\";");
  // Counted from the end, 19 lines back is the visitor mail's $eFrom, e.g. 49 - 19 = 30 with the
  // default message, whatever the message length.
  const std::size_t d10 = s.size() - 19;
  // The name holds quotes and a backslash: a quoted string in the header, then PHP string content.
  EXPECT_EQ(s[d10],
            "\t$eFrom = \"From: \\\"Jo \\\\\\\"JJ\\\\\\\" \\$HOME \\\\\\\\ O'Neil\\\" "
            "<o'neil\\$\\\\@example.com>\\r\\n\" . $dlMime;");
  // In single quotes only the apostrophe and the backslash get a backslash; the $ stays, since
  // single-quoted PHP does not interpolate.
  EXPECT_EQ(s[d10 - 3], "\t$dlOwner = 'o\\'neil$\\\\@example.com';");
  // Escaping the $ alone keeps PHP from reading {$x} as an interpolated variable.
  EXPECT_EQ(s[d10 + 3], "\t$eSubject = \"Got {\\$x}\";");
  EXPECT_EQ(s[d10 + 5], "\t\t\t\".$_POST['name'].\" has been sent the link for Item \\\"\\$1\\\"");
  EXPECT_EQ(s[d10 + 10], "\t\t\tmail($dlOwner, $eSubject, $eBody, $eFrom, $dlSender);");
}

// CR and LF in the name and the address are dropped, not replaced, so the text after them stays on
// the From line and adds no header of its own.
TEST(Script, LineBreaksInTheOwnerFieldsStartNoHeader) {
  Values v = Owner();
  v.ownerName = "Ann\r\nBcc: many@example.net";
  v.ownerEmail = "ann@example.com\nCc: x@example.net";
  const auto s = mailform::Script(v);
  const std::size_t d10 = s.size() - 19;
  EXPECT_EQ(s[d10], "\t$eFrom = \"From: \\\"AnnBcc: many@example.net\\\" "
                    "<ann@example.comCc: x@example.net>\\r\\n\" . $dlMime;");
  EXPECT_EQ(s[d10 - 3], "\t$dlOwner = 'ann@example.comCc: x@example.net';");
}

// The accepted names include non-ASCII letters, an upper-case extension, '-', '_' and '~'. Refused
// are empty and dot-only names, blanks, control characters, path separators and the characters
// that mean something in HTML or URLs.
TEST(RefuseScriptName, Table) {
  for (const char* ok : {"dl2eml.php", "get.php", "Download-2.PHP", "télécharger.php", "a_b~c.php"})
    EXPECT_FALSE(mailform::RefuseScriptName(ok)) << ok;
  for (const char* bad : {"", ".", "..", "a\"b.php", "a<b.php", "a>b.php", "a&b.php", "it's.php",
                          "my file.php", "a#b.php", "a?b.php", "100%.php", "a/b.php", "a\\b.php",
                          "a\tb.php", "a\x7f.php"})
    EXPECT_TRUE(mailform::RefuseScriptName(bad)) << bad;
  // A refusal is a reason text; for a blank, that text names the blank.
  const auto reason = mailform::RefuseScriptName("my file.php");
  ASSERT_TRUE(reason);
  EXPECT_NE(reason->find("blank"), std::string::npos) << *reason;
}

class GenerateFiles : public ::testing::Test {
 protected:
  // The process id and test name keep runs and tests apart; remove_all clears anything left from
  // an earlier run.
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("mailform_gen_" + std::to_string(getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Gives the owner full access to dir_ again before removal, after a test that changes
    // permissions.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  fs::path dir_;
};

TEST_F(GenerateFiles, WritesThreeFilesIntoTheScriptsFolder) {
  // An existing error page is overwritten, not kept.
  filetest::Write(dir_ / "dl2mlErr.html", "an older page");
  // The pages are written into the folder of the given script path.
  mailform::GenerateFiles((dir_ / "get.php").string(), Owner());
  EXPECT_EQ(filetest::Names(dir_),
            (std::vector<std::string>{"dl2mlErr.html", "dl2mlSuc.html", "get.php"}));
  EXPECT_EQ(filetest::Read(dir_ / "dl2mlErr.html"),
            mailform::JoinLines(mailform::ErrorPage(Owner(), "get.php")));
  EXPECT_EQ(filetest::Read(dir_ / "dl2mlSuc.html"),
            mailform::JoinLines(mailform::SuccessPage()));
  EXPECT_EQ(filetest::Read(dir_ / "get.php"), mailform::JoinLines(mailform::Script(Owner())));
}

TEST_F(GenerateFiles, WritesInOrderAndStopsAtTheFileThatCannotBeWritten) {
  // A folder in place of the script file: both pages are written, the script is refused.
  fs::create_directory(dir_ / "dl2eml.php");
  try {
    mailform::GenerateFiles((dir_ / "dl2eml.php").string(), Owner());
    FAIL() << "no error";
  } catch (const fileio::FileError& e) {
    EXPECT_NE(std::string(e.what()).find((dir_ / "dl2eml.php").string()), std::string::npos)
        << e.what();
  }
  // Both pages exist, so they are written before the script, and the blocking folder is left in
  // place.
  EXPECT_EQ(filetest::Names(dir_),
            (std::vector<std::string>{"dl2eml.php", "dl2mlErr.html", "dl2mlSuc.html"}));

  // A folder without write access: the first file, the error page, is named.
  const fs::path locked = dir_ / "locked";
  fs::create_directory(locked);
  // 0555 leaves the folder readable and searchable but not writable.
  chmod(locked.c_str(), 0555);
  // The lambda returns 0 when the error names the error page and says "denied", 2 for another
  // error, and 1 when nothing is thrown; only 0 passes.
  EXPECT_EQ(filetest::AsNobody([&] {
              try {
                mailform::GenerateFiles((locked / "dl2eml.php").string(), Owner());
              } catch (const fileio::FileError& e) {
                const std::string what = e.what();
                return what.find((locked / "dl2mlErr.html").string()) != std::string::npos &&
                               what.find("denied") != std::string::npos
                           ? 0
                           : 2;
              }
              return 1;
            }),
            0);
  // The first failed write stops GenerateFiles, so nothing else is left in the folder.
  EXPECT_TRUE(fs::is_empty(locked));
}

TEST_F(GenerateFiles, RefusedScriptNameWritesNothing) {
  // An empty name leaves the path ending in "/"; each refusal throws std::invalid_argument before
  // any file is written.
  for (const char* name : {"my file.php", "a\"b.php", ""}) {
    SCOPED_TRACE(name);
    EXPECT_THROW(mailform::GenerateFiles(dir_.string() + "/" + name, Owner()),
                 std::invalid_argument);
    EXPECT_TRUE(fs::is_empty(dir_));
  }
}

}  // namespace

// With the options that sign, the secret lies beside the script for its owner only and survives
// a second Finish; the data files are denied in .htaccess, whose other lines stay.
TEST_F(GenerateFiles, ProtectedFormsGetTheirSecretAndTheirBlockOfServerRules) {
  const std::string owners = "# the owner's own rules\nOptions -Indexes\n";
  filetest::Write(dir_ / ".htaccess", owners);
  const mailform::Values v = ProtectedOwner();
  mailform::GenerateFiles((dir_ / "get+1.php").string(), v);
  EXPECT_EQ(filetest::Names(dir_), (std::vector<std::string>{".htaccess", "dl2mlErr.html",
                                                             "dl2mlSuc.html", "get+1-secret.php",
                                                             "get+1.php"}));
  const fs::path secretFile = dir_ / "get+1-secret.php";
  // The secret file is readable and writable by its owner and by no one else, i.e. mode 0600.
  EXPECT_EQ(fs::status(secretFile).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  const std::string secret = filetest::Read(secretFile);
  // 14 characters of "<?php return '", a 64-character secret, then "';" and CRLF.
  ASSERT_EQ(secret.size(), 14 + 64 + 4) << secret;
  EXPECT_TRUE(secret.starts_with("<?php return '") && secret.ends_with("';\r\n")) << secret;

  // The pattern escapes the '+' in the script's base name and covers the secret, limits and log
  // files, with rules for servers with and without mod_authz_core.
  const std::string block =
      "# BEGIN get+1.php data files\n<FilesMatch \"^get\\+1-(secret|limits|log)\\.php$\">\n"
      "  <IfModule mod_authz_core.c>\n    Require all denied\n  </IfModule>\n"
      "  <IfModule !mod_authz_core.c>\n    Order allow,deny\n    Deny from all\n"
      "  </IfModule>\n</FilesMatch>\n# END get+1.php data files\n";
  // The owner's lines come first and stay unchanged; the block is appended after them.
  EXPECT_EQ(filetest::Read(dir_ / ".htaccess"), owners + block);

  // Again, with other options: the same secret, the block once, a second script's block beside.
  mailform::Values again = v;
  again.options.expiringLinks = true;
  mailform::GenerateFiles((dir_ / "get+1.php").string(), again);
  mailform::GenerateFiles((dir_ / "other.php").string(), again);
  EXPECT_EQ(filetest::Read(secretFile), secret);
  EXPECT_NE(filetest::Read(dir_ / "other-secret.php"), secret);
  const std::string rules = filetest::Read(dir_ / ".htaccess");
  EXPECT_TRUE(rules.starts_with(owners + block)) << rules;
  // find equals rfind only when the marker appears exactly once.
  EXPECT_EQ(rules.find("# BEGIN get+1.php"), rules.rfind("# BEGIN get+1.php"));
  EXPECT_NE(rules.find("# BEGIN other.php data files"), std::string::npos);

  // A secret file that holds no secret is written anew.
  filetest::Write(secretFile, "damaged");
  mailform::GenerateFiles((dir_ / "get+1.php").string(), v);
  EXPECT_NE(filetest::Read(secretFile), secret);
  EXPECT_EQ(filetest::Read(secretFile).size(), secret.size());
}

TEST(FormCode, RobotFieldsAndTheConsentLineComeBeforeTheSubmitRow) {
  mailform::Values v = ProtectedOwner();
  std::vector<std::string> code = mailform::FormCode(v, "get.php");
  ASSERT_EQ(code.size(), 14u);
  EXPECT_EQ(code[10],
            "</tr><tr style=\"display:none\"><td colspan=\"2\"><input type=\"text\" name=\"dl_url\" "
            "value=\"\" tabindex=\"-1\" autocomplete=\"off\"><input type=\"hidden\" "
            "name=\"dl_stamp\" value=\"\"><script src=\"get.php?stamp\"></script></td>");
  v.options.requestLog = true;
  code = mailform::FormCode(v, "get.php");
  ASSERT_EQ(code.size(), 15u);
  EXPECT_NE(code[11].find(mailform::kConsentLine), std::string::npos) << code[11];
  EXPECT_EQ(code[12], mailform::FormCode(Owner(), "get.php")[10]);
}

// The script address is the script name in the file URL's folder, unless options.scriptUrl gives
// it in full.
TEST(ScriptAddress, TheFilesFolderUnlessGiven) {
  mailform::Values v = Owner();
  EXPECT_EQ(mailform::ScriptAddress(v, "get.php"), "http://www.example.com/get.php");
  v.fileUrl = "https://cdn.example.net/files/v2/q.zip";
  EXPECT_EQ(mailform::ScriptAddress(v, "get.php"), "https://cdn.example.net/files/v2/get.php");
  v.options.scriptUrl = "https://www.example.com/forms/get.php";
  EXPECT_EQ(mailform::ScriptAddress(v, "get.php"), "https://www.example.com/forms/get.php");
  // A ".php" ending is replaced by the suffix, a name without it just gets the suffix, and ".PHP"
  // counts as no ending, so "a.PHP" keeps it.
  EXPECT_EQ(mailform::SecretFileName("dl2eml.php"), "dl2eml-secret.php");
  EXPECT_EQ(mailform::LimitFileName("get"), "get-limits.php");
  EXPECT_EQ(mailform::LogFileName("a.PHP"), "a.PHP-log.php");
}
