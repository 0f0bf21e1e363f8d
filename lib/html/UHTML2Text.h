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

// Takes the first tag (from a start to the next '>'), replaces it and every copy of it that is
// equal ignoring case, and starts over, until no tag is left. With paragraphs, tags start with
// "<p" or "<P", are replaced by two CR LF, and the loop runs while the text holds a lower-case
// "<p"; otherwise every '<' starts a tag and tags are removed. Linear in practice: each tag is
// filed under a hash of its text once, and only the few whose tag text grows are filed again.
std::string TagCascade(std::string_view text, bool paragraphs);
// TagCascade(text, false) written over the text itself.
void RemoveTags(std::string& text);

}  // namespace html
