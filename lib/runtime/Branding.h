// The branding trailer at the end of an executable.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runtime {

struct TrailerResult {
  bool success = false;
  std::string text;  // lines joined, each followed by CR LF
};

// Reads the trailer of the file in memory (no file is written beside it).
TrailerResult ReadBrandingTrailer(const std::string& fileName);
// The same over bytes already in memory.
TrailerResult TrailerOf(std::string_view file);

// The three branding fields as a program reads them; a field the trailer lacks is empty.
struct BrandingFields {
  std::optional<std::string> title, linkCaption, linkAddress;
};
BrandingFields FieldsOf(const TrailerResult& trailer);

// Length of the trailer at the end of file when it really is one in the format that the
// branding writes (quoted fields separated by '|', optional CR LF), else 0.
std::size_t WrittenTrailerLength(std::string_view file);
// The trailer a branding tool writes for the given fields, up to the last one present.
std::string MakeTrailer(const std::vector<std::optional<std::string>>& fields);

}  // namespace runtime
