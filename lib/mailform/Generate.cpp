#include <sys/random.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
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
const char* const kLinkFragment = "\".$dlLink.\"";

// ---- the script's options: lines of PHP, each added where the script's flow needs it.

// A quoted PHP string literal.
std::string PhpString(std::string_view value) { return "'" + PhpSingleQuoted(value) + "'"; }

// What the script does before it looks at a post: its helpers, and the answers to the stamp,
// download and confirmation links, each ending the script.
std::vector<std::string> OptionPrelude(const Values& values, std::string_view scriptName) {
  const Options& o = values.options;
  std::vector<std::string> out = {
      "/* The files beside the script: its secret, its request counts and its log */",
      "$dlBase = __DIR__ . '/' . basename(__FILE__, '.php');",
      "function dlPage($status, $title, $text) {",
      "\thttp_response_code($status);",
      "\theader('Content-Type: text/html; charset=UTF-8');",
      "\t$dlTitle = htmlspecialchars($title, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8');",
      "\techo \"<html>\\r\\n<head><title>$dlTitle</title></head>\\r\\n\\r\\n<body "
      "bgcolor=\\\"#99CCFF\\\">&nbsp;\\r\\n<p align=\\\"center\\\"><font face=\\\"Arial\\\" "
      "size=\\\"2\\\">\" . htmlspecialchars($text, ENT_QUOTES | ENT_SUBSTITUTE, 'UTF-8') . "
      "\"</font></p>\\r\\n</body></html>\\r\\n\";",
      "\texit;",
      "}",
  };
  const auto add = [&out](std::initializer_list<std::string> lines) {
    out.insert(out.end(), lines.begin(), lines.end());
  };
  if (NeedsSecret(o)) {
    add({
        "$dlSecret = @include $dlBase . '-secret.php';",
        "if (!is_string($dlSecret) || strlen($dlSecret) < 32) dlPage(500, 'Error', 'The form "
        "cannot be used: its secret file ' . basename($dlBase) . '-secret.php is missing or "
        "cannot be read.');",
        "function dlSign($text) {",
        "\treturn hash_hmac('sha256', $text, $GLOBALS['dlSecret']);",
        "}",
    });
  }
  if (o.keepRobotsOut || o.doubleOptIn) {
    // One small file under an exclusive lock holds every count and every used confirmation,
    // each line "until<TAB>key"; lines past their time are dropped on each visit.
    add({
        "function dlLedger($add, $limit) {",
        "\t$f = @fopen($GLOBALS['dlBase'] . '-limits.php', 'c+');",
        "\tif ($f === false || !flock($f, LOCK_EX)) dlPage(500, 'Error', 'The form cannot keep "
        "its request counts: ' . basename($GLOBALS['dlBase']) . '-limits.php cannot be "
        "written.');",
        "\t$now = time();",
        "\t$kept = array();",
        "\t$count = array();",
        "\tforeach (explode(\"\\n\", (string)stream_get_contents($f)) as $line) {",
        "\t\t$p = explode(\"\\t\", trim($line));",
        "\t\tif (count($p) == 2 && ctype_digit($p[0]) && (int)$p[0] > $now) {",
        "\t\t\t$kept[] = $p[0] . \"\\t\" . $p[1];",
        "\t\t\t$count[$p[1]] = (isset($count[$p[1]]) ? $count[$p[1]] : 0) + 1;",
        "\t\t}",
        "\t}",
        "\t$ok = true;",
        "\tforeach ($add as $key => $until) if (isset($count[$key]) && $count[$key] >= $limit) "
        "$ok = false;",
        "\tif ($ok) foreach ($add as $key => $until) $kept[] = $until . \"\\t\" . $key;",
        "\tftruncate($f, 0);",
        "\trewind($f);",
        "\tfwrite($f, \"<?php exit; ?>\\n\" . implode(\"\\n\", $kept) . \"\\n\");",
        "\tfflush($f);",
        "\tflock($f, LOCK_UN);",
        "\tfclose($f);",
        "\treturn $ok;",
        "}",
    });
  }
  if (o.requestLog) {
    add({
        "function dlCsv($v) {",
        // A value a spreadsheet would take for a formula is kept as text.
        "\tif ($v !== '' && strpos(\"=+-@\\t\\r\", $v[0]) !== false) $v = \"'\" . $v;",
        "\treturn '\"' . str_replace('\"', '\"\"', $v) . '\"';",
        "}",
    });
  }
  if (o.expiringLinks || o.doubleOptIn) {
    const std::string address = HeaderValue(ScriptAddress(values, scriptName));
    add({"$dlUrl = " + PhpString(address) + ";",
         "$dlUrl .= strpos($dlUrl, '?') === false ? '?' : '&';"});
  }
  if (o.keepRobotsOut) {
    add({
        "if (isset($_GET['stamp'])) {",
        "\theader('Content-Type: text/javascript; charset=UTF-8');",
        "\theader('Cache-Control: no-store');",
        "\t$dlNow = time();",
        "\techo \"(function(){var f=document.getElementsByName('dl_stamp');for(var "
        "i=0;i<f.length;i++)f[i].value='\" . $dlNow . '.' . dlSign('stamp|' . $dlNow) . "
        "\"';})();\\r\\n\";",
        "\texit;",
        "}",
    });
  }
  if (o.expiringLinks) {
    add({
        "$dlFile = " + PhpString(HeaderValue(values.fileUrl)) + ";",
        "if (isset($_GET['d'])) {",
        "\t$dlParts = is_string($_GET['d']) ? explode('.', $_GET['d'], 2) : array();",
        "\tif (count($dlParts) != 2 || !ctype_digit($dlParts[0]) || "
        "!hash_equals(dlSign('d|' . $dlParts[0] . '|' . $dlFile), $dlParts[1])) dlPage(403, "
        "'Link expired', 'This download link has expired or is not valid. Fill out the form "
        "again for a new one.');",
        "\tif ((int)$dlParts[0] < time()) dlPage(410, 'Link expired', 'This download link has "
        "expired. Fill out the form again for a new one.');",
        "\theader('Location: ' . $dlFile, true, 302);",
        "\texit;",
        "}",
    });
  }
  if (o.doubleOptIn) {
    // The link carries the request (time, address, name) and its signature; the ledger keeps
    // it from being used twice.
    add({
        "$dlConfirmed = false;",
        "if (isset($_GET['c'])) {",
        "\t$dlParts = is_string($_GET['c']) ? explode('.', $_GET['c'], 2) : array();",
        "\tif (count($dlParts) != 2 || !hash_equals(dlSign('c|' . $dlParts[0]), $dlParts[1])) "
        "dlPage(403, 'Link not valid', 'This confirmation link is not valid.');",
        "\t$dlAsked = explode(\"\\n\", (string)base64_decode(strtr($dlParts[0], '-_', '+/')), 3);",
        "\tif (count($dlAsked) != 3 || !ctype_digit($dlAsked[0]) || (int)$dlAsked[0] + 86400 < "
        "time()) dlPage(410, 'Link expired', 'This confirmation link has expired. Fill out the "
        "form again.');",
        "\tif (!dlLedger(array('c' . dlSign('used|' . $dlParts[1]) => (int)$dlAsked[0] + 86400), "
        "1)) dlPage(410, 'Link used', 'This confirmation link has been used already: the "
        "download link was sent then.');",
        "\t$_POST = array('email' => $dlAsked[1], 'name' => $dlAsked[2]);",
        "\t$dlConfirmed = true;",
        "}",
    });
  }
  return out;
}

