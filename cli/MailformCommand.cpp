// webmaster mailform: the download-by-e-mail form's script and two pages, written as the
// wizard's Finish writes them, and the form code printed for pasting into a page.
#include <charconv>
#include <string>

#include "Cli.h"
#include "MailForm.h"

namespace cli {

namespace {

// A count as the wizard's spin boxes take it: plain decimal digits, from 1 to max.
int Count(const ParsedArgs& args, const char* option, int max, const char* what) {
  // Count is only reached when the option is set, so an empty text here comes from a value such as
  // --limit= and is refused by the digit test below.
  const std::string text = args.Value(option);
  int number = 0;
  // The whole text must be digits, because from_chars stops at the first non-digit: alone it would
  // read "12abc" as 12 and accept "-3".
  const bool digits = !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  // Digits can still fail: "99999999999" does not fit an int, so from_chars reports
  // result_out_of_range; the range check then turns "0" or anything above max into the same error.
  if (!digits ||
      std::from_chars(text.data(), text.data() + text.size(), number).ec != std::errc() ||
      number < 1 || number > max) {
    // The message names the option and quotes the given text through AppendPrintable, e.g.
    // --limit: '0' is not a number of requests an hour, followed by the allowed range.
    std::string message = std::string("--") + option + ": '";
    AppendPrintable(message, text);
    throw UsageError(message + "' is not " + what + " (a whole number from 1 to " +
                     std::to_string(max) + ")");
  }
  return number;
}

// Turns the robot, limit, expiry, opt-in, log and script-address options into mailform::Options
// and refuses combinations where an option would have no effect; fields whose option is absent
// keep the defaults of Options.
mailform::Options ReadOptions(const ParsedArgs& args) {
  mailform::Options options;
  // Protection is on by default, so --protect only restates it; given with --no-protect it is
  // refused rather than letting one of them win.
  if (args.IsSet("protect") && args.IsSet("no-protect"))
    throw UsageError("--protect and --no-protect exclude each other");
  options.keepRobotsOut = !args.IsSet("no-protect");
  // A limit applies only to the protected script; without --limit, limitPerHour keeps the default
  // that the help text also shows.
  if (args.IsSet("limit")) {
    if (!options.keepRobotsOut) throw UsageError("--limit has no use with --no-protect");
    options.limitPerHour =
        Count(args, "limit", mailform::kMaxLimitPerHour, "a number of requests an hour");
  }
  // Giving an hour count is what turns expiring links on; there is no separate flag for it.
  if (args.IsSet("expire-hours")) {
    options.expiringLinks = true;
    options.expireHours =
        Count(args, "expire-hours", mailform::kMaxExpireHours, "a number of hours");
  }
  options.doubleOptIn = args.IsSet("double-opt-in");
  options.requestLog = args.IsSet("log");
  // Because of the check below, --script-url with neither --expire-hours nor --double-opt-in stops
  // the command before anything is written.
  if (args.IsSet("script-url")) {
    // Only the links the script mails lead to it.
    if (!options.expiringLinks && !options.doubleOptIn)
      throw UsageError("--script-url has no use without --expire-hours or --double-opt-in");
    options.scriptUrl = args.Value("script-url");
  }
  return options;
}

}  // namespace

// One table serves parsing, the help and the completion; the help strings are built on each call
// from the mailform constants, so the default limit shown is the one a default-constructed Options
// has.
CommandTable MailformTable() {
  return {
      .usage = "webmaster mailform OUT.php --item T --url U --owner-name N --owner-email E "
               "[--owner-subject S] [--visitor-subject S] [--message FILE] [--no-protect] "
               "[--limit N] [--expire-hours N] [--double-opt-in] [--log] [--script-url URL]",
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
          "Unless --no-protect is given the script keeps robots out: the form gets a hidden\n"
          "field and a time stamp the script signs, and each address and IP may ask --limit\n"
          "times an hour. The signing secret is written beside the script (OUT-secret.php,\n"
          "readable by you only; an existing one is kept), and a block of .htaccess there denies\n"
          "web access to the script's data files. --expire-hours and --double-opt-in sign\n"
          "too; their mails link to the script at --script-url, by default the file address's\n"
          "folder followed by OUT.php's name.\n"
          "Exit status 2 when a required option is missing, a number is out of its range or the\n"
          "script's name would break the form's address (nothing is written), 1 when a file\n"
          "cannot be read or written.\n"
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
              {.longName = "protect",
               .description = "Keep robots out: a hidden field, a signed time stamp and a limit "
                              "of requests (the default)."},
              {.longName = "no-protect", .description = "Do not keep robots out."},
              {.longName = "limit",
               .valueName = "N",
               .description = "Requests an hour per visitor address and per IP (1 to " +
                              std::to_string(mailform::kMaxLimitPerHour) + ", default " +
                              std::to_string(mailform::Options().limitPerHour) + ")."},
              {.longName = "expire-hours",
               .valueName = "N",
               .description = "Mail a link to the script that expires after N hours (1 to " +
                              std::to_string(mailform::kMaxExpireHours) +
                              ") instead of the file's address."},
              {.longName = "double-opt-in",
               .description = "Mail the visitor a link to confirm first; the download link and "
                              "the notice to you follow the confirmation."},
              {.longName = "log",
               .description = "Keep a log of requests (time, name, address, IP) beside the "
                              "script, and say so in the form."},
              {.longName = "script-url",
               .valueName = "URL",
               .description = "The script's web address, for the links in mails."},
          },
      .arguments = {{"OUT.php", "The script to write.", 1, 1}},
  };
}

