// A small hand-made site, as a crawl of a folder would leave it: four pages, one missing, an
// outside address that redirects, one skipped, and titles and descriptions that break the rules.
#pragma once

#include "Audit.h"

#include <ostream>

namespace sitecheck {

// Failures show the values.
inline void PrintTo(const FoundLink& link, std::ostream* out) {
  *out << '{' << link.target << ' ' << int(link.kind) << '}';
}
// Google Test looks for PrintTo overloads in the value's own namespace, so a failed EXPECT_EQ on a
// vector of Count prints each row's text, count and density.
inline void PrintTo(const Count& count, std::ostream* out) {
  *out << '{' << count.text << ' ' << count.count << ' ' << count.density << '}';
}

}  // namespace sitecheck

namespace sitecheck::fixture {

// Sets only the fields the page rules read. Other facts, such as images without alt, keep their
// defaults, and SmallSite sets them afterwards on the returned page.
inline PageReport Page(std::string address, int status, std::string title, std::string description,
                       int h1, std::vector<std::string> linksOut) {
  PageReport page;
  page.address = std::move(address);
  page.status = status;
  page.facts.title = std::move(title);
  page.facts.description = std::move(description);
  page.facts.h1Count = h1;
  page.linksOut = std::move(linksOut);
  return page;
}

// The defaults give a plain checked link with no error, no redirect and no skip, so each entry
// passes only the trailing arguments its case needs.
inline LinkStatus Link(std::string target, bool internal, int status, std::string error = {},
                       std::string redirect = {}, bool skipped = false) {
  LinkStatus link;
  link.target = std::move(target);
  link.internal = internal;
  link.status = status;
  link.error = std::move(error);
  link.redirect = std::move(redirect);
  link.skipped = skipped;
  return link;
}

// 61 and 60 characters of two bytes each: the limit counts characters, not bytes.
inline std::string Repeat(std::string_view piece, int times) {
  std::string out;
  for (int k = 0; k < times; ++k) out += piece;
  return out;
}

// Tests reach pages by index, so this order is fixed: 0 index, 1 about, 2 long, 3 the 404 page
// gone.html, 4 fine.html.
inline SiteReport SmallSite() {
  SiteReport site;
  site.start = "/srv/site";
  site.folder = true;
  site.pages.push_back(Page("index.html", 200, "Home", "Welcome", 1,
                            {"about.html", "missing.html", "gone.html", "http://example.org/old",
                             "http://example.net/", "index.html#top"}));
  site.pages.push_back(Page("about.html", 200, "Home", "", 0,
                            {"index.html", "missing.html", "about.html"}));
  site.pages[1].facts.imagesWithoutAlt = 2;
  // 61 two-byte pieces put the title one character over 60. The 161 single-byte pieces put the
  // description one over 160.
  site.pages.push_back(Page("long.html", 200, Repeat("\xC3\xA9", 61),
                            Repeat("d", 161), 2, {"about.html#team"}));
  site.pages.back().facts.imagesWithoutAlt = 1;
  site.pages.push_back(Page("gone.html", 404, "", "", 0, {}));
  site.pages.push_back(Page("fine.html", 200, Repeat("\xC3\xA9", 60), "Fine <page>", 1,
                            {"long.html"}));
  // The table is keyed by target, and index.html#top and about.html#team are rows of their own.
  // Only the second carries a fragment error, so only long.html gets that broken link.
  for (LinkStatus link : {Link("about.html", true, 200), Link("index.html", true, 200),
                          Link("index.html#top", true, 200), Link("long.html", true, 200),
                          Link("missing.html", true, 404), Link("gone.html", true, 404),
                          Link("about.html#team", true, 200, "missing fragment #team"),
                          Link("http://example.org/old", false, 200, {}, "http://example.org/new"),
                          Link("http://example.net/", false, 0, "timed out"),
                          Link("http://example.com/", false, 0, {}, {}, true)})
    site.links.emplace(link.target, link);
  return site;
}

}  // namespace sitecheck::fixture
