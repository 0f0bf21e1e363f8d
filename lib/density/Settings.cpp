/*
 * Reads and writes the options file and the common-words list. ReadOptions walks the options
 * section and takes the first line of each of four keys; missing or invalid values keep Options'
 * defaults. WriteOptions copies the existing text line by line and replaces only the values of the
 * keys it finds. Missing keys go after the section's last key line, or into a new section at the
 * end, so other lines, comments and line endings survive. The Load and Save functions wrap both
 * with file I/O.
 */
#include "Settings.h"

#include <charconv>

#include "Ascii.h"
#include "FileIo.h"
#include "TextImport.h"

namespace density {

namespace {

// "phrase" came later: it is written only when it is not 1 or the file has it already, so that
// a file of a user who never chose phrases stays as it was.
constexpr const char* kKeys[] = {"color6", "colorbg", "ticked", "phrase"};
// Must equal kKeys' length. Index k picks the parse branch in ReadOptions and the entry of values
// in WriteOptions.
constexpr int kKeyCount = 4;

// Only blanks and tabs are trimmed; SplitLines has already removed the line breaks.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

struct Line {
  std::string_view text;    // without its line break
  std::string_view ending;  // "\r\n", "\n", "\r" or empty at the end of the file
};

// "a\r\nb\rc" gives "a" ending "\r\n", "b" ending "\r", and "c" with no ending. A final break adds
// no empty line, and empty input gives no lines.
std::vector<Line> SplitLines(std::string_view s) {
  std::vector<Line> lines;
  std::size_t i = 0;
  while (i < s.size()) {
    std::size_t end = s.find_first_of("\r\n", i);
    if (end == std::string_view::npos) {
      lines.push_back({s.substr(i), {}});
      break;
    }
    std::size_t next = end + 1;
    if (s[end] == '\r' && next < s.size() && s[next] == '\n') ++next;
    lines.push_back({s.substr(i, end - i), s.substr(end, next - end)});
    i = next;
  }
  return lines;
}

// The section name of a "[name]" line.
std::optional<std::string_view> SectionName(std::string_view line) {
  line = Trim(line);
  // "[x" has no closing bracket and is not a section. Text after ']' is ignored.
  if (line.size() < 2 || line.front() != '[') return std::nullopt;
  std::size_t close = line.find(']');
  if (close == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(1, close - 1));
}

// The key of a "key=value" line.
std::optional<std::string_view> KeyName(std::string_view line) {
  std::size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  std::string_view key = Trim(line.substr(0, eq));
  // A key starting with ';' marks a comment line, and a line with nothing before '=' is skipped.
  if (key.empty() || key.front() == ';') return std::nullopt;
  return key;
}

std::optional<std::int64_t> ParseInteger(std::string_view value) {
  value = Trim(value);
  // from_chars does not take a leading '+', so it is dropped here. Trailing characters such as
  // "12px", or an overflow, give nothing.
  if (!value.empty() && value.front() == '+') value.remove_prefix(1);
  if (value.empty()) return std::nullopt;
  std::int64_t v = 0;
  auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), v);
  if (ec != std::errc() || end != value.data() + value.size()) return std::nullopt;
  return v;
}

std::optional<std::int32_t> ParseColour(std::string_view value) {
  auto v = ParseInteger(value);
  // An out-of-range value such as -1 or 16777216 keeps the default colour.
  if (!v || *v < 0 || *v > 0xFFFFFF) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

}  // namespace

Options ReadOptions(std::string_view ini) {
  Options o;
  bool inOptions = false;
  bool seen[kKeyCount] = {};
  for (const Line& line : SplitLines(ini)) {
    if (auto section = SectionName(line.text)) {
      // Any other section header ends the options section. A later section with the same name is
      // read again, but seen keeps the first value of each key.
      inOptions = html::EqualsIgnoringCase(*section, kOptionsSection);
      continue;
    }
    if (!inOptions) continue;
    auto key = KeyName(line.text);
    if (!key) continue;
    for (int k = 0; k < kKeyCount; ++k) {
      // The first line of a key is the one that counts.
      if (seen[k] || !html::EqualsIgnoringCase(*key, kKeys[k])) continue;
      seen[k] = true;
      // KeyName already found an '=' on this line, so find cannot fail here.
      std::string_view value = line.text.substr(line.text.find('=') + 1);
      if (k == 0) {
        if (auto c = ParseColour(value)) o.color6 = *c;
      } else if (k == 1) {
        if (auto c = ParseColour(value)) o.colorbg = *c;
      } else if (k == 2) {
        if (auto v = ParseInteger(value)) o.ticked = *v != 0;
      } else if (auto v = ParseInteger(value);
                 v && *v >= kMinPhraseWords && *v <= kMaxPhraseWords) {
        o.phrase = static_cast<int>(*v);
      }
    }
  }
  return o;
}

