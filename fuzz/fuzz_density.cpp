// Feeds any bytes through the word scan, twice as two presses of Begin would, with a common-word
// list cut from the input. Inputs up to 2 KB are compared row for row with the slow
// transcription of the scan; every input's report must hold no tag that a page put there.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Density.h"
#include "FuzzCheck.h"
#include "Report.h"
#include "SlowScan.h"

namespace {

constexpr std::size_t kReferenceLimit = 2048;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view s(reinterpret_cast<const char*>(data), size);
  // The first line, when there is one, is the common-word list, words split at '|'.
  std::vector<std::string> common;
  if (const std::size_t eol = s.find('\n'); eol != std::string_view::npos && eol < 64) {
    std::string_view list = s.substr(0, eol);
    for (std::size_t at = 0; at <= list.size();) {
      std::size_t bar = list.find('|', at);
      if (bar == std::string_view::npos) bar = list.size();
      common.emplace_back(list.substr(at, bar - at));
      at = bar + 1;
    }
    s.remove_prefix(eol + 1);
  }

  density::Page page = density::LoadPage(std::string(s));
  std::string slowSource = page.source;
  density::Rows slow;
  for (int begin = 0; begin < 2; ++begin) {
    density::Scan(page, common);
    for (std::size_t i = 1; i < page.rows.size(); ++i)
      FUZZ_CHECK(page.rows[i - 1].count >= page.rows[i].count);
    if (size <= kReferenceLimit) {
      slowscan::Scan(slowSource, page.title, common, slow);
      FUZZ_CHECK(page.rows == slow);
    }
  }

  // Between the fixed head and tail the report holds only the rows' own tags.
  const std::string report = density::BuildReport(page.title, page.title, page.rows);
  const std::size_t body = report.find("</tr>\r\n") + 7;
  std::size_t tags = 0;
  for (std::size_t i = body; i < report.size(); ++i) tags += report[i] == '<';
  FUZZ_CHECK(tags == 10 * page.rows.size() + 3);
  return 0;
}
