// webmaster links: the title, meta values and link targets of an HTML page, as the link parser
// of the search-results and keyword-density tools finds them.
#include <string>

#include "Cli.h"
#include "TextImport.h"
#include "HTMLLinkParser.h"

namespace cli {

namespace {

// Pairs a list's published name with a pointer to the TParsed member that holds it, so one table
// drives both the JSON and the listing.
struct NamedList {
  const char* name;
  const html::TStringList html::TParsed::*list;
};
// Like NamedList, but for a TLocalRemote member, whose Local and Remote lists are shown
// separately.
struct NamedPlaces {
  const char* name;
  html::TLocalRemote html::TParsed::*places;
};

// The published names, in the order the JSON object lists them.
constexpr NamedList kLists[] = {
    {"Hyperlinks", &html::TParsed::Hyperlinks}, {"Images", &html::TParsed::Images},
    {"EMails", &html::TParsed::EMails},         {"HTTPlinks", &html::TParsed::HTTPlinks},
    {"FTPlinks", &html::TParsed::FTPlinks},     {"Locallinks", &html::TParsed::Locallinks},
    {"FramePages", &html::TParsed::FramePages}};
// In JSON each of these becomes an object with Local and Remote arrays, after every list of
// kLists.
constexpr NamedPlaces kPlaces[] = {
    {"HTML", &html::TParsed::HTML}, {"Image", &html::TParsed::Image},
    {"Media", &html::TParsed::Media}, {"Java", &html::TParsed::Java},
    {"ActiveX", &html::TParsed::ActiveX}, {"ASP", &html::TParsed::ASP},
    {"PHP", &html::TParsed::PHP}, {"PERL", &html::TParsed::PERL}};

// A JSON array of the strings separated by commas; an empty list gives [].
void AppendArray(std::string& out, const html::TStringList& list) {
  out += '[';
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ',';
    AppendJsonString(out, list[i]);
  }
  out += ']';
}

// The size guess counts each string plus 3 bytes for its quotes and comma, and 512 bytes for the
// keys and three values; an eighth more is reserved for escapes. For example, 100 links of 40
// bytes add 4,300 bytes before that eighth.
std::string Json(const html::TParsed& p) {
  std::size_t size = 512 + p.Title.size() + p.Keyword.size() + p.Description.size();
  for (const NamedList& l : kLists)
    for (const std::string& s : p.*l.list) size += s.size() + 3;
  for (const NamedPlaces& c : kPlaces)
    for (const auto* list : {&(p.*c.places).Local, &(p.*c.places).Remote})
      for (const std::string& s : *list) size += s.size() + 3;
  std::string out;
  out.reserve(size + size / 8);
  // Keys come in a fixed order: Title, Keyword, Description, then kLists, then kPlaces. Empty
  // lists still appear.
  out += "{\"Title\":";
  AppendJsonString(out, p.Title);
  out += ",\"Keyword\":";
  AppendJsonString(out, p.Keyword);
  out += ",\"Description\":";
  AppendJsonString(out, p.Description);
  for (const NamedList& l : kLists) {
    out += ",\"";
    out += l.name;
    out += "\":";
    AppendArray(out, p.*l.list);
  }
  for (const NamedPlaces& c : kPlaces) {
    out += ",\"";
    out += c.name;
    out += "\":{\"Local\":";
    AppendArray(out, (p.*c.places).Local);
    out += ",\"Remote\":";
    AppendArray(out, (p.*c.places).Remote);
    out += '}';
  }
  out += "}\n";
  return out;
}

// An empty list prints nothing, heading included. Otherwise it prints a blank line, the heading
// with its count such as "Images (3):", and each entry indented by two spaces.
void AppendSection(std::string& out, const std::string& heading, const html::TStringList& list) {
  if (list.empty()) return;
  out += '\n';
  out += heading;
  out += " (" + std::to_string(list.size()) + "):\n";
  for (const std::string& s : list) {
    out += "  ";
    AppendPrintable(out, s);
    out += '\n';
  }
}

// The three values are always printed, even when empty; sections follow only for lists that hold
// entries.
std::string Listing(const html::TParsed& p) {
  std::string out = "Title: ";
  AppendPrintable(out, p.Title);
  out += "\nKeyword: ";
  AppendPrintable(out, p.Keyword);
  out += "\nDescription: ";
  AppendPrintable(out, p.Description);
  out += '\n';
  for (const NamedList& l : kLists) AppendSection(out, l.name, p.*l.list);
  for (const NamedPlaces& c : kPlaces) {
    // Each category gives two sections, such as "HTML local" and "HTML remote".
    AppendSection(out, std::string(c.name) + " local", (p.*c.places).Local);
    AppendSection(out, std::string(c.name) + " remote", (p.*c.places).Remote);
  }
  return out;
}

}  // namespace

CommandTable LinksTable() {
  return {
      .usage = "webmaster links [--json] [FILE]",
      .description =
          "Lists the title, the keyword and description meta values and the link targets of the\n"
          "HTML page FILE (standard input without FILE), as the search-results and keyword-density\n"
          "tools read a page: lines are joined with nothing between them, values are kept as\n"
          "written. Text that is not valid UTF-8 is read as Windows-1252.\n"
          "\n"
          "Example:\n"
          "  webmaster links page.html --json",
      .options = {{.longName = "json",
                   .description = "Print one JSON object keyed by the result names."}},
      .arguments = {{"FILE", "The HTML page; - for standard input.", 0, 1}},
  };
}

int RunLinks(const ParsedArgs& args) {
  std::string name;
  // The input is converted to UTF-8 before parsing, so the results hold UTF-8 whatever the page's
  // encoding.
  std::string page = textstats::ToUtf8(ReadInput(args.Positional(0), name));

  // The lines are joined in the page itself, and the page is given back before the output is
  // made: at no time is more than one copy of the page held.
  html::THTMLLinkParser links;
  // ParseInPlace leaves its results in links.Parsed, which both outputs read after the page is
  // released.
  links.ParseInPlace(page);
  std::string().swap(page);
  Print(args.IsSet("json") ? Json(links.Parsed) : Listing(links.Parsed));
  return 0;
}

}  // namespace cli
