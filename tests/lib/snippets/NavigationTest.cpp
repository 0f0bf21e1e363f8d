// The search, alert, hidden e-mail, refresh, dictionary, exit window, popup and link message
// snippets: what they write exactly, and values that would break their scripts written escaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Snippets.h"

namespace {

using snippets::Lines;

// A line counts only on an exact, whole-line match.
bool HasLine(const Lines& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// The first line that starts with prefix, or "" when none does.
std::string LineStarting(const Lines& lines, std::string_view prefix) {
  // The first match wins, so later lines with the same prefix are never looked at.
  for (const std::string& line : lines)
    if (line.starts_with(prefix)) return line;
  return {};
}

std::string Text(const Lines& lines) {
  std::string text;
  // Joining with "\n" lets find() look for a piece without knowing which line holds it.
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// count lines from the first line equal to `first` on (fewer at the end; none without it).
Lines LinesFrom(const Lines& lines, std::string_view first, std::size_t count) {
  auto at = std::find(lines.begin(), lines.end(), first);
  if (at == lines.end()) return {};
  // When fewer than count lines remain, the slice stops at the end. For example, 3 lines left and
  // count 5 gives those 3, so a longer expected list fails instead of reading past the end.
  const auto end = lines.end() - at < static_cast<std::ptrdiff_t>(count) ? lines.end() : at + count;
  return Lines(at, end);
}

snippets::ServiceHosts LocalHosts() {
  snippets::ServiceHosts hosts;
  for (std::size_t i = 0; i < hosts.engines.size(); ++i)
    hosts.engines[i] = "http://127.0.0.1:9" + std::to_string(i + 2);
  // Separate ports show which host each lookup goes to: the dictionary's dict.pl and the
  // thesaurus's roget search.
  hosts.dictionary = "http://127.0.0.1:8001";
  hosts.thesaurus = "http://127.0.0.1:8002";
  return hosts;
}

// These inputs hold the same values as the panels' defaults.
const snippets::MultiEngineSearchInput kSearch{"http://www.example.com/"};
const snippets::NoSpamEmailInput kNoSpam{"webmaster", "example", "com"};
const snippets::DictionaryLookupInput kDictionary{"Look up:", "Arial", 3, "Search:", "Arial", 3};
// The fields run in this order: the toolbar, menubar and location ticks, then the address, height
// and width, as the window.open cases show.
const snippets::ExitWindowInput kExit{false, false, false, "http://www.example.com/pop-up.html",
                                      "600", "500"};
// The fields are the address, the link text, then the seconds before windowProp and before
// closeWin run.
const snippets::AutoPopupInput kPopup{"http://www.example.com/index.html", "My great site", 0, 0};
const snippets::LinkMessageInput kLink{"http://www.example.com/linkgoesto.html",
                                       "Click here to view my photos", "Photos of this and that"};

TEST(NavigationSnippets, BannerTitleStepsAndStepComments) {
  struct Case {
    const char* name;
    Lines lines;
    const char* title;
    std::vector<std::string> instructions;
    std::vector<std::string> steps;
  };
  // Each case lists its numbered instructions. The loop builds "   n.  text" for each and adds "
  // -->" to the last, which closes the banner comment.
  const std::string head = "Copy the coding into the HEAD of your HTML document";
  const std::string body = "Put the last coding into the BODY of your HTML document";
  const std::string stepHead =
      "<!-- STEP ONE: Paste this code into the HEAD of your HTML document  -->";
  const std::string stepBody2 =
      "<!-- STEP TWO: Copy this code into the BODY of your HTML document  -->";
  const Case cases[] = {
      {"search",
       snippets::BuildMultiEngineSearch(kSearch),
       "<!-- ONE STEP TO INSTALL ONE-CLICK MULTI-ENGINE SEARCH:",
       {body},
       {"<!-- STEP ONE: Copy this code into the BODY of your HTML document  -->"}},
      {"alert",
       snippets::BuildLoadUnloadAlert({true, ""}),
       "<!-- ONE STEP TO INSTALL ONLOAD / ONUNLOAD ALERTS:",
       {"Copy the onLoad event handler into the BODY tag"},
       {"<!-- STEP ONE: Add this onLoad event handler into the BODY tag  -->"}},
      {"no-spam",
       snippets::BuildNoSpamEmail(kNoSpam),
       "<!-- TWO STEPS TO INSTALL NO-SPAM E-MAIL:",
       {head, body},
       {stepHead, stepBody2}},
      {"refresh",
       snippets::BuildRefreshRedirect({true, 10, "http://www.example.com/redirect.html"}),
       "<!-- ONE STEP TO INSTALL REFRESH:",
       {head},
       {stepHead}},
      {"redirect",
       snippets::BuildRefreshRedirect({false, 10, "http://www.example.com/redirect.html"}),
       "<!-- ONE STEP TO INSTALL REFRESH:",
       {head},
       {stepHead}},
      {"dictionary",
       snippets::BuildDictionaryLookup(kDictionary),
       "<!-- TWO STEPS TO INSTALL DICTIONARY:",
       {head, body},
       {stepHead, stepBody2}},
      {"exit",
       snippets::BuildExitWindow(kExit),
       "<!-- TWO STEPS TO INSTALL EXIT WINDOW:",
       {head, "Add the onunLoad event handler into the BODY tag"},
       {stepHead, "<!-- STEP TWO: Copy this code into the BODY TAG of your HTML document  -->"}},
      {"popup",
       snippets::BuildAutoPopup(kPopup),
       "<!-- TWO STEPS TO INSTALL AUTO POPUP WINDOW:",
       {head, "Add the onLoad event handler into the BODY tag"},
       {stepHead, "<!-- STEP TWO: Add this onLoad event handler into the BODY tag  -->"}},
      {"link",
       snippets::BuildLinkMessage(kLink),
       "<!-- ONE STEP TO INSTALL LINK MESSAGE:",
       {body},
       {"<!-- STEP ONE: Copy this code into the BODY of your HTML document  -->"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.lines.empty());
    EXPECT_EQ(c.lines[0], c.title);
    for (std::size_t i = 0; i < c.instructions.size(); ++i) {
      // Instructions are numbered from 1 with three leading blanks and two blanks after the dot.
      std::string expected = "   " + std::to_string(i + 1) + ".  " + c.instructions[i];
      if (i + 1 == c.instructions.size()) expected += "  -->";
      EXPECT_TRUE(HasLine(c.lines, expected)) << expected;
    }
    // Collecting every "<!-- STEP " line and comparing the lists checks both the wording and the
    // number of steps.
    Lines stepComments;
    for (const std::string& line : c.lines)
      if (line.starts_with("<!-- STEP ")) stepComments.push_back(line);
    EXPECT_EQ(stepComments, c.steps);
  }
}

TEST(MultiEngineSearch, EveryEngineLineAndTheFormExactly) {
  // Known local hosts let each engine line be compared exactly.
  const Lines lines = snippets::BuildMultiEngineSearch(kSearch, LocalHosts());
  // The opening line's wording is free; it only has to open startSearch.
  const std::string opening = LineStarting(lines, "function startSearch(){");
  ASSERT_NE(opening, "");
  // Everything from "<BODY>" to the end is fixed text except the startSearch line. The engine 18
  // line also sets location.href and closes the function and the comment.
  const Lines expected = {
      "<BODY>",
      "",
      "<script language=\"JavaScript\" src=\"suzi.js\" type=\"text/javascript\"></script>",
      "",
      "<script language=\"JavaScript\" type=\"text/javascript\">",
      "//<![CDATA[",
      "<!--",
      opening,
      "if(searchEngine == 1){finalSearchString = \"http://www.example.com/\";}",
      "if(searchEngine == 2){finalSearchString = "
      "\"http://127.0.0.1:92/cgi-bin/search/search.cgi?q=\" + searchString;}",
      "if(searchEngine == 3){finalSearchString = "
      "\"http://127.0.0.1:93/cgi-bin/query?pg=q&what=web&fmt=d&q=\" + searchString;}",
      "if(searchEngine == 4){finalSearchString = "
      "\"http://127.0.0.1:94/cgi-bin/search/search.pl?Terms=\" + searchString;}",
      "if(searchEngine == 5){finalSearchString = \"http://127.0.0.1:95/cgi-bin/query?keys=\" + "
      "searchString;}",
      "if(searchEngine == 6){finalSearchString = \"http://127.0.0.1:96/search?q=\" + searchString "
      "+ \"&btnG=Google+Search\";}",
      "if(searchEngine == 7){finalSearchString = "
      "\"http://127.0.0.1:97/cgi-bin/search/search.cgi?keywords=\" + searchString;}",
      "if(searchEngine == 8){finalSearchString = \"http://127.0.0.1:98/cgi-bin/pursuit?query=\" + "
      "searchString + \"&backlink=639\";}",
      "if(searchEngine == 9){finalSearchString = \"http://127.0.0.1:99/Mamma?query=\" + "
      "searchString + \" method=GET\";}",
      "if(searchEngine == 10){finalSearchString = \"http://127.0.0.1:910/bin/search?p=\" + "
      "searchString;}",
      "if(searchEngine == 11){finalSearchString = \"http://127.0.0.1:911/search/corbis?p=\" + "
      "searchString + \"&r=all\";}",
      "if(searchEngine == 12){finalSearchString = \"http://127.0.0.1:912/find.cgi?string=\" + "
      "searchString;}",
      "if(searchEngine == 13){finalSearchString = "
      "\"http://127.0.0.1:913/downloads/1,10150,0-10000-103-0-1-7,00.html?tag=srch&qt=\" + "
      "searchString + \"&cn=&ca=10000\";}",
      "if(searchEngine == 14){finalSearchString = "
      "\"http://127.0.0.1:914/cgi-bin/texis/swlib/hotfiles/"
      "search.html?Usrt=rel&Usrchtype=simple&Utext=\" + searchString;}",
      "if(searchEngine == 15){finalSearchString = \"http://127.0.0.1:915/q?pg=q&q=\" + "
      "searchString + \"&kl=XX&what=dk&search.x=26&search.y=11\";}",
      "if(searchEngine == 16){finalSearchString = \"http://127.0.0.1:916/search/dk?p=\" + "
      "searchString;}",
      "if(searchEngine == 17){finalSearchString = \"http://127.0.0.1:917/q?pg=q&q=\" + "
      "searchString + \"&kl=XX&what=de&search.x=26&search.y=11\";}",
      "if(searchEngine == 18){finalSearchString = \"http://127.0.0.1:918/search/de?p=\" + "
      "searchString;}location.href = finalSearchString;}}// -->",
      "//]]>",
      "</script>",
      "",
      "<form name=\"searchForm\"><b>Find</b> <input name=\"searchText\" type=\"text\" /> "
      "<b>with</b> <select name=\"whichEngine\" onchange=\"startSearch()\">",
      "<option selected=\"selected\">Select / Reset</option>",
      "<option>Aesop</option><option>Altavista</option><option>Awards & Topsites</option>",
      "<option>Galaxy</option><option>Google</option><option>IcySpicy</option>",
      "<option>Lycos</option><option>Mamma</option><option>Yahoo!</option>",
      "<option>Yahoo (PixSearch)</option><option>Games - GameDex</option><option>Software - CNet "
      "Downloads</option>",
      "<option>Software - Hotfiles ZDNet</option><option>Denmark - AltaVista "
      "(DK)</option><option>Denmark - Yahoo (DK)</option>",
      "<option>Deutschland - Altavista (DE)</option><option>Deutschland - Yahoo "
      "(DE)</option></select></form>",
  };
  // The slice checks the lines from "<BODY>" on, and the last-line check makes sure nothing
  // follows the form.
  EXPECT_EQ(LinesFrom(lines, "<BODY>", expected.size()), expected);
  EXPECT_EQ(lines.back(), expected.back());
}

TEST(MultiEngineSearch, DefaultHostsAreTheEnginesOwnOverHttp) {
  const std::string text = Text(snippets::BuildMultiEngineSearch(kSearch));
  EXPECT_NE(text.find("finalSearchString = \"http://www.google.com/search?q=\" + searchString"),
            std::string::npos);
  EXPECT_NE(text.find("finalSearchString = \"http://www.lycos.com/cgi-bin/pursuit?query=\" + "
                      "searchString + \"&backlink=639\";}"),
            std::string::npos);
  for (const std::string& host : snippets::DefaultServiceHosts().engines) {
    EXPECT_TRUE(host.starts_with("http://")) << host;
    EXPECT_FALSE(host.ends_with("/")) << host;
  }
}

TEST(MultiEngineSearch, PageAddressIsEscapedForItsDoubleQuotedString) {
  // The address holds a quote, a backslash and "</script>", each of which could end the
  // double-quoted string or the script.
  const Lines lines = snippets::BuildMultiEngineSearch({"http://x/\"a\"\\b</script>"});
  EXPECT_EQ(LineStarting(lines, "if(searchEngine == 1)"),
            "if(searchEngine == 1){finalSearchString = \"http://x/\\\"a\\\"\\\\b<\\/script>\";}");
}

TEST(LoadUnloadAlert, BodyTagPerEventAndTextEscapedForStringAndAttribute) {
  struct Case {
    bool onLoad;
    const char* text;
    const char* tag;
    const char* instruction;
    const char* step;
  };
  // Each case gives the event, the text, the resulting BODY tag, and the instruction and step,
  // which name the chosen event. In the third case the apostrophe is escaped for the single-quoted
  // string, while " and & become entities for the attribute and the tags stay.
  const Case cases[] = {
      {true, "", "<BODY onLoad=\"alert('');\">",
       "   1.  Copy the onLoad event handler into the BODY tag  -->",
       "<!-- STEP ONE: Add this onLoad event handler into the BODY tag  -->"},
      {false, "Bye", "<BODY onUnLoad=\"alert('Bye');\">",
       "   1.  Copy the onUnLoad event handler into the BODY tag  -->",
       "<!-- STEP ONE: Add this onUnLoad event handler into the BODY tag  -->"},
      {true, "Don't \"go\" & <b>stay</b>",
       "<BODY onLoad=\"alert('Don\\'t &quot;go&quot; &amp; <b>stay</b>');\">",
       "   1.  Copy the onLoad event handler into the BODY tag  -->",
       "<!-- STEP ONE: Add this onLoad event handler into the BODY tag  -->"},
      {false, "two\r\nlines", "<BODY onUnLoad=\"alert('two\\r\\nlines');\">",
       "   1.  Copy the onUnLoad event handler into the BODY tag  -->",
       "<!-- STEP ONE: Add this onUnLoad event handler into the BODY tag  -->"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Lines lines = snippets::BuildLoadUnloadAlert({c.onLoad, c.text});
    // The BODY tag with the handler is always the last line.
    EXPECT_EQ(lines.back(), c.tag);
    EXPECT_TRUE(HasLine(lines, c.instruction));
    EXPECT_TRUE(HasLine(lines, c.step));
  }
}

TEST(NoSpamEmail, HeadScriptAndTheCallWithEscapedFields) {
  const Lines lines = snippets::BuildNoSpamEmail(kNoSpam);
  EXPECT_EQ(lines.back(), "</script>");
  // The head script ends before "</HEAD>". The jemail call sits third from the end, inside the
  // closing script.
  EXPECT_EQ(lines[lines.size() - 3], "jemail(\"webmaster\", \"example\", \"com\");");
  EXPECT_EQ(LinesFrom(lines, "//-->", 4), (Lines{"//-->", "//  End --> ", "</script>", "</HEAD>"}));
  EXPECT_NE(LineStarting(lines, "function jemail(user, domain, suffix)"), "");

  struct Case {
    snippets::NoSpamEmailInput in;
    const char* call;
  };
  // Empty fields give empty strings. Double quotes and backslashes are escaped for the
  // double-quoted arguments, and the apostrophe is left as is.
  const Case cases[] = {
      {{"", "", ""}, "jemail(\"\", \"\", \"\");"},
      {{"a\"b", "c\\d", "e'f"}, "jemail(\"a\\\"b\", \"c\\\\d\", \"e'f\");"},
  };
  for (const Case& c : cases) {
    const Lines call = snippets::BuildNoSpamEmail(c.in);
    EXPECT_EQ(call[call.size() - 3], c.call);
  }
}

TEST(RefreshRedirect, RefreshReloadsAndNeverWritesTheAddress) {
  // Refresh mode ignores the address: the META line carries only the delay, and "marker" appears
  // nowhere.
  const Lines lines = snippets::BuildRefreshRedirect({true, 10, "http://marker.example/"});
  EXPECT_EQ(LinesFrom(lines, "<HEAD>", 3),
            (Lines{"<HEAD>", "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"10\";>", "</Head>"}));
  EXPECT_EQ(lines.back(), "</Head>");
  EXPECT_EQ(Text(lines).find("marker"), std::string::npos);
}

TEST(RefreshRedirect, RedirectWritesTheMetaLineAndTheBodyTagAlternative) {
  const Lines lines =
      snippets::BuildRefreshRedirect({false, 10, "http://www.example.com/redirect.html"});
  // Redirect mode writes the delay in seconds in META and in milliseconds for setTimeout, so 10
  // becomes 10000. The output ends with the BODY tag and holds no "</H" closing tag.
  const Lines expected = {
      "<HEAD>",
      "",
      "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"10;URL=http://www.example.com/redirect.html\">",
      "",
      "<!-- Or use this method .... -->",
      "",
      "<BODY onLoad=window.setTimeout(\"location.href='http://www.example.com/redirect.html'\","
      "10000)>",
  };
  EXPECT_EQ(LinesFrom(lines, "<HEAD>", expected.size()), expected);
  EXPECT_EQ(lines.back(), expected.back());
  EXPECT_EQ(Text(lines).find("</H"), std::string::npos);
}

TEST(RefreshRedirect, AddressEscapedForMetaAndForTheUnquotedBodyTag) {
  // In META the address gets the attribute escape: & and " become entities, while blanks and
  // apostrophes stay.
  const Lines lines = snippets::BuildRefreshRedirect({false, 1, "http://x/a b?q='1'&r=\"2\">"});
  EXPECT_EQ(
      LineStarting(lines, "<META"),
      "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"1;URL=http://x/a b?q='1'&amp;r=&quot;2&quot;>\">");
  // Apostrophes for the inner string, then quotes and backslashes for the outer one; a blank
  // and ">" as hex escapes so the unquoted attribute runs on to the end.
  EXPECT_EQ(lines.back(),
            "<BODY onLoad=window.setTimeout(\"location.href='http://x/a\\x20b?q=\\\\'1\\\\'&amp;"
            "r=\\&quot;2\\&quot;\\x3E'\",1000)>");
  // The only blank in the tag is the one after "<BODY", so the unquoted attribute value holds
  // none.
  EXPECT_EQ(lines.back().find_first_of(" \t"), std::string("<BODY").size());
}

TEST(DictionaryLookup, FormWithCaptionsFontsAndSizes) {
  // Captions go in unescaped, so "<b>" survives. Font names get the attribute escape, and sizes
  // are written as given, including negative ones.
  const Lines lines = snippets::BuildDictionaryLookup(
      {"<b>Look up:</b>", "Times \"New\"", -2, "Search:", "Arial", 7});
  const Lines expected = {
      "<FORM NAME=\"dict_form\" METHOD=\"GET\" ACTION=\"/cgi-bin/dict.pl\" onsubmit=\"return "
      "formcheck();\">",
      "<center>",
      "<font face=\"Times &quot;New&quot;\" size=\"-2\"><b>Look up:</b></font>",
  };
  EXPECT_EQ(LinesFrom(lines, expected[0], expected.size()), expected);
  EXPECT_TRUE(HasLine(lines, "<font face=\"Arial\" size=\"7\">Search:</font>"));
  EXPECT_EQ(LinesFrom(lines, "</center>", 2), (Lines{"</center>", "</FORM>"}));
  EXPECT_NE(LineStarting(lines, "<input type=\"radio\" name=\"db\" value=\"*\" checked>Dictionary"),
            "");
  EXPECT_NE(LineStarting(lines, "<input type=\"radio\" name=\"db\" value=\"roget\">Thesaurus"), "");
}

TEST(DictionaryLookup, ScriptLooksUpOnTheGivenHosts) {
  const Lines lines = snippets::BuildDictionaryLookup(kDictionary, LocalHosts());
  const std::string text = Text(lines);
  for (const char* piece :
       {"function jump2form()", "function isblank(s)", "function formcheck()",
        "alert(\"Please enter a word to look up.\");",
        "\"http://127.0.0.1:8002/cgi-bin/search?config=roget&words=\" + escape(",
        "\"http://127.0.0.1:8001/cgi-bin/dict.pl?term=\" + escape("}) {
    EXPECT_NE(text.find(piece), std::string::npos) << piece;
  }
  // The SCRIPT tag is followed by an empty line and then the "<!-- Begin" opener.
  EXPECT_EQ(LinesFrom(lines, "<SCRIPT LANGUAGE=\"JavaScript\">", 3),
            (Lines{"<SCRIPT LANGUAGE=\"JavaScript\">", "", "<!-- Begin"}));
  // Without given hosts, the lookups go to the default dictionary host over http.
  EXPECT_NE(Text(snippets::BuildDictionaryLookup(kDictionary)).find("\"http://www.dictionary.com/"),
            std::string::npos);
}

TEST(ExitWindow, FeaturesFromTheTicksAndEscapedValues) {
  struct Case {
    snippets::ExitWindowInput in;
    const char* open;
  };
  // Each tick becomes yes or no. Height and width are copied as text, not read as numbers, so
  // "6'0" passes through with apostrophes and backslashes escaped for the single-quoted string.
  const Case cases[] = {
      {kExit,
       "window.open('http://www.example.com/pop-up.html','','toolbar=no,menubar=no,location=no,"
       "height=600,width=500');"},
      {{false, true, false, "http://www.example.com/pop-up.html", "600", "500"},
       "window.open('http://www.example.com/pop-up.html','','toolbar=no,menubar=yes,location=no,"
       "height=600,width=500');"},
      {{true, true, true, "u", "1", "2"},
       "window.open('u','','toolbar=yes,menubar=yes,location=yes,height=1,width=2');"},
      {{true, false, true, "http://x/it's", "6'0", "5\\0"},
       "window.open('http://x/it\\'s','','toolbar=yes,menubar=no,location=yes,height=6\\'0,"
       "width=5\\\\0');"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.open);
    const Lines lines = snippets::BuildExitWindow(c.in);
    // The leave function holds exactly one statement, the window.open call.
    EXPECT_EQ(LinesFrom(lines, "function leave() {", 3),
              (Lines{"function leave() {", c.open, "}"}));
    EXPECT_EQ(LinesFrom(lines, "// End -->", 2), (Lines{"// End -->", "</SCRIPT>"}));
    EXPECT_EQ(lines.back(), "<BODY onUnload=\"leave()\">");
    // Step two is the BODY tag itself, so the output never closes the HEAD.
    EXPECT_EQ(Text(lines).find("</HEAD>"), std::string::npos);
  }
}

TEST(AutoPopup, TimersWindowAndLinkLine) {
  const Lines lines =
      snippets::BuildAutoPopup({"http://www.example.com/index.html", "My great site", 3, 5});
  // Each delay is written as its digits followed by "000", so 3 becomes 3000 and 0 becomes "0000",
  // as the last check shows.
  EXPECT_TRUE(LineStarting(lines, "setTimeout('windowProp(text)', ")
                  .starts_with("setTimeout('windowProp(text)', 3000);"));
  EXPECT_TRUE(LineStarting(lines, "setTimeout('closeWin(newWindow)', ")
                  .starts_with("setTimeout('closeWin(newWindow)', 5000);"));
  EXPECT_TRUE(HasLine(lines, "newWindow = window.open('','newWin','width=300,height=100');"));
  EXPECT_TRUE(
      HasLine(lines,
              "text += \"<a href='http://www.example.com/index.html' target='_blank'><h2>My "
              "great site</h2></a>\";"));
  for (const char* name :
       {"function popupWin()", "function windowProp(text)", "function closeWin(newWindow)"})
    EXPECT_NE(LineStarting(lines, name), "") << name;
  EXPECT_NE(Text(lines).find("<title>Pop Window</title>"), std::string::npos);
  // After the head closes, step two's comment and the BODY tag calling popupWin end the output.
  EXPECT_EQ(
      LinesFrom(lines, "</HEAD>", 5),
      (Lines{"</HEAD>", "", "<!-- STEP TWO: Add this onLoad event handler into the BODY tag  -->",
             "", "<BODY onLoad=\"popupWin()\">"}));
  EXPECT_TRUE(LineStarting(snippets::BuildAutoPopup(kPopup), "setTimeout('windowProp(text)', ")
                  .starts_with("setTimeout('windowProp(text)', 0000);"));
}

TEST(AutoPopup, AddressEscapedForTheApostropheAttributeInsideTheString) {
  // The address sits in an apostrophe-quoted href inside a double-quoted script string. So the
  // apostrophe becomes &#39;, & becomes &amp;, and " gets a backslash. The link text gets only the
  // script escape.
  const Lines lines =
      snippets::BuildAutoPopup({"http://x/it's?a=1&b=\"2\"", "Say \"hi\" </script>", 0, 0});
  EXPECT_TRUE(HasLine(lines,
                      "text += \"<a href='http://x/it&#39;s?a=1&amp;b=\\\"2\\\"' target='_blank'>"
                      "<h2>Say \\\"hi\\\" <\\/script></h2></a>\";"));
}

TEST(LinkMessage, LinkWithStatusTexts) {
  struct Case {
    snippets::LinkMessageInput in;
    const char* line;
  };
  // In the second case the href gets the attribute escape and the link text stays raw. The status
  // text is escaped for the single-quoted string and then for the double-quoted attribute.
  const Case cases[] = {
      {kLink,
       "<A HREF=\"http://www.example.com/linkgoesto.html\" onMouseOver=\" window.status='Photos of "
       "this and that'; return true\" onMouseOut=\"window.status=' '; return true\">Click here to "
       "view my photos</a>"},
      {{"http://x/?a=\"1\"&b", "<b>Bold</b>", "Don't \"click\" & go"},
       "<A HREF=\"http://x/?a=&quot;1&quot;&amp;b\" onMouseOver=\" window.status='Don\\'t "
       "&quot;click&quot; &amp; go'; return true\" onMouseOut=\"window.status=' '; return "
       "true\"><b>Bold</b></a>"},
  };
  for (const Case& c : cases) {
    const Lines lines = snippets::BuildLinkMessage(c.in);
    // The link line follows "<BODY>" and a blank line, and it is also the last line.
    EXPECT_EQ(LinesFrom(lines, "<BODY>", 3), (Lines{"<BODY>", "", c.line}));
    EXPECT_EQ(lines.back(), c.line);
  }
}

}  // namespace
