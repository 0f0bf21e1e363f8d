// Feeds any bytes through the HTML-to-text conversion and both modes of the tag cascade. Every
// input must end each cascade in a state its loop would stop in; inputs up to 2 KB are also
// compared byte for byte with the slow transcription of the loops (differential fuzzing).
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "SlowReference.h"
#include "UHTML2Text.h"
#include "UVBasic.h"

namespace {

constexpr std::size_t kReferenceLimit = 2048;

// Steps 6 and 7 of the conversion alone, as the loops are written.
std::string SlowCascade(std::string s, bool paragraphs) {
  const char* start = paragraphs ? "<p" : "<";
  while (s.find(start) != std::string::npos) {
    const std::string t = reference::TextBetween(s, start, ">", true);
    if (t.empty()) break;
    s = reference::ReplaceAll(s, t, paragraphs ? "\r\n\r\n" : "", true);
  }
  return s;
}

// The cascade stops when no tag is left: no start, or no '>' behind the first one.
void CheckStopped(const std::string& out, bool paragraphs) {
  std::size_t first;
  if (paragraphs) {
    if (out.find("<p") == std::string::npos) return;
    first = reference::Upper(out).find("<P");
  } else {
    first = out.find('<');
  }
  if (first != std::string::npos) FUZZ_CHECK(out.find('>', first) == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view s(reinterpret_cast<const char*>(data), size);

  const std::string text = html::HTML2Text(s);
  const std::string paragraphs = html::TagCascade(s, true);
  const std::string tags = html::TagCascade(s, false);
  CheckStopped(paragraphs, true);
  CheckStopped(tags, false);

  if (size <= kReferenceLimit) {
    FUZZ_CHECK(text == reference::HTML2Text(std::string(s)));
    FUZZ_CHECK(paragraphs == SlowCascade(std::string(s), true));
    FUZZ_CHECK(tags == SlowCascade(std::string(s), false));

    // Marks cut from the input itself: the first byte gives their lengths.
    if (size >= 3) {
      const std::size_t a = 1 + (data[0] & 3), b = 1 + ((data[0] >> 2) & 3);
      const bool include = data[0] & 16;
      if (1 + a + b <= size) {
        const std::string_view startMark = s.substr(1, a), endMark = s.substr(1 + a, b);
        const std::string_view rest = s.substr(1 + a + b);
        FUZZ_CHECK(html::TextBetween(rest, startMark, endMark, include) ==
                   reference::TextBetween(rest, startMark, endMark, include));
        const std::size_t from = data[0] >> 5;
        FUZZ_CHECK(html::InStr(from, rest, startMark) == reference::InStr(from, rest, startMark));
        FUZZ_CHECK(html::Mid(rest, from) == reference::Mid(rest, from));
      }
    }
  }
  return 0;
}
