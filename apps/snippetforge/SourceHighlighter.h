// Colours for the source window's snippet: HTML tags and their attributes, the script inside
// script elements (keywords, numbers, comments) and strings of both, so that a quote left open
// shows at a glance. Only the display changes; copying and saving take the plain text.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>

class SourceHighlighter : public QSyntaxHighlighter {
 public:
  // What a character is drawn as.
  enum class Kind { Tag, Attribute, String, Keyword, Number, Comment };
  static QTextCharFormat Format(Kind kind);

  explicit SourceHighlighter(QTextDocument* document);

 protected:
  void highlightBlock(const QString& text) override;

 private:
  // Where a line ends up: in markup, inside a script element, inside a comment of either.
  enum State { kMarkup = 0, kScript = 1, kMarkupComment = 2, kScriptComment = 3 };
  int Markup(const QString& text, int from, State& state);
  int Script(const QString& text, int from, State& state);
};
