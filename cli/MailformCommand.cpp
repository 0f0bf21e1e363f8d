// webmaster mailform: the download-by-e-mail form's script and two pages, written as the
// wizard's Finish writes them, and the form code printed for pasting into a page.
#include <string>

#include "Cli.h"
#include "MailForm.h"

namespace cli {

CommandTable MailformTable() {
  return {
      .usage = "webmaster mailform OUT.php --item T --url U --owner-name N --owner-email E "
               "[--owner-subject S] [--visitor-subject S] [--message FILE]",
      .description =
          "Writes the PHP script OUT.php and, beside it, the pages dl2mlErr.html and\n"
          "dl2mlSuc.html of a form on which a visitor asks for a download link by e-mail, and\n"
          "prints the form code to paste into the page that shows the form (its target is\n"
          "OUT.php's file name). The files are UTF-8 and every line ends with CR LF; an existing\n"
          "file is replaced, each through a temporary file beside it.\n"
          "The message is the e-mail the visitor receives; *product*, *url*, *name* (the\n"
          "visitor's name), *yourname* and *youremail* in it are filled in, in any letter case.\n"
          "A message file that is an RTF document is read as RTF, any other as text (UTF-8, else\n"
          "Windows-1252). Without --message the message editor's default text is used.\n"
          "Exit status 2 when a required option is missing or the script's name would break the\n"
          "form's address (nothing is written), 1 when a file cannot be read or written.\n"
          "\n"
          "Example:\n"
          "  webmaster mailform site/get.php --item Quillstack --url http://example.com/q.zip \\\n"
          "      --owner-name 'Ann Owner' --owner-email ann@example.com --message msg.rtf",
      .options =
          {
              {.longName = "item", .valueName = "T", .description = "The item's name."},
              {.longName = "url",
               .valueName = "U",
               .description = "The address of the file to download."},
              {.longName = "owner-name", .valueName = "N", .description = "Your name."},
              {.longName = "owner-email", .valueName = "E", .description = "Your e-mail address."},
              {.longName = "owner-subject",
               .valueName = "S",
               .description = std::string("Subject of the e-mail to you (default \"") +
                              mailform::kDefaultOwnerSubject + "\")."},
              {.longName = "visitor-subject",
               .valueName = "S",
               .description = std::string("Subject of the e-mail to the downloader (default \"") +
                              mailform::kDefaultVisitorSubject + "\")."},
              {.longName = "message",
               .valueName = "FILE",
               .description =
                   "The e-mail to the downloader, from FILE (- for standard input)."},
          },
      .arguments = {{"OUT.php", "The script to write.", 1, 1}},
  };
}

int RunMailform(const ParsedArgs& args) {
  mailform::Values values;
  const std::pair<const char*, std::string*> required[] = {
      {"item", &values.item},
      {"url", &values.fileUrl},
      {"owner-name", &values.ownerName},
      {"owner-email", &values.ownerEmail}};
  for (const auto& [option, value] : required) {
    if (!args.IsSet(option)) throw UsageError(std::string("missing --") + option);
    *value = args.Value(option);
  }
  values.ownerSubject = args.IsSet("owner-subject") ? args.Value("owner-subject")
                                                    : mailform::kDefaultOwnerSubject;
  values.visitorSubject = args.IsSet("visitor-subject") ? args.Value("visitor-subject")
                                                        : mailform::kDefaultVisitorSubject;

  // The window's boxes hold one line each; a line break would split a generated line.
  for (const auto& [name, value] :
       {std::pair<const char*, const std::string*>{"item", &values.item},
        {"url", &values.fileUrl},
        {"owner-name", &values.ownerName},
        {"owner-email", &values.ownerEmail},
        {"owner-subject", &values.ownerSubject},
        {"visitor-subject", &values.visitorSubject}})
    if (value->find_first_of("\r\n") != std::string::npos)
      throw UsageError(std::string("--") + name + " must be one line");

  const std::string& scriptPath = args.Positionals().front();
  const std::string scriptName = scriptPath.substr(scriptPath.rfind('/') + 1);
  if (const auto reason = mailform::RefuseScriptName(scriptName))
    throw UsageError(scriptPath + ": " + *reason);

  if (args.IsSet("message")) {
    std::string name;
    values.message = mailform::LoadMessage(ReadInput(args.Value("message"), name));
  } else {
    values.message = mailform::DefaultMessage();
  }
  mailform::GenerateFiles(scriptPath, values);
  // Only once every file is in place, so that the code printed always has its script.
  Print(mailform::JoinLines(mailform::FormCode(values, scriptName)));
  return 0;
}

}  // namespace cli
