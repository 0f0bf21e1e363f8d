// One line of comma-separated values, as the suite writes its tables.
#pragma once

#include <string>
#include <vector>

namespace fields {

// The fields joined by commas, each quoted where it needs it (a comma, a quote or a line break
// inside; quotes doubled), ended by CR LF as such files have them.
std::string CsvRow(const std::vector<std::string>& fields);

}  // namespace fields
