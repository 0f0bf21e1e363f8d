// Typed values that would keep a script from ending, and a width that would end the style
// sheet, in the real engine: the rest of the page stays, and the values read as typed.
#include "PageHarness.h"

namespace snippetpages {
namespace {

using ScriptEnd = SnippetPage;

snippets::Lines WithRestOfPage(snippets::Lines lines) {
  lines.push_back("<p id=\"after\">rest of the page</p>");
  return lines;
}

TEST_F(ScriptEnd, JumpingTextKeepsTheRestOfThePage) {
  const QString typed = QStringLiteral("Don't <!--<script> me </SCRIPT> now");
  Show(WithRestOfPage(snippets::Generate(12, With(12, {{"Edit25", typed.toStdString()}}))));
  EXPECT_EQ(Eval("String(document.getElementById('after') && "
                 "document.getElementById('after').textContent)")
                .toString(),
            "rest of the page");
  EXPECT_EQ(Eval("message").toString(), typed);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(ScriptEnd, StatusBarTypingKeepsTheRestOfThePage) {
  const QString typed = QStringLiteral("<!--<ScRiPt>News");
  Show(WithRestOfPage(snippets::Generate(14, With(14, {{"Edit29", typed.toStdString()}}))));
  EXPECT_EQ(Eval("String(document.getElementById('after') && "
                 "document.getElementById('after').textContent)")
                .toString(),
            "rest of the page");
  EXPECT_EQ(Eval("Text").toString(), typed);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(ScriptEnd, BlurTextWidthCannotEndTheStyleSheet) {
  Show(WithRestOfPage(snippets::BuildBlurText(
      {"text", "</style><img id=injected src=x onerror=\"document.title='ran'\">",
       "1;} p {display:none"})));
  Run(300);
  EXPECT_EQ(Eval("document.getElementById('injected') === null").toBool(), true);
  EXPECT_NE(Eval("document.title").toString(), "ran");
  EXPECT_EQ(Eval("getComputedStyle(document.getElementById('after')).display").toString(), "block");
}

}  // namespace
}  // namespace snippetpages
