// webmaster mailform: the download-by-e-mail form's script and two pages, written as the
// wizard's Finish writes them, and the form code printed for pasting into a page.
#include <string>

#include "Cli.h"
#include "MailForm.h"

namespace cli {

int RunMailform(const QStringList& args) {
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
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
      "      --owner-name 'Ann Owner' --owner-email ann@example.com --message msg.rtf"));
  const QCommandLineOption item(QStringLiteral("item"), QStringLiteral("The item's name."),
                                QStringLiteral("T"));
  const QCommandLineOption url(QStringLiteral("url"),
                               QStringLiteral("The address of the file to download."),
                               QStringLiteral("U"));
  const QCommandLineOption ownerName(QStringLiteral("owner-name"), QStringLiteral("Your name."),
                                     QStringLiteral("N"));
  const QCommandLineOption ownerEmail(QStringLiteral("owner-email"),
                                      QStringLiteral("Your e-mail address."), QStringLiteral("E"));
  const QCommandLineOption ownerSubject(
      QStringLiteral("owner-subject"),
      QStringLiteral("Subject of the e-mail to you (default \"%1\").")
          .arg(QString::fromLatin1(mailform::kDefaultOwnerSubject)),
      QStringLiteral("S"));
  const QCommandLineOption visitorSubject(
      QStringLiteral("visitor-subject"),
      QStringLiteral("Subject of the e-mail to the downloader (default \"%1\").")
          .arg(QString::fromLatin1(mailform::kDefaultVisitorSubject)),
      QStringLiteral("S"));
  const QCommandLineOption message(
      QStringLiteral("message"),
      QStringLiteral("The e-mail to the downloader, from FILE (- for standard input)."),
      QStringLiteral("FILE"));
  parser.addOptions({item, url, ownerName, ownerEmail, ownerSubject, visitorSubject, message});
  parser.addPositionalArgument(QStringLiteral("OUT.php"), QStringLiteral("The script to write."));
  if (!ParseCommand(parser,
                    QStringLiteral("webmaster mailform OUT.php --item T --url U --owner-name N "
                                   "--owner-email E [--owner-subject S] [--visitor-subject S] "
                                   "[--message FILE]"),
                    args, 1, 1))
    return 0;

  mailform::Values values;
  const std::pair<const QCommandLineOption*, std::string*> required[] = {
      {&item, &values.item},
      {&url, &values.fileUrl},
      {&ownerName, &values.ownerName},
      {&ownerEmail, &values.ownerEmail}};
  for (const auto& [option, value] : required) {
    if (!parser.isSet(*option)) throw UsageError("missing --" + Local(option->names().front()));
    *value = Local(parser.value(*option));
  }
  values.ownerSubject = parser.isSet(ownerSubject) ? Local(parser.value(ownerSubject))
                                                   : mailform::kDefaultOwnerSubject;
  values.visitorSubject = parser.isSet(visitorSubject) ? Local(parser.value(visitorSubject))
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

  const std::string scriptPath = Local(parser.positionalArguments().front());
  const std::string scriptName = scriptPath.substr(scriptPath.rfind('/') + 1);
  if (const auto reason = mailform::RefuseScriptName(scriptName))
    throw UsageError(scriptPath + ": " + *reason);

  if (parser.isSet(message)) {
    std::string name;
    values.message = mailform::LoadMessage(ReadInput(parser.value(message), name));
  } else {
    values.message = mailform::DefaultMessage();
  }
  mailform::GenerateFiles(scriptPath, values);
  // Only once every file is in place, so that the code printed always has its script.
  Print(mailform::JoinLines(mailform::FormCode(values, scriptName)));
  return 0;
}

}  // namespace cli
