// The link and meta parser on small documents, one row per rule: results in published order
// and the events raised, with every event assigned.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "HTMLLinkParser.h"
#include "TestSupport.h"

using namespace std::string_literals;

namespace {

// Result of one run: `results` is the Describe rendering of Parsed, and `events` lists each raised
// event in order, prefixed with its kind.
struct Outcome {
  std::string results;
  std::vector<std::string> events;
};

// Assigns all four finding handlers before SetHTML and Parse, so every event of the run is caught;
// OnParsing is left alone, so progress is not logged. The handlers keep referring to this call's
// `o` after it returns, so a later run on the same parser has to go through ParseLogged again, as
// EveryRow does with `before`.
Outcome ParseLogged(html::THTMLLinkParser& parser, const std::vector<std::string>& lines) {
  Outcome o;
  parser.OnFoundText = [&](html::THTMLLinkParser&, const std::string& t) { o.events.push_back("text:" + t); };
  parser.OnFoundTag = [&](html::THTMLLinkParser&, const std::string& t) { o.events.push_back("tag:" + t); };
  parser.OnFoundComment = [&](html::THTMLLinkParser&, const std::string& t) { o.events.push_back("comment:" + t); };
  parser.OnFoundHyperlink = [&](html::THTMLLinkParser&, const std::string& t) { o.events.push_back("link:" + t); };
  parser.SetHTML(lines);
  parser.Parse();
  o.results = htmltest::Describe(parser.Parsed);
  return o;
}

// One parser case: `lines` goes to SetHTML as given, with no splitting, and `results` and `events`
// are the expected Outcome.
struct Row {
  const char* what;
  std::vector<std::string> lines;
  std::string results;
  std::vector<std::string> events;
  // When set, these lines run first on the same parser and their outcome is thrown away. This lets
  // a row check what does or does not carry over into the next run.
  std::vector<std::string> before = {};  // parsed first by the same instance
};

const std::vector<Row> kRows = {
    // The listed cases.
    {"empty line list", {}, "", {}},
    {"empty lines", {"", ""}, "", {}},
    {"text and an anchor", {"x<a href=p.html>y</a>z"},
     "HTML.Local[p.html] Hyperlinks[p.html] Locallinks[p.html]",
     {"text:x", "tag:a href=p.html", "text:y", "tag:/a", "text:z"}},
    {"remote image with a query", {"<A HREF=HTTP://Host/Pic.JPG?s=1>"},
     "Image.Remote[HTTP://Host/Pic.JPG?s=1] Hyperlinks[HTTP://Host/Pic.JPG?s=1] "
     "HTTPlinks[HTTP://Host/Pic.JPG?s=1]",
     {"tag:A HREF=HTTP://Host/Pic.JPG?s=1"}},
    {"secure web scheme", {"<a href=https://example.org/x.html>"},
     "HTML.Local[https://example.org/x.html] Hyperlinks[https://example.org/x.html]",
     {"tag:a href=https://example.org/x.html", "link:https://example.org/x.html"}},
    {"mail address", {"<a href=mailto:someone.example>"},
     "Hyperlinks[mailto:someone.example] EMails[someone.example]",
     {"tag:a href=mailto:someone.example"}},
    {"folder", {"<a href=dir/>"}, "Hyperlinks[dir/] Locallinks[dir/]", {"tag:a href=dir/"}},
    {"phtml is HTML", {"<a href=page.phtml>"},
     "HTML.Local[page.phtml] Hyperlinks[page.phtml] Locallinks[page.phtml]", {"tag:a href=page.phtml"}},
    {"lines glued", {"<a", "href=x.html>"}, "", {"tag:ahref=x.html"}},
    {"title", {"<title>Home</title>"}, "Title[Home]", {"tag:title", "tag:/title"}},
    {"text replaces the title buffer", {"<title>A <b>B</b></title>"}, "Title[B</b>]",
     {"tag:title", "tag:/title"}},
    {"META in capitals", {"<META NAME=KEYWORD CONTENT=\"x, y\">"}, "Keyword[x, y]",
     {"tag:META NAME=KEYWORD CONTENT=\"x, y\""}},
    {"meta attribute names in lower case", {"<meta name=KEYWORD content=\"x, y\">"}, "",
     {"tag:meta name=KEYWORD content=\"x, y\""}},
    {"keywords is not KEYWORD", {"<META NAME=keywords CONTENT=\"x, y\">"}, "",
     {"tag:META NAME=keywords CONTENT=\"x, y\""}},
    {"unclosed title, no text after the last tag", {"<title>Home<b>"}, "", {"tag:title"}},
    {"next run starts outside the title", {"a<i>b"}, "", {"text:a", "tag:i", "text:b"},
     {"<title>Home<b>"}},
    {"href first found inside the title value", {"<a title=\"href\" name=\"n\" href=\"x.html\">"},
     "Hyperlinks[n] Locallinks[n]", {"tag:a title=\"href\" name=\"n\" href=\"x.html\""}},

    // Attribute values.
    {"double quotes keep blanks", {"<a href=\"a b.html\">"},
     "HTML.Local[a b.html] Hyperlinks[a b.html] Locallinks[a b.html]", {"tag:a href=\"a b.html\""}},
    {"single quotes", {"<a href='a.html'>"}, "HTML.Local[a.html] Hyperlinks[a.html] Locallinks[a.html]",
     {"tag:a href='a.html'"}},
    {"no quotes", {"<A HREF=A.Html>"}, "HTML.Local[A.Html] Hyperlinks[A.Html] Locallinks[A.Html]",
     {"tag:A HREF=A.Html"}},
    {"single quotes do not hold a blank", {"<a href='a b.html'>"}, "Hyperlinks[a] Locallinks[a]",
     {"tag:a href='a b.html'"}},
    {"no '=' gives the attribute text", {"<a href>"}, "Hyperlinks[href] Locallinks[href]", {"tag:a href"}},
    {"blank before '='", {"<a href = x.html>"}, "Hyperlinks[href] Locallinks[href]",
     {"tag:a href = x.html"}},
    {"empty value", {"<a href=>"}, "Hyperlinks[] Locallinks[]", {"tag:a href="}},
    {"quoted stretch inside an unquoted value", {"<a href=x\"y\"z>"}, "Hyperlinks[y] Locallinks[y]",
     {"tag:a href=x\"y\"z"}},
    {"unbalanced double quote runs to the end", {"<a href=\"x.html>"},
     "HTML.Local[x.html] Hyperlinks[x.html] Locallinks[x.html]", {"tag:a href=\"x.html"}},
    {"single quote inside double quotes", {"<a href=\"it's.html\">"},
     "HTML.Local[it's.html] Hyperlinks[it's.html] Locallinks[it's.html]", {"tag:a href=\"it's.html\""}},
    {"name found inside a longer attribute name", {"<a hreflang=en href=x.html>"},
     "Hyperlinks[en] Locallinks[en]", {"tag:a hreflang=en href=x.html"}},
    {"anchor without href", {"<a>"}, "Hyperlinks[] Locallinks[]", {"tag:a"}},

    // Tag names: up to the first blank, nothing else separates.
    {"tab is not a blank", {"<a\thref=x.html>"}, "", {"tag:a\thref=x.html"}},
    {"blank before the name", {"< a href=x.html>"}, "", {"tag: a href=x.html"}},
    {"images", {"<img src=p.gif><IMG SRC=\"p q.gif\" alt=x><img>"}, "Images[p.gif][p q.gif][]",
     {"tag:img src=p.gif", "tag:IMG SRC=\"p q.gif\" alt=x", "tag:img"}},
    {"frames, not iframes", {"<frame src=f.html><iframe src=g.html><FRAME>"}, "FramePages[f.html][]",
     {"tag:frame src=f.html", "tag:iframe src=g.html", "tag:FRAME"}},

    // Comments.
    {"comment", {"<!-- note -->"}, "", {"comment:note"}},
    {"comment without a blank after !--", {"<!--x-->"}, "", {}},
    {"comment of six characters", {"<!-- -->"}, "", {"comment:"}},
    {"comment of seven characters", {"<!-- a-->"}, "", {"comment:"}},
    {"comment of eight characters", {"<!-- ab-->"}, "", {"comment:a"}},
    {"!-- anywhere silences the tag event", {"<x !-- y>"}, "", {}},
    {"'>' inside a comment ends it", {"<!-- a > b -->"}, "", {"comment:", "text: b -->"}},

    // Brackets.
    {"'<' inside an open tag restarts it", {"a<b<c>d"}, "", {"text:a", "tag:c", "text:d"}},
    {"restarted anchor", {"<a <a href=x.html>"},
     "HTML.Local[x.html] Hyperlinks[x.html] Locallinks[x.html]", {"tag:a href=x.html"}},
    {"'>' outside a tag is text", {"a>b"}, "", {"text:a>b"}},
    {"unclosed tag dropped", {"x<a href=y.html"}, "", {"text:x"}},
    {"empty tag", {"<>"}, "", {"tag:"}},
    {"text split over lines is glued", {"a", "b<i>"}, "", {"text:ab", "tag:i"}},

    // Titles.
    {"trailing text inside a title", {"<title>Home"}, "", {"tag:title", "text:Home"}},
    {"later title overwrites", {"<title>A</title><title>B</title>"}, "Title[B]",
     {"tag:title", "tag:/title", "tag:title", "tag:/title"}},
    {"text after a tag in the title", {"<title>A<b>B</title>"}, "Title[B]", {"tag:title", "tag:/title"}},
    {"/TITLE anywhere in a tag leaves the buffer alone", {"<title>T<x /title>z"}, "",
     {"tag:title", "tag:x /title", "text:z"}},
    {"closing title with a blank", {"<TITLE x>T</TITLE >"}, "Title[T]", {"tag:TITLE x", "tag:/TITLE "}},
    {"anchor inside a title is title text", {"<title>a<a href=x.html>b</title>"}, "Title[b]",
     {"tag:title", "tag:/title"}},
    {"title over two lines", {"<title>Ho", "me</title>"}, "Title[Home]", {"tag:title", "tag:/title"}},
    {"closing title alone", {"</title>"}, "", {"tag:/title"}},

    // Meta values.
    {"name value in any case", {"<META NAME=keyword CONTENT=abc>"}, "Keyword[abc]",
     {"tag:META NAME=keyword CONTENT=abc"}},
    {"VALUE", {"<META NAME=\"Description\" VALUE=v>"}, "Description[v]",
     {"tag:META NAME=\"Description\" VALUE=v"}},
    {"CONTENT wins over VALUE", {"<META CONTENT=c NAME=DESCRIPTION VALUE=v>"}, "Description[c]",
     {"tag:META CONTENT=c NAME=DESCRIPTION VALUE=v"}},
    {"lower-case content is not looked at", {"<meta name=description VALUE=v content=c>"},
     "Description[v]", {"tag:meta name=description VALUE=v content=c"}},
    {"a later lower-case meta empties the keyword",
     {"<META NAME=KEYWORD CONTENT=a><meta name=keyword content=b>"}, "",
     {"tag:META NAME=KEYWORD CONTENT=a", "tag:meta name=keyword content=b"}},

    // Categories, in their order of precedence.
    {".JPEG", {"<a href=p.JPEG>"}, "Image.Local[p.JPEG] Hyperlinks[p.JPEG] Locallinks[p.JPEG]", {"tag:a href=p.JPEG"}},
    {".png", {"<a href=p.png>"}, "Image.Local[p.png] Hyperlinks[p.png] Locallinks[p.png]", {"tag:a href=p.png"}},
    {".mpeg", {"<a href=m.mpeg>"}, "Media.Local[m.mpeg] Hyperlinks[m.mpeg] Locallinks[m.mpeg]", {"tag:a href=m.mpeg"}},
    {".class", {"<a href=a.class>"}, "Java.Local[a.class] Hyperlinks[a.class] Locallinks[a.class]", {"tag:a href=a.class"}},
    {".CAB", {"<a href=x.CAB>"}, "ActiveX.Local[x.CAB] Hyperlinks[x.CAB] Locallinks[x.CAB]", {"tag:a href=x.CAB"}},
    {".asp", {"<a href=x.asp>"}, "ASP.Local[x.asp] Hyperlinks[x.asp] Locallinks[x.asp]", {"tag:a href=x.asp"}},
    {".aspx is nothing", {"<a href=x.aspx>"}, "Hyperlinks[x.aspx] Locallinks[x.aspx]", {"tag:a href=x.aspx"}},
    {".PL", {"<a href=x.PL>"}, "PERL.Local[x.PL] Hyperlinks[x.PL] Locallinks[x.PL]", {"tag:a href=x.PL"}},
    {".cgi with a query", {"<a href=cgi/x.cgi?a=1>"},
     "PERL.Local[cgi/x.cgi?a=1] Hyperlinks[cgi/x.cgi?a=1] Locallinks[cgi/x.cgi?a=1]", {"tag:a href=cgi/x.cgi?a=1"}},
    {".PHP?x", {"<a href=page.PHP?x=2>"},
     "PHP.Local[page.PHP?x=2] Hyperlinks[page.PHP?x=2] Locallinks[page.PHP?x=2]", {"tag:a href=page.PHP?x=2"}},
    {".php3", {"<a href=x.php3>"}, "PHP.Local[x.php3] Hyperlinks[x.php3] Locallinks[x.php3]", {"tag:a href=x.php3"}},
    {"HTM before PHP", {"<a href=x.phpHTM>"},
     "HTML.Local[x.phpHTM] Hyperlinks[x.phpHTM] Locallinks[x.phpHTM]", {"tag:a href=x.phpHTM"}},
    {"dot only in the query", {"<a href=page?x=a.php>"},
     "Hyperlinks[page?x=a.php] Locallinks[page?x=a.php]", {"tag:a href=page?x=a.php"}},
    {"colon after the dot", {"<a href=x.htm:1>"}, "Hyperlinks[x.htm:1] Locallinks[x.htm:1]", {"tag:a href=x.htm:1"}},
    {"backslash after the dot", {"<a href=x.htm\\y>"}, "Hyperlinks[x.htm\\y] Locallinks[x.htm\\y]",
     {"tag:a href=x.htm\\y"}},
    {"host only gives its last dotted part", {"<a href=http://shop.asp>"},
     "ASP.Remote[http://shop.asp] Hyperlinks[http://shop.asp] HTTPlinks[http://shop.asp]",
     {"tag:a href=http://shop.asp"}},
    {"host only, .com", {"<a href=http://www.example.com>"},
     "Hyperlinks[http://www.example.com] HTTPlinks[http://www.example.com]", {"tag:a href=http://www.example.com"}},
    {"remote in any case", {"<a href=HtTp://h/a.gif>"},
     "Image.Remote[HtTp://h/a.gif] Hyperlinks[HtTp://h/a.gif] HTTPlinks[HtTp://h/a.gif]", {"tag:a href=HtTp://h/a.gif"}},
    {"ftp is local in its category", {"<a href=ftp://h/p.jpg>"},
     "Image.Local[ftp://h/p.jpg] Hyperlinks[ftp://h/p.jpg] FTPlinks[ftp://h/p.jpg]", {"tag:a href=ftp://h/p.jpg"}},
    {"ftp holding http", {"<a href=ftp://h/?u=http://x/y.gif>"},
     "Image.Remote[ftp://h/?u=http://x/y.gif] Hyperlinks[ftp://h/?u=http://x/y.gif] "
     "FTPlinks[ftp://h/?u=http://x/y.gif]",
     {"tag:a href=ftp://h/?u=http://x/y.gif"}},
    {"script link is local", {"<a href=javascript:go()>"},
     "Hyperlinks[javascript:go()] Locallinks[javascript:go()]", {"tag:a href=javascript:go()"}},
    {"other scheme raises the event", {"<a href=news://n.x>"}, "Hyperlinks[news://n.x]",
     {"tag:a href=news://n.x", "link:news://n.x"}},
    {"mail in any case", {"<a href=\"MailTo:A@B.C\">"}, "Hyperlinks[MailTo:A@B.C] EMails[A@B.C]",
     {"tag:a href=\"MailTo:A@B.C\""}},
    {"empty mail address", {"<a href=mailto:>"}, "Hyperlinks[mailto:] EMails[]", {"tag:a href=mailto:"}},
    {"mail entries lose seven characters wherever mailto: stands", {"<a href=x/mailto:y.gif>"},
     "Image.Local[x/mailto:y.gif] Hyperlinks[x/mailto:y.gif] EMails[o:y.gif]", {"tag:a href=x/mailto:y.gif"}},

    // Lists and runs.
    {"order, duplicates and empty entries", {"<a href=a.html><a href=b.html><a href=a.html><a href=>"},
     "HTML.Local[a.html][b.html][a.html] Hyperlinks[a.html][b.html][a.html][] "
     "Locallinks[a.html][b.html][a.html][]",
     {"tag:a href=a.html", "tag:a href=b.html", "tag:a href=a.html", "tag:a href="}},
    {"a new run empties the results", {"plain"}, "", {"text:plain"},
     {"<title>T</title><a href=x.html><img src=i><frame src=f><META NAME=KEYWORD CONTENT=k>"}},

    // Bytes: only ASCII letters fold.
    {"dotless i does not fold to I", {"<t\xC4\xB1tle>X</t\xC4\xB1tle>"}, "",
     {"tag:t\xC4\xB1tle", "text:X", "tag:/t\xC4\xB1tle"}},
    {"long s does not fold to S", {"<a href=x.a\xC5\xBFp>"}, "Hyperlinks[x.a\xC5\xBFp] Locallinks[x.a\xC5\xBFp]",
     {"tag:a href=x.a\xC5\xBFp"}},
    {"Latin-1 bytes kept as written", {"<title>\xE9t\xE9</title><a href=\xE9t\xE9.HTML>"},
     "Title[\xE9t\xE9] HTML.Local[\xE9t\xE9.HTML] Hyperlinks[\xE9t\xE9.HTML] Locallinks[\xE9t\xE9.HTML]",
     {"tag:title", "tag:/title", "tag:a href=\xE9t\xE9.HTML"}},
    {"NUL bytes are ordinary", {"a\0b<a href=x\0.html>"s},
     "HTML.Local[x\0.html] Hyperlinks[x\0.html] Locallinks[x\0.html]"s, {"text:a\0b"s, "tag:a href=x\0.html"s}},
};

// A fresh parser is used for each row, so rows cannot leak into each other. Only the second run's
// outcome is compared, which makes the `before` rows test what a new run resets, such as the
// results and an unclosed title.
TEST(ParserTable, EveryRow) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.what);
    html::THTMLLinkParser parser;
    if (!row.before.empty()) ParseLogged(parser, row.before);
    const Outcome got = ParseLogged(parser, row.lines);
    EXPECT_EQ(got.results, row.results);
    EXPECT_EQ(got.events, row.events);
  }
}