// The link the download mail holds when links expire.
std::vector<std::string> LinkLines(const Options& o) {
  if (!o.expiringLinks) return {};
  return {"\t$dlExpiry = time() + " + std::to_string(o.expireHours * 3600) + ";",
          "\t$dlLink = $dlUrl . 'd=' . $dlExpiry . '.' . dlSign('d|' . $dlExpiry . '|' . $dlFile);"};
}

// Between the mails' headers and the first mail: the robot checks and the limit for a post,
// the confirmation mail that ends a first request, and the log line.
std::vector<std::string> CheckLines(const Values& values) {
  const Options& o = values.options;
  std::vector<std::string> out;
  const auto add = [&out](std::initializer_list<std::string> lines) {
    out.insert(out.end(), lines.begin(), lines.end());
  };
  const std::string indent = o.doubleOptIn ? "\t\t" : "\t";
  if (o.doubleOptIn) out.push_back("\tif (!$dlConfirmed) {");
  if (o.keepRobotsOut) {
    for (const std::string& line : {
             std::string("if (isset($_POST['dl_url']) && $_POST['dl_url'] !== '') dlPage(403, "
                         "'Not sent', 'The form could not be sent.');"),
             std::string("$dlStamp = isset($_POST['dl_stamp']) && is_string($_POST['dl_stamp']) "
                         "? explode('.', $_POST['dl_stamp'], 2) : array();"),
             std::string("if (count($dlStamp) != 2 || !ctype_digit($dlStamp[0]) || "
                         "!hash_equals(dlSign('stamp|' . $dlStamp[0]), $dlStamp[1])) "
                         "dlPage(403, 'Not sent', 'The form could not be sent: reload the page "
                         "and send it again.');"),
             std::string("$dlAge = time() - (int)$dlStamp[0];"),
             std::string("if ($dlAge < 3) dlPage(403, 'Not sent', 'The form was sent too "
                         "quickly: wait a few seconds and send it again.');"),
             std::string("if ($dlAge > 86400) dlPage(403, 'Not sent', 'The form is older than a "
                         "day: reload the page and send it again.');"),
             std::string("if (!dlLedger(array('a' . dlSign('address|' . "
                         "strtolower($_POST['email'])) => time() + 3600, 'i' . dlSign('ip|' . "
                         "$_SERVER['REMOTE_ADDR']) => time() + 3600), ") +
                 std::to_string(o.limitPerHour) +
                 ")) dlPage(429, 'Not sent', 'Too many requests from this address: try again "
                 "in an hour.');",
         })
      out.push_back(indent + line);
  }
  if (o.doubleOptIn) {
    const std::string subject =
        HeaderText("Please confirm your download of " + values.item);
    add({
        "\t\t$dlToken = rtrim(strtr(base64_encode(time() . \"\\n\" . $_POST['email'] . \"\\n\" . "
        "$_POST['name']), '+/', '-_'), '=');",
        "\t\t$dlToken .= '.' . dlSign('c|' . $dlToken);",
        "\t\t$dlBody = \"\\r\\nHello \" . $_POST['name'] . \",\\r\\n\\r\\nplease confirm that "
        "you asked for " + PhpDoubleQuoted(values.item) +
            " by opening this link:\\r\\n\" . $dlUrl . 'c=' . $dlToken . \"\\r\\n\\r\\nIf you did "
            "not ask for it, ignore this mail: nothing more will be sent.\\r\\n\\r\\n" +
            PhpDoubleQuoted(values.ownerName) + "\\r\\n\";",
        "\t\tmail($_POST['email'], \"" + PhpDoubleQuoted(subject) +
            "\", $dlBody, $eFrom, $dlSender);",
        "\t\tdlPage(200, 'Please confirm', 'A link to confirm your request has been sent to ' . "
        "$_POST['email'] . '. The download link follows once you open it.');",
        "\t}",
    });
  }
  if (o.requestLog) {
    add({
        "\t$dlLog = @fopen($dlBase . '-log.php', 'a');",
        "\tif ($dlLog === false || !flock($dlLog, LOCK_EX)) dlPage(500, 'Error', 'The request "
        "could not be logged: ' . basename($dlBase) . '-log.php cannot be written.');",
        // Names and addresses: readable by the script's owner only.
        "\tif (fstat($dlLog)['size'] == 0) {",
        "\t\t@chmod($dlBase . '-log.php', 0600);",
        "\t\tfwrite($dlLog, \"<?php exit; ?>\\r\\ntime,name,address,ip\\r\\n\");",
        "\t}",
        "\tfwrite($dlLog, implode(',', array_map('dlCsv', array(gmdate('Y-m-d\\\\TH:i:s\\\\Z'), "
        "$_POST['name'], $_POST['email'], $_SERVER['REMOTE_ADDR']))) . \"\\r\\n\");",
        "\tfflush($dlLog);",
        "\tflock($dlLog, LOCK_UN);",
        "\tfclose($dlLog);",
    });
  }
  return out;
}

}  // namespace

