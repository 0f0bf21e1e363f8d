#include "Audit.h"

namespace sitecheck {

namespace {

// Past this many distinct rows in one table the rows counted once are dropped: a site's
// vocabulary of single words stays far below it, its pairs and triples may not.
constexpr std::size_t kSumsLimit = 2'000'000;

void AddRows(std::unordered_map<std::string, std::int64_t>& sums, density::Rows& rows,
             bool& pruned) {
  for (density::Row& row : rows) sums[std::move(row.word)] += row.count;
  density::Rows().swap(rows);
  if (sums.size() <= kSumsLimit) return;
  std::erase_if(sums, [](const auto& entry) { return entry.second <= 1; });
  pruned = true;
}

}  // namespace

void Tally(SiteReport& site, PageFacts& facts) {
  AddRows(site.sums.words, facts.allWords, site.sums.pruned);
  AddRows(site.sums.pairs, facts.allPairs, site.sums.pruned);
  AddRows(site.sums.triples, facts.allTriples, site.sums.pruned);
}

void Summarize(SiteReport&) {}

}  // namespace sitecheck
