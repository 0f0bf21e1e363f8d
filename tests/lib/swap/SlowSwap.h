#pragma once
// The replacement as the window's steps describe it, on the working text whose line breaks are
// all CR LF: search from the start, replace the first occurrence, again until there is none.
// The reference for the differential tests.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace slowswap {

// Every line break (CR LF, lone CR, lone LF) as CR LF.
inline std::string WorkingText(std::string_view bytes) {
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r') {
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
      out += "\r\n";
    } else if (bytes[i] == '\n') {
      out += "\r\n";
    } else {
      out += bytes[i];
    }
  }
  return out;
}

struct Result {
  std::string text;
  std::size_t count = 0;
};

// Nothing when the loop has not ended after maxRounds replacements.
inline std::optional<Result> Loop(std::string_view file, std::string_view find,
                                  std::string_view replace, std::size_t maxRounds) {
  Result r{WorkingText(file), 0};
  const std::string f = WorkingText(find), with = WorkingText(replace);
  if (f.empty()) return r;
  for (std::size_t at; (at = r.text.find(f)) != std::string::npos;) {
    if (r.count++ == maxRounds) return std::nullopt;
    r.text.replace(at, f.size(), with);
  }
  return r;
}

// The rule where the replacement holds the find text: each occurrence of the working text,
// left to right, replaced once.
inline Result Once(std::string_view file, std::string_view find, std::string_view replace) {
  Result r;
  const std::string text = WorkingText(file), f = WorkingText(find), with = WorkingText(replace);
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(f, from)) != std::string::npos; from = at + f.size()) {
    r.text.append(text, from, at - from);
    r.text += with;
    ++r.count;
  }
  r.text.append(text, from);
  return r;
}

}  // namespace slowswap
