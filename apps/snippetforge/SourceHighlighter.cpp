/*
 * Colours HTML source line by line as a small state machine. highlightBlock picks up the state the
 * previous line ended in and hands the line, piece by piece, to Markup or Script. Each of those
 * colours from a position, returns where it stopped, and may switch the state, for example on
 * entering a script element or an unclosed comment. The state left at the end of the line is
 * stored, so a comment or script that goes on past a line carries into the next one.
 */
#include "SourceHighlighter.h"

#include <QColor>
#include <QFont>
#include <QSet>

namespace {

// Letters, digits and - _ : $ make one run, so "data-id", "xml:lang" and "$el" each read as one
// name.
bool IsNameChar(QChar c) {
  return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'$';
}

// mid gives a shorter piece near the line's end, so a word cut off by the end never matches.
bool StartsWithFolded(const QString& text, int at, QLatin1StringView word) {
  return text.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// Script words coloured as keywords; a name is looked up only as its whole run of name characters.
const QSet<QString>& Keywords() {
  static const QSet<QString> words = {
      "break",  "case",     "catch", "continue", "default", "delete", "do",     "else",
      "false",  "finally",  "for",   "function", "if",      "in",     "new",    "null",
      "return", "switch",   "this",  "throw",    "true",    "try",    "typeof", "var",
      "let",    "const",    "void",  "while",    "with",    "undefined"};
  return words;
}

// The end of a quoted string that starts at from (the quote itself), backslashes escaping;
// the line's end when it is not closed there.
int StringEnd(const QString& text, int from) {
  // Either quote character works, and only the same one closes it. For "a\"b" from 0, the
  // backslash skips the escaped quote and the result is 6, one past the closing quote.
  const QChar quote = text[from];
  for (int i = from + 1; i < text.size(); ++i) {
    if (text[i] == u'\\') {
      ++i;
    } else if (text[i] == quote) {
      return i + 1;
    }
  }
  return int(text.size());
}

}  // namespace

// Tags and keywords are bold and comments italic; the other kinds change only the colour.
QTextCharFormat SourceHighlighter::Format(Kind kind) {
  QTextCharFormat format;
  switch (kind) {
    case Kind::Tag:
      format.setForeground(QColor(0x00, 0x00, 0x80));
      format.setFontWeight(QFont::Bold);
      break;
    case Kind::Attribute:
      format.setForeground(QColor(0x80, 0x00, 0x80));
      break;
    case Kind::String:
      format.setForeground(QColor(0xA3, 0x15, 0x15));
      break;
    case Kind::Keyword:
      format.setForeground(QColor(0x00, 0x00, 0xFF));
      format.setFontWeight(QFont::Bold);
      break;
    case Kind::Number:
      format.setForeground(QColor(0x09, 0x86, 0x58));
      break;
    case Kind::Comment:
      format.setForeground(QColor(0x6A, 0x73, 0x7D));
      format.setFontItalic(true);
      break;
  }
  return format;
}

SourceHighlighter::SourceHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

void SourceHighlighter::highlightBlock(const QString& text) {
  // A negative state means no state was stored for the line before, as on the first line, so it
  // starts in markup.
  State state = previousBlockState() < 0 ? kMarkup : State(previousBlockState());
  for (int i = 0; i < text.size();)
    i = state == kMarkup || state == kMarkupComment ? Markup(text, i, state)
                                                      : Script(text, i, state);
  // When this differs from what the line stored before, Qt highlights the next line again, so a
  // comment opened here recolours the lines below.
  setCurrentBlockState(state);
}

int SourceHighlighter::Markup(const QString& text, int from, State& state) {
  if (state == kMarkupComment) {
    // The rest of a comment that began on an earlier line. For "x --> y" from 0, end is 2 and stop
    // is 5, so "x -->" is coloured and markup resumes at " y".
    const int end = int(text.indexOf(QLatin1StringView("-->"), from));
    const int stop = end < 0 ? int(text.size()) : end + 3;
    setFormat(from, stop - from, Format(Kind::Comment));
    if (end >= 0) state = kMarkup;
    return stop;
  }
  const int open = int(text.indexOf(u'<', from));
  // Text outside tags stays plain.
  if (open < 0) return int(text.size());
  if (StartsWithFolded(text, open, QLatin1StringView("<!--"))) {
    state = kMarkupComment;
    setFormat(open, 4, Format(Kind::Comment));
    return open + 4;
  }
  int i = open + 1;
  // Skips the / of a closing tag or the ! of a declaration such as <!DOCTYPE, so the name after it
  // is still read.
  if (i < text.size() && (text[i] == u'/' || text[i] == u'!')) ++i;
  const int nameStart = i;
  while (i < text.size() && IsNameChar(text[i])) ++i;
  // For "a < b" nothing name-like follows the "<", so scanning resumes just after it.
  if (i == nameStart) return open + 1;  // a lone "<" in text
  // A closing </script> never enters script state.
  const bool closing = text[open + 1] == u'/';
  const bool script = !closing && text.mid(nameStart, i - nameStart).compare(
                                      QLatin1StringView("script"), Qt::CaseInsensitive) == 0;
  // Colours "<", any / or !, and the name.
  setFormat(open, i - open, Format(Kind::Tag));
  // Attributes up to the tag's end, which may lie on a later line (then the rest stays plain).
  while (i < text.size() && text[i] != u'>') {
    if (text[i] == u'"' || text[i] == u'\'') {
      const int end = StringEnd(text, i);
      setFormat(i, end - i, Format(Kind::String));
      i = end;
    } else if (IsNameChar(text[i])) {
      const int start = i;
      while (i < text.size() && IsNameChar(text[i])) ++i;
      setFormat(start, i - start, Format(Kind::Attribute));
    } else {
      if (text[i] == u'/') setFormat(i, 1, Format(Kind::Tag));
      ++i;
    }
  }
  // Only a ">" found on this line ends the tag.
  if (i < text.size()) {
    setFormat(i, 1, Format(Kind::Tag));
    ++i;
    // The character before ">" is checked, so a self-closed <script src="x"/> stays in markup.
    if (script && text[i - 2] != u'/') state = kScript;
  }
  return i;
}

int SourceHighlighter::Script(const QString& text, int from, State& state) {
  if (state == kScriptComment) {
    const int end = int(text.indexOf(QLatin1StringView("*/"), from));
    const int stop = end < 0 ? int(text.size()) : end + 2;
    setFormat(from, stop - from, Format(Kind::Comment));
    if (end >= 0) state = kScript;
    return stop;
  }
  int i = from;
  while (i < text.size()) {
    const QChar c = text[i];
    // Returns without moving on. Markup then starts at this same "<" and colours </script> as a
    // tag.
    if (c == u'<' && StartsWithFolded(text, i, QLatin1StringView("</script"))) {
      state = kMarkup;
      return i;
    }
    if (c == u'"' || c == u'\'') {
      const int end = StringEnd(text, i);
      setFormat(i, end - i, Format(Kind::String));
      i = end;
    } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'/') {
      // A line comment takes the rest of the line.
      setFormat(i, int(text.size()) - i, Format(Kind::Comment));
      return int(text.size());
    } else if (c == u'/' && i + 1 < text.size() && text[i + 1] == u'*') {
      // Returns at once, so the comment branch above finds the end on this line or a later one.
      state = kScriptComment;
      setFormat(i, 2, Format(Kind::Comment));
      return i + 2;
    } else if (c.isDigit()) {
      const int start = i;
      while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'.')) ++i;
      setFormat(start, i - start, Format(Kind::Number));
    } else if (IsNameChar(c)) {
      const int start = i;
      while (i < text.size() && IsNameChar(text[i])) ++i;
      if (Keywords().contains(text.mid(start, i - start)))
        setFormat(start, i - start, Format(Kind::Keyword));
    } else {
      ++i;
    }
  }
  return i;
}
