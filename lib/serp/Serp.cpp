#include "Serp.h"

#include <algorithm>
#include <cctype>

#include "Ascii.h"
#include "SplitFields.h"
#include "HTMLLinkParser.h"

namespace serp {

namespace {

constexpr std::string_view kMeta = "meta";

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool NeedsEncoding(unsigned char c) {
  return c <= 0x20 || c >= 0x7F || c == '&' || c == '#' || c == '%' || c == '+';
}

}  // namespace

std::string SearchingStatus(std::string_view phrase, int pageIndex) {
  return "Searching Google, with " + std::string(phrase) + " - page " +
         std::to_string(pageIndex + 1);
}

std::string EncodePhrase(std::string_view phrase) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(phrase.size());
  for (const char ch : phrase) {
    const auto c = static_cast<unsigned char>(ch);
    if (NeedsEncoding(c)) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += ch;
    }
  }
  return out;
}

std::optional<SearchHost> ParseSearchHost(std::string_view value) {
  SearchHost result;
  std::string_view rest = value;
  for (std::string_view scheme : {"http", "https"}) {
    const std::string prefix = std::string(scheme) + "://";
    if (rest.size() >= prefix.size() && html::EqualsIgnoringCase(rest.substr(0, prefix.size()), prefix)) {
      result.scheme = std::string(scheme);
      rest.remove_prefix(prefix.size());
      break;
    }
  }
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // A host, an IPv6 literal in brackets, and a port: nothing that could add a path or a query.
  const bool usable = !rest.empty() && std::all_of(rest.begin(), rest.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == ':' ||
           c == '[' || c == ']' || c == '_';
  });
  if (!usable) return std::nullopt;
  result.host = std::string(rest);
  return result;
}

SearchHost ReadSearchHost(std::string_view settings) {
  std::size_t start = 0;
  while (start < settings.size()) {
    std::size_t end = settings.find('\n', start);
    if (end == std::string_view::npos) end = settings.size();
    std::string_view line = Trim(settings.substr(start, end - start));
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) continue;
    if (!html::EqualsIgnoringCase(Trim(line.substr(0, equals)), "host")) continue;
    return ParseSearchHost(Trim(line.substr(equals + 1))).value_or(SearchHost{});
  }
  return {};
}

std::array<std::string, 2> ResultPageAddresses(std::string_view scheme, std::string_view host,
                                               std::string_view phrase) {
  const std::string base = std::string(scheme) + "://" + std::string(host);
  const std::string q = EncodePhrase(phrase);
  return {base + "/search?hl=en&lr=&ie=UTF-8&oe=UTF-8&q=" + q,
          base + "/search?q=" + q + "&hl=en&lr=&ie=UTF-8&oe=UTF-8&start=10&sa=N"};
}

bool IsResultLink(std::string_view link) {
  // Secure addresses count as well as plain ones: nearly every result is https today.
  return !link.empty() && !Contains(link, "google") &&
         (Contains(link, "http://") || Contains(link, "https://")) &&
         !Contains(link, "search?q=") && link.front() != '/';
}

std::vector<std::string> ResultLinks(const std::vector<std::string>& hyperlinks) {
  std::vector<std::string> kept;
  for (const std::string& link : hyperlinks)
    if (IsResultLink(link)) kept.push_back(link);
  return kept;
}

std::vector<std::string> ResultLinksOfPage(std::string markup) {
  html::THTMLLinkParser parser;
  parser.ParseInPlace(markup);
  return ResultLinks(parser.Parsed.Hyperlinks);
}

int RankOf(int pageIndex, std::size_t i) {
  return static_cast<int>(i) + (pageIndex == 0 ? 1 : 11);
}

std::string LowerAscii(std::string_view text) { return html::LowerAscii(text); }

MetaTags ExtractMetaTags(std::string_view s) {
  // What is left after each cut is kept + s[pos..]. "meta" can occur in it in three ways: in
  // the kept text (which only grows, so once there it stays), in the untouched rest (known
  // from the last occurrence in the page), or across the seam where a cut joined the two.
  MetaTags out;
  const std::size_t lastMeta = s.rfind(kMeta);
  std::string& kept = out.rest;
  bool keptHasMeta = false;
  std::size_t pos = 0;
  auto anyMeta = [&] {
    if (keptHasMeta || (lastMeta != std::string_view::npos && lastMeta >= pos)) return true;
    const std::size_t tail = std::min<std::size_t>(kept.size(), kMeta.size() - 1);
    std::string seam = kept.substr(kept.size() - tail);
    seam.append(s.substr(pos, kMeta.size() - 1));
    return Contains(seam, kMeta);
  };
  while (anyMeta()) {
    const std::size_t open = s.find('<', pos);
    if (open == std::string_view::npos) break;
    const std::size_t close = s.find('>', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view tag = s.substr(open, close - open + 1);
    if (Contains(tag, kMeta)) out.tags.emplace_back(tag);
    const std::size_t from = kept.size() < kMeta.size() ? 0 : kept.size() - (kMeta.size() - 1);
    kept.append(s.substr(pos, open - pos));
    if (!keptHasMeta) keptHasMeta = kept.find(kMeta, from) != std::string::npos;
    pos = close + 1;
  }
  kept.append(s.substr(pos));
  return out;
}

std::string MetaBoxText(const std::vector<std::string>& tags) {
  std::string box;
  for (std::size_t t = 0; t < tags.size(); ++t) {
    if (t) box += '\n';
    const std::string& tag = tags[t];
    for (std::size_t i = 0; i < tag.size(); ++i) {
      if (tag[i] == '\r') {
        box += '\n';
        if (i + 1 < tag.size() && tag[i + 1] == '\n') ++i;
      } else {
        box += tag[i];
      }
    }
  }
  return box;
}

std::vector<Span> KeywordSpans(std::string_view boxText, std::string_view phrase) {
  std::vector<std::string> keywords;
  fields::SplitFields(' ', phrase, keywords);
  std::string work(boxText);
  std::vector<Span> spans;
  for (const std::string& keyword : keywords) {
    if (keyword.empty()) continue;
    for (std::size_t at = work.find(keyword); at != std::string::npos;
         at = work.find(keyword, at + keyword.size())) {
      spans.push_back({at, keyword.size()});
      std::fill_n(work.begin() + static_cast<std::ptrdiff_t>(at), keyword.size(), '#');
    }
  }
  return spans;
}

}  // namespace serp
