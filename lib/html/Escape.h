// Text written into an HTML page, as element content or a double-quoted attribute value.
#pragma once

#include <string>
#include <string_view>

namespace html {

// "&", "<", ">" and '"' as entities; every other byte kept.
inline std::string EscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace html
