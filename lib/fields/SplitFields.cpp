/*
 * Splits delimited text into fields: blanks and control bytes around each field are skipped, a
 * double-quoted field is unquoted with a doubled quote inside kept as one, and any other field
 * runs to a blank or the delimiter.
 */
#include "SplitFields.h"

namespace fields {

namespace {

// NUL is left out of this range; the input is already cut at its first NUL.
bool IsBlankOrControl(unsigned char c) { return c >= 1 && c <= 32; }

}  // namespace

void SplitFields(char delimiter, std::string_view input, std::vector<std::string>& fields) {
  fields.clear();
  input = input.substr(0, input.find('\0'));
  const std::size_t n = input.size();
  std::size_t i = 0;
  auto skip = [&] {
    while (i < n && IsBlankOrControl(static_cast<unsigned char>(input[i]))) ++i;
  };
  skip();
  while (i < n) {
    std::string field;
    if (input[i] == '"') {
      ++i;
      while (i < n) {
        if (input[i] == '"') {
          if (i + 1 < n && input[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += input[i++];
      }
    } else {
      std::size_t start = i;
      while (i < n && !IsBlankOrControl(static_cast<unsigned char>(input[i])) &&
             input[i] != delimiter)
        ++i;
      field.assign(input.substr(start, i - start));
    }
    fields.push_back(std::move(field));
    skip();
    if (i < n && input[i] == delimiter) {
      // A delimiter that is the very last byte adds an empty trailing field: "a," gives "a" and
      // "".
      if (i == n - 1) fields.emplace_back();
      ++i;
      skip();
    }
  }
}

}  // namespace fields
