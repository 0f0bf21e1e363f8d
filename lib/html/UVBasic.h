// Two string routines with 1-based positions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace html {

// Position of the first occurrence of sub in text at or after start, compared exactly; 0 if
// none.
std::size_t InStr(std::size_t start, std::string_view text, std::string_view sub);
// The text from start to its end; empty when start lies beyond the end.
std::string Mid(std::string_view text, std::size_t start);

}  // namespace html
