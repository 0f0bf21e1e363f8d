// The hand resolution of plain links gives what QUrl gives, and leaves everything else to it.
#include <gtest/gtest.h>

#include <QUrl>

#include <string>

#include "PlainLinks.h"

namespace {

using sitecheck::PlainBaseOf;
using sitecheck::ResolvePlain;

// What the crawl makes of a link through QUrl: resolved, fragment apart, dots of the path resolved.
std::string ByQUrl(const std::string& base, const std::string& link) {
  // The link is trimmed, then resolved against the base. The fragment is then dropped and "." and
  // ".." segments are resolved. FullyEncoded gives a string form that can be compared with the
  // hand result.
  const QUrl url = QUrl(QString::fromStdString(base))
                       .resolved(QUrl(QString::fromStdString(link).trimmed()))
                       .adjusted(QUrl::RemoveFragment | QUrl::NormalizePathSegments);
  return url.toString(QUrl::FullyEncoded).toStdString();
}

TEST(PlainLinksTest, PlainLinksResolveAsQUrlDoes) {
  const char* bases[] = {"http://127.0.0.1:8080/s00/p00001.html", "http://example.com/", "https://example.com/a/b/",
                         "http://example.com/a/b/c.html?q=1", "http://example.com/index.html"};
  const char* links[] = {"p2.html", "../s05/p00545.html", "../../../../x.html", "/top.html", "./a/./b/../c.html",
                         ".", "..", "./", "../", "a/..", "a/.", "sub/", "..a/b..", "~user/x_y-z.htm", " \tpage.html\n",
                         "p.html#frag", "p.html#", "../index.html#s2", "/", "/..", "/./a"};
  // Every base is paired with every link, which gives 5 × 21 = 105 cases, all of which must take
  // the plain path.
  for (const char* base : bases)
    for (const char* link : links) {
      SCOPED_TRACE(std::string(base) + " + " + link);
      std::string address, fragment;
      ASSERT_TRUE(ResolvePlain(PlainBaseOf(base), link, address, fragment));
      EXPECT_EQ(address, ByQUrl(base, link));
      const std::string written(link);
      const std::size_t hash = written.find('#');
      // The expected fragment is the text after the first '#', up to the last character that is
      // not a blank, tab or newline. For example, "p.html#frag" gives "frag", "p.html#" gives "",
      // and a link without '#' gives "".
      EXPECT_EQ(fragment, hash == std::string::npos ? "" : written.substr(hash + 1, written.find_last_not_of(" \t\n") - hash));
    }
}

TEST(PlainLinksTest, OtherLinksAndAddressesAreLeftToQUrl) {
  std::string address, fragment;
  const auto base = PlainBaseOf("http://example.com/a/page.html");
  // ResolvePlain must refuse each of these links, leaving them to QUrl: empty, fragment-only and
  // query links, scheme-relative and other schemes, blanks, percent signs, doubled slashes,
  // non-ASCII bytes, an escaped or second '#', and a colon.
  for (const char* link : {"", "#top", "?q=1", "p.html?q=1", "//other.org/x", "mailto:me@example.com",
                           "http://example.com/x", "a b.html", "%41.html", "a//b.html", "caf\xc3\xa9.html",
                           "p.html#a%20b", "p.html#x#y", "a:b.html", "\xc2\xa0p.html"}) {
    SCOPED_TRACE(link);
    EXPECT_FALSE(ResolvePlain(base, link, address, fragment));
  }
  // A base with a percent escape, an empty path segment, no scheme or no path makes even a plain
  // link be refused.
  for (const char* unusable : {"http://example.com/a%20b/c.html", "http://example.com//a/", "example.com/a",
                               "http://example.com"}) {
    SCOPED_TRACE(unusable);
    EXPECT_FALSE(ResolvePlain(PlainBaseOf(unusable), "p.html", address, fragment));
  }
}

}  // namespace
