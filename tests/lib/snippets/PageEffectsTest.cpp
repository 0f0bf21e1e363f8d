// The page-effect snippets: their install banners, the lines a page relies on, and the typed
// values written so that they cannot break the script or attribute they land in.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "Snippets.h"

namespace {

using snippets::Lines;

// Where line sits in lines, or npos.
std::size_t IndexOf(const Lines& lines, std::string_view line, std::size_t from = 0) {
  for (std::size_t i = from; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return std::string::npos;
}

// Each expected line occurs, in this order, as a whole line.
::testing::AssertionResult HasLinesInOrder(const Lines& lines,
                                           const std::vector<std::string_view>& expected) {
  std::size_t from = 0;
  for (std::string_view line : expected) {
    const std::size_t at = IndexOf(lines, line, from);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "missing, or out of order: \"" << line << "\"";
    from = at + 1;
  }
  return ::testing::AssertionSuccess();
}

struct Snippet {
  const char* name;
  Lines lines;
  const char* titleLine;
  int steps;
  std::vector<std::string_view> keyLines;
};

std::vector<Snippet> DefaultSnippets() {
  using namespace snippets;
  auto values = [](int k) { return Generate(k, Defaults(k)); };
  return {
      {"blur text",
       values(1),
       "<!-- THREE STEPS TO INSTALL BLUR TEXT SCRIPT:",
       3,
       {"<HEAD>",
        "<style>",
        ".F1 {filter: blur(Strength=20);",
        "width=400px;",
        "height=200;}",
        ".F2 {filter: blur(Strength=20);",
        "width=400;",
        "height=200;}",
        ".F3 {filter: blur(Strength=20);",
        "width=400;",
        "height=200;}",
        "</style>",
        "<SCRIPT LANGUAGE=\"JavaScript\">",
        "<!-- Begin",
        "var rate = 1000",
        "// do not edit below this line",
        "//  End -->",
        "</script>",
        "</HEAD> ",
        "<BODY onLoad=\"doThing()\">",
        "<table width=\"250\" cellspacing=\"0\" cellpadding=\"10\">",
        "<tr><td>",
        "<p id=\"YammaYamma\">",
        "</p></td></tr></table>"}},
      {"fade-in",
       values(3),
       "<!-- ONE STEP TO INSTALL FADE IN:",
       1,
       {"<BODY>", "<SCRIPT LANGUAGE=\"Javascript\">", "<!-- Begin",
        "window.location=\"http://www.example.com/main.html\";", "// End -->", "</SCRIPT>",
        "</BODY></HTML>"}},
      {"flying text",
       values(4),
       "<!-- THREE STEPS TO INSTALL BUTTERFLY TEXT:",
       3,
       {"<HEAD>", "<SCRIPT LANGUAGE=\"JavaScript\">", "<!-- Begin", "//  End -->", "</script>",
        "</HEAD>", "<BODY ONMOUSEMOVE=\"mover()\">",
        "<DIV ID = \"x\", STYLE = \"position: absolute; filter: glow(strength = 3, color = red)\">"
        " Greetings </DIV>",
        "<DIV ID = \"x1\", STYLE = \"position: absolute; filter: glow(strength = 3, color = "
        "blue)\"> My Website </DIV>",
        "<DIV ID = \"x2\", STYLE = \"position: absolute; filter: glow(strength = 3, color = "
        "blue)\"> Current Special </DIV>",
        "<DIV ID = \"x3\", STYLE = \"position: absolute; filter: glow(strength = 3, color = "
        "red)\"> you@example.com </DIV>",
        "<DIV ID = \"x4\", STYLE = \"position: absolute; filter: glow(strength = 3, color = "
        "green)\"> Welcome </DIV>",
        "<DIV ID = \"x5\", STYLE = \"position: absolute; filter: glow(strength = 3, color = "
        "green)\"> Fantastic </DIV>",
        "<DIV ID = \"x6\", STYLE = \"position: absolute; filter: glow(strength = 3, color = "
        "purple)\"> Special </DIV>",
        "<DIV ID = \"x7\", STYLE = \"position: absolute; filter: glow(strength = 3, color = "
        "purple)\"> Beans </DIV>"}},
      {"number countdown",
       values(7),
       "<!-- THREE STEPS TO INSTALL NUMBER COUNTDOWN:",
       3,
       {"<HEAD>", "<SCRIPT LANGUAGE=\"JavaScript\">", "<!-- Begin", "<!--",
        "// CHANGE THE COUNTDOWN NUMBER HERE - ADD ONE TO IT //", "var g_iCount = 11;",
        "//  End -->", "</script>", "</HEAD>", "<BODY onLoad=\"startCountdown()\">",
        "<font face=\"Arial\" color=\"blue\" size=\"1\">",
        "<div align=\"center\" id=\"numberCountdown\"></div>", "</font>"}},
      {"jumping text",
       values(12),
       "<!-- ONE STEP TO INSTALL JUMPING LETTERS:",
       1,
       {"<BODY>", "",
        "<center><font face=\"Arial\" size=\"0\"><div id=\"jump\"></div></font></center>",
        "<script>", "message= \"\"", "", "//no need to edit below this line", "</script>"}},
      {"status bar typing",
       values(14),
       "<!-- ONE STEP TO INSTALL STATUS BAR TYPING:",
       1,
       {"<head>", "\t<script lanuguage=\"javascript\">", "\t\tvar Text=\"Latest News:- Fish swim\"",
        "\t\tvar Pos=1", "", "\t\tUpdateStatusBar()", "\t</script>", "</head>"}},
      {"status bar wiper",
       values(15),
       "<!-- ONE STEP TO INSTALL STATUS BAR WIPER:",
       1,
       {"<BODY>", "", "<SCRIPT LANGUAGE=\"JavaScript\">", "<!-- Begin", "/*", "status bar", "*/",
        "//set message:", "msg = \"Isn't this some fancy stuff?\";", "wiper()", "// -->",
        "//  End -->", "</script>", "</Body>"}},
  };
}

TEST(PageEffects, BannerNumbersOneInstructionAndOneStepCommentPerPart) {
  static const char* const kStepNames[] = {"ONE", "TWO", "THREE"};
  for (const Snippet& s : DefaultSnippets()) {
    SCOPED_TRACE(s.name);
    ASSERT_FALSE(s.lines.empty());
    EXPECT_EQ(s.lines[0], s.titleLine);
    std::size_t at = 0;
    for (int step = 1; step <= s.steps; ++step) {
      const std::string number = std::to_string(step) + ".  ";
      const auto it = std::find_if(s.lines.begin() + at, s.lines.end(), [&](const auto& l) {
        return l.find(number) != std::string::npos && l.find(number) <= 3;
      });
      ASSERT_NE(it, s.lines.end()) << "instruction " << step;
      at = it - s.lines.begin();
      const bool last = step == s.steps;
      EXPECT_EQ(it->ends_with("  -->"), last) << *it;
    }
    int comments = 0;
    for (const std::string& line : s.lines)
      if (line.rfind("<!-- STEP ", 0) == 0) {
        ASSERT_LT(comments, s.steps) << line;
        EXPECT_EQ(line.rfind(std::string("<!-- STEP ") + kStepNames[comments] + ": ", 0), 0u)
            << line;
        EXPECT_TRUE(line.ends_with("  -->")) << line;
        ++comments;
      }
    EXPECT_EQ(comments, s.steps);
  }
}

TEST(PageEffects, BannersUseOneWordingForTheSamePart) {
  const std::string head = "Copy the coding into the HEAD of your HTML document";
  const std::string body = "Put the last coding into the BODY of your HTML document";
  const Lines blur = snippets::BuildBlurText({"t", "1", "2"});
  EXPECT_TRUE(HasLinesInOrder(blur, {"   1.  " + head,
                                     "   2.  Add the onLoad event handler "
                                     "into the BODY tag",
                                     "   3.  " + body + "  -->"}));
  EXPECT_TRUE(HasLinesInOrder(snippets::BuildStatusBarTyping({"t"}), {"   1.  " + head + "  -->"}));
  EXPECT_TRUE(HasLinesInOrder(snippets::BuildStatusBarWiper({"t"}), {"   1.  " + body + "  -->"}));
}

TEST(PageEffects, KeyLinesInOrder) {
  for (const Snippet& s : DefaultSnippets())
    EXPECT_TRUE(HasLinesInOrder(s.lines, s.keyLines)) << s.name;
}

TEST(BlurText, WidthAndHeightPerClassAndTheHtmlAsTyped) {
  const Lines lines = snippets::BuildBlurText({"<i>one</i>\r\ntwo & <b>three</b>", "55%", "9"});
  EXPECT_TRUE(
      HasLinesInOrder(lines, {".F1 {filter: blur(Strength=20);", "width=55%px;", "height=9;}",
                              ".F2 {filter: blur(Strength=20);", "width=55%;", "height=9;}",
                              ".F3 {filter: blur(Strength=20);", "width=55%;", "height=9;}"}));
  const std::string text = snippets::JoinLines(lines);
  EXPECT_NE(text.find("<p id=\"YammaYamma\">\r\n<i>one</i>\r\ntwo & <b>three</b>\r\n"
                      "</p></td></tr></table>\r\n"),
            std::string::npos);
}

// Width and height land in a style sheet: a length goes in as typed, anything else stays out.
TEST(BlurText, WidthAndHeightGoInOnlyAsLengths) {
  struct Case {
    const char *width, *height;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"400", "200", {"width=400px;", "height=200;}", "width=400;", "height=200;}"}},
      {"12.5em", "50%", {"width=12.5empx;", "height=50%;}", "width=12.5em;", "height=50%;}"}},
      {".5PX", "3Vh", {"width=.5PXpx;", "height=3Vh;}", "width=.5PX;", "height=3Vh;}"}},
      {"</style><img src=x onerror=alert(1)>",
       "1;} body {display:none",
       {"width=px;", "height=;}", "width=;", "height=;}"}},
      {"400 px", "-5", {"width=px;", "height=;}", "width=;", "height=;}"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.width) + " / " + c.height);
    const Lines lines = snippets::BuildBlurText({"text", c.width, c.height});
    EXPECT_TRUE(HasLinesInOrder(lines, c.lines));
    // Nothing typed can end the style sheet early: it ends once, where the snippet ends it.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("</style") != l.npos; }),
              1);
  }
}

