// webmaster snippet run as a real process: the list, the inputs set by control name and read by
// the panels' rules, and its refusals.
#include <gtest/gtest.h>

#include <string>

#include "WebmasterHarness.h"

namespace {

// True when part occurs anywhere in text.
bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST(SnippetCommand, ListsTheFifteenEntriesWithTheirNumbers) {
  const Outcome r = Webmaster({"snippet", "--list"});
  EXPECT_EQ(r.status, 0) << r.err;
  // The exact list: numbers 1 to 15, a tab, the entry's name, one line each, in this order.
  EXPECT_EQ(r.out,
            "1\tBlur Text\n"
            "2\tMulti-engine Search\n"
            "3\tPage Fade-in\n"
            "4\tFlying Text\n"
            "5\tAlerts - Load, Unload\n"
            "6\tNo-Spam E-mail\n"
            "7\tNumber Countdown\n"
            "8\tRefresh / Redirect\n"
            "9\tDictionary and Thesaurus\n"
            "10\tExit Window\n"
            "11\tAuto pop and close window\n"
            "12\tJumping text\n"
            "13\tLink Message\n"
            "14\tTyping in status bar\n"
            "15\tStatus Bar Wiper\n");
}

TEST(SnippetCommand, EverySnippetPrintsWithCrLfLineEnds) {
  // Each snippet is checked to start with an HTML comment and end in CRLF.
  for (int n = 1; n <= 15; ++n) {
    SCOPED_TRACE(n);
    const Outcome r = Webmaster({"snippet", QString::number(n)});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(r.out.starts_with("<!-- ")) << r.out.substr(0, 80);
    ASSERT_TRUE(r.out.ends_with("\r\n"));
    // No line break stands alone: every LF follows a CR.
    for (std::size_t i = r.out.find('\n'); i != std::string::npos; i = r.out.find('\n', i + 1))
      ASSERT_EQ(r.out[i - 1], '\r') << "at " << i;
  }
}

TEST(SnippetCommand, SetValuesAreReadAsThePanelReadsThem) {
  struct Case {
    const char* name;
    QStringList args;
    std::vector<std::string> present, absent;
  };
  // Numeric fields take the lower bound for letters or empty text (1) and are pulled to the upper
  // bound (99999); SpinEdit1 has no bound and -40 is printed as -39. Radio pairs move together, so
  // setting one side clears the other.
  const Case cases[] = {
      {"redirect after ten seconds",
       {"8", "--set", "RadioButton4=1", "--set", "SpinEdit3=10"},
       {"CONTENT=\"10;URL=http://www.example.com/redirect.html\"", "000)>"},
       {"CONTENT=\"10\";>"}},
      {"refresh ignores the redirect address",
       {"8", "--set", "Edit17=http://nowhere.example/marker", "--set", "SpinEdit3=7"},
       {"CONTENT=\"7\";>"},
       {"marker"}},
      {"letters read as the minimum", {"8", "--set", "SpinEdit3=abc"}, {"CONTENT=\"1\";>"}, {}},
      {"an empty field reads as the minimum",
       {"8", "--set", "SpinEdit3="},
       {"CONTENT=\"1\";>"},
       {}},
      {"too large is pulled to the bound",
       {"8", "--set", "SpinEdit3=100000"},
       {"CONTENT=\"99999\";>"},
       {}},
      {"a field without bounds keeps any number",
       {"7", "--set", "SpinEdit1=-40"},
       {"var g_iCount = -39;"},
       {}},
      {"choosing the second radio clears the first",
       {"5", "--set", "RadioButton2=1"},
       {"onUnLoad"},
       {"onLoad=\""}},
      {"clearing the first radio chooses the second",
       {"5", "--set", "RadioButton1=0"},
       {"onUnLoad"},
       {"onLoad=\""}},
      {"an empty value is allowed",
       {"6", "--set", "Edit13=", "--set", "Edit14=", "--set", "Edit15="},
       {"jemail(\"\", \"\", \"\");"},
       {}},
      {"a value may hold '='",
       {"3", "--set", "Edit4=http://site.example/?a=b&c=d"},
       {"http://site.example/?a=b&c=d"},
       {}},
      {"check boxes take 1 and 0",
       {"10", "--set", "CheckBox2=1", "--set", "CheckBox1=0"},
       {"toolbar=no,menubar=yes,location=no"},
       {}},
      {"text beyond ASCII passes as UTF-8", {"15", "--set", "Edit30=Grüße ✓"}, {"Grüße ✓"}, {}},
      {"width and height take a number with a CSS unit",
       {"1", "--set", "Edit1=12.5em", "--set", "Edit2=50%"},
       {"width=12.5empx;", "width=12.5em;", "height=50%;}"},
       {}},
      {"an empty width is allowed", {"1", "--set", "Edit1="}, {"width=px;", "width=;"}, {}},
      {"a script string cannot keep its script from ending",
       {"12", "--set", "Edit25=<!--<script>"},
       {"message= \"<\\!--<\\script>\""},
       {"<!--<script>"}},
      {"nor the status bar text",
       {"14", "--set", "Edit29=<!--<SCRIPT>x</script>"},
       {"var Text=\"<\\!--<\\SCRIPT>x<\\/script>\""},
       {"<!--<SCRIPT>"}},
  };
  // Each present part must occur in the printed snippet and each absent part must not.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome r = Webmaster(QStringList{"snippet"} + c.args);
    ASSERT_EQ(r.status, 0) << r.err;
    for (const std::string& part : c.present)
      EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
    for (const std::string& part : c.absent)
      EXPECT_FALSE(Contains(r.out, part)) << part << "\n" << r.out;
  }
}

