// Plain text from an HTML page: the body only, line breaks dropped, blanks collapsed, a few
// block tags turned into line breaks, every other tag removed and a fixed set of entities
// decoded (as UTF-8).
#pragma once

#include <string>
#include <string_view>

namespace html {

// The part of text framed by the first start mark and the first end mark behind it, both
// found ignoring case; with includeMarks the marks are part of it. Empty when either is
// missing.
std::string TextBetween(std::string_view text, std::string_view startMark,
                        std::string_view endMark, bool includeMarks);

std::string HTML2Text(std::string_view html);

// HTML2Text written over the page itself: afterwards html holds HTML2Text(html). No second copy
// of the page is made (the text is never longer than the page, except by one byte per paragraph
// tag, which the string's spare capacity usually holds), so a caller that no longer needs the
// page holds one copy of it instead of two, plus the tag tables (about 30 bytes per tag). The
// low-memory path for large pages (webmaster text uses it).
void HTML2TextInPlace(std::string& html);

// Takes the first tag (from a start to the next '>'), replaces it and every copy of it that is
// equal ignoring case, and starts over, until no tag is left. With paragraphs, tags start with
// "<p" or "<P", are replaced by two CR LF, and the loop runs while the text holds a lower-case
// "<p"; otherwise every '<' starts a tag and tags are removed. Linear in practice: each tag is
// filed under a hash of its text once, and only the few whose tag text grows are filed again.
std::string TagCascade(std::string_view text, bool paragraphs);
// TagCascade(text, false) written over the text itself.
void RemoveTags(std::string& text);
// TagCascade(text, paragraphs) written over the text itself. With paragraphs the text may grow
// (a three-byte "<p>" becomes four bytes); the string then grows by at most one byte per "<p"
// and "<P" it holds, within its capacity when that suffices.
void TagCascadeInPlace(std::string& text, bool paragraphs);

}  // namespace html
