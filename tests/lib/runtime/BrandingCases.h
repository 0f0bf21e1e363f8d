// Trailer texts at the end of a program file and the branding fields a program reads from
// them; shared by the trailer tests and the tests that brand a real window.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace branding_cases {

inline std::string Le32(std::uint32_t v) {
  std::string s;
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// Program bytes followed by a trailer text and its length (which counts itself).
inline std::string WithTrailer(const std::string& text) {
  return std::string(
             "\x7f"
             "ELF program image") +
         text + Le32(static_cast<std::uint32_t>(text.size() + 4));
}

struct Case {
  const char* name;
  std::string file;
  std::optional<std::string> title, linkCaption, linkAddress;
};
// A case shows as its name in the test listing, not as a dump of its bytes.
inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

inline std::vector<Case> Cases() {
  using namespace std::string_literals;
  const std::string image =
      "\x7f"
      "ELF program image";
  return {
      {"none_four_zero_bytes", image + Le32(0), {}, {}, {}},
      {"stored_length_larger_than_file", image + "\"T\"|\"C\"|\"A\"\r\n" + Le32(4096), {}, {}, {}},
      {"negative_length", image + "\"T\"\r\n" + Le32(0xFFFFFFF0u), {}, {}, {}},
      {"length_four_empty_text", WithTrailer(""), {}, {}, {}},
      {"title_only", WithTrailer("\"My Tool\"\r\n"), "My Tool", {}, {}},
      {"quoted_title_with_blanks_and_bar",
       WithTrailer("\"Web | Tools Pro\"|\"Visit us\"|\"http://example.com/\"\r\n"),
       "Web | Tools Pro", "Visit us", "http://example.com/"},
      {"unquoted_title_with_blank", WithTrailer("My Tool|\"Visit us\"|\"http://example.com/\"\r\n"),
       "My", "Tool", "Visit us"},
      {"no_crlf_at_end", WithTrailer("\"T\"|\"C\"|\"http://a.example/\""), "T", "C",
       "http://a.example/"},
      {"four_fields", WithTrailer("\"T\"|\"C\"|\"http://a.example/\"|\"more\"\r\n"), "T", "C",
       "http://a.example/"},
      {"doubled_quote_inside", WithTrailer("\"Say \"\"Hi\"\"\"|\"C\"\r\n"), "Say \"Hi\"", "C", {}},
      {"text_ends_at_nul", WithTrailer("\"T\"|\"C\"\0|\"hidden\"\r\n"s), "T", "C", {}},
  };
}

}  // namespace branding_cases