// No handler is assigned at all. The run must still complete and fill Parsed, and the news link
// still lands in Hyperlinks even though nobody listens for its event.
TEST(ParserTable, UnassignedEventsAreSkipped) {
  html::THTMLLinkParser parser;
  parser.SetHTML({"x<!-- c --><a href=news://n.x>y</a>"});
  parser.Parse();
  EXPECT_EQ(htmltest::Describe(parser.Parsed), "Hyperlinks[news://n.x]");
}

// Progress is raised once per character, before the character is looked at, with the 1-based line
// number and the line count. Trace for {"x<b>", "", "y"}: "x" gives 1/3. Then "<" gives 1/3 and
// flushes text:x. "b" and ">" give two more 1/3 events, and ">" closes tag:b. The empty line has
// no characters and so raises nothing. "y" gives 3/3, and its text is flushed only after the last
// character.
TEST(ParserTable, ProgressOncePerCharacterBeforeItIsExamined) {
  html::THTMLLinkParser parser;
  std::vector<std::string> log;
  parser.OnParsing = [&](html::THTMLLinkParser&, long long lines, long long total) {
    log.push_back(std::to_string(lines) + "/" + std::to_string(total));
  };
  parser.OnFoundText = [&](html::THTMLLinkParser&, const std::string& t) { log.push_back("text:" + t); };
  parser.OnFoundTag = [&](html::THTMLLinkParser&, const std::string& t) { log.push_back("tag:" + t); };
  parser.SetHTML({"x<b>", "", "y"});
  parser.Parse();
  EXPECT_EQ(log, (std::vector<std::string>{"1/3", "1/3", "text:x", "1/3", "1/3", "tag:b", "3/3", "text:y"}));
}

