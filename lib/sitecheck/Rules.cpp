/*
 * Turns crawled pages into a site summary and keeps site-wide counts of words, word pairs and word
 * triples. Tally moves each page's frequency rows into three RowSums tables. These are
 * open-addressing hash tables whose slots hold a hash tag and a 1-based position in a row vector,
 * so equal texts from different pages merge into one count. Summarize first empties the lists it
 * fills and finds duplicate titles and descriptions, because the per-page checks look those up. It
 * then walks the pages once to list problems, broken links and links between pages, and ends with
 * status counts, orphans and the most frequent rows.
 */
#include <algorithm>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "Audit.h"

namespace sitecheck {

namespace {

// Past this many distinct rows in one table the rows counted once are dropped: a site's
// vocabulary of single words stays far below it, its pairs and triples may not.
constexpr std::size_t kSumsLimit = 2'000'000;

}  // namespace

// Mixes the text eight bytes at a time with multiply and xor-shift rounds, seeded with the length.
// The last 0 to 7 bytes go into a zeroed word. Add takes the low bits as the start slot and the
// high 32 bits as the slot's tag.
std::uint64_t RowSums::HashOf(std::string_view text) {
  std::uint64_t h = 0x9E3779B97F4A7C15ull ^ text.size();
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) {
    std::uint64_t v;
    std::memcpy(&v, text.data() + i, 8);
    h = (h ^ v) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, text.data() + i, text.size() - i);
  h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
  h ^= h >> 29;
  h *= 0x9E3779B97F4A7C15ull;
  return h ^ (h >> 32);
}

namespace {

// Moves up to `most` rows into sums. The hash of the next row is computed one step ahead so its
// slot can be prefetched while the current row is added.
void AddRows(RowSums& sums, density::Rows& rows, bool& pruned,
             std::size_t most = std::numeric_limits<std::size_t>::max()) {
  // The rows come most frequent first.
  const std::size_t n = std::min(rows.size(), most);
  std::uint64_t hash = n ? RowSums::HashOf(rows[0].word) : 0;
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint64_t next = r + 1 < n ? RowSums::HashOf(rows[r + 1].word) : 0;
    if (r + 1 < n) sums.Prefetch(next);
    // The row's text is moved out; rows is discarded right after the loop, so the emptied strings
    // are never read.
    sums.Add(std::move(rows[r].word), rows[r].count, hash);
    hash = next;
  }
  // Swapping with an empty vector releases the page's row storage, which clear would keep.
  density::Rows().swap(rows);
  // The limit is checked once per page, so the table may pass it during one call. After pruning, a
  // text counted once that turns up again starts from its new count.
  if (sums.Size() <= kSumsLimit) return;
  sums.DropSingles();
  pruned = true;
}

}  // namespace

// Linear probing. Grow keeps the table at most half full, so the probe always reaches an empty
// slot and stops. The first call finds no slots and grows to 1024. Example: with 1024 slots,
// adding the 513th row gives 513*2 > 1024, so the table doubles first. An equal text adds its
// count to the existing row. The tag check skips most string comparisons.
void RowSums::Add(std::string&& text, std::int64_t count, std::uint64_t hash) {
  if ((rows_.size() + 1) * 2 > slots_.size()) Grow();
  const auto tag = static_cast<std::uint32_t>(hash >> 32);
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots_[i];
    if (slot.place == 0) {
      // place is the row's index plus one, so place 0 marks an empty slot.
      slot = {tag, static_cast<std::uint32_t>(rows_.size() + 1)};
      rows_.push_back({std::move(text), count});
      return;
    }
    if (slot.tag == tag && rows_[slot.place - 1].word == text) {
      rows_[slot.place - 1].count += count;
      return;
    }
  }
}

// Capacity stays a power of two, so `& mask` wraps the probe. Hashes are not stored, so every row
// is rehashed from its text. Rows are already distinct, so reinsertion needs no text comparison.
void RowSums::Grow() {
  std::size_t capacity = std::max<std::size_t>(1024, slots_.size() * 2);
  while (capacity < (rows_.size() + 1) * 2) capacity *= 2;
  slots_.assign(capacity, Slot{});
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    const std::uint64_t hash = HashOf(rows_[r].word);
    std::size_t i = hash & mask;
    while (slots_[i].place != 0) i = (i + 1) & mask;
    slots_[i] = {static_cast<std::uint32_t>(hash >> 32), static_cast<std::uint32_t>(r + 1)};
  }
}

