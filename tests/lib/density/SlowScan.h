#pragma once
// The word scan as the window's steps describe it, one occurrence and one row at a time: the
// reference for the differential tests.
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

inline void Scan(std::string& source, const std::string& title,
                 const std::vector<std::string>& common, density::Rows& rows) {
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
  CountWords(html::HTML2Text(source), common, rows);
}

}  // namespace slowscan
