/*
 * Converts 1-based positions to string_view's 0-based offsets; a start below 1 counts as 1, and 0
 * means not found.
 */
#include "UVBasic.h"

namespace html {

std::size_t InStr(std::size_t start, std::string_view text, std::string_view sub) {
  if (start < 1) start = 1;
  // A start one past the end still searches: for text "abc", start 4 and an empty sub, find
  // returns 3, so the result is 4.
  if (start > text.size() + 1) return 0;
  std::size_t at = text.find(sub, start - 1);
  return at == std::string_view::npos ? 0 : at + 1;
}

std::string Mid(std::string_view text, std::size_t start) {
  if (start < 1) start = 1;
  if (start > text.size()) return {};
  return std::string(text.substr(start - 1));
}

}  // namespace html