bool NeedsSecret(const Options& options) {
  return options.keepRobotsOut || options.expiringLinks || options.doubleOptIn;
}

bool WritesDataFiles(const Options& options) { return NeedsSecret(options) || options.requestLog; }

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
  text = ReplaceFolded(text, "*URL*",
                       values.options.expiringLinks ? std::string(kLinkFragment)
                                                    : PhpDoubleQuoted(values.fileUrl));
  text = ReplaceFolded(text, "*NAME*", kNameFragment);
  text = ReplaceFolded(text, "*YOURNAME*", PhpDoubleQuoted(values.ownerName));
  text = ReplaceFolded(text, "*YOUREMAIL*", PhpDoubleQuoted(values.ownerEmail));
  return text;
}

std::vector<std::string> FormCode(const Values& values, std::string_view scriptName) {
  std::vector<std::string> lines = {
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
  };
  const Options& options = values.options;
  if (options.keepRobotsOut)
    // A field people never see and so leave empty, and the time the script signs when the page
    // asks for it (a robot posting straight away, or a stored copy of the form, fails).
    lines.push_back("</tr><tr style=\"display:none\"><td colspan=\"2\"><input type=\"text\" "
                    "name=\"dl_url\" value=\"\" tabindex=\"-1\" autocomplete=\"off\">"
                    "<input type=\"hidden\" name=\"dl_stamp\" value=\"\"><script src=\"" +
                    html::EscapeText(scriptName) + "?stamp\"></script></td>");
  if (options.requestLog)
    lines.push_back("</tr><tr><td width=\"352\" colspan=\"2\" height=\"30\"><p "
                    "align=\"center\"><font face=\"Arial\" size=\"1\">" +
                    std::string(kConsentLine) + "</font></td>");
  lines.push_back("</tr><tr> <td width=\"134\" height=\"38\"><p align=\"center\"></p></td>");
  lines.push_back("<td width=\"224\" height=\"38\"><input type=\"submit\" value=\"    Submit    \" "
                  "name=\"B1\"></td></tr></table></form>");
  lines.push_back("</center></td></tr></table>");
  return lines;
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
  };
  if (WritesDataFiles(values.options)) {
    const std::vector<std::string> prelude = OptionPrelude(values, scriptName);
    lines.insert(lines.end(), prelude.begin(), prelude.end());
  }
  const std::vector<std::string> post = {
      // Beyond set and non-empty: a string each (an array would stop the script with a type
      // error), and one valid address, so that the site cannot be made to mail a list.
      "if ($dlSize <= 16384 && !empty($_POST['email']) && !empty($_POST['name']) && "
      "is_string($_POST['email']) && "
      "is_string($_POST['name']) && strpbrk($_POST['email'], \"\\r\\n\") === false && "
      "filter_var($_POST['email'], FILTER_VALIDATE_EMAIL) !== false) {",
      "/* We have to send two emails, 1 for DL link, 1 to admin */",
      "",
  };
  lines.insert(lines.end(), post.begin(), post.end());
  const std::vector<std::string> link = LinkLines(values.options);
  lines.insert(lines.end(), link.begin(), link.end());
  lines.push_back("\t$eSubject = \"" + PhpDoubleQuoted(HeaderText(values.visitorSubject)) + "\";");
  lines.push_back("\t$eBody = \"");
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
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  const std::vector<std::string> checks = CheckLines(values);
  lines.insert(lines.end(), checks.begin(), checks.end());
  const std::vector<std::string> mails = {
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
  lines.insert(lines.end(), mails.begin(), mails.end());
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

namespace {

// ---- the files beside the script

// A PHP file that hands the script its secret and shows nothing when it is asked for.
std::string SecretFile() {
  unsigned char bytes[32];
  for (std::size_t got = 0; got < sizeof bytes;) {
    const ssize_t n = getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw fileio::FileError("The secret cannot be made: " + fileio::Reason(errno));
    got += static_cast<std::size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  for (const unsigned char b : bytes) {
    hex += kHex[b >> 4];
    hex += kHex[b & 15];
  }
  return "<?php return '" + hex + "';\r\n";
}

// The file's bytes; nothing when there is no file.
std::string ReadIfPresent(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0 && errno == ENOENT) return {};
  return fileio::ReadFile(path, fileio::kInputLimit);
}

// Whether a secret file's text holds a secret the script can use, which is kept so that links
// already mailed stay valid.
bool HoldsSecret(std::string_view text) {
  const std::string_view head = "<?php return '";
  if (!text.starts_with(head) || text.size() < head.size() + 64 + 2) return false;
  for (std::size_t i = head.size(); i < head.size() + 64; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return text.substr(head.size() + 64, 2) == "';";
}

// The server's own file of rules with the block that denies the script's data files put in (or
// put in again): the rest of what the owner keeps there stays as it is. Written for both the
// current and the older access rules.
std::string WithDataBlock(const std::string& htaccess, std::string_view scriptName) {
  const std::string begin = "# BEGIN " + std::string(scriptName) + " data files";
  const std::string end = "# END " + std::string(scriptName) + " data files";
  std::string pattern;
  for (const char c : ScriptBase(scriptName)) {
    if (std::string_view(".^$*+?()[]{}|\\").find(c) != std::string_view::npos) pattern += '\\';
    pattern += c;
  }
  const std::string block = begin + "\n<FilesMatch \"^" + pattern +
                            "-(secret|limits|log)\\.php$\">\n"
                            "  <IfModule mod_authz_core.c>\n    Require all denied\n  </IfModule>\n"
                            "  <IfModule !mod_authz_core.c>\n    Order allow,deny\n    Deny from all\n"
                            "  </IfModule>\n</FilesMatch>\n" + end + "\n";
  std::string out = htaccess;
  const std::size_t from = out.find(begin + "\n");
  const std::size_t to = from == std::string::npos ? from : out.find(end + "\n", from);
  if (to != std::string::npos) {
    out.replace(from, to + end.size() + 1 - from, block);
    return out;
  }
  if (!out.empty() && out.back() != '\n') out += '\n';
  return out + block;
}

}  // namespace

void GenerateFiles(const std::string& scriptPath, const Values& values) {
  const std::size_t slash = scriptPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : scriptPath.substr(0, slash + 1);
  const std::string scriptName = scriptPath.substr(folder.size());
  if (auto reason = RefuseScriptName(scriptName)) throw std::invalid_argument(*reason);
  if (WritesDataFiles(values.options))
    // The script makes its counts and log itself: a name too long for them is refused now,
    // before any file is written.
    for (const std::string& name : {SecretFileName(scriptName), LimitFileName(scriptName),
                                    LogFileName(scriptName)})
      if (name.size() > NAME_MAX)
        throw fileio::FileError(folder + name, {}, fileio::Reason(ENAMETOOLONG));
  // All or none: a form whose script is missing, or whose pages are, does not work.
  fileio::RewriteSet files;
  files.Add(folder + kErrorPage, JoinLines(ErrorPage(values, scriptName)));
  files.Add(folder + kSuccessPage, JoinLines(SuccessPage()));
  files.Add(scriptPath, JoinLines(Script(values, scriptName)));
  if (WritesDataFiles(values.options)) {
    const std::string secretPath = folder + SecretFileName(scriptName);
    if (NeedsSecret(values.options) && !HoldsSecret(ReadIfPresent(secretPath)))
      files.Add(secretPath, SecretFile(), 0600);
    const std::string htaccess = folder + ".htaccess";
    files.Add(htaccess, WithDataBlock(ReadIfPresent(htaccess), scriptName));
  }
  files.Commit();
}

}  // namespace mailform
