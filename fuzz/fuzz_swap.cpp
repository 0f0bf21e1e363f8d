// Feeds any bytes through the replacement of a block of text in a file: the first two bytes give
// the lengths of the find and replace texts, which follow, and the rest is the file. Inputs up to
// 2 KB are compared with the slow transcription of the loop on the CR LF working text, except
// where a lone CR and a lone LF both occur (there the file's kept bytes rule instead). Every
// input is also replaced keeping only a few bytes of the result, which must give the same bytes.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "SlowSwap.h"
#include "Swap.h"

namespace {

constexpr std::size_t kReferenceLimit = 2048;

bool LoneBreaksOfBothKinds(std::string_view s) {
  bool cr = false, lf = false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) cr = true;
    if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) lf = true;
  }
  return cr && lf;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t findLength = 1 + data[0] % 8, replaceLength = data[1] % 9;
  if (size < 2 + findLength + replaceLength) return 0;
  const std::string_view all(reinterpret_cast<const char*>(data), size);
  const std::string_view find = all.substr(2, findLength);
  const std::string_view replace = all.substr(2 + findLength, replaceLength);
  const std::string_view file = all.substr(2 + findLength + replaceLength);

  swapcore::Replaced fast;
  try {
    fast = swapcore::ReplaceAll(file, find, replace);
  } catch (const swapcore::RunawayReplace&) {
    return 0;
  }
  // A window of a few bytes moves on and falls back to keeping everything; the bytes agree.
  const swapcore::Replaced narrow = swapcore::ReplaceAll(file, find, replace, 1);
  FUZZ_CHECK(narrow.count == fast.count && narrow.bytes == fast.bytes);
  if (file.size() > kReferenceLimit || LoneBreaksOfBothKinds(file)) return 0;
  const std::string wFind = slowswap::WorkingText(find), wReplace = slowswap::WorkingText(replace);
  std::optional<slowswap::Result> slow;
  if (wReplace.find(wFind) != std::string::npos)
    slow = slowswap::Once(file, find, replace);
  else
    slow = slowswap::Loop(file, find, replace, 20000);
  if (!slow) return 0;
  FUZZ_CHECK(fast.count == slow->count);
  FUZZ_CHECK(slowswap::WorkingText(fast.count ? fast.bytes : std::string(file)) == slow->text);
  return 0;
}