// Gathers every value and makes every check first, then writes the files and prints the form code,
// so any UsageError thrown here comes before a file is written.
int RunMailform(const ParsedArgs& args) {
  mailform::Values values;
  // Each required option is paired with the field it fills; the loop stops at the first missing
  // one in this order, so without both --item and --url the error is "missing --item".
  const std::pair<const char*, std::string*> required[] = {
      {"item", &values.item},
      {"url", &values.fileUrl},
      {"owner-name", &values.ownerName},
      {"owner-email", &values.ownerEmail}};
  for (const auto& [option, value] : required) {
    if (!args.IsSet(option)) throw UsageError(std::string("missing --") + option);
    *value = args.Value(option);
  }
  // An absent subject falls back to the default the help quotes, while one given empty, as
  // --owner-subject=, stays empty.
  values.ownerSubject = args.IsSet("owner-subject") ? args.Value("owner-subject")
                                                    : mailform::kDefaultOwnerSubject;
  values.visitorSubject = args.IsSet("visitor-subject") ? args.Value("visitor-subject")
                                                        : mailform::kDefaultVisitorSubject;
  // Read after the required values, so a missing --item is reported before a bad --limit, and
  // before the one-line check, which also covers options.scriptUrl.
  values.options = ReadOptions(args);

  // The window's boxes hold one line each; a line break would split a generated line.
  for (const auto& [name, value] :
       {std::pair<const char*, const std::string*>{"item", &values.item},
        {"url", &values.fileUrl},
        {"owner-name", &values.ownerName},
        {"owner-email", &values.ownerEmail},
        {"owner-subject", &values.ownerSubject},
        {"visitor-subject", &values.visitorSubject},
        {"script-url", &values.options.scriptUrl}})
    if (value->find_first_of("\r\n") != std::string::npos)
      throw UsageError(std::string("--") + name + " must be one line");

  // ParseCommand leaves exactly one positional, as OUT.php's row has min and max 1. Without a '/',
  // rfind gives npos and npos + 1 wraps to 0, so "get.php" stays whole while "site/get.php" gives
  // "get.php".
  const std::string& scriptPath = args.Positionals().front();
  const std::string scriptName = scriptPath.substr(scriptPath.rfind('/') + 1);
  // The script's name becomes the form's target, so a name that RefuseScriptName gives a reason
  // against is refused before the message is read.
  if (const auto reason = mailform::RefuseScriptName(scriptName))
    throw UsageError(scriptPath + ": " + *reason);

  // ReadInput fills name, which is not used further here.
  if (args.IsSet("message")) {
    std::string name;
    values.message = mailform::LoadMessage(ReadInput(args.Value("message"), name));
  } else {
    values.message = mailform::DefaultMessage();
  }
  // If this throws, the form code below is never printed.
  mailform::GenerateFiles(scriptPath, values);
  // Only once every file is in place, so that the code printed always has its script.
  Print(mailform::JoinLines(mailform::FormCode(values, scriptName)));
  return 0;
}

}  // namespace cli
