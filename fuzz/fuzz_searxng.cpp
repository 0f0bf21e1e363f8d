// Feeds any bytes to the reader of the search interface's answers. Checked on every input: it
// ends (no unbounded nesting), every address it gives is a web address, and the addresses
// written back as a minimal answer read back the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "Serp.h"

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\u00";
      out += kHex[static_cast<unsigned char>(c) >> 4];
      out += kHex[c & 15];
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto links = serp::SearxngResultLinks(input);
  if (!links) return 0;
  std::string answer = "{\"results\":[";
  for (std::size_t i = 0; i < links->size(); ++i) {
    const std::string lowered = serp::LowerAscii((*links)[i].substr(0, 8));
    FUZZ_CHECK(lowered.rfind("http://", 0) == 0 || lowered.rfind("https://", 0) == 0);
    answer += i ? ",{\"url\":" : "{\"url\":";
    answer += Quoted((*links)[i]);
    answer += '}';
  }
  answer += "]}";
  FUZZ_CHECK(serp::SearxngResultLinks(answer) == links);
  return 0;
}