// Erasing shifts rows, which changes their positions. The slots are therefore cleared and rebuilt.
// Because they start from empty, Grow sizes the table from 1024 up to fit the remaining rows,
// which can shrink it.
void RowSums::DropSingles() {
  std::erase_if(rows_, [](const density::Row& row) { return row.count <= 1; });
  slots_.clear();
  Grow();
}

// Keys are views of site.links' keys and stay valid only while site.links is not changed.
std::unordered_map<std::string_view, const LinkStatus*> IndexLinks(const SiteReport& site) {
  std::unordered_map<std::string_view, const LinkStatus*> index;
  index.reserve(site.links.size());
  for (const auto& [target, link] : site.links) index.emplace(target, &link);
  return index;
}

// Pairs and triples are limited to the first kPhrasesPerPage rows of each page; single words are
// not limited.
void Tally(SiteReport& site, PageFacts& facts) {
  AddRows(site.sums.words, facts.allWords, site.sums.pruned);
  AddRows(site.sums.pairs, facts.allPairs, site.sums.pruned, kPhrasesPerPage);
  AddRows(site.sums.triples, facts.allTriples, site.sums.pruned, kPhrasesPerPage);
}

namespace {

// Characters of UTF-8 text: every byte that does not continue a sequence.
std::size_t Characters(std::string_view text) {
  std::size_t n = 0;
  // Counts each byte that is not of the form 10xxxxxx. Example: "é" is two bytes, C3 A9, and
  // counts as 1.
  for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

std::string_view WithoutFragment(std::string_view target) {
  // "a.html#top" gives "a.html". Without '#', find returns npos and the whole text is kept.
  return target.substr(0, target.find('#'));
}

// Only pages answered with 200 and no error get content checks and take part in duplicate finding.
bool Examined(const PageReport& page) { return page.status == 200 && page.error.empty(); }

// Sorts pointers rather than rows so no strings are copied, and orders only the first kTopCount.
// Each share is a percentage of the site's total words, also for pairs and triples. Example: count
// 5 of 200 words gives 2.5; a zero total gives 0.
std::vector<Count> TopOfSums(const RowSums& sums, std::int64_t words) {
  const density::Rows& rows = sums.Rows();
  std::vector<const density::Row*> all;
  all.reserve(rows.size());
  for (const density::Row& row : rows) all.push_back(&row);
  const std::size_t n = std::min(all.size(), kTopCount);
  // Equal counts in alphabetical order, so that a report does not depend on the pages' order.
  std::partial_sort(all.begin(), all.begin() + std::ptrdiff_t(n), all.end(),
                    [](const density::Row* a, const density::Row* b) {
                      return a->count != b->count ? a->count > b->count : a->word < b->word;
                    });
  std::vector<Count> top;
  for (std::size_t k = 0; k < n; ++k)
    top.push_back({all[k]->word, all[k]->count,
                   words > 0 ? double(all[k]->count) * 100.0 / double(words) : 0.0});
  return top;
}

// The member pointer selects title or description. std::map keeps the values sorted, and each
// value lists its pages in site order.
void FindDuplicates(const SiteReport& site, std::string PageFacts::*field,
                    std::map<std::string, std::vector<std::string>>& duplicates) {
  std::map<std::string, std::vector<std::string>> byValue;
  for (const PageReport& page : site.pages)
    if (Examined(page) && !(page.facts.*field).empty())
      byValue[page.facts.*field].push_back(page.address);
  for (auto& [value, pages] : byValue)
    if (pages.size() > 1) duplicates.emplace(value, std::move(pages));
}

}  // namespace

// Duplicates come first because the per-page loop asks whether a title or description is in them.
void Summarize(SiteReport& site) {
  site.brokenLinks.clear();
  site.redirects.clear();
  site.duplicateTitles.clear();
  site.duplicateDescriptions.clear();
  site.orphans.clear();
  site.statusCounts.clear();

  FindDuplicates(site, &PageFacts::title, site.duplicateTitles);
  FindDuplicates(site, &PageFacts::description, site.duplicateDescriptions);

  // Views of the pages' addresses, which stay put while the pages are summarized.
  std::unordered_set<std::string_view> pageAddresses;
  pageAddresses.reserve(site.pages.size());
  for (const PageReport& page : site.pages) pageAddresses.insert(page.address);

  // A page is linked when another page's link leads to it (a folder's links may be written
  // as the file's path, which ends in the page's relative path).
  std::unordered_set<std::string_view> linked;
  // Tries the target without its fragment, then each suffix after a slash. Example: target
  // "/site/blog/post.html" and page "blog/post.html". The suffix after the first slash,
  // "site/blog/post.html", is not found; the next one, "blog/post.html", is. The set stores the
  // page's own view, not the target's.
  const auto markLinked = [&](std::string_view target) {
    target = WithoutFragment(target);
    if (const auto it = pageAddresses.find(target); it != pageAddresses.end()) {
      linked.insert(*it);
      return;
    }
    for (std::size_t slash = target.find('/'); slash != std::string_view::npos;
         slash = target.find('/', slash + 1))
      if (const auto it = pageAddresses.find(target.substr(slash + 1)); it != pageAddresses.end()) {
        linked.insert(*it);
        return;
      }
  };

  const auto links = IndexLinks(site);
  for (PageReport& page : site.pages) {
    page.problems.clear();
    ++site.statusCounts[page.status];
    // The page's redirect is stored under its address. Later link redirects with the same key do
    // not replace it, since they use emplace.
    if (!page.redirect.empty()) site.redirects[page.address] = page.redirect;
    if (!page.error.empty()) {
      page.problems.push_back(page.error);
    } else if (page.status != 200 && !(page.status >= 300 && page.status < 400)) {
      page.problems.push_back("status " + std::to_string(page.status));
    }
    if (Examined(page)) {
      const PageFacts& f = page.facts;
      if (f.title.empty())
        page.problems.push_back("title missing");
      else if (site.duplicateTitles.count(f.title))
        page.problems.push_back("title duplicate");
      // Length is counted in UTF-8 characters, so multibyte letters count once.
      if (Characters(f.title) > kTitleLimit)
        page.problems.push_back("title longer than " + std::to_string(kTitleLimit) +
                                " characters");
      if (f.description.empty())
        page.problems.push_back("description missing");
      else if (site.duplicateDescriptions.count(f.description))
        page.problems.push_back("description duplicate");
      if (Characters(f.description) > kDescriptionLimit)
        page.problems.push_back("description longer than " + std::to_string(kDescriptionLimit) +
                                " characters");
      if (f.h1Count == 0)
        page.problems.push_back("no h1");
      else if (f.h1Count > 1)
        page.problems.push_back("more than one h1");
      // One image gets the singular wording.
      if (f.imagesWithoutAlt == 1)
        page.problems.push_back("1 image without alt");
      else if (f.imagesWithoutAlt > 1)
        page.problems.push_back(std::to_string(f.imagesWithoutAlt) + " images without alt");
    }
    for (const std::string& target : page.linksOut) {
      // A link to the page itself, ignoring fragments, does not mark the page linked.
      if (WithoutFragment(target) != WithoutFragment(page.address)) markLinked(target);
      // The lookup uses the full target, fragment included, unlike markLinked.
      const auto it = links.find(target);
      if (it == links.end() || !it->second->Broken()) continue;
      // Each occurrence is recorded, so a target linked twice on one page lists that page twice.
      site.brokenLinks[target].push_back(page.address);
      page.problems.push_back("broken link: " + target);
    }
    // Tally empties the page's rows, so a second Summarize run finds no rows left to add.
    Tally(site, page.facts);
  }

  for (const auto& [target, link] : site.links) {
    if (!link.redirect.empty()) site.redirects.emplace(target, link.redirect);
    // Site pages are counted as pages; every other address once, when it was checked.
    if (!link.skipped && !pageAddresses.count(WithoutFragment(target)))
      ++site.statusCounts[link.status];
  }

  // Orphans are looked for only in folder sites without a page list. The first page is never
  // reported.
  if (site.folder && !site.pageList)
    for (std::size_t k = 1; k < site.pages.size(); ++k)
      if (!linked.count(site.pages[k].address)) site.orphans.push_back(site.pages[k].address);

  std::int64_t words = 0;
  // The total runs over every page, examined or not.
  for (const PageReport& page : site.pages) words += page.facts.wordCount;
  site.words = TopOfSums(site.sums.words, words);
  site.pairs = TopOfSums(site.sums.pairs, words);
  site.triples = TopOfSums(site.sums.triples, words);
}

}  // namespace sitecheck