TEST(NumberCountdown, StartsOneAboveTheNumberAndWritesSizesPlainly) {
  struct Case {
    int seconds, size;
    const char *countLine, *fontLine;
  };
  const Case cases[] = {
      {10, 1, "var g_iCount = 11;", "<font face=\"Arial\" color=\"blue\" size=\"1\">"},
      {-5, -3, "var g_iCount = -4;", "<font face=\"Arial\" color=\"blue\" size=\"-3\">"},
      {0, 7, "var g_iCount = 1;", "<font face=\"Arial\" color=\"blue\" size=\"7\">"},
      {INT_MAX, 0, "var g_iCount = 2147483648;", "<font face=\"Arial\" color=\"blue\" size=\"0\">"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.countLine);
    const Lines lines = snippets::BuildNumberCountdown({c.seconds, "Arial", "blue", c.size});
    EXPECT_TRUE(HasLinesInOrder(lines, {c.countLine, c.fontLine}));
  }
}

TEST(JumpingText, EmptyMessageLeavesAnEmptyString) {
  const Lines lines = snippets::BuildJumpingText({"Arial", 0, ""});
  EXPECT_TRUE(HasLinesInOrder(lines, {"<script>", "message= \"\""}));
  EXPECT_NE(snippets::JoinLines(lines).find("Your message is to short"), std::string::npos);
}

