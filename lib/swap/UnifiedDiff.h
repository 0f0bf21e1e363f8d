// A file's old and new bytes as a unified diff, the lines and hunks `diff -u` would print.
#pragma once

#include <string>
#include <string_view>

namespace swapcore {

// As `diff -u --label OLDLABEL --label NEWLABEL OLD NEW` writes it: "@@ -l,n +l,n @@" hunks with
// context lines around each change (changes whose gap is at most twice that are one hunk), lines
// split at LF only, so that a CR LF line shows its CR, and "\ No newline at end of file" after a
// last line without one. Empty when the bytes are equal. The line diff is a shortest one
// (Myers), its changes slid as GNU diff slides them; past a few thousand differing lines a
// cheaper, not always shortest, split is taken.
std::string UnifiedDiff(std::string_view before, std::string_view after, std::string_view oldLabel,
                        std::string_view newLabel, int context = 3);

}  // namespace swapcore
