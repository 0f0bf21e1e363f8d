/*
 * Converts HTML to plain text in a fixed order. HTML2Text cuts out the body, drops line breaks,
 * collapses spaces, turns br, div and paragraph tags into CRLF pairs, removes every remaining tag
 * and finally decodes a table of entities. The helpers use 1-based positions, with 0 meaning
 * absent. Searches run on an ASCII upper-cased copy while slices come from the original, which
 * works because Upper and Lower keep the length.
 */
#pragma once
#include <string>
#include <string_view>
#include <utility>
// A direct transcription of the conversion as its loops are described: every replacement
// rescans the whole text. Slow on purpose; the fast routines must give the same bytes.
namespace reference {
inline std::string Upper(std::string_view s) { std::string o(s); for (auto& c : o) if (c >= 'a' && c <= 'z') c -= 32; return o; }
inline std::string Lower(std::string_view s) { std::string o(s); for (auto& c : o) if (c >= 'A' && c <= 'Z') c += 32; return o; }
// 1-based, 0 when absent
inline size_t InStr(size_t start, std::string_view text, std::string_view sub) {
  if (start < 1) start = 1;
  if (start > text.size() + 1) return 0;
  size_t p = text.find(sub, start - 1);
  return p == std::string_view::npos ? 0 : p + 1;
}
inline std::string Mid(std::string_view text, size_t start) {
  if (start < 1) start = 1;
  if (start > text.size()) return {};
  return std::string(text.substr(start - 1));
}
// For "x<P a>y" with "<p" and ">", p is 2 and q is 6, so include gives "<P a>" and otherwise " a".
inline std::string TextBetween(std::string_view text, std::string_view a, std::string_view b, bool include) {
  std::string ut = Upper(text), ua = Upper(a), ub = Upper(b);
  size_t p = InStr(1, ut, ua);
  if (p == 0) return {};
  size_t q = InStr(p + ua.size(), ut, ub);
  if (q == 0) return {};
  if (include) return std::string(text.substr(p - 1, q + ub.size() - p));
  return std::string(text.substr(p - 1 + ua.size(), q - p - ua.size()));
}
inline std::string ReplaceAll(std::string_view s, std::string_view from, std::string_view to, bool ignoreCase) {
  if (from.empty()) return std::string(s);
  std::string hay = ignoreCase ? Upper(s) : std::string(s), pat = ignoreCase ? Upper(from) : std::string(from);
  std::string out; size_t i = 0;
  // Matches do not overlap and the scan resumes after each replacement, so inserted text is never
  // rescanned.
  for (;;) { size_t p = hay.find(pat, i); if (p == std::string::npos) break; out.append(s.substr(i, p - i)); out.append(to); i = p + pat.size(); }
  out.append(s.substr(i));
  return out;
}
// The paragraph tags' loop and the other tags' loop, each rescanning after every replacement.
inline std::string ParagraphLoop(std::string s) {
  // The loop test is case-sensitive while TextBetween is not; each pass removes every copy of the
  // found tag in any case, and the loop stops once that tag has no '>'.
  while (s.find("<p") != std::string::npos) {
    std::string t = TextBetween(s, "<p", ">", true);
    if (t.empty()) break;
    s = ReplaceAll(s, t, "\r\n\r\n", true);
  }
  return s;
}
inline std::string TagLoop(std::string s) {
  while (s.find('<') != std::string::npos) {
    // The slice runs from the first '<' to the first '>' after it, so "<a<b>" is removed whole.
    std::string t = TextBetween(s, "<", ">", true);
    if (t.empty()) break;
    s = ReplaceAll(s, t, "", true);
  }
  return s;
}
inline std::string HTML2Text(std::string s) {
  std::string low = Lower(s);
  // Without <body nothing is cut; without a '>' after it the text keeps <body onward, and without
  // </body> it runs to the end.
  size_t b = low.find("<body");
  if (b != std::string::npos) {
    s = s.substr(b);
    size_t gt = s.find('>');
    if (gt != std::string::npos) s = s.substr(gt + 1);
    size_t e = Lower(s).find("</body>");
    if (e != std::string::npos) s = s.substr(0, e);
  }
  // Line breaks go before br and div insert theirs, so only inserted breaks remain; tabs are not
  // collapsed.
  s = ReplaceAll(s, "\r", "", false);
  s = ReplaceAll(s, "\n", "", false);
  while (s.find("  ") != std::string::npos) s = ReplaceAll(s, "  ", " ", false);
  s = ReplaceAll(s, "<br>", "\r\n", true);
  s = ReplaceAll(s, "</div>", "\r\n\r\n", true);
  s = ParagraphLoop(std::move(s));
  s = TagLoop(std::move(s));
  static const char* table[][2] = {
    {"&#36;", "$"}, {"&#37;", "%"}, {"&#187;", "\u00bb"}, {"&aacute;", "\u00e1"}, {"&atilde;", "\u00e3"},
    {"&ccedil;", "\u00e7"}, {"&eacute;", "\u00e9"}, {"&ecirc;", "\u00ea"}, {"&iacute;", "\u00ed"},
    {"&oacute;", "\u00f3"}, {"&ocirc;", "\u00f4"}, {"&otilde;", "\u00f5"}, {"&Aacute;", "\u00c1"},
    {"&Atilde;", "\u00c3"}, {"&Ccedil;", "\u00c7"}, {"&Eacute;", "\u00c9"}, {"&Ecirc;", "\u00ca"},
    {"&Iacute;", "\u00cd"}, {"&Oacute;", "\u00d3"}, {"&Ocirc;", "\u00d4"}, {"&Otilde;", "\u00d5"},
    {"&amp;", "&"}, {"&quot;", "\""}, {"&lt;", "<"}, {"&gt;", ">"}, {"&nbsp;", " "}, {"&copy;", "\u00a9"},
    {"&reg;", "\u00ae"}, {"&raquo;", "\u00bb"}, {"&Uacute;", "\u00da"}, {"&uacute;", "\u00fa"}, {"&uuml;", "\u00fc"}};
  // Each entity is replaced once, case-sensitively and in table order, so "&amp;lt;" becomes
  // "&lt;" and then "<", while "&EACUTE;" stays.
  for (auto& r : table) s = ReplaceAll(s, r[0], r[1], false);
  return s;
}
}
