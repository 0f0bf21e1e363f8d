// webmaster bodytag: the body tag composer's tag, and its insertion into HTML files.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "BodyTag.h"
#include "Contrast.h"
#include "Cli.h"

namespace cli {

namespace {

// One entry of kNamedColours. ParseColour finds names by binary search, so the table must stay
// sorted in plain byte order and every name must be lower case, because the lookup lowers the
// user's text before comparing.
struct NamedColour {
  std::string_view name;
  std::uint32_t rgb;  // 0xRRGGBB
};

// The SVG and CSS colour keywords, the names the window's colour dialog also knows; sorted.
constexpr NamedColour kNamedColours[] = {
    {"aliceblue", 0xF0F8FF}, {"antiquewhite", 0xFAEBD7}, {"aqua", 0x00FFFF},
    {"aquamarine", 0x7FFFD4}, {"azure", 0xF0FFFF}, {"beige", 0xF5F5DC}, {"bisque", 0xFFE4C4},
    {"black", 0x000000}, {"blanchedalmond", 0xFFEBCD}, {"blue", 0x0000FF}, {"blueviolet", 0x8A2BE2},
    {"brown", 0xA52A2A}, {"burlywood", 0xDEB887}, {"cadetblue", 0x5F9EA0}, {"chartreuse", 0x7FFF00},
    {"chocolate", 0xD2691E}, {"coral", 0xFF7F50}, {"cornflowerblue", 0x6495ED},
    {"cornsilk", 0xFFF8DC}, {"crimson", 0xDC143C}, {"cyan", 0x00FFFF}, {"darkblue", 0x00008B},
    {"darkcyan", 0x008B8B}, {"darkgoldenrod", 0xB8860B}, {"darkgray", 0xA9A9A9},
    {"darkgreen", 0x006400}, {"darkgrey", 0xA9A9A9}, {"darkkhaki", 0xBDB76B},
    {"darkmagenta", 0x8B008B}, {"darkolivegreen", 0x556B2F}, {"darkorange", 0xFF8C00},
    {"darkorchid", 0x9932CC}, {"darkred", 0x8B0000}, {"darksalmon", 0xE9967A},
    {"darkseagreen", 0x8FBC8F}, {"darkslateblue", 0x483D8B}, {"darkslategray", 0x2F4F4F},
    {"darkslategrey", 0x2F4F4F}, {"darkturquoise", 0x00CED1}, {"darkviolet", 0x9400D3},
    {"deeppink", 0xFF1493}, {"deepskyblue", 0x00BFFF}, {"dimgray", 0x696969}, {"dimgrey", 0x696969},
    {"dodgerblue", 0x1E90FF}, {"firebrick", 0xB22222}, {"floralwhite", 0xFFFAF0},
    {"forestgreen", 0x228B22}, {"fuchsia", 0xFF00FF}, {"gainsboro", 0xDCDCDC},
    {"ghostwhite", 0xF8F8FF}, {"gold", 0xFFD700}, {"goldenrod", 0xDAA520}, {"gray", 0x808080},
    {"green", 0x008000}, {"greenyellow", 0xADFF2F}, {"grey", 0x808080}, {"honeydew", 0xF0FFF0},
    {"hotpink", 0xFF69B4}, {"indianred", 0xCD5C5C}, {"indigo", 0x4B0082}, {"ivory", 0xFFFFF0},
    {"khaki", 0xF0E68C}, {"lavender", 0xE6E6FA}, {"lavenderblush", 0xFFF0F5},
    {"lawngreen", 0x7CFC00}, {"lemonchiffon", 0xFFFACD}, {"lightblue", 0xADD8E6},
    {"lightcoral", 0xF08080}, {"lightcyan", 0xE0FFFF}, {"lightgoldenrodyellow", 0xFAFAD2},
    {"lightgray", 0xD3D3D3}, {"lightgreen", 0x90EE90}, {"lightgrey", 0xD3D3D3},
    {"lightpink", 0xFFB6C1}, {"lightsalmon", 0xFFA07A}, {"lightseagreen", 0x20B2AA},
    {"lightskyblue", 0x87CEFA}, {"lightslategray", 0x778899}, {"lightslategrey", 0x778899},
    {"lightsteelblue", 0xB0C4DE}, {"lightyellow", 0xFFFFE0}, {"lime", 0x00FF00},
    {"limegreen", 0x32CD32}, {"linen", 0xFAF0E6}, {"magenta", 0xFF00FF}, {"maroon", 0x800000},
    {"mediumaquamarine", 0x66CDAA}, {"mediumblue", 0x0000CD}, {"mediumorchid", 0xBA55D3},
    {"mediumpurple", 0x9370DB}, {"mediumseagreen", 0x3CB371}, {"mediumslateblue", 0x7B68EE},
    {"mediumspringgreen", 0x00FA9A}, {"mediumturquoise", 0x48D1CC}, {"mediumvioletred", 0xC71585},
    {"midnightblue", 0x191970}, {"mintcream", 0xF5FFFA}, {"mistyrose", 0xFFE4E1},
    {"moccasin", 0xFFE4B5}, {"navajowhite", 0xFFDEAD}, {"navy", 0x000080}, {"oldlace", 0xFDF5E6},
    {"olive", 0x808000}, {"olivedrab", 0x6B8E23}, {"orange", 0xFFA500}, {"orangered", 0xFF4500},
    {"orchid", 0xDA70D6}, {"palegoldenrod", 0xEEE8AA}, {"palegreen", 0x98FB98},
    {"paleturquoise", 0xAFEEEE}, {"palevioletred", 0xDB7093}, {"papayawhip", 0xFFEFD5},
    {"peachpuff", 0xFFDAB9}, {"peru", 0xCD853F}, {"pink", 0xFFC0CB}, {"plum", 0xDDA0DD},
    {"powderblue", 0xB0E0E6}, {"purple", 0x800080}, {"red", 0xFF0000}, {"rosybrown", 0xBC8F8F},
    {"royalblue", 0x4169E1}, {"saddlebrown", 0x8B4513}, {"salmon", 0xFA8072},
    {"sandybrown", 0xF4A460}, {"seagreen", 0x2E8B57}, {"seashell", 0xFFF5EE}, {"sienna", 0xA0522D},
    {"silver", 0xC0C0C0}, {"skyblue", 0x87CEEB}, {"slateblue", 0x6A5ACD}, {"slategray", 0x708090},
    {"slategrey", 0x708090}, {"snow", 0xFFFAFA}, {"springgreen", 0x00FF7F}, {"steelblue", 0x4682B4},
    {"tan", 0xD2B48C}, {"teal", 0x008080}, {"thistle", 0xD8BFD8}, {"tomato", 0xFF6347},
    {"turquoise", 0x40E0D0}, {"violet", 0xEE82EE}, {"wheat", 0xF5DEB3}, {"white", 0xFFFFFF},
    {"whitesmoke", 0xF5F5F5}, {"yellow", 0xFFFF00}, {"yellowgreen", 0x9ACD32},
};

// Value of one hexadecimal digit in either case, or -1 for any other character, which makes
// ParseColour refuse the whole text.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 0xRRGGBB of "#RRGGBB", "#RGB" or a colour keyword (any letter case); nothing when it is none.
std::optional<std::uint32_t> ParseColour(std::string_view text) {
  // Only '#' followed by exactly 6 or 3 characters takes the hex path. Other lengths, such as
  // "#12345", fall through to the keyword lookup, where no name starts with '#', so they come back
  // empty.
  if (text.starts_with('#') && (text.size() == 7 || text.size() == 4)) {
    const bool shortForm = text.size() == 4;
    std::uint32_t rgb = 0;
    for (const char c : text.substr(1)) {
      const int d = HexDigit(c);
      if (d < 0) return std::nullopt;
      rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
      // In the short form each digit is shifted in twice: "#F80" gives F, F, 8, 8, 0, 0, that is
      // 0xFF8800, the same as "#FF8800".
      if (shortForm) rgb = (rgb << 4) | static_cast<std::uint32_t>(d);
    }
    return rgb;
  }
  // Only ASCII letters are lowered, whatever the locale; any other byte stays as it is and then
  // matches no name.
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  // lower_bound yields the first entry whose name is not less than the text. The string_view and
  // the std::string compare bytes in the same order the table is sorted in.
  const auto it = std::lower_bound(std::begin(kNamedColours), std::end(kNamedColours), lower,
                                   [](const NamedColour& n, const std::string& s) { return n.name < s; });
  // The entry found can be a different, longer name (for "gre" it is "green"), so equality is
  // checked before its colour is returned.
  if (it == std::end(kNamedColours) || it->name != lower) return std::nullopt;
  return it->rgb;
}

// The colour text the window stores for a picked colour.
std::string ColourText(const std::string& text, const char* option) {
  // Every colour option set on the command line passes through here before anything is printed or
  // written, so a bad colour stops the run with a UsageError that names the option.
  const std::optional<std::uint32_t> rgb = ParseColour(text);
  if (!rgb)
    throw UsageError("--" + std::string(option) + ": '" + text +
                     "' is not a colour (#RRGGBB, #RGB or a colour name such as white)");
  // The colour integer holds red in its low byte.
  const std::uint32_t value24 = ((*rgb >> 16) & 0xFF) | (*rgb & 0xFF00) | ((*rgb & 0xFF) << 16);
  // The 0xRRGGBB value is turned into the colour integer with red and blue swapped: 0xFF8800
  // becomes 0x0088FF, and that integer is what ColorToHex is given.
  return bodytag::ColorToHex(value24);
}

// A margin as the tag takes it: a whole number of pixels, 0 to 2147483647, written in plain
// decimal. Anything else could end the attribute and add others to every page written.
std::string MarginText(const std::string& text, const char* option) {
  // from_chars stops at the first non-digit without an error, and its end pointer is not checked
  // here. The digit test is therefore what refuses "12px", "-1", " 5" and the empty text.
  std::uint32_t margin = 0;
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // A run of digits too large for 32 bits makes from_chars report an error. Values from 2147483648
  // up to 4294967295 still fit, so the last test refuses them.
  if (!digits ||
      std::from_chars(text.data(), text.data() + text.size(), margin).ec != std::errc() ||
      margin > 2147483647) {
    std::string message = "--" + std::string(option) + ": '";
    // The refused text is escaped before it goes into the message, so control bytes in it never
    // reach the terminal raw.
    AppendPrintable(message, text);
    throw UsageError(message + "' is not a margin (a whole number of pixels, 0 to 2147483647)");
  }
  // The number is written back instead of the given text, so leading zeros go: "0010" becomes
  // "10".
  return std::to_string(margin);
}

// Prints a path on a line of its own, escaped by AppendPrintable so that a name holding a line
// break still takes one line. A failed write throws from Print.
void PrintPath(const std::string& path) {
  std::string line;
  AppendPrintable(line, path);
  line += '\n';
  Print(line);
}

// Each name's position is used as its index into values.colours in RunBodytag, and the help lists
// the options in this order.
constexpr std::array<const char*, 5> kColourOptions = {"bgcolor", "text", "link", "vlink",
                                                      "alink"};
constexpr std::array<const char*, 6> kMarginOptions = {
    "leftmargin", "rightmargin", "topmargin", "bottommargin", "marginwidth", "marginheight"};

// Set apart from 1 and 2, so a failing contrast can be told from a failed run or a wrong use.
constexpr int kExitFailsAA = 3;

// Returns the colour given on the command line, or fallback when the option is absent. The
// optional is dereferenced unchecked because RunBodytag has already run ColourText on every set
// colour option, and ColourText throws on any text ParseColour refuses. The 0xRRGGBB value is used
// here without the red and blue swap that ColourText applies.
bodytag::Rgb GivenOr(const ParsedArgs& args, const char* option, bodytag::Rgb fallback) {
  if (!args.IsSet(option)) return fallback;
  // Checked already by ColourText.
  return bodytag::RgbFromHex(*ParseColour(args.Value(option)));
}

// One line (or one JSON member) for each of the four colours; exit status 3 when one fails AA.
int PrintContrast(const ParsedArgs& args) {
  // Entry 0 of kTagColours is taken as the background, and the loop from 1 compares every later
  // entry against it.
  const bodytag::TagColour& bgcolor = bodytag::kTagColours[0];
  const bodytag::Rgb background = GivenOr(args, bgcolor.attribute, bgcolor.browserShows);
  const bool json = args.IsSet("json");
  std::string out = json ? "{" : "";
  bool allPass = true;
  for (std::size_t i = 1; i < bodytag::kTagColours.size(); ++i) {
    const bodytag::TagColour& row = bodytag::kTagColours[i];
    const double ratio =
        bodytag::ContrastRatio(GivenOr(args, row.attribute, row.browserShows), background);
    // Only the AA result feeds the exit status. A colour that fails AAA alone is shown as fail but
    // leaves the status at 0.
    const bool aa = bodytag::PassesAA(ratio), aaa = bodytag::PassesAAA(ratio);
    allPass = allPass && aa;
    if (json) {
      // out holds just "{" until the first member is added, so a size above 1 means a comma is
      // needed before the next one.
      if (out.size() > 1) out += ',';
      out += std::string("\"") + row.attribute + "\":{\"ratio\":" + bodytag::FormatRatio(ratio) +
             ",\"aa\":" + (aa ? "true" : "false") + ",\"aaa\":" + (aaa ? "true" : "false") + "}";
    } else {
      out += std::string(row.attribute) + '\t' + bodytag::FormatRatio(ratio) + '\t' +
             (aa ? "AA" : "fail") + '\t' + (aaa ? "AAA" : "fail") + '\n';
    }
  }
  if (json) out += "}\n";
  Print(out);
  return allPass ? 0 : kExitFailsAA;
}

// The margins of values, in the order of kMarginOptions.
std::array<std::string*, 6> Margins(bodytag::TagValues& values) {
  // The pointers point into the caller's values and stay valid only while that object lives. Both
  // the help and RunBodytag reach the margins through them, walking kMarginOptions with the same
  // index.
  return {&values.leftmargin,  &values.rightmargin, &values.topmargin,
          &values.bottommargin, &values.marginwidth, &values.marginheight};
}

}  // namespace

// The colour and margin options are pushed after the aggregate is built, because their texts are
// made in loops over kColourOptions and kMarginOptions.
CommandTable BodytagTable() {
  CommandTable table{
      .usage = "webmaster bodytag [--bgcolor C] [--text C] [--link C] [--vlink C] [--alink C] "
               "[--leftmargin N] ... [--insert FILE | --insert-folder DIR | --count DIR | --contrast "
               "[--json]]",
      .description =
          "Prints the body tag composed from five colours and six margins, as the body tag\n"
          "composer's Create Tag does: colours never given stay empty, margins default to the\n"
          "margin dialog's texts (10, 10, 15, 15, 0, 0) and take whole numbers of pixels\n"
          "(0 to 2147483647); any other margin is refused with exit status 2.\n"
          "With --insert or --insert-folder the tag and one line break (in the file's own style)\n"
          "replace the first \"%bodytag%\" of the file, or of every HTML file of the folder\n"
          "(*.html, *.htm, *.shtml), and each file written is printed. Files without the\n"
          "placeholder are never written; every other byte is kept, and a rewrite goes through a\n"
          "temporary file beside the file, keeping its permissions. Read-only files are refused.\n"
          "Exit status 1 when a file or folder cannot be read or written; the run stops there.\n"
          "With --contrast, instead of the tag: the contrast ratio of the text, link, vlink and\n"
          "alink colours against the background (WCAG 2.x), one line each as NAME, RATIO, AA or\n"
          "fail (4.5:1), AAA or fail (7:1), separated by tabs. A colour not given is compared as a\n"
          "browser shows the tag's empty value: text #000000, link #0000EE, vlink #551A8B, alink\n"
          "#FF0000, on the background #FFFFFF. Exit status 3 when any of the four fails AA.\n"
          "\n"
          "Examples:\n"
          "  webmaster bodytag --bgcolor white --text '#333333' --link navy\n"
          "  webmaster bodytag --bgcolor white --insert-folder site\n"
          "  webmaster bodytag --bgcolor '#FFFFF0' --link '#6699FF' --contrast",
  };
  for (const char* name : kColourOptions)
    table.options.push_back({.longName = name,
                            .valueName = "C",
                            .description = std::string("The ") + name +
                                           " colour: #RRGGBB, #RGB or a colour name."});
  // A default-constructed TagValues supplies the defaults printed in the help. These are the same
  // values RunBodytag starts from before any margin option is applied.
  bodytag::TagValues defaults;
  const std::array<std::string*, 6> margins = Margins(defaults);
  for (std::size_t i = 0; i < kMarginOptions.size(); ++i)
    table.options.push_back({.longName = kMarginOptions[i],
                            .valueName = "N",
                            .description = std::string("The ") + kMarginOptions[i] +
                                           " in pixels, a whole number (default " + *margins[i] +
                                           ")."});
  table.options.push_back(
      {.longName = "insert",
       .valueName = "FILE",
       .description = "Write the tag into FILE in place of its first placeholder."});
  table.options.push_back(
      {.longName = "insert-folder",
       .valueName = "DIR",
       .description = "Write the tag into every HTML file of DIR that holds the placeholder."});
  table.options.push_back({.longName = "count",
                          .valueName = "DIR",
                          .description = "Print the number of HTML files of DIR, then the number "
                                         "of them that hold the placeholder."});
  table.options.push_back({.longName = "contrast",
                          .description = "Print the contrast of each colour against the "
                                         "background instead of the tag."});
  table.options.push_back(
      {.longName = "json",
       .description = "With --contrast: one JSON object, each name's ratio with \"aa\" and "
                      "\"aaa\" true or false."});
  return table;
}

int RunBodytag(const ParsedArgs& args) {
  // Each IsSet result counts as 0 or 1, so a sum above 1 means more than one of the three modes
  // was asked for.
  if (int(args.IsSet("insert")) + int(args.IsSet("insert-folder")) + int(args.IsSet("count")) > 1)
    throw UsageError("give at most one of --insert, --insert-folder and --count");
  if (args.IsSet("contrast") &&
      (args.IsSet("insert") || args.IsSet("insert-folder") || args.IsSet("count")))
    throw UsageError("--contrast prints the colours' contrast and writes nothing: give it without "
                     "--insert, --insert-folder and --count");
  if (args.IsSet("json") && !args.IsSet("contrast"))
    throw UsageError("--json is the form of --contrast's output: give it with --contrast");

  // All colour and margin options are checked and converted before the mode is chosen, so --count
  // and --contrast also refuse a bad colour or margin. PrintContrast relies on this for its
  // unchecked ParseColour.
  bodytag::TagValues values;
  for (std::size_t i = 0; i < kColourOptions.size(); ++i)
    if (args.IsSet(kColourOptions[i]))
      values.colours[i] = ColourText(args.Value(kColourOptions[i]), kColourOptions[i]);
  const std::array<std::string*, 6> margins = Margins(values);
  for (std::size_t i = 0; i < kMarginOptions.size(); ++i)
    if (args.IsSet(kMarginOptions[i]))
      *margins[i] = MarginText(args.Value(kMarginOptions[i]), kMarginOptions[i]);

  // --contrast reads the colours from args again instead of from values, because it needs the
  // 0xRRGGBB numbers and not the stored texts.
  if (args.IsSet("contrast")) return PrintContrast(args);
  if (args.IsSet("count")) {
    const std::string folder = args.Value("count");
    // The folder is listed once, and CountFolder yields both numbers printed from that list.
    const bodytag::FolderCounts counts =
        bodytag::CountFolder(folder, bodytag::ListHtmlFiles(folder));
    Print(std::to_string(counts.files) + '\n' + std::to_string(counts.withPlaceholder) + '\n');
    return 0;
  }
  // The text inserted into files comes from CreatedTagText, while the plain printout at the end
  // uses ComposeTag.
  const std::string tagText = bodytag::CreatedTagText(values);
  if (args.IsSet("insert")) {
    const std::string file = args.Value("insert");
    // The path is printed only when InsertIntoFile reports true; the status is 0 either way.
    if (bodytag::InsertIntoFile(file, tagText)) PrintPath(file);
    return 0;
  }
  if (args.IsSet("insert-folder")) {
    std::string folder = args.Value("insert-folder");
    // Names from ListHtmlFiles are joined to the folder by plain concatenation, so a slash is
    // added once: "site" becomes "site/", and an empty folder stays empty.
    if (!folder.empty() && folder.back() != '/') folder += '/';
    bodytag::FolderInsertion run(folder);
    // A signal ends the run between files, with every file written so far listed.
    const InterruptGuard interrupt;
    for (const std::string& name : bodytag::ListHtmlFiles(folder)) {
      // Checked before each file, so after the first signal the file already in hand is finished,
      // and the status comes from the caught signal.
      if (interrupt.Interrupted()) {
        // Standard output is flushed first, so every path printed so far is written out before the
        // message and the early return.
        FlushOutput();
        std::fprintf(stderr, "webmaster: interrupted\n");
        return interrupt.ExitStatus();
      }
      switch (run.Insert(name, tagText)) {
        case bodytag::FolderInsertion::Outcome::Written: PrintPath(folder + name); break;
        // A skipped file is reported on standard error with its reason, escaped like the path, and
        // the loop goes on to the next file.
        case bodytag::FolderInsertion::Outcome::Skipped: {
          std::string line = "webmaster: ";
          AppendPrintable(line, folder + name);
          line += ": skipped: ";
          AppendPrintable(line, run.SkipReason());
          std::fprintf(stderr, "%s\n", line.c_str());
          break;
        }
        case bodytag::FolderInsertion::Outcome::Unchanged: break;
      }
    }
    return 0;
  }
  // With no mode given, the tag is printed on one line and no file is touched.
  Print(bodytag::ComposeTag(values) + '\n');
  return 0;
}

}  // namespace cli
