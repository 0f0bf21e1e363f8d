// webmaster text: the plain text the keyword-density tool counts the words of.
#include <string>

#include "Cli.h"
#include "TextImport.h"
#include "UHTML2Text.h"

namespace cli {

CommandTable TextTable() {
  return {
      .usage = "webmaster text [FILE]",
      .description =
          "Writes the plain text of the HTML page FILE (standard input without FILE) as the\n"
          "keyword-density tool sees it: the body only, line breaks dropped, blanks collapsed,\n"
          "<br>, </div> and paragraph tags turned into line breaks (CR LF), every other tag\n"
          "removed and a few entities decoded. Text that is not valid UTF-8 is read as\n"
          "Windows-1252; the output is UTF-8.\n"
          "\n"
          "Example:\n"
          "  webmaster text page.html > page.txt",
      .arguments = {{"FILE", "The HTML page; - for standard input.", 0, 1}},
  };
}

int RunText(const ParsedArgs& args) {
  std::string name;
  // The page is converted where it lies: the text never needs a second copy of the page.
  std::string text = textstats::ToUtf8(ReadInput(args.Positional(0), name));
  html::HTML2TextInPlace(text);
  Print(text);
  return 0;
}

}  // namespace cli
