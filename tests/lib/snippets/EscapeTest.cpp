// Values that land inside script strings and attributes can end neither.
#include <gtest/gtest.h>

#include "Snippets.h"

namespace {

TEST(ScriptString, EscapesWhatWouldEndTheStringOrTheScript) {
  struct Case {
    const char* value;
    char quote;
    const char* expected;
  };
  const Case cases[] = {
      {"Don't leave", '\'', "Don\\'t leave"},
      {"Don't leave", '"', "Don't leave"},
      {"say \"hi\"", '"', "say \\\"hi\\\""},
      {"C:\\path", '\'', "C:\\\\path"},
      {"two\r\nlines", '\'', "two\\r\\nlines"},
      {"</script><b>", '"', "<\\/script><b>"},
      {"</SCRIPT >", '"', "<\\/SCRIPT >"},
      {"a</b>", '"', "a</b>"},
      // "<!--" then "<script" keep the next "</script" from ending the script.
      {"<!--<script>", '"', "<\\!--<\\script>"},
      {"<!-- x --><SCRIPT src=y>", '\'', "<\\!-- x --><\\SCRIPT src=y>"},
      {"<ScRiPt></sCrIpT>", '"', "<\\ScRiPt><\\/sCrIpT>"},
      {"<!- <scrip <!-", '"', "<!- <scrip <!-"},
      {"<<!--", '"', "<<\\!--"},
      {"line\xE2\x80\xA8sep", '"', "line\\u2028sep"},
      {"caf\xC3\xA9", '"', "caf\xC3\xA9"},
      {"", '\'', ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(snippets::ScriptString(c.value, c.quote), c.expected);
  }
}

TEST(HtmlAttribute, AmpersandAndDoubleQuote) {
  // HtmlAttribute turns only & and " into entities, leaving apostrophes and angle brackets as they
  // are. AttributeScriptString applies both the apostrophe string escape and that attribute
  // escape.
  EXPECT_EQ(snippets::HtmlAttribute("a&b \"c\" 'd' <e>"), "a&amp;b &quot;c&quot; 'd' <e>");
  EXPECT_EQ(snippets::AttributeScriptString("Don't \"go\"", '\''),
            "Don\\'t &quot;go&quot;");
}

}  // namespace