TEST(FlyingText, WordsAreHtmlAndStayAsTyped) {
  snippets::FlyingTextInput in;
  in.Edit5to12.fill("plain");
  in.Edit5to12[7] = "<b>\"Big\" & bold</b>";
  const Lines lines = snippets::BuildFlyingText(in);
  EXPECT_TRUE(HasLinesInOrder(
      lines, {"<DIV ID = \"x7\", STYLE = \"position: absolute; filter: glow(strength = 3, "
              "color = purple)\"> <b>\"Big\" & bold</b> </DIV>"}));
}

// A typed quote, backslash, line break or "</script" would end the string or the script;
// "<!--" followed by "<script" would keep the script from ending and swallow the page.
TEST(QuotedValues, EscapedForTheScriptStringTheyLandIn) {
  const std::string typed = "say \"hi\" \\ it's\r\n</script><!--<SCRIPT>";
  const std::string escaped = "say \\\"hi\\\" \\\\ it's\\r\\n<\\/script><\\!--<\\SCRIPT>";
  EXPECT_TRUE(HasLinesInOrder(snippets::BuildStatusBarTyping({typed}),
                              {"\t\tvar Text=\"" + escaped + "\""}));
  EXPECT_TRUE(
      HasLinesInOrder(snippets::BuildStatusBarWiper({typed}), {"msg = \"" + escaped + "\";"}));
  EXPECT_TRUE(HasLinesInOrder(snippets::BuildJumpingText({"Arial", 2, typed}),
                              {"message= \"" + escaped + "\""}));
  EXPECT_TRUE(HasLinesInOrder(snippets::BuildPageFadeIn({typed}),
                              {"window.location=\"" + escaped + "\";"}));
}

TEST(QuotedValues, FontAttributesCannotBeEndedByAQuote) {
  EXPECT_TRUE(HasLinesInOrder(
      snippets::BuildNumberCountdown({3, "Times \"New\" & Co", "re\"d", 2}),
      {"<font face=\"Times &quot;New&quot; &amp; Co\" color=\"re&quot;d\" size=\"2\">"}));
  EXPECT_TRUE(HasLinesInOrder(
      snippets::BuildJumpingText({"A\"B", -1, "message"}),
      {"<center><font face=\"A&quot;B\" size=\"-1\"><div id=\"jump\"></div></font></center>"}));
}

TEST(QuotedValues, ApostropheInsideADoubleQuotedStringStaysAsTyped) {
  EXPECT_TRUE(
      HasLinesInOrder(snippets::BuildStatusBarWiper({"Isn't it"}), {"msg = \"Isn't it\";"}));
}

}  // namespace
