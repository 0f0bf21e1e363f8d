// Feeds any bytes through the link parser. The first byte chooses which of the five events are
// assigned; the rest is the document, given as one multi-line text. Checked on every input:
// the line split, the tag/text/comment events and the title against a direct character walk,
// the progress events, the sorting of every anchor into exactly one scheme list, and that
// neither the events nor a second run change the results.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "FuzzCheck.h"
#include "HTMLLinkParser.h"

namespace {

using html::THTMLLinkParser;
using html::TParsed;

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = char(c - 32);
  return out;
}
bool Has(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

enum Kind : char { kText = 'x', kTag = 't', kComment = 'c' };
using Log = std::vector<std::pair<char, std::string>>;

struct Walk {
  Log events;  // every text, tag and comment event as if all were assigned
  std::string title;
  std::size_t anchors = 0, images = 0, frames = 0;
};

// The walk as described, one character at a time, with its own buffers and title state.
Walk ReferenceWalk(std::string_view doc) {
  Walk w;
  bool inTitle = false, inTag = false;
  std::string titleBuffer, text, tag;
  auto textStep = [&](const std::string& t) {
    if (inTitle)
      titleBuffer = t;
    else
      w.events.emplace_back(kText, t);
  };
  auto tagStep = [&](const std::string& t) {
    const std::string up = Upper(t);
    if (inTitle && !Has(up, "/TITLE")) {
      titleBuffer += "<" + t + ">";
      return;
    }
    if (!Has(t, "!--")) w.events.emplace_back(kTag, t);
    const std::string name = up.substr(0, t.find(' '));
    if (name == "A") {
      ++w.anchors;
    } else if (name == "IMG") {
      ++w.images;
    } else if (name == "FRAME") {
      ++w.frames;
    } else if (name == "!--") {
      w.events.emplace_back(kComment, t.size() > 7 ? t.substr(4, t.size() - 7) : std::string());
    } else if (name == "TITLE") {
      inTitle = true;
    } else if (name == "/TITLE") {
      inTitle = false;
      w.title = titleBuffer;
      titleBuffer.clear();
    }
  };
  for (char c : doc) {
    if (c == '<' && !inTag) {
      if (!text.empty()) textStep(text);
      text.clear();
      inTag = true;
      tag += c;
    } else if (c == '>' && inTag) {
      tagStep(tag.substr(tag.rfind('<') + 1));
      inTag = false;
      tag.clear();
    } else {
      (inTag ? tag : text) += c;
    }
  }
  if (!text.empty()) {
    inTitle = false;
    textStep(text);
  }
  return w;
}

bool SameParsed(const TParsed& a, const TParsed& b) {
  auto same = [](const html::TLocalRemote& x, const html::TLocalRemote& y) {
    return x.Local == y.Local && x.Remote == y.Remote;
  };
  return a.Title == b.Title && a.Keyword == b.Keyword && a.Description == b.Description &&
         same(a.HTML, b.HTML) && same(a.Image, b.Image) && same(a.Media, b.Media) &&
         same(a.Java, b.Java) && same(a.ActiveX, b.ActiveX) && same(a.ASP, b.ASP) &&
         same(a.PHP, b.PHP) && same(a.PERL, b.PERL) && a.Hyperlinks == b.Hyperlinks &&
         a.Images == b.Images && a.EMails == b.EMails && a.HTTPlinks == b.HTTPlinks &&
         a.FTPlinks == b.FTPlinks && a.Locallinks == b.Locallinks && a.FramePages == b.FramePages;
}

void CheckLines(std::string_view text, const html::TStringList& lines, std::string& glued) {
  std::size_t breaks = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      ++breaks;
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      glued += text[i];
    }
  }
  const bool tail = !text.empty() && text.back() != '\r' && text.back() != '\n';
  FUZZ_CHECK(lines.size() == breaks + (tail ? 1 : 0));
  std::string joined;
  for (const std::string& line : lines) {
    FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
    joined += line;
  }
  FUZZ_CHECK(joined == glued);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const unsigned events = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);

  THTMLLinkParser parser;
  parser.SetText(text);
  std::string glued;
  CheckLines(text, parser.HTML, glued);

  Log log;
  std::vector<std::string> otherSchemes;
  std::vector<std::size_t> perLine;
  std::size_t progressCalls = 0;
  long long lastLine = 0;
  if (events & 1)
    parser.OnFoundComment = [&](THTMLLinkParser&, const std::string& c) {
      log.emplace_back(kComment, c);
    };
  if (events & 2)
    parser.OnFoundHyperlink = [&](THTMLLinkParser&, const std::string& h) {
      otherSchemes.push_back(h);
    };
  if (events & 4)
    parser.OnFoundTag = [&](THTMLLinkParser&, const std::string& t) { log.emplace_back(kTag, t); };
  if (events & 8)
    parser.OnFoundText = [&](THTMLLinkParser&, const std::string& t) {
      log.emplace_back(kText, t);
    };
  if (events & 16) {
    perLine.assign(parser.HTML.size() + 1, 0);
    parser.OnParsing = [&](THTMLLinkParser& sender, long long lines, long long total) {
      FUZZ_CHECK(&sender == &parser);
      FUZZ_CHECK(total == static_cast<long long>(parser.HTML.size()));
      FUZZ_CHECK(lines >= 1 && lines <= total && lines >= lastLine);
      lastLine = lines;
      ++perLine[std::size_t(lines)];
      ++progressCalls;
    };
  }
  parser.Parse();
  const TParsed first = parser.Parsed;
  const TParsed& p = first;

  // Events, title and tag counts against the character walk.
  const Walk walk = ReferenceWalk(glued);
  Log expected;
  for (const auto& e : walk.events) {
    const unsigned bit = e.first == kComment ? 1 : e.first == kTag ? 4 : 8;
    if (events & bit) expected.push_back(e);
  }
  FUZZ_CHECK(log == expected);
  FUZZ_CHECK(p.Title == walk.title);
  FUZZ_CHECK(p.Hyperlinks.size() == walk.anchors);
  FUZZ_CHECK(p.Images.size() == walk.images);
  FUZZ_CHECK(p.FramePages.size() == walk.frames);

  if (events & 16) {
    FUZZ_CHECK(progressCalls == glued.size());
    for (std::size_t line = 1; line < perLine.size(); ++line)
      FUZZ_CHECK(perLine[line] == parser.HTML[line - 1].size());
  }

  // Every anchor lands in exactly one scheme list, or raises the other-scheme event.
  html::TStringList mails, ftp, http, local, other;
  for (const std::string& h : p.Hyperlinks) {
    const std::string u = Upper(h);
    if (Has(u, "MAILTO:"))
      mails.push_back(h.size() > 7 ? h.substr(7) : std::string());
    else if (Has(u, "FTP://"))
      ftp.push_back(h);
    else if (Has(u, "HTTP://"))
      http.push_back(h);
    else if (!Has(u, "://"))
      local.push_back(h);
    else
      other.push_back(h);
  }
  FUZZ_CHECK(p.EMails == mails);
  FUZZ_CHECK(p.FTPlinks == ftp);
  FUZZ_CHECK(p.HTTPlinks == http);
  FUZZ_CHECK(p.Locallinks == local);
  FUZZ_CHECK(otherSchemes == ((events & 2) ? other : html::TStringList()));
  FUZZ_CHECK(p.Hyperlinks.size() == p.Locallinks.size() + p.HTTPlinks.size() +
                                        p.FTPlinks.size() + p.EMails.size() + other.size());

  // At most one category per anchor, and the place follows "HTTP://".
  std::size_t categorised = 0;
  for (const html::TLocalRemote* c :
       {&p.HTML, &p.Image, &p.Media, &p.Java, &p.ActiveX, &p.ASP, &p.PHP, &p.PERL}) {
    for (const std::string& v : c->Local) FUZZ_CHECK(!Has(Upper(v), "HTTP://"));
    for (const std::string& v : c->Remote) FUZZ_CHECK(Has(Upper(v), "HTTP://"));
    categorised += c->Local.size() + c->Remote.size();
  }
  FUZZ_CHECK(categorised <= p.Hyperlinks.size());
  FUZZ_CHECK(Has(glued, p.Keyword) && Has(glued, p.Description));

  // Events change nothing in the results, and a second run starts from a clean state.
  parser.OnFoundComment = nullptr;
  parser.OnFoundHyperlink = nullptr;
  parser.OnFoundTag = nullptr;
  parser.OnFoundText = nullptr;
  parser.OnParsing = nullptr;
  parser.Parse();
  FUZZ_CHECK(SameParsed(parser.Parsed, first));
  return 0;
}
