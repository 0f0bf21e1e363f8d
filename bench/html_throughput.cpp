// Times the pieces of lib/html on documents held in memory: the parser (lines split, then
// Parse) and the conversion with its two tag cascades. Prints one JSON object of medians.
//
// Usage: html_throughput_driver [--runs N] FILE...   (each file is one document)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "HTMLLinkParser.h"
#include "UHTML2Text.h"

namespace {

// Reads the whole file as bytes; a path that cannot be opened prints a message and exits with
// status 1, so no timing starts on a bad argument.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "html_throughput_driver: %s: cannot read\n", path);
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs f `runs` times, timing each with the steady clock, and returns the middle of the sorted
// times, index size/2: with 4 runs that is t[2], the upper of the two middle values. main keeps
// runs at 1 or more, so t is never empty.
template <typename F>
double Median(int runs, F&& f) {
  std::vector<double> t;
  for (int r = 0; r < runs; ++r) {
    auto start = std::chrono::steady_clock::now();
    f();
    t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(t.begin(), t.end());
  return t[t.size() / 2];
}

// Each timed step stores a size of its result here, so that the result is read.
volatile std::size_t sink;

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  std::vector<std::string> docs;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // A non-numeric count gives atoi 0, raised to 1; a "--runs" with nothing after it is read as a
    // file name.
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      docs.push_back(ReadFile(argv[i]));
  }
  if (docs.empty()) {
    std::fprintf(stderr, "usage: html_throughput_driver [--runs N] FILE...\n");
    return 2;
  }
  std::size_t bytes = 0;
  for (const auto& d : docs) bytes += d.size();

  html::THTMLLinkParser parser;
  const double split = Median(runs, [&] {
    for (const auto& d : docs) parser.SetText(d);
    sink = parser.HTML.size();
  });
  // The split lines are captured once here, so that the parse timing starts from ready lines.
  std::vector<html::TStringList> lines;
  for (const auto& d : docs) {
    parser.SetText(d);
    lines.push_back(parser.HTML);
  }
  const double parse = Median(runs, [&] {
    for (const auto& l : lines) {
      parser.HTML = l;
      parser.Parse();
      sink = parser.Parsed.Hyperlinks.size();
    }
  });
  // Times the line-list assignment alone; the output subtracts it from parse, so parse reports
  // Parse itself, and max(0.0, ...) keeps timing noise from printing a negative value.
  const double copyLines = Median(runs, [&] {
    for (const auto& l : lines) {
      parser.HTML = l;
      sink = parser.HTML.size();
    }
  });
  const double text = Median(runs, [&] {
    for (const auto& d : docs) sink = html::HTML2Text(d).size();
  });
  const double paragraphs = Median(runs, [&] {
    for (const auto& d : docs) sink = html::TagCascade(d, true).size();
  });
  const double tags = Median(runs, [&] {
    for (const auto& d : docs) sink = html::TagCascade(d, false).size();
  });
  std::printf(
      "{\"bytes\":%zu,\"documents\":%zu,\"runs\":%d,\"split\":%.6f,\"parse\":%.6f,"
      "\"text\":%.6f,\"paragraph_cascade\":%.6f,\"tag_cascade\":%.6f}\n",
      bytes, docs.size(), runs, split, std::max(0.0, parse - copyLines), text, paragraphs, tags);
}
