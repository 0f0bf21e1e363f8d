// The download-by-e-mail form generator without its window: the form code, the two pages and
// the PHP script written for a site owner's values, and the RTF of the message editor.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mailform {

inline constexpr char kErrorPage[] = "dl2mlErr.html";
inline constexpr char kSuccessPage[] = "dl2mlSuc.html";
inline constexpr char kDefaultScriptName[] = "dl2eml.php";
inline constexpr char kMissedSettings[] =
    "You have missed some settings, fill out everything then click next";
inline constexpr char kDefaultOwnerSubject[] = "[download] A file has been downloaded";
inline constexpr char kDefaultVisitorSubject[] = "Download link inclosed";
// The line the form gains when requests are logged.
inline constexpr char kConsentLine[] =
    "When you send this form, your name, e-mail address and IP address are kept in a log of "
    "requests.";
// The message editor's default text, lines joined by CR LF.
std::string DefaultMessage();

// What the generated script does beyond mailing the link (the wizard's options page).
struct Options {
  // A hidden field that must stay empty, a signed time stamp (a post 3 s to a day after the form
  // was served) and at most limitPerHour requests an hour per visitor address and per client IP.
  bool keepRobotsOut = true;
  int limitPerHour = 5;
  // The mail holds SCRIPT?d=TOKEN, valid for expireHours, instead of the file's address.
  bool expiringLinks = false;
  int expireHours = 48;
  // The first mail asks the visitor to confirm; the confirmation sends the link and the notice.
  bool doubleOptIn = false;
  // A CSV of time, name, address and IP beside the script, and a consent line in the form.
  bool requestLog = false;
  // The script's web address, for the links in mails; empty: the file address's folder and the
  // script's name.
  std::string scriptUrl;
};

// Lowest and highest values the counts of the options take.
inline constexpr int kMaxLimitPerHour = 1000;
inline constexpr int kMaxExpireHours = 24 * 365;

struct Values {
  std::string item;            // Edit1, name of the item
  std::string fileUrl;         // Edit2
  std::string ownerName;       // Edit3
  std::string ownerEmail;      // Edit4
  std::string ownerSubject;    // Edit5
  std::string visitorSubject;  // Edit6
  std::string message;         // the editor's plain text, lines joined by CR LF
  Options options;
};

// Whether the script keeps a secret (signed stamps, links or confirmations) in a file beside it.
bool NeedsSecret(const Options& options);
// Whether the script keeps files beside it (a secret, its counts, its log), which .htaccess
// then denies.
bool WritesDataFiles(const Options& options);

// The script's address the mails link to: options.scriptUrl, else the file address up to its
// last '/' followed by the script's name.
std::string ScriptAddress(const Values& values, std::string_view scriptName);

// The files beside a script named scriptName ("dl2eml.php" → "dl2eml-secret.php"): the secret,
// the request counts and the request log. The last two are written by the script itself.
std::string SecretFileName(std::string_view scriptName);
std::string LimitFileName(std::string_view scriptName);
std::string LogFileName(std::string_view scriptName);

// Why a script name cannot be used in the form's action attribute; nothing when it can.
std::optional<std::string> RefuseScriptName(std::string_view scriptName);

// The five placeholders filled in order, each found in any letter case, one left-to-right
// pass each; "*name*" becomes the live PHP fragment that inserts the posted name.
std::string FillPlaceholders(std::string_view message, const Values& values);

// The lines of each output (without line ends).
std::vector<std::string> FormCode(const Values& values, std::string_view scriptName);
std::vector<std::string> ErrorPage(const Values& values, std::string_view scriptName);
std::vector<std::string> SuccessPage();
std::vector<std::string> Script(const Values& values,
                                std::string_view scriptName = kDefaultScriptName);

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Writes the error page, the success page and the script for the script path, each to a
// temporary file first; only when all three are written are they renamed into place (the window
// fills its code box with FormCode before). Raises fileio::FileError naming the file and the
// reason, leaving every file as it was. A refused script name raises std::invalid_argument
// before anything is written.
// With any option that signs, the secret file is written too (mode 0600, a random 32-byte
// secret; an existing one is kept so that links already mailed stay valid), and the script's
// data files are denied in a block of .htaccess beside it (the rest of that file is kept).
void GenerateFiles(const std::string& scriptPath, const Values& values);

// ---- RTF for the message editor.

// A plain RTF document of the text (UTF-8 in; LF or CR LF line breaks become \par).
std::string WriteRtf(std::string_view utf8Text);
// Whether bytes start like an RTF document ("{\rtf").
bool IsRtf(std::string_view bytes);
// The plain text of an RTF document, UTF-8, line breaks as CR LF.
std::string ReadRtf(std::string_view rtf);
// A message file's text: RTF read as RTF, anything else as plain text (UTF-8 when valid,
// else Windows-1252), line breaks as CR LF.
std::string LoadMessage(std::string_view bytes);

}  // namespace mailform