TEST(SnippetCommand, RefusesUnknownEntriesAndControlsWithStatusTwo) {
  struct Case {
    QStringList args;
    std::string message;
  };
  // Numbers run 1 to 15 only and control names are case sensitive (edit4 is refused); Width and
  // Height accept a number with an optional CSS unit and nothing else, and a newline in a value is
  // shown as \x0A in the message.
  const Case cases[] = {
      {{"snippet"}, "missing snippet number"},
      {{"snippet", "0"}, "unknown snippet '0'"},
      {{"snippet", "16"}, "unknown snippet '16'"},
      {{"snippet", "two"}, "unknown snippet 'two'"},
      {{"snippet", "3", "--set", "Edit5=x"}, "has no input 'Edit5'"},
      {{"snippet", "3", "--set", "edit4=x"}, "has no input 'edit4'"},
      {{"snippet", "3", "--set", "Edit4"}, "expected NAME=VALUE"},
      {{"snippet", "3", "4"}, "unexpected argument '4'"},
      {{"snippet", "--list", "3"}, "--list takes no snippet number"},
      {{"snippet", "1", "--set", "Edit1=</style><img src=x onerror=alert(1)>"},
       "--set 'Edit1=</style><img src=x onerror=alert(1)>': Width (Edit1) takes a number with an "
       "optional CSS unit"},
      {{"snippet", "1", "--set", "Edit2=1;} body {display:none"},
       "Height (Edit2) takes a number with an optional CSS unit"},
      {{"snippet", "1", "--set", "Edit2=200", "--set", "Edit1=400 px"}, "Width (Edit1) takes"},
      {{"snippet", "1", "--set", "Edit1=1\nx"}, "--set 'Edit1=1\\x0Ax': Width (Edit1) takes"},
  };
  // Every refusal has status 2 and empty stdout; only part of the stderr message is matched.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    const Outcome r = Webmaster(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(Contains(r.err, c.message)) << r.err;
  }
}

TEST(SnippetCommand, HelpShowsAnExample) {
  const Outcome r = Webmaster({"snippet", "--help"});
  EXPECT_EQ(r.status, 0);
  // The help for snippet is expected to show this example, and the top-level help to describe the
  // command.
  EXPECT_TRUE(Contains(r.out, "webmaster snippet 8 --set RadioButton4=1")) << r.out;
  EXPECT_TRUE(Contains(Webmaster({"--help"}).out, "Print one of the fifteen page snippets"));
}

}  // namespace