// SetText splits at CR LF, lone CR and lone LF, and a CR LF pair counts as one break. So
// "\r\n\r\n" leaves one empty line between, and a trailing break adds no empty line. A break
// inside a tag splits it across lines; the later Parse glues them without a blank into
// "ahref=x.html", so no anchor is found. SetText("") leaves no lines.
TEST(ParserTable, TextSplitsAtEveryKindOfLineBreak) {
  html::THTMLLinkParser parser;
  parser.SetText("a\r\nb\rc\nd\r\n\r\ne\n");
  EXPECT_EQ(parser.HTML, (html::TStringList{"a", "b", "c", "d", "", "e"}));
  parser.SetText("<a\r\nhref=x.html>");
  parser.Parse();
  EXPECT_EQ(htmltest::Describe(parser.Parsed), "");
  parser.SetText("");
  EXPECT_TRUE(parser.HTML.empty());
}

// Takes the address of each argument in order and checks that every one lies strictly below the
// next. std::less gives a total order on pointers even where the built-in < would not. With zero
// or one argument the loop does not run and the result is true.
template <class... M>
bool Ascending(const M&... members) {
  // The cast to const void* lets members of different types share one array.
  const void* addresses[] = {static_cast<const void*>(&members)...};
  for (std::size_t i = 1; i < sizeof...(M); ++i)
    if (!(std::less<const void*>()(addresses[i - 1], addresses[i]))) return false;
  return true;
}

