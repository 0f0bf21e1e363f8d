#include "Snippets.h"

namespace snippets {

namespace {

// Whether rest begins with word, letters compared without regard to ASCII case, as the HTML
// tokenizer compares tag names; word is in lower case.
bool StartsWithFolded(std::string_view rest, std::string_view word) {
  if (rest.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    char c = rest[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// "</script" ends the script element; "<!--" and then "<script" put the tokenizer into the
// state in which the next "</script" does not end it, so the rest of the page is swallowed.
// A backslash after the "<" breaks each of them and leaves the string's value as it was
// ("\/", "\!" and "\s" are the characters themselves).
bool StartsScriptMarkup(std::string_view rest) {
  return StartsWithFolded(rest, "</script") || StartsWithFolded(rest, "<!--") ||
         StartsWithFolded(rest, "<script");
}

}  // namespace

std::string ScriptString(std::string_view value, char quote) {
  std::string out;
  out.reserve(value.size() + 8);
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    if (c == '\\' || c == quote) {
      out += '\\';
      out += c;
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '<' && StartsScriptMarkup(value.substr(i))) {
      out += "<\\";
    } else if (c == '\xE2' && i + 2 < value.size() && value[i + 1] == '\x80' &&
               (value[i + 2] == '\xA8' || value[i + 2] == '\xA9')) {
      // Line and paragraph separators end a string literal in older script engines.
      out += value[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string HtmlAttribute(std::string_view value) {
  std::string out;
  out.reserve(value.size() + 8);
  for (const char c : value) {
    if (c == '&')
      out += "&amp;";
    else if (c == '"')
      out += "&quot;";
    else
      out += c;
  }
  return out;
}

}  // namespace snippets
