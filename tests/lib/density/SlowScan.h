#pragma once
// The word scan as the window's steps describe it, one occurrence and one row at a time: the
// reference for the differential tests.
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "SplitFields.h"
#include "Density.h"
#include "UHTML2Text.h"

namespace slowscan {

inline std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return s;
}

// The rows of converted text.
inline void CountWords(const std::string& text, const std::vector<std::string>& common,
                       density::Rows& rows) {
  std::vector<std::string> words;
  fields::SplitFields(' ', text, words);
  for (const std::string& word : words) {
    const std::string w = Lower(word);
    bool isCommon = false;
    for (const std::string& c : common)
      if (Lower(c) == w) isCommon = true;
    if (isCommon) continue;
    bool found = false;
    for (density::Row& row : rows)
      if (row.word == w) {
        ++row.count;
        found = true;
      }
    if (!found) rows.push_back({w, 1});
  }
  // Insertion sort by count, highest first; equal counts keep their order.
  for (std::size_t i = 1; i < rows.size(); ++i)
    for (std::size_t j = i; j > 0 && rows[j - 1].count < rows[j].count; --j)
      std::swap(rows[j - 1], rows[j]);
}

// Phrases of n words: every run of n consecutive words joined by one blank, left out when its
// first or last word is common; rows in order of first appearance, then sorted as above.
// Gives the number of words.
inline std::int64_t CountPhrases(const std::string& text, int n,
                                 const std::vector<std::string>& common, density::Rows& rows) {
  std::vector<std::string> words;
  fields::SplitFields(' ', text, words);
  for (std::string& word : words) word = Lower(word);
  auto isCommon = [&](const std::string& w) {
    for (const std::string& c : common)
      if (Lower(c) == w) return true;
    return false;
  };
  // A map from phrase to row, since nearly every phrase of a page is new.
  std::map<std::string, std::size_t> where;
  for (std::size_t r = 0; r < rows.size(); ++r) where[rows[r].word] = r;
  for (std::size_t end = std::size_t(n); end <= words.size(); ++end) {
    const std::size_t begin = end - std::size_t(n);
    if (isCommon(words[begin]) || isCommon(words[end - 1])) continue;
    std::string phrase;
    for (std::size_t k = begin; k < end; ++k) phrase += (k > begin ? " " : "") + words[k];
    const auto [it, fresh] = where.emplace(phrase, rows.size());
    if (fresh)
      rows.push_back({phrase, 1});
    else
      ++rows[it->second].count;
  }
  for (std::size_t i = 1; i < rows.size(); ++i)
    for (std::size_t j = i; j > 0 && rows[j - 1].count < rows[j].count; --j)
      std::swap(rows[j - 1], rows[j]);
  return std::int64_t(words.size());
}

// The steps of a Begin up to the conversion; gives the converted text.
inline std::string Convert(std::string& source, const std::string& title) {
  for (char p : std::string_view(".,':;\"\\/|!@#$%^&*()+_=[]{}?")) {
    // Replace the first occurrence while there is one; everything in front of the last one
    // replaced is already free of it, so the search resumes there.
    std::size_t at = 0;
    while ((at = source.find(p, at)) != std::string::npos) source.replace(at, 1, " ");
  }
  // A new last line, as a text box appends one.
  if (!source.empty() && source.back() != '\n' && source.back() != '\r') source += "\r\n";
  source += title;
  source += "\r\n";
  return html::HTML2Text(source);
}

inline void Scan(std::string& source, const std::string& title,
                 const std::vector<std::string>& common, density::Rows& rows) {
  CountWords(Convert(source, title), common, rows);
}

}  // namespace slowscan
