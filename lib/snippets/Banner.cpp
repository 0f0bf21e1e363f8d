/*
 * Builds the text lines the snippets share and appends them to a caller's Lines: an install banner
 * listing numbered steps, a one-line step comment, and a hidden-script block. Counts are spelled
 * as capital words up to FIVE and written as digits beyond it.
 */
#include "Banner.h"

#include <array>

namespace snippets {

std::string InstallBodyTag(std::string_view eventAttribute) {
  return "Add the " + std::string(eventAttribute) + " event handler into the BODY tag";
}

std::string StepBodyTag(std::string_view eventAttribute) {
  return "Add this " + std::string(eventAttribute) + " event handler into the BODY tag";
}

// Example: 3 gives "THREE"; 6 and -1 give "6" and "-1".
std::string CountWord(int n) {
  static constexpr std::array<std::string_view, 6> kWords = {"ZERO",  "ONE",  "TWO",
                                                             "THREE", "FOUR", "FIVE"};
  if (n >= 0 && n < static_cast<int>(kWords.size())) return std::string(kWords[n]);
  return std::to_string(n);
}

void AppendBanner(Lines& lines, std::string_view title,
                  const std::vector<std::string>& instructions) {
  const int steps = static_cast<int>(instructions.size());
  // Exactly one instruction gives "ONE STEP"; any other count, zero included, takes "STEPS".
  lines.push_back("<!-- " + CountWord(steps) + (steps == 1 ? " STEP" : " STEPS") + " TO INSTALL " +
                  std::string(title) + ":");
  lines.emplace_back();
  for (int i = 0; i < steps; ++i) {
    std::string line = "   " + std::to_string(i + 1) + ".  " + instructions[i];
    // The closing marker goes on the last instruction only.
    if (i + 1 == steps) line += "  -->";
    lines.push_back(std::move(line));
  }
  lines.emplace_back();
}

std::string StepComment(int step, std::string_view where) {
  return "<!-- STEP " + CountWord(step) + ": " + std::string(where) + "  -->";
}

void AppendScript(Lines& lines, std::string_view startTag, const Lines& body,
                  std::string_view endComment, std::string_view endTag) {
  lines.emplace_back(startTag);
  lines.emplace_back("<!-- Begin");
  lines.insert(lines.end(), body.begin(), body.end());
  lines.emplace_back(endComment);
  lines.emplace_back(endTag);
}

// Example: 5 gives "5000"; 0 gives "0000".
std::string Milliseconds(int seconds) { return std::to_string(seconds) + "000"; }

}  // namespace snippets