// Non-static members declared under the same access level are placed at rising addresses. So this
// fails if a published member of TParsed or TLocalRemote is moved, even though the values
// themselves are never read.
TEST(ParserTable, PublishedMembersInTheirOrder) {
  html::TParsed p;
  EXPECT_TRUE(Ascending(p.Title, p.Keyword, p.Description, p.HTML, p.Image, p.Media, p.Java, p.ActiveX,
                        p.ASP, p.PHP, p.PERL, p.Hyperlinks, p.Images, p.EMails, p.HTTPlinks, p.FTPlinks,
                        p.Locallinks, p.FramePages));
  html::TLocalRemote lr;
  EXPECT_TRUE(Ascending(lr.Local, lr.Remote));
}

}  // namespace

namespace {

// A handler may replace the document while a run is under way: the run goes on over the lines
// it started with, and progress keeps counting them.
TEST(ParserTable, HandlerReplacingTheLinesMidRun) {
  // OnParsing empties the sender's lines at every character. The expected results show the run
  // still reads the three lines it started with. Progress keeps reporting 3 as the total: "a" (1)
  // + "<a href=x.html>" (15) + "b" (1) gives the 17 events asserted below.
  html::THTMLLinkParser parser;
  std::vector<std::string> progress;
  parser.OnParsing = [&](html::THTMLLinkParser& sender, long long lines, long long total) {
    progress.push_back(std::to_string(lines) + "/" + std::to_string(total));
    sender.SetText("");
  };
  parser.SetHTML({"a", "<a href=x.html>", "b"});
  parser.Parse();
  EXPECT_EQ(htmltest::Describe(parser.Parsed), "HTML.Local[x.html] Hyperlinks[x.html] Locallinks[x.html]");
  // ASSERT rather than EXPECT, because the index reads that follow need at least two entries.
  ASSERT_EQ(progress.size(), 17u);
  EXPECT_EQ(progress.front(), "1/3");
  // The second event is already "2/3", since the first line holds only one character.
  EXPECT_EQ(progress[1], "2/3");
  EXPECT_EQ(progress.back(), "3/3");
}

}  // namespace