std::string WriteOptions(std::string_view ini, const Options& options) {
  const std::string values[kKeyCount] = {std::to_string(options.color6),
                                         std::to_string(options.colorbg),
                                         options.ticked ? "1" : "0",
                                         std::to_string(options.phrase)};
  std::vector<Line> lines = SplitLines(ini);
  // Where the section starts and where its last key line is.
  std::optional<std::size_t> header;
  // Starts at the header, so keys missing from an empty section go right after the header line.
  std::size_t lastKey = 0;
  std::optional<std::size_t> keyLine[kKeyCount];
  bool inOptions = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto section = SectionName(lines[i].text)) {
      // Only the first matching section is tracked, so keys in a repeated section are copied
      // unchanged.
      inOptions = !header && html::EqualsIgnoringCase(*section, kOptionsSection);
      if (inOptions) {
        header = i;
        lastKey = i;
      }
      continue;
    }
    if (!inOptions) continue;
    auto key = KeyName(lines[i].text);
    if (!key) continue;
    lastKey = i;
    for (int k = 0; k < kKeyCount; ++k)
      if (!keyLine[k] && html::EqualsIgnoringCase(*key, kKeys[k])) keyLine[k] = i;
  }

  std::string out;
  out.reserve(ini.size() + 64);
  auto keyText = [&](int k) { return std::string(kKeys[k]) + "=" + values[k] + "\r\n"; };
  auto missingKeys = [&] {
    std::string s;
    for (int k = 0; k < kKeyCount; ++k)
      if (!keyLine[k] && (k != 3 || options.phrase != 1)) s += keyText(k);
    return s;
  };
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    int replaced = -1;
    for (int k = 0; k < kKeyCount; ++k)
      if (keyLine[k] == i) replaced = k;
    if (replaced >= 0) {
      // The key keeps its spelling; the value is replaced.
      std::string_view text = line.text;
      // The key and any blanks before '=' are kept. Everything after '=' is replaced, including
      // any trailing text.
      out += text.substr(0, text.find('=') + 1);
      out += values[replaced];
    } else {
      out += line.text;
    }
    if (header && i == lastKey) {
      // A last key line at the end of the file gets CR LF so that the missing keys start on their
      // own line.
      out += line.ending.empty() ? std::string_view("\r\n") : line.ending;
      out += missingKeys();
    } else {
      out += line.ending;
    }
  }
  if (!header) {
    // Adds a line break first when the file does not end with one, so the header starts on its own
    // line.
    if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
    out += "[";
    out += kOptionsSection;
    out += "]\r\n";
    out += missingKeys();
  }
  return out;
}

Options LoadOptions(const std::string& path) {
  try {
    // Any failure to read gives the default options.
    return ReadOptions(fileio::ReadFile(path));
  } catch (const std::exception&) {
    return Options{};
  }
}

void SaveOptions(const std::string& path, const Options& options) {
  std::string existing;
  try {
    existing = fileio::ReadFile(path);
  } catch (const std::exception&) {
    // A file that cannot be read is written anew.
  }
  // Empty or unreadable input gives just the section header and every key except phrase=1.
  fileio::WriteAtomically(path, WriteOptions(existing, options), false);
}

std::vector<std::string> ParseCommonWords(std::string_view bytes) {
  // Only the bytes before the first NUL are kept.
  bytes = bytes.substr(0, bytes.find('\0'));
  const std::string text = textstats::ToUtf8(std::string(bytes));
  std::vector<std::string> words;
  // Lines are kept untrimmed, and empty lines become empty words.
  for (const Line& line : SplitLines(text)) words.emplace_back(line.text);
  return words;
}

std::string FormatCommonWords(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& w : words) {
    out += w;
    out += "\r\n";
  }
  return out;
}

std::optional<std::vector<std::string>> LoadCommonWords(const std::string& path) {
  try {
    return ParseCommonWords(fileio::ReadFile(path));
  } catch (const std::exception&) {
    // An empty optional tells a read failure apart from an empty list.
    return std::nullopt;
  }
}

void SaveCommonWords(const std::string& path, const std::vector<std::string>& words) {
  fileio::WriteAtomically(path, FormatCommonWords(words), false);
}

}  // namespace density
