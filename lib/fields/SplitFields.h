// The delimited-text splitter shared by the branding trailer and the search phrase.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace fields {

// Cuts input into fields separated by delimiter, with the double quote as quote character;
// blanks and control characters around fields are dropped, and the text ends at a NUL.
void SplitFields(char delimiter, std::string_view input, std::vector<std::string>& fields);

}  // namespace fields
