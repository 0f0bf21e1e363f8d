#include <algorithm>
#include <stdexcept>

#include "Ascii.h"
#include "Escape.h"
#include "FileIo.h"
#include "MailForm.h"

namespace mailform {

namespace {

// Content of a PHP double-quoted string: nothing the owner types may end the string, start a
// variable or form an escape sequence.
std::string PhpDoubleQuoted(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '"' || c == '$') out += '\\';
    out += c;
  }
  return out;
}

std::string PhpSingleQuoted(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (char c : value) {
    if (c == '\\' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

// A value that lands in a mail header: a line break in it would start a header of its own.
std::string HeaderValue(std::string_view value) {
  std::string out;
  for (char c : value)
    if (c != '\r' && c != '\n') out += c;
  return out;
}

bool IsAscii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// RFC 2047 encoded words ("=?UTF-8?B?...?="), each at most 75 characters and never splitting a
// character, joined by a blank: how a header carries text outside ASCII.
std::string EncodedWords(std::string_view utf8) {
  static constexpr char kDigits[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  constexpr std::size_t kBytesPerWord = 45;  // 60 characters of base 64, 72 with the marks
  std::string out;
  for (std::size_t from = 0; from < utf8.size();) {
    std::size_t end = std::min(utf8.size(), from + kBytesPerWord);
    while (end < utf8.size() && end > from + 1 &&
           (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
      --end;
    if (!out.empty()) out += ' ';
    out += "=?UTF-8?B?";
    for (std::size_t i = from; i < end; i += 3) {
      const auto byte = [&](std::size_t k) {
        return k < end ? static_cast<unsigned>(static_cast<unsigned char>(utf8[k])) : 0u;
      };
      const unsigned v = byte(i) << 16 | byte(i + 1) << 8 | byte(i + 2);
      out += kDigits[v >> 18 & 63];
      out += kDigits[v >> 12 & 63];
      out += i + 1 < end ? kDigits[v >> 6 & 63] : '=';
      out += i + 2 < end ? kDigits[v & 63] : '=';
    }
    out += "?=";
    from = end;
  }
  return out;
}

// A subject as a header holds it.
std::string HeaderText(std::string_view text) {
  const std::string line = HeaderValue(text);
  return IsAscii(line) ? line : EncodedWords(line);
}

// The name before an address ("Name <address>"): as typed when it is plain words, a quoted
// string when it holds characters an address header gives a meaning to, encoded words when it
// is not ASCII.
std::string DisplayName(std::string_view name) {
  const std::string line = HeaderValue(name);
  if (!IsAscii(line)) return EncodedWords(line);
  if (line.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) return line;
  std::string quoted = "\"";
  for (const char c : line) {
    if (c == '\\' || c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + '"';
}

// One left-to-right pass: what was inserted is not searched again.
std::string ReplaceFolded(std::string_view text, std::string_view upperMark,
                          std::string_view replacement) {
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = html::FindFolded(text, upperMark, from)) != std::string_view::npos;
       from = at + upperMark.size()) {
    out.append(text.substr(from, at - from));
    out.append(replacement);
  }
  out.append(text.substr(from));
  return out;
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.emplace_back();
    } else {
      lines.back() += text[i];
    }
  }
  return lines;
}

const char* const kNameFragment = "\".$_POST['name'].\"";

}  // namespace

bool NeedsSecret(const Options& options) {
  return options.keepRobotsOut || options.expiringLinks || options.doubleOptIn;
}

std::string ScriptAddress(const Values& values, std::string_view scriptName) {
  if (!values.options.scriptUrl.empty()) return values.options.scriptUrl;
  const std::size_t slash = values.fileUrl.rfind('/');
  return (slash == std::string::npos ? std::string() : values.fileUrl.substr(0, slash + 1)) +
         std::string(scriptName);
}

namespace {

// As PHP's basename(__FILE__, '.php') names the script's files at run time.
std::string ScriptBase(std::string_view scriptName) {
  if (scriptName.size() > 4 && scriptName.ends_with(".php"))
    scriptName.remove_suffix(4);
  return std::string(scriptName);
}

}  // namespace

std::string SecretFileName(std::string_view scriptName) {
  return ScriptBase(scriptName) + "-secret.php";
}
std::string LimitFileName(std::string_view scriptName) {
  return ScriptBase(scriptName) + "-limits.php";
}
std::string LogFileName(std::string_view scriptName) {
  return ScriptBase(scriptName) + "-log.php";
}

std::optional<std::string> RefuseScriptName(std::string_view scriptName) {
  if (scriptName.empty()) return "The script needs a file name.";
  if (scriptName == "." || scriptName == "..")
    return "\"" + std::string(scriptName) + "\" is not a file name.";
  for (char c : scriptName) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
      return "The script's file name holds a control character, which the form's address "
             "cannot carry.";
    if (std::string_view("\"<>&'#?% /\\").find(c) != std::string_view::npos)
      return std::string("The script's file name holds the character ") +
             (c == ' ' ? std::string("blank") : "'" + std::string(1, c) + "'") +
             ", which would break the form's address; choose a name without it.";
  }
  return std::nullopt;
}

std::string FillPlaceholders(std::string_view message, const Values& values) {
  // The message and the values are escaped before the fragment goes in, so the fragment is the
  // only live code: a "*name*" typed anywhere becomes the fragment, a quote or "$" typed
  // anywhere stays text.
  std::string text = PhpDoubleQuoted(message);
  text = ReplaceFolded(text, "*PRODUCT*", PhpDoubleQuoted(values.item));
  text = ReplaceFolded(text, "*URL*", PhpDoubleQuoted(values.fileUrl));
  text = ReplaceFolded(text, "*NAME*", kNameFragment);
  text = ReplaceFolded(text, "*YOURNAME*", PhpDoubleQuoted(values.ownerName));
  text = ReplaceFolded(text, "*YOUREMAIL*", PhpDoubleQuoted(values.ownerEmail));
  return text;
}

std::vector<std::string> FormCode(const Values& values, std::string_view scriptName) {
  return {
      "<table border=\"1\" cellpadding=\"3\" cellspacing=\"1\" width=\"358\" height=\"16\" "
      "bordercolor=\"#000000\" bordercolorlight=\"#3366FF\" bordercolordark=\"#0000CC\">",
      "<tr><td width=\"435\" height=\"10\" bgcolor=\"#6699FF\"><center>",
      "<form method=\"POST\" action=\"" + html::EscapeText(scriptName) +
          "\" style=\"margin-bottom:-1\">",
      "<table border=\"0\" cellpadding=\"0\" cellspacing=\"0\" width=\"358\" height=\"134\">",
      "<tr><td width=\"352\" colspan=\"2\" height=\"46\"><p align=\"center\"><font "
      "face=\"Arial\" size=\"2\">Fill out this form and a",
      "link to download " + html::EscapeText(values.item) +
          " will be sent to your email address.</font>",
      "</td></tr><tr><td width=\"131\" height=\"25\"><p><font face=\"Arial\" "
      "size=\"2\"><b>Your name</b></font></p>",
      "</td><td width=\"221\" height=\"25\"><font face=\"Arial\" size=\"2\"><input "
      "type=\"text\" name=\"name\" size=\"25\"></font></td>",
      "</tr><tr><td width=\"131\" height=\"25\"><font face=\"Arial\" size=\"2\"><b>Your email "
      "address</b></font></td>",
      "<td width=\"221\" height=\"25\"><font face=\"Arial\" size=\"2\"><input type=\"text\" "
      "name=\"email\" size=\"25\"></font></td>",
      "</tr><tr> <td width=\"134\" height=\"38\"><p align=\"center\"></p></td>",
      "<td width=\"224\" height=\"38\"><input type=\"submit\" value=\"    Submit    \" "
      "name=\"B1\"></td></tr></table></form>",
      "</center></td></tr></table>",
  };
}

std::vector<std::string> ErrorPage(const Values& values, std::string_view scriptName) {
  std::vector<std::string> lines = {
      "<html>",
      "<head><title>Error - No name or email supplied</title></head>",
      "",
      "<body bgcolor=\"#99CCFF\">&nbsp;",
      "<p align=\"center\"><font face=\"Arial\" size=\"2\" color=\"#FF0000\">Error - You didn't",
      "specify a name or email address.<br>",
      "Please try again below and make sure fill in both fields.</font>",
      "",
      "<div align=\"center\"><center>",
      "",
  };
  for (const std::string& line : FormCode(values, scriptName)) lines.push_back("  " + line);
  lines.push_back("");
  lines.push_back("  </center></div></body></html>");
  return lines;
}

std::vector<std::string> SuccessPage() {
  const std::vector<std::string> form = FormCode({}, "");
  return {
      "<html>",
      "<head><title>Sucess - Email has been sent</title></head>",
      "",
      "<body bgcolor=\"#99CCFF\">&nbsp;",
      "<p align=\"center\">",
      "",
      "<div align=\"center\"><center>",
      form[0],
      form[1],
      form[3],
      "<tr><td width=\"352\" height=\"46\"><p align=\"center\"><b><font face=\"Arial\" "
      "size=\"2\" color=\"#000000\">Congratulations!<br>",
      "</font></b>The download link has been sent to the email address you specified. If you "
      "have entered the wrong one, use the back button on your",
      "browser and try again.</td></tr></table></center></td></tr></table>",
      "</center></div></body></html>",
  };
}

std::vector<std::string> Script(const Values& values, std::string_view scriptName) {
  std::vector<std::string> lines = {
      "<?PHP",
      // The visitor's name goes into both mails, the owner's name under it: it loses every
      // control character (line breaks above all) and keeps at most 100 characters, counted
      // as UTF-8 when it is valid UTF-8 and as single bytes otherwise (a page in a legacy code
      // page posts those). Only PCRE, which every PHP has, is used: no mbstring or iconv.
      "/* A post over 16 KB is refused; the name is kept to one line of at most 100 characters */",
      "$dlSize = isset($_SERVER['CONTENT_LENGTH']) ? (int)$_SERVER['CONTENT_LENGTH'] : "
      "strlen(file_get_contents('php://input'));",
      "if (isset($_POST['name']) && is_string($_POST['name'])) {",
      "\tif (preg_match('//u', $_POST['name'])) {",
      "\t\t$_POST['name'] = preg_replace('/[\\p{Cc}\\x{2028}\\x{2029}]/u', '', "
      "$_POST['name']);",
      "\t\tpreg_match('/^.{0,100}/su', $_POST['name'], $dlCut);",
      "\t\t$_POST['name'] = $dlCut[0];",
      "\t} else {",
      "\t\t$_POST['name'] = substr(preg_replace('/[\\x00-\\x1F\\x7F]/', '', $_POST['name']), "
      "0, 100);",
      "\t}",
      "}",
      // Beyond set and non-empty: a string each (an array would stop the script with a type
      // error), and one valid address, so that the site cannot be made to mail a list.
      "if ($dlSize <= 16384 && !empty($_POST['email']) && !empty($_POST['name']) && "
      "is_string($_POST['email']) && "
      "is_string($_POST['name']) && strpbrk($_POST['email'], \"\\r\\n\") === false && "
      "filter_var($_POST['email'], FILTER_VALIDATE_EMAIL) !== false) {",
      "/* We have to send two emails, 1 for DL link, 1 to admin */",
      "",
      "\t$eSubject = \"" + PhpDoubleQuoted(HeaderText(values.visitorSubject)) + "\";",
      "\t$eBody = \"",
  };
  std::vector<std::string> message = SplitLines(FillPlaceholders(values.message, values));
  message.front().insert(0, "\t\t\t");
  lines.insert(lines.end(), message.begin(), message.end());
  // Both mails' From header, as PHP string content.
  const std::string from = "From: " + PhpDoubleQuoted(DisplayName(values.ownerName)) + " <" +
                           PhpDoubleQuoted(HeaderValue(values.ownerEmail)) + ">";
  const std::vector<std::string> rest = {
      "\t\t\t\";",
      "",
      // Both mails come from the owner: a receiving server checks the sender's address
      // against the domain that sent it, and rejects or files as spam a visitor's address
      // sent from the owner's site. The envelope sender is the owner's too, when it is an
      // address PHP accepts.
      "\t$dlOwner = '" + PhpSingleQuoted(HeaderValue(values.ownerEmail)) + "';",
      "\t$dlSender = filter_var($dlOwner, FILTER_VALIDATE_EMAIL) !== false ? '-f' . $dlOwner : '';",
      "\t$dlMime = \"MIME-Version: 1.0\\r\\nContent-Type: text/plain; charset=UTF-8\\r\\n"
      "Content-Transfer-Encoding: 8bit\";",
      "\t$eFrom = \"" + from + "\\r\\n\" . $dlMime;",
      "\tmail($_POST['email'], $eSubject, $eBody, $eFrom, $dlSender);",
      "",
      "\t$eSubject = \"" + PhpDoubleQuoted(HeaderText(values.ownerSubject)) + "\";",
      "\t$eBody = \"",
      "\t\t\t\".$_POST['name'].\" has been sent the link for " + PhpDoubleQuoted(values.item),
      "\t\t\tHis/her email address is \".$_POST['email'].\"",
      "\t\t\t\";",
      "",
      "\t\t\t$eFrom = \"" + from + "\\r\\nReply-To: \".$_POST['email'].\"\\r\\n\" . $dlMime;",
      "\t\t\tmail($dlOwner, $eSubject, $eBody, $eFrom, $dlSender);",
      "",
      "\tinclude('dl2mlSuc.html');",
      "} else {",
      "\t/*Missed both or 1 of them */",
      "\tinclude('dl2mlErr.html');",
      "}",
      "",
      "?>",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return lines;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& line : lines) {
    out += line;
    out += "\r\n";
  }
  return out;
}

void GenerateFiles(const std::string& scriptPath, const Values& values) {
  const std::size_t slash = scriptPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : scriptPath.substr(0, slash + 1);
  const std::string scriptName = scriptPath.substr(folder.size());
  if (auto reason = RefuseScriptName(scriptName)) throw std::invalid_argument(*reason);
  // All three or none: a form whose script is missing, or whose pages are, does not work.
  fileio::RewriteSet files;
  files.Add(folder + kErrorPage, JoinLines(ErrorPage(values, scriptName)));
  files.Add(folder + kSuccessPage, JoinLines(SuccessPage()));
  files.Add(scriptPath, JoinLines(Script(values)));
  files.Commit();
}

}  // namespace mailform
