// The snippets that move the visitor on, open or talk through windows, or put a small form
// into the page.
#include <string>
#include <string_view>

#include "Banner.h"
#include "Snippets.h"

namespace snippets {

namespace {

// One entry of the search list: option is the label in the drop-down, prefix is the path and query
// start joined to the engine's host, and suffix is added after the visitor's search text, an empty
// suffix adding nothing.
struct Engine {
  std::string_view option, prefix, suffix;
};

// Engines 2 to 18 of the search list; their hosts live in ServiceHosts::engines.
constexpr std::array<Engine, 17> kEngines = {{
    {"Aesop", "/cgi-bin/search/search.cgi?q=", ""},
    {"Altavista", "/cgi-bin/query?pg=q&what=web&fmt=d&q=", ""},
    {"Awards & Topsites", "/cgi-bin/search/search.pl?Terms=", ""},
    {"Galaxy", "/cgi-bin/query?keys=", ""},
    {"Google", "/search?q=", "&btnG=Google+Search"},
    {"IcySpicy", "/cgi-bin/search/search.cgi?keywords=", ""},
    {"Lycos", "/cgi-bin/pursuit?query=", "&backlink=639"},
    {"Mamma", "/Mamma?query=", " method=GET"},
    {"Yahoo!", "/bin/search?p=", ""},
    {"Yahoo (PixSearch)", "/search/corbis?p=", "&r=all"},
    {"Games - GameDex", "/find.cgi?string=", ""},
    {"Software - CNet Downloads",
     "/downloads/1,10150,0-10000-103-0-1-7,00.html?tag=srch&qt=", "&cn=&ca=10000"},
    {"Software - Hotfiles ZDNet",
     "/cgi-bin/texis/swlib/hotfiles/search.html?Usrt=rel&Usrchtype=simple&Utext=", ""},
    {"Denmark - AltaVista (DK)", "/q?pg=q&q=", "&kl=XX&what=dk&search.x=26&search.y=11"},
    {"Denmark - Yahoo (DK)", "/search/dk?p=", ""},
    {"Deutschland - Altavista (DE)", "/q?pg=q&q=", "&kl=XX&what=de&search.x=26&search.y=11"},
    {"Deutschland - Yahoo (DE)", "/search/de?p=", ""},
}};

// Turns a string_view into a std::string so the constant pieces can join the + chains below, which
// need a std::string operand.
std::string Str(std::string_view s) { return std::string(s); }

// An address inside an apostrophe-delimited attribute of HTML that a script writes.
std::string ApostropheAttribute(std::string_view value) {
  std::string out;
  // A single pass, so the "&" of an inserted "&#39;" is never escaped again; double quotes stay as
  // typed because the attribute is delimited by apostrophes.
  for (const char c : value) {
    if (c == '&')
      out += "&amp;";
    else if (c == '\'')
      out += "&#39;";
    else
      out += c;
  }
  return out;
}

// The redirect's BODY tag carries its script in an unquoted attribute, which a blank or ">"
// would end. Written as hex escapes of the outer script string, they still reach the address
// as typed.
std::string UnquotedAttributeAddress(std::string_view value) {
  // Escapes from the inside out: first for the apostrophe string that setTimeout evaluates, then
  // for the double-quoted string passed to setTimeout, then for the attribute. For a'b the steps
  // give a\'b, then a\\'b; the outer string reads back a\'b and the inner one a'b.
  const std::string escaped = HtmlAttribute(ScriptString(ScriptString(value, '\''), '"'));
  std::string out;
  for (const char c : escaped) {
    // Only blank, tab, form feed and ">" need hex escapes; carriage returns and line feeds already
    // left ScriptString as the two-character escapes \r and \n.
    switch (c) {
      case ' ':
        out += "\\x20";
        break;
      case '\t':
        out += "\\x09";
        break;
      case '\f':
        out += "\\x0C";
        break;
      case '>':
        out += "\\x3E";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// A script block with an empty line between its start tag and "<!-- Begin".
void AppendSpacedScript(Lines& lines, std::string_view startTag, const Lines& body,
                        std::string_view endComment = kEndComment,
                        std::string_view endTag = "</script>") {
  // at is the index of the first line AppendScript adds, so inserting at at + 1 puts the empty
  // line directly below that first line.
  const std::size_t at = lines.size();
  AppendScript(lines, startTag, body, endComment, endTag);
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at) + 1, std::string());
}

// A step comment and the empty line under it.
void AppendStep(Lines& lines, int step, std::string_view where) {
  lines.push_back(StepComment(step, where));
  lines.emplace_back();
}

// Gives the yes or no values that window.open's feature string expects.
std::string YesNo(bool on) { return on ? "yes" : "no"; }

}  // namespace

// Built once on first call and shared afterwards. The engines entries must stay in the order of
// kEngines, because BuildMultiEngineSearch pairs hosts.engines[i] with kEngines[i]; that is why
// the Yahoo host appears twice, once for each Yahoo entry.
const ServiceHosts& DefaultServiceHosts() {
  static const ServiceHosts hosts = {
      {
          "http://www.aesop.com",
          "http://www.altavista.com",
          "http://www.awardsandtopsites.com",
          "http://www.galaxy.com",
          "http://www.google.com",
          "http://www.icyspicy.com",
          "http://www.lycos.com",
          "http://www.mamma.com",
          "http://search.yahoo.com",
          "http://search.yahoo.com",
          "http://www.gamedex.com",
          "http://download.cnet.com",
          "http://hotfiles.zdnet.com",
          "http://www.altavista.dk",
          "http://dk.search.yahoo.com",
          "http://www.altavista.de",
          "http://de.search.yahoo.com",
      },
      "http://www.dictionary.com",
      "http://www.thesaurus.com",
  };
  return hosts;
}

// Uses the built-in hosts; the two-argument form lets a caller point the searches at other hosts.
Lines BuildMultiEngineSearch(const MultiEngineSearchInput& in) {
  return BuildMultiEngineSearch(in, DefaultServiceHosts());
}

Lines BuildMultiEngineSearch(const MultiEngineSearchInput& in, const ServiceHosts& hosts) {
  Lines lines;
  AppendBanner(lines, "ONE-CLICK MULTI-ENGINE SEARCH", {Str(kInstallBody)});
  AppendStep(lines, 1, kStepBody);
  // Option 0 of the select is "Select / Reset", so selectedIndex + 1 is 1 for it, and the script
  // then goes to Edit3 without appending the search text.
  lines.insert(
      lines.end(),
      {"<BODY>", "",
       "<script language=\"JavaScript\" src=\"suzi.js\" type=\"text/javascript\"></script>", "", "<script language=\"JavaScript\" type=\"text/javascript\">", "//<![CDATA[",
       "<!--",
       "function startSearch(){var searchString = document.searchForm.searchText.value; "
       "var searchEngine, finalSearchString; if(searchString != \"\"){searchEngine = "
       "document.searchForm.whichEngine.selectedIndex + 1;",
       "if(searchEngine == 1){finalSearchString = \"" + ScriptString(in.Edit3, '"') + "\";}"});
  // kEngines[i] is option i + 1 of the select, so its test uses i + 2. For example, Google is
  // kEngines[4], option 5, and selectedIndex 5 + 1 = 6 = 4 + 2.
  for (std::size_t i = 0; i < kEngines.size(); ++i) {
    const Engine& engine = kEngines[i];
    // Only the host passes through ScriptString; prefix and suffix are constants written into the
    // double-quoted literal as they are.
    std::string line = "if(searchEngine == " + std::to_string(i + 2) + "){finalSearchString = \"" +
                       ScriptString(hosts.engines[i], '"') + Str(engine.prefix) +
                       "\" + searchString";
    if (!engine.suffix.empty()) line += " + \"" + Str(engine.suffix) + "\"";
    line += ";}";
    // The two braces close the if on a non-empty search string and then startSearch itself, so
    // they can only follow the last engine's test.
    if (i + 1 == kEngines.size()) line += "location.href = finalSearchString;}}// -->";
    lines.push_back(std::move(line));
  }
  lines.insert(lines.end(),
               {"//]]>", "</script>", "",
                "<form name=\"searchForm\"><b>Find</b> <input name=\"searchText\" type=\"text\" /> "
                "<b>with</b> <select name=\"whichEngine\" onchange=\"startSearch()\">",
                "<option selected=\"selected\">Select / Reset</option>"});
  // The options are written three to a line: i % 3 == 2 flushes after the 3rd, 6th, and so on. The
  // 17 engines give five full lines, and the last two options share a line with the closing tags.
  std::string options;
  for (std::size_t i = 0; i < kEngines.size(); ++i) {
    options += "<option>" + Str(kEngines[i].option) + "</option>";
    if (i % 3 == 2) {
      lines.push_back(std::move(options));
      options.clear();
    }
  }
  lines.push_back(options + "</select></form>");
  return lines;
}

Lines BuildLoadUnloadAlert(const LoadUnloadAlertInput& in) {
  // RadioButton1 picks the page-load event; otherwise the alert fires when the page is left.
  const std::string_view event = in.RadioButton1 ? "onLoad" : "onUnLoad";
  Lines lines;
  AppendBanner(lines, "ONLOAD / ONUNLOAD ALERTS",
               {"Copy the " + Str(event) + " event handler into the BODY tag"});
  AppendStep(lines, 1, StepBodyTag(event));
  // The message sits in an apostrophe-delimited script string inside a double-quoted attribute, so
  // AttributeScriptString gets the apostrophe as its quote.
  lines.push_back("<BODY " + Str(event) + "=\"alert('" + AttributeScriptString(in.Edit16, '\'') +
                  "');\">");
  return lines;
}

Lines BuildNoSpamEmail(const NoSpamEmailInput& in) {
  Lines lines;
  AppendBanner(lines, "NO-SPAM E-MAIL", {Str(kInstallHead), Str(kInstallBody)});
  AppendStep(lines, 1, kStepHead);
  lines.insert(lines.end(), {"<HEAD>", ""});
  // The address is only assembled in the browser from three parts, so it never appears whole in
  // the page source. It is HTML-escaped before document.write because it lands both in a
  // double-quoted href and in the link text.
  AppendScript(
      lines, kScriptTag,
      {"var user;", "var domain;", "var suffix;", "function jemail(user, domain, suffix) {",
       "var address = user + \"@\" + domain + \".\" + suffix;",
       "var shown = address.replace(/&/g, \"&amp;\").replace(/</g, \"&lt;\")"
       ".replace(/\"/g, \"&quot;\");",
       "document.write('<a href=\"mailto:' + shown + '\">' + shown + '</a>');", "}", "//-->"},
      "//  End --> ");
  lines.insert(lines.end(), {"</HEAD>", ""});
  AppendStep(lines, 2, kStepBody);
  lines.insert(lines.end(), {"<BODY>", ""});
  // Each part becomes a double-quoted script string argument to jemail.
  AppendScript(lines, kScriptTag,
               {"jemail(\"" + ScriptString(in.Edit13, '"') + "\", \"" +
                ScriptString(in.Edit14, '"') + "\", \"" + ScriptString(in.Edit15, '"') + "\");"});
  return lines;
}

Lines BuildRefreshRedirect(const RefreshRedirectInput& in) {
  const std::string seconds = std::to_string(in.SpinEdit3);
  Lines lines;
  AppendBanner(lines, "REFRESH", {Str(kInstallHead)});
  AppendStep(lines, 1, kStepHead);
  // RadioButton3 selects a plain reload of the same page, with no URL and without the setTimeout
  // alternative.
  if (in.RadioButton3) {
    lines.insert(
        lines.end(),
        {"<HEAD>", "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"" + seconds + "\";>", "</Head>"});
    return lines;
  }
  // The same address is used twice: escaped for the quoted CONTENT attribute in the META tag, and
  // through UnquotedAttributeAddress for the unquoted onLoad attribute.
  lines.insert(lines.end(), {"<HEAD>", "",
                             "<META HTTP-EQUIV=\"REFRESH\" CONTENT=\"" + seconds +
                                 ";URL=" + HtmlAttribute(in.Edit17) + "\">",
                             "", "<!-- Or use this method .... -->", "",
                             "<BODY onLoad=window.setTimeout(\"location.href='" +
                                 UnquotedAttributeAddress(in.Edit17) + "'\"," +
                                 Milliseconds(in.SpinEdit3) + ")>"});
  return lines;
}

Lines BuildDictionaryLookup(const DictionaryLookupInput& in) {
  return BuildDictionaryLookup(in, DefaultServiceHosts());
}

Lines BuildDictionaryLookup(const DictionaryLookupInput& in, const ServiceHosts& hosts) {
  Lines lines;
  AppendBanner(lines, "DICTIONARY", {Str(kInstallHead), Str(kInstallBody)});
  AppendStep(lines, 1, kStepHead);
  lines.insert(lines.end(), {"<HEAD>", ""});
  // formcheck always returns false, so the form's own GET to /cgi-bin/dict.pl never runs; the page
  // moves on through location.href. db[1] is the second radio button, Thesaurus, below. A blank or
  // empty word raises an alert and refocuses the field.
  AppendSpacedScript(lines, kScriptTag,
                     {"function jump2form() {",
                      "document.dict_form.term.select();",
                      "document.dict_form.term.focus();",
                      "}",
                      "function isblank(s) {",
                      "for (var i = 0; i < s.length; i++) {",
                      "var c = s.charAt(i);",
                      "if ((c != ' ') && (c != '\\n') && (c != '\\t')) return false;",
                      "}",
                      "return true;",
                      "}",
                      "function formcheck() {",
                      "var thesaurus = document.dict_form.db[1].checked;",
                      "var word = document.dict_form.term.value;",
                      "if ((word == null) || (word == \"\") || isblank(word)) {",
                      "alert(\"Please enter a word to look up.\");",
                      "jump2form();",
                      "return false;",
                      "}",
                      "if (thesaurus) {",
                      "location.href = \"" + ScriptString(hosts.thesaurus, '"') +
                          "/cgi-bin/search?config=roget&words=\" + escape(word);",
                      "} else {",
                      "location.href = \"" + ScriptString(hosts.dictionary, '"') +
                          "/cgi-bin/dict.pl?term=\" + escape(word);",
                      "}",
                      "return false;",
                      "}"});
  lines.insert(lines.end(), {"</HEAD>", ""});
  AppendStep(lines, 2, kStepBody);
  // The font faces go into double-quoted attributes and are escaped for them; the sizes are
  // integers.
  lines.insert(
      lines.end(),
      {"<BODY>", "",
       "<FORM NAME=\"dict_form\" METHOD=\"GET\" ACTION=\"/cgi-bin/dict.pl\" "
       "onsubmit=\"return formcheck();\">",
       "<center>",
       "<font face=\"" + HtmlAttribute(in.ComboBox3) + "\" size=\"" + std::to_string(in.SpinEdit4) +
           "\">" + in.Edit18 + "</font>",
       "<input type=\"text\" name=\"term\" size=\"17\" maxlength=\"48\" value=\"\" "
       "style=\"font-size: 11pt\">",
       "<input type=\"submit\" value=\"OK\" style=\"font-size: 11pt\"><br>",
       "<font face=\"" + HtmlAttribute(in.ComboBox4) + "\" size=\"" + std::to_string(in.SpinEdit5) +
           "\">" + in.Edit19 + "</font>",
       "<input type=\"radio\" name=\"db\" value=\"*\" checked>Dictionary",
       "<input type=\"radio\" name=\"db\" value=\"roget\">Thesaurus", "</center>", "</FORM>"});
  return lines;
}

// leave runs when the page unloads. The empty window name makes each call open a new window.
// Height and width go inside the apostrophe-delimited feature string, hence the apostrophe quote.
Lines BuildExitWindow(const ExitWindowInput& in) {
  Lines lines;
  AppendBanner(lines, "EXIT WINDOW", {Str(kInstallHead), InstallBodyTag("onunLoad")});
  AppendStep(lines, 1, kStepHead);
  lines.insert(lines.end(), {"<HEAD>", ""});
  AppendSpacedScript(
      lines, kScriptTag,
      {"function leave() {",
       "window.open('" + ScriptString(in.Edit20, '\'') + "','','toolbar=" + YesNo(in.CheckBox1) +
           ",menubar=" + YesNo(in.CheckBox2) + ",location=" + YesNo(in.CheckBox3) + ",height=" +
           ScriptString(in.Edit21, '\'') + ",width=" + ScriptString(in.Edit22, '\'') + "');",
       "}"},
      "// End -->", "</SCRIPT>");
  // Separates the closing script tag from the second step's comment.
  lines.emplace_back();
  AppendStep(lines, 2, "Copy this code into the BODY TAG of your HTML document");
  lines.push_back("<BODY onUnload=\"leave()\">");
  return lines;
}

Lines BuildAutoPopup(const AutoPopupInput& in) {
  Lines lines;
  AppendBanner(lines, "AUTO POPUP WINDOW", {Str(kInstallHead), InstallBodyTag("onLoad")});
  AppendStep(lines, 1, kStepHead);
  lines.insert(lines.end(), {"<HEAD>", ""});
  // The popup's markup is built in the global variable text, which the string passed to setTimeout
  // can reach because that string is evaluated in global scope. windowProp returns early when
  // window.open gives no window, for example when a popup is blocked.
  AppendScript(
      lines, kScriptTag,
      {"function popupWin() {",
       "text = \"<html>\\n<head>\\n<title>Pop Window</title>\\n</head>\\n<body>\\n\";",
       "text += \"<center>\\n<br>\";",
       "text += \"<a href='" + ScriptString(ApostropheAttribute(in.Edit23), '"') +
           "' target='_blank'><h2>" + ScriptString(in.Edit24, '"') + "</h2></a>\";",
       "text += \"\\n</center>\\n</body>\\n</html>\\n\";",
       "setTimeout('windowProp(text)', " + Milliseconds(in.SpinEdit6) +
           ");  // seconds until the window opens",
       "}", "function windowProp(text) {",
       "newWindow = window.open('','newWin','width=300,height=100');", "if (!newWindow) return;",
       "newWindow.document.write(text);", "newWindow.document.close();",
       "setTimeout('closeWin(newWindow)', " + Milliseconds(in.SpinEdit7) +
           ");  // seconds until it closes again",
       "}", "function closeWin(newWindow) {", "newWindow.close();", "}"});
  lines.insert(lines.end(), {"", "</HEAD>", ""});
  AppendStep(lines, 2, StepBodyTag("onLoad"));
  lines.push_back("<BODY onLoad=\"popupWin()\">");
  return lines;
}

Lines BuildLinkMessage(const LinkMessageInput& in) {
  Lines lines;
  AppendBanner(lines, "LINK MESSAGE", {Str(kInstallBody)});
  AppendStep(lines, 1, kStepBody);
  // The href is escaped for its double-quoted attribute and the status text for an apostrophe
  // string inside one. Returning true from the mouse handlers keeps the status text shown, and
  // mouse-out resets it to a blank.
  lines.insert(
      lines.end(),
      {"<BODY>", "",
       "<A HREF=\"" + HtmlAttribute(in.Edit26) + "\" onMouseOver=\" window.status='" +
           AttributeScriptString(in.Edit28, '\'') +
           "'; return true\" onMouseOut=\"window.status=' '; return true\">" + in.Edit27 + "</a>"});
  return lines;
}

}  // namespace snippets
