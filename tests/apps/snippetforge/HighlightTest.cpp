// The source window's colours: tags, attributes, strings in markup and in script, keywords and
// comments, a script element across lines; the text itself and what is copied stay plain.
#include <QTextBlock>
#include <QTextLayout>
#include <optional>
#include <set>

#include "SourceHighlighter.h"
#include "WindowFixture.h"

namespace {

using Kind = SourceHighlighter::Kind;

// What the character at column of the line that starts with lineStart is drawn as; nothing
// when it is plain.
std::optional<Kind> DrawnAs(QPlainTextEdit* text, const QString& lineStart, const QString& at) {
  for (QTextBlock block = text->document()->begin(); block.isValid(); block = block.next()) {
    if (!block.text().startsWith(lineStart)) continue;
    const int column = int(block.text().indexOf(at));
    EXPECT_GE(column, 0) << at.toStdString();
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
      if (column < range.start || column >= range.start + range.length) continue;
      for (Kind kind : {Kind::Tag, Kind::Attribute, Kind::String, Kind::Keyword, Kind::Number,
                        Kind::Comment})
        if (range.format == SourceHighlighter::Format(kind)) return kind;
    }
    return std::nullopt;
  }
  ADD_FAILURE() << "no line starts with " << lineStart.toStdString();
  return std::nullopt;
}

}  // namespace

TEST_F(SnippetforgeWindow, TheSourceWindowColoursMarkupScriptAndStrings) {
  Source()->setPlainText(
      "<!-- a note -->\n"
      "<a href=\"x.html\" onMouseOver='go(\"it\")'>It's text</a>\n"
      "<SCRIPT language=\"JavaScript\">\n"
      "var n = 10; // ten\n"
      "function go(s) { if (s) return 'a\\'b'; }\n"
      "/* two\n"
      "lines */ document.write(\"<b>\");\n"
      "</SCRIPT>\n"
      "<p>var 12 'plain'</p>\n");
  const struct {
    const char* line;
    const char* at;
    std::optional<Kind> kind;
  } cases[] = {
      {"<!--", "a note", Kind::Comment},
      {"<a ", "<a", Kind::Tag},
      {"<a ", "href", Kind::Attribute},
      {"<a ", "\"x.html\"", Kind::String},
      {"<a ", "'go", Kind::String},
      {"<a ", "It's", std::nullopt},
      {"<a ", "</a", Kind::Tag},
      {"<SCRIPT", "language", Kind::Attribute},
      {"var n", "var", Kind::Keyword},
      {"var n", "n =", std::nullopt},
      {"var n", "10", Kind::Number},
      {"var n", "// ten", Kind::Comment},
      {"function", "function", Kind::Keyword},
      {"function", "return", Kind::Keyword},
      {"function", "'a", Kind::String},
      {"function", "b';", Kind::String},  // the escaped quote does not end it
      {"/* two", "two", Kind::Comment},
      {"lines */", "lines", Kind::Comment},
      {"lines */", "document", std::nullopt},
      {"lines */", "\"<b>\"", Kind::String},
      {"</SCRIPT>", "</SCRIPT", Kind::Tag},
      {"<p>", "var", std::nullopt},  // text after the script is markup again
      {"<p>", "12", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.at);
    EXPECT_EQ(DrawnAs(Source(), c.line, c.at), c.kind);
  }
}

TEST_F(SnippetforgeWindow, ColouredSnippetsAreCopiedAndSavedAsPlainText) {
  Button(12)->click();  // No-Spam E-mail's Generate Code
  std::set<Kind> drawn;
  for (QTextBlock block = Source()->document()->begin(); block.isValid(); block = block.next())
    for (const QTextLayout::FormatRange& range : block.layout()->formats())
      for (Kind kind : {Kind::Tag, Kind::String, Kind::Keyword})
        if (range.format == SourceHighlighter::Format(kind)) drawn.insert(kind);
  EXPECT_EQ(drawn, (std::set<Kind>{Kind::Tag, Kind::String, Kind::Keyword}));
  const std::string text = form4->FileText();
  EXPECT_EQ(text, snippets::JoinLines(snippets::Generate(6, form->PanelValues(6))));
}
