// html_time parse|text FILE [REPEATS]: the fastest of REPEATS runs of the link parser (the
// whole file as one multi-line text) or of the HTML-to-text conversion, in seconds, for
// bench/adversarial.py.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "HTMLLinkParser.h"
#include "UHTML2Text.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s parse|text FILE [REPEATS]\n", argv[0]);
    return 2;
  }
  const std::string mode = argv[1];
  std::ifstream in(argv[2], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[2]);
    return 1;
  }
  const std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const int repeats = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1;
  double best = 1e300;
  std::size_t result = 0;
  for (int r = 0; r < repeats; ++r) {
    const auto t0 = std::chrono::steady_clock::now();
    if (mode == "parse") {
      html::THTMLLinkParser parser;
      parser.SetText(doc);
      parser.Parse();
      result = parser.Parsed.Hyperlinks.size();
    } else if (mode == "text") {
      result = html::HTML2Text(doc).size();
    } else {
      std::fprintf(stderr, "%s: unknown mode %s\n", argv[0], mode.c_str());
      return 2;
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  std::printf("%.6f %zu\n", best, result);
  return 0;
}
