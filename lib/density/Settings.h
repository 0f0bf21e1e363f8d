// What the keyword-density tool keeps between runs: three display options in "Settings.ini"
// and the common-word list in "common.dat", both beside the program.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Density.h"

namespace density {

inline constexpr char kSettingsFile[] = "Settings.ini";
inline constexpr char kCommonFile[] = "common.dat";
inline constexpr char kOptionsSection[] = "Options";

// Colours hold red in the low byte, green in the middle, blue in the high byte.
inline constexpr std::int32_t kDefaultItemColour = 255;           // red
inline constexpr std::int32_t kDefaultBackgroundColour = 0xC0DCC0;  // money green

struct Options {
  std::int32_t color6 = kDefaultItemColour;
  std::int32_t colorbg = kDefaultBackgroundColour;
  bool ticked = true;
  int phrase = 1;  // words in a phrase, 1 to 3
  friend bool operator==(const Options&, const Options&) = default;
};

// The options an INI text holds ("phrase" outside 1..3 is unreadable); what is missing or unreadable keeps its default. Section and
// key names compare ignoring ASCII case; a colour outside 0..FFFFFF is unreadable.
Options ReadOptions(std::string_view ini);
// The INI text with the three keys written into the section "Options" (in the order color6,
// colorbg, ticked); every other line of the text is kept as it stands.
std::string WriteOptions(std::string_view ini, const Options& options);

// From and to a file: a missing or unreadable file reads as defaults; writing replaces the
// file through a temporary file in its folder and throws fileio::FileError naming it.
Options LoadOptions(const std::string& path);
void SaveOptions(const std::string& path, const Options& options);

// One entry per line; a line ends at CR, LF or CR LF; a final line break adds no entry; the
// text ends at the first NUL. Entries are UTF-8 (a file that is not is read as Windows-1252).
std::vector<std::string> ParseCommonWords(std::string_view bytes);
// Every entry followed by CR LF.
std::string FormatCommonWords(const std::vector<std::string>& words);
// The saved list, or nothing when the file does not exist or cannot be read.
std::optional<std::vector<std::string>> LoadCommonWords(const std::string& path);
void SaveCommonWords(const std::string& path, const std::vector<std::string>& words);

}  // namespace density
