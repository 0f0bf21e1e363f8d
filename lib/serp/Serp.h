// The search-results keyword tool without its window: the two result-page addresses of a
// search, the result links kept from a page and their ranks, the meta tags cut out of a
// fetched page and the places where the searched words occur in them.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace serp {

// Texts the tool shows.
inline constexpr char kNoKeyword[] = "You must have a keyword to search for";
inline constexpr char kUnableToConnect[] =
    "Unable to connect to google, check your internet connection and try again";
inline constexpr char kMetaFailureText[] =
    "Could not retrieve meta tags, either url is invalid, your internet isn't working or there "
    "site contains none";
inline constexpr char kMetaFailureStatus[] = "Failed, could not retrieve data";
inline constexpr char kIdleStatus[] = "Idle....";
inline constexpr char kDefaultHost[] = "www.google.com";
inline constexpr int kFetchTimeoutMs = 5000;

// Where the search run asks: the "host" line of the settings file beside the program. The
// value is a host name with an optional ":port", or an address that starts with "http://" or
// "https://" to choose the scheme; without one the scheme is http.
inline constexpr char kSettingsFile[] = "serpmeta.ini";
struct SearchHost {
  std::string scheme = "http";
  std::string host = kDefaultHost;
  bool operator==(const SearchHost&) const = default;
};
// Reads a settings text: the first "host=" line counts (any section, key in any letter case,
// blanks around the value ignored); a missing or empty value, or one with characters a host
// cannot hold, gives the default host.
SearchHost ReadSearchHost(std::string_view settings);
// A value given directly, as the command's --host takes it; nothing when it is not usable.
std::optional<SearchHost> ParseSearchHost(std::string_view value);

// The value of the first "KEY=" line of a settings text (any section, key in any letter case,
// blanks around the value dropped); nothing when no line sets it.
std::optional<std::string> SettingValue(std::string_view settings, std::string_view key);

// Which engine answers a search: the result pages of the search host, read as a browser shows
// them, or a SearXNG instance at the search host, asked through its JSON interface. The
// "engine" line of the settings file chooses ("google" or "searxng"; anything else, or none,
// is the first).
enum class Engine { Google, Searxng };
Engine ReadEngine(std::string_view settings);
std::optional<Engine> ParseEngine(std::string_view value);
const char* EngineName(Engine engine);

// Whether completed runs are kept in the rank history ("record=0", "no", "off" or "false" turn
// it off) and the seconds between two searches of "Check all" ("pause=", default 10).
inline constexpr int kDefaultPauseSeconds = 10;
bool ReadRecord(std::string_view settings);
int ReadPauseSeconds(std::string_view settings);

// The address of result page 1 or 2 of a SearXNG instance: "/search?q=PHRASE&format=json&pageno=N".
std::string SearxngPageAddress(std::string_view scheme, std::string_view host,
                               std::string_view phrase, int pageNumber);
// The "url" of each entry of the "results" array of a SearXNG answer, in the answer's order,
// http and https addresses only; nothing when the text is not such an answer.
std::optional<std::vector<std::string>> SearxngResultLinks(std::string_view json);

// "Searching Google, with PHRASE - page N" for page index 0 or 1.
std::string SearchingStatus(std::string_view phrase, int pageIndex);

// The phrase as it goes into a query: kept as typed, except the bytes that would cut or change
// the query or are not allowed in an address (blank, "&", "#", "%", "+", control characters
// and every byte of a non-ASCII character), which are percent-encoded.
std::string EncodePhrase(std::string_view phrase);

// The addresses of the first and the second result page for a phrase; scheme is "http" or
// "https", host a host name with an optional ":port".
std::array<std::string, 2> ResultPageAddresses(std::string_view scheme, std::string_view host,
                                               std::string_view phrase);

// A value taken from an attribute of a page with its character references decoded as a
// browser decodes them there: every "&#NN;" and "&#xHH;", "&apos;", and by name the markup
// characters and the Latin-1 letters and signs ("&amp;", "&eacute;"), those that HTML lets go
// without ";" also without it, except before "=", a letter or a digit (so "?a=1&copy=2" stays
// as written). Other named references are left as written. The value is UTF-8, and so is what
// the references become.
std::string DecodeCharacterReferences(std::string_view value);

// Whether a link of a result page is one of the results: it names an http or https address,
// and holds neither "google" nor "search?q=", and does not begin with "/". The tests are
// case-sensitive, so "HTTP://" does not count and "GOOGLE" does not drop a link.
bool IsResultLink(std::string_view link);
// The links that pass, in page order, duplicates kept.
std::vector<std::string> ResultLinks(const std::vector<std::string>& hyperlinks);
// The result links of a result page's markup: the link parser's links with their character
// references decoded, as a browser would follow them, then filtered.
std::vector<std::string> ResultLinksOfPage(std::string markup);

// The rank shown for the i-th kept link (from 0) of page index 0 or 1, where the first page
// kept firstPageCount links: the first page counts from 1, the second from 11, or on from the
// first page's last rank when that page kept more than ten, so that no rank is shown twice.
int RankOf(int pageIndex, std::size_t i, std::size_t firstPageCount);

// Letters A to Z lower-cased; every other byte kept.
std::string LowerAscii(std::string_view text);

struct MetaTags {
  std::vector<std::string> tags;  // in page order, each from its "<" to its ">"
  std::string rest;               // the text with those tags taken out
};
// Cuts tags out of a lower-cased page one after the other: the text from the first "<" to the
// first ">" after it is taken out, and kept when it holds "meta". The cutting stops when
// "meta" occurs nowhere in what is left (text between tags and text joined by a cut count
// too), or when no "<" with a ">" after it is left. Linear in the page's length.
MetaTags ExtractMetaTags(std::string_view lowered);

// The text of the meta box: the tags one per line, joined by LF, with each CR LF or lone CR
// inside a tag turned into LF.
std::string MetaBoxText(const std::vector<std::string>& tags);

struct Span {
  std::size_t position = 0;  // byte offset in the UTF-8 box text
  std::size_t length = 0;    // in bytes
  bool operator==(const Span&) const = default;
};
// The places to colour in the box text for a phrase: its keywords (split at blanks, a part in
// double quotes staying one keyword) are looked for one after the other, case-sensitively;
// each place found is masked with "#" before the next search, so a later keyword never
// matches inside an earlier one's place. A keyword of "#" characters does match those masks.
// Positions and lengths count bytes of the UTF-8 text, not characters.
std::vector<Span> KeywordSpans(std::string_view boxText, std::string_view phrase);

}  // namespace serp
