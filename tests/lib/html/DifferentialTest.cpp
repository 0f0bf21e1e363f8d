// The one-pass routines against slow, direct transcriptions of their rules, on seeded random
// documents and on real pages read from beside the repository.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "HTMLLinkParser.h"
#include "SlowParser.h"
#include "SlowReference.h"
#include "TestSupport.h"
#include "UHTML2Text.h"

namespace {

// Real pages larger than this skip the slow conversion (it rescans the page once per distinct
// tag); the parser is compared on every page of the sample.
constexpr std::size_t kSlowConversionLimit = 96 * 1024;
// Every n-th page of the Python documentation, so the slow walks stay within a minute.
constexpr std::size_t kPythonDocStride = 12;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

using Log = std::vector<reference::SlowEvent>;

void Listen(html::THTMLLinkParser& p, Log& log) {
  p.OnFoundText = [&](html::THTMLLinkParser&, const std::string& t) { log.push_back({"text", t}); };
  p.OnFoundTag = [&](html::THTMLLinkParser&, const std::string& t) { log.push_back({"tag", t}); };
  p.OnFoundComment = [&](html::THTMLLinkParser&, const std::string& t) { log.push_back({"comment", t}); };
  p.OnFoundHyperlink = [&](html::THTMLLinkParser&, const std::string& t) { log.push_back({"link", t}); };
}

std::string Show(const Log& log) {
  std::string out;
  for (const auto& e : log) out += e.kind + ":" + e.value + "\n";
  return out;
}

// Returns false after the first difference so that one broken rule does not flood the output.
// With doc, the lines come from the parser's own split of the text; otherwise they are given.
bool SameParse(const std::string& doc, const std::string& label,
               const std::vector<std::string>* givenLines = nullptr) {
  SCOPED_TRACE(label);
  reference::SlowParser slow;
  slow.Lines = givenLines ? *givenLines : SplitLines(doc);
  slow.onParsing = true;
  slow.Parse();
  const std::string want = htmltest::Describe(slow.Parsed);

  html::THTMLLinkParser fast;
  if (givenLines) {
    fast.SetHTML(*givenLines);
  } else {
    fast.SetText(doc);
    EXPECT_EQ(fast.HTML, slow.Lines);
  }
  Log log;
  Listen(fast, log);
  fast.Parse();
  EXPECT_EQ(htmltest::Describe(fast.Parsed), want);
  EXPECT_EQ(Show(log), Show(slow.Log));

  // Listening to progress walks every character; nothing else may change.
  Log logWithProgress;
  std::vector<std::pair<long long, long long>> progress;
  Listen(fast, logWithProgress);
  fast.OnParsing = [&](html::THTMLLinkParser&, long long lines, long long total) {
    progress.emplace_back(lines, total);
  };
  fast.Parse();
  EXPECT_EQ(htmltest::Describe(fast.Parsed), want);
  EXPECT_EQ(Show(logWithProgress), Show(slow.Log));
  EXPECT_TRUE(progress == slow.Parsing) << progress.size() << " progress events, expected " << slow.Parsing.size();

  html::THTMLLinkParser silent;
  silent.SetHTML(slow.Lines);
  silent.Parse();
  EXPECT_EQ(htmltest::Describe(silent.Parsed), want);

  // The walks over the text itself: the whole result, and the title alone.
  if (!givenLines) {
    std::string inPlace = doc, titleOnly = doc;
    html::THTMLLinkParser whole;
    whole.ParseInPlace(inPlace);
    EXPECT_EQ(htmltest::Describe(whole.Parsed), want);
    EXPECT_EQ(html::THTMLLinkParser().FindTitle(titleOnly), slow.Parsed.Title);
    EXPECT_EQ(titleOnly, inPlace);
  }
  return !testing::Test::HasFailure();
}

bool SameConversion(const std::string& doc, const std::string& label) {
  SCOPED_TRACE(label);
  EXPECT_EQ(html::HTML2Text(doc), reference::HTML2Text(doc));
  EXPECT_EQ(html::TagCascade(doc, true), reference::ParagraphLoop(doc));
  EXPECT_EQ(html::TagCascade(doc, false), reference::TagLoop(doc));
  return !testing::Test::HasFailure();
}

std::string Printable(const std::string& s) {
  std::string out;
  for (unsigned char c : s) {
    if (c >= 32 && c < 127 && c != '\\') {
      out += char(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// HTML_DIFF_DOCUMENTS raises the count for a deeper run by hand.
int Documents() {
  const char* env = std::getenv("HTML_DIFF_DOCUMENTS");
  return env ? std::atoi(env) : 4000;
}

TEST(Differential, ParserOnGeneratedDocuments) {
  std::mt19937_64 rng(20240611);
  for (int i = 0, n = Documents(); i < n; ++i) {
    const std::string doc = htmltest::GenerateDocument(rng);
    if (!SameParse(doc, "document " + std::to_string(i) + ": " + Printable(doc))) break;
  }
}

// Lines cut anywhere, empty ones among them, with line breaks left inside: the walk glues them
// and numbers them for progress.
TEST(Differential, ParserOnLinesCutAnywhere) {
  std::mt19937_64 rng(20240614);
  for (int i = 0, n = Documents(); i < n; ++i) {
    const std::string doc = htmltest::GenerateDocument(rng);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < doc.size() || lines.empty();) {
      const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 12)(rng);
      lines.push_back(doc.substr(std::min(at, doc.size()), length));
      at += length;
    }
    if (!SameParse(doc, "document " + std::to_string(i) + ": " + Printable(doc), &lines)) break;
  }
}

TEST(Differential, ConversionOnGeneratedDocuments) {
  std::mt19937_64 rng(20240612);
  for (int i = 0, n = Documents(); i < n; ++i) {
    const std::string doc = htmltest::GenerateDocument(rng);
    if (!SameConversion(doc, "document " + std::to_string(i) + ": " + Printable(doc))) break;
  }
}

TEST(Differential, ConversionOnTinyAlphabet) {
  std::mt19937_64 rng(20240613);
  for (int i = 0, n = Documents(); i < n; ++i) {
    const std::string doc = htmltest::GenerateTinyDocument(rng);
    if (!SameConversion(doc, "document " + std::to_string(i) + ": " + Printable(doc))) break;
  }
}

void CompareOnPages(const std::vector<std::filesystem::path>& pages, std::size_t stride) {
  std::size_t parsed = 0, converted = 0;
  for (std::size_t i = 0; i < pages.size(); i += stride) {
    const std::string doc = htmltest::ReadFile(pages[i]);
    if (!SameParse(doc, pages[i].string())) break;
    ++parsed;
    if (doc.size() > kSlowConversionLimit) continue;
    if (!SameConversion(doc, pages[i].string())) break;
    ++converted;
  }
  std::cout << parsed << " pages parsed, " << converted << " converted, of " << pages.size() << "\n";
}

TEST(Differential, RealPagesOfTheCorpus) {
  const auto pages = htmltest::CorpusPages();
  if (pages.empty()) GTEST_SKIP() << "no pages under " << htmltest::CorpusDir();
  CompareOnPages(pages, 1);
}

TEST(Differential, RealPagesOfThePythonDocumentation) {
  const auto pages = htmltest::PythonDocPages();
  if (pages.empty()) GTEST_SKIP() << "no pages under " << htmltest::PythonDocDir();
  CompareOnPages(pages, kPythonDocStride);
}

}  // namespace
