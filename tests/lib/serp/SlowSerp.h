#pragma once
// Step-by-step transcriptions of the meta cut and the keyword colouring, written for
// plainness, not speed: the text is really cut after each tag and the box really masked,
// character by character. The differential tests hold the fast ones to them.
#include <string>
#include <vector>

#include "SplitFields.h"
#include "Serp.h"

namespace slowserp {

inline bool ContainsAt(const std::string& s, std::size_t at, const std::string& part) {
  if (at + part.size() > s.size()) return false;
  for (std::size_t k = 0; k < part.size(); ++k)
    if (s[at + k] != part[k]) return false;
  return true;
}

inline bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

inline serp::MetaTags ExtractMetaTags(std::string s) {
  serp::MetaTags out;
  for (;;) {
    if (!Contains(s, "meta")) break;
    std::size_t open = 0;
    while (open < s.size() && s[open] != '<') ++open;
    if (open == s.size()) break;
    std::size_t close = open + 1;
    while (close < s.size() && s[close] != '>') ++close;
    if (close == s.size()) break;
    const std::string tag = s.substr(open, close - open + 1);
    if (Contains(tag, "meta")) out.tags.push_back(tag);
    s.erase(open, close - open + 1);
  }
  out.rest = s;
  return out;
}

inline std::vector<serp::Span> KeywordSpans(const std::string& box, const std::string& phrase) {
  std::vector<std::string> keywords;
  fields::SplitFields(' ', phrase, keywords);
  std::string work = box;
  std::vector<serp::Span> spans;
  for (const std::string& keyword : keywords) {
    if (keyword.empty()) continue;
    std::size_t resume = 0;
    for (;;) {
      std::size_t p = resume;
      while (p + keyword.size() <= work.size() && !ContainsAt(work, p, keyword)) ++p;
      if (p + keyword.size() > work.size()) break;
      for (std::size_t k = 0; k < keyword.size(); ++k) work[p + k] = '#';
      spans.push_back({p, keyword.size()});
      resume = p + keyword.size();
    }
  }
  return spans;
}

}  // namespace slowserp
