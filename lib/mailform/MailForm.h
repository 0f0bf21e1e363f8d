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
// The message editor's default text, lines joined by CR LF.
std::string DefaultMessage();

struct Values {
  std::string item;            // Edit1, name of the item
  std::string fileUrl;         // Edit2
  std::string ownerName;       // Edit3
  std::string ownerEmail;      // Edit4
  std::string ownerSubject;    // Edit5
  std::string visitorSubject;  // Edit6
  std::string message;         // the editor's plain text, lines joined by CR LF
};

// Why a script name cannot be used in the form's action attribute; nothing when it can.
std::optional<std::string> RefuseScriptName(std::string_view scriptName);

// The five placeholders filled in order, each found in any letter case, one left-to-right
// pass each; "*name*" becomes the live PHP fragment that inserts the posted name.
std::string FillPlaceholders(std::string_view message, const Values& values);

// The lines of each output (without line ends).
std::vector<std::string> FormCode(const Values& values, std::string_view scriptName);
std::vector<std::string> ErrorPage(const Values& values, std::string_view scriptName);
std::vector<std::string> SuccessPage();
std::vector<std::string> Script(const Values& values);

// Each line followed by CR LF.
std::string JoinLines(const std::vector<std::string>& lines);

// Writes the error page, the success page and the script for the script path, each to a
// temporary file first; only when all three are written are they renamed into place (the window
// fills its code box with FormCode before). Raises fileio::FileError naming the file and the
// reason, leaving every file as it was. A refused script name raises std::invalid_argument
// before anything is written.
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
