// Times sitecheck::Examine, one page's facts, on pages held in memory: each file given, and a
// generated page of about 10 KB. Prints microseconds per page (median of the runs), of the
// thread's processor time, so that other work on shared cores does not count.
//
// Usage: sitecheck_examine [--runs N] [FILE...]
#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Audit.h"

namespace {

std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "sitecheck_examine: %s: cannot read\n", path);
    std::exit(1);
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A plain site page: head with title and meta, navigation, paragraphs of ordinary words.
std::string GeneratedPage() {
  static const char* const words[] = {"garden", "tools", "for", "the", "small", "plot", "and",
                                      "balcony", "water", "seeds", "spring", "soil", "light",
                                      "pots", "grow", "herbs", "every", "week", "fresh", "with"};
  std::string page =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Garden tools for small "
      "plots</title>\n<meta name=\"description\" content=\"Tools and seeds for the balcony\">\n"
      "<meta name=\"keywords\" content=\"garden, tools\"></head>\n<body>\n<nav>";
  for (int k = 0; k < 12; ++k)
    page += "<a href=\"/section" + std::to_string(k) + ".html\">Section " + std::to_string(k) +
            "</a> ";
  page += "</nav>\n<h1 id=\"top\">Garden tools</h1>\n";
  // A fixed seed for a linear congruential step, so that every run builds the same page; (seed >>
  // 16) % 20 picks one of the 20 words.
  unsigned seed = 7;
  // The size is checked only between paragraphs, so the page ends somewhat past 10000 bytes before
  // the closing tags.
  while (page.size() < 10000) {
    page += "<p class=\"text\">";
    for (int w = 0; w < 40; ++w) {
      seed = seed * 1103515245u + 12345u;
      page += words[(seed >> 16) % 20];
      // Words 9, 18, 27 and 36 of each paragraph (w = 8, 17, 26, 35) end with a full stop, giving
      // sentences of nine words.
      page += w % 9 == 8 ? ". " : " ";
    }
    // The target name follows the page size modulo 97, so links differ from paragraph to
    // paragraph.
    page += "<a href=\"page" + std::to_string(page.size() % 97) + ".html#part\">more</a>";
    page += " <img src=\"pic.jpg\" alt=\"a pot\"></p>\n";
  }
  page += "</body></html>\n";
  return page;
}

volatile std::size_t sink;

// Processor time of the calling thread, seconds and nanoseconds joined into microseconds.
double CpuMicros() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e6 + double(t.tv_nsec) / 1e3;
}

// Each run times all pages together; the median run, index size/2 of the sorted totals, is divided
// by the page count. main passes either the single generated page or a non-empty file list, and
// runs of at least 1.
double MicrosPerPage(const std::vector<std::string>& pages, int runs) {
  // Fetched once, outside the timed loop, and passed to every Examine call.
  const std::vector<std::string>& common = density::DesignCommonWords();
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    const double start = CpuMicros();
    // Adding into sink reads each result, so that the calls to Examine are not dropped.
    for (const std::string& page : pages) sink = sink + sitecheck::Examine(page, common).links.size();
    times.push_back(CpuMicros() - start);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2] / double(pages.size());
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 21;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--runs" && i + 1 < argc)
      runs = std::max(1, std::atoi(argv[++i]));
    else
      files.push_back(ReadFile(argv[i]));
  }
  // The generated page is timed on every run of the program, with or without files.
  const std::vector<std::string> generated{GeneratedPage()};
  std::printf("generated page (%zu bytes): %.1f us/page\n", generated[0].size(),
              MicrosPerPage(generated, runs));
  if (!files.empty()) {
    std::size_t bytes = 0;
    for (const std::string& f : files) bytes += f.size();
    // The average size is a whole-number division, so it is rounded down.
    std::printf("%zu files (%zu bytes on average): %.1f us/page\n", files.size(),
                bytes / files.size(), MicrosPerPage(files, runs));
  }
  return 0;
}
