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

// A value typed into a field that lands in a script string, and the script variable that holds
// it in the page.
struct TypedCase {
  const char* name;
  int entry;
  const char* field;
  const char* variable;
  const char* typed;
};

const TypedCase kTyped[] = {
    {"JumpingText", 12, "Edit25", "message", "Don't <!--<script> me </SCRIPT> now"},
    {"StatusBarTyping", 14, "Edit29", "Text", "<!--<ScRiPt>News"},
};

class ScriptEndTyped : public SnippetPage, public testing::WithParamInterface<TypedCase> {};

TEST_P(ScriptEndTyped, KeepsTheRestOfThePage) {
  const TypedCase& c = GetParam();
  Show(WithRestOfPage(snippets::Generate(c.entry, With(c.entry, {{c.field, c.typed}}))));
  EXPECT_EQ(Eval("String(document.getElementById('after') && "
                 "document.getElementById('after').textContent)")
                .toString(),
            "rest of the page");
  EXPECT_EQ(Eval(c.variable).toString(), QString::fromUtf8(c.typed));
  EXPECT_EQ(ScriptErrors(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Fields, ScriptEndTyped, testing::ValuesIn(kTyped),
                         [](const testing::TestParamInfo<TypedCase>& info) {
                           return std::string(info.param.name);
                         });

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
