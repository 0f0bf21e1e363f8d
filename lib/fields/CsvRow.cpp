/*
 * Builds one CSV line: a field without comma, quote, CR or LF goes in bare; any other is quoted
 * with inner quotes doubled, so a"b becomes "a""b".
 */
#include "CsvRow.h"

namespace fields {

std::string CsvRow(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i) out += ',';
    const std::string& field = fields[i];
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      out += field;
      continue;
    }
    out += '"';
    for (const char c : field) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

}  // namespace fields
