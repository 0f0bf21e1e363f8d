#include <array>
#include <string>

#include "Banner.h"
#include "Snippets.h"

namespace snippets {

namespace {

void AppendLines(Lines& lines, std::initializer_list<std::string_view> more) {
  for (std::string_view line : more) lines.emplace_back(line);
}

}  // namespace

Lines BuildBlurText(const BlurTextInput& in) {
  Lines l;
  AppendBanner(l, "BLUR TEXT SCRIPT",
               {std::string(kInstallHead), InstallBodyTag("onLoad"), std::string(kInstallBody)});
  l.push_back(StepComment(1, kStepHead));
  l.emplace_back();
  l.emplace_back("<HEAD>");
  l.emplace_back("<style>");
  // Anything but a length could end the rule or the style sheet: it stays out.
  const std::string width = IsCssLength(in.Edit1) ? in.Edit1 : "";
  const std::string height = IsCssLength(in.Edit2) ? in.Edit2 : "";
  for (std::string_view cls : {".F1", ".F2", ".F3"}) {
    l.push_back(std::string(cls) + " {filter: blur(Strength=20);");
    l.push_back("width=" + width + (cls == ".F1" ? "px;" : ";"));
    l.push_back("height=" + height + ";}");
  }
  l.emplace_back("</style>");
  AppendScript(
      l, kScriptTag,
      {"var rate = 1000", "// do not edit below this line", "var count = 0;",
       "var blurClass = \"F1\";", "function doThing() {",
       "  if (document.getElementById&&document.all) {", "    count++;",
       "    if (count == 1) blurClass = \"F1\";", "    if (count == 2) blurClass = \"F2\";",
       "    if (count == 3) blurClass = \"F3\";",
       "    document.getElementById(\"YammaYamma\").className = blurClass;",
       "    if (count > 2) count = 0;", "    setTimeout(\"doThing()\", rate);", "  }", "}"});
  l.emplace_back("</HEAD> ");
  l.emplace_back();
  l.push_back(StepComment(2, StepBodyTag("onLoad")));
  l.emplace_back();
  l.emplace_back("<BODY onLoad=\"doThing()\">");
  l.emplace_back();
  l.push_back(StepComment(3, kStepBody));
  l.emplace_back();
  AppendLines(l, {"<table width=\"250\" cellspacing=\"0\" cellpadding=\"10\">", "<tr><td>",
                  "<p id=\"YammaYamma\">"});
  l.push_back(in.Memo1);
  l.emplace_back("</p></td></tr></table>");
  return l;
}

Lines BuildPageFadeIn(const PageFadeInInput& in) {
  Lines l;
  AppendBanner(l, "FADE IN", {std::string(kInstallBody)});
  l.push_back(StepComment(1, kStepBody));
  l.emplace_back();
  l.emplace_back("<BODY>");
  AppendScript(
      l, "<SCRIPT LANGUAGE=\"Javascript\">",
      {"var hexDigits = new Array(\"0\", \"1\", \"2\", \"3\", \"4\", \"5\", \"6\", \"7\",",
       "                           \"8\", \"9\", \"a\", \"b\", \"c\", \"d\", \"e\", \"f\");",
       "function hex(n) {",
       "  if (n < 0) return \"00\";",
       "  if (n > 255) return \"ff\";",
       "  return hexDigits[Math.floor(n / 16)] + hexDigits[Math.floor(n % 16)];",
       "}",
       "function setbgColor(r, g, b) {",
       "  document.bgColor = \"#\" + hex(r) + hex(g) + hex(b);",
       "}",
       "function fade(sr, sg, sb, er, eg, eb, step) {",
       "  for (var i = 0; i <= step; i++) {",
       "    setbgColor(",
       "      Math.floor(sr * ((step - i) / step) + er * (i / step)),",
       "      Math.floor(sg * ((step - i) / step) + eg * (i / step)),",
       "      Math.floor(sb * ((step - i) / step) + eb * (i / step)));",
       "  }",
       "}",
       "function fadein() {",
       "  fade(240, 232, 223, 0, 0, 0, 255);",
       "}",
       "fadein();",
       "window.location=\"" + ScriptString(in.Edit4, '"') + "\";"},
      "// End -->", "</SCRIPT>");
  l.emplace_back("</BODY></HTML>");
  return l;
}

Lines BuildFlyingText(const FlyingTextInput& in) {
  struct Layer {
    std::string_view id, glow, fromX, fromY;
  };
  static constexpr std::array<Layer, 8> kLayers = {{{"x", "red", "left", "top"},
                                                    {"x1", "blue", "top", "left"},
                                                    {"x2", "blue", "top", "right"},
                                                    {"x3", "red", "right", "top"},
                                                    {"x4", "green", "bottom", "right"},
                                                    {"x5", "green", "bottom", "left"},
                                                    {"x6", "purple", "left", "bottom"},
                                                    {"x7", "purple", "right", "bottom"}}};
  Lines l;
  AppendBanner(
      l, "BUTTERFLY TEXT",
      {std::string(kInstallHead), InstallBodyTag("ONMOUSEMOVE"), std::string(kInstallBody)});
  l.push_back(StepComment(1, kStepHead));
  l.emplace_back();
  l.emplace_back("<HEAD>");
  Lines script = {"function mover() {",   "  var e = window.event;", "  if (!e) return;",
                  "  var x = e.clientX;", "  var y = e.clientY;",    "  var s;"};
  for (const Layer& layer : kLayers) {
    script.push_back("  s = document.getElementById(\"" + std::string(layer.id) + "\").style;");
    script.push_back("  s." + std::string(layer.fromX) + " = x; s." + std::string(layer.fromY) +
                     " = y;");
  }
  script.emplace_back("}");
  AppendScript(l, kScriptTag, script);
  l.emplace_back("</HEAD>");
  l.emplace_back();
  l.push_back(StepComment(2, StepBodyTag("ONMOUSEMOVE")));
  l.emplace_back();
  l.emplace_back("<BODY ONMOUSEMOVE=\"mover()\">");
  l.emplace_back();
  l.push_back(StepComment(3, kStepBody));
  l.emplace_back();
  for (std::size_t i = 0; i < kLayers.size(); ++i)
    l.push_back("<DIV ID = \"" + std::string(kLayers[i].id) +
                "\", STYLE = \"position: absolute; filter: glow(strength = 3, color = " +
                std::string(kLayers[i].glow) + ")\"> " + in.Edit5to12[i] + " </DIV>");
  return l;
}

Lines BuildNumberCountdown(const NumberCountdownInput& in) {
  Lines l;
  AppendBanner(l, "NUMBER COUNTDOWN",
               {std::string(kInstallHead), InstallBodyTag("onLoad"), std::string(kInstallBody)});
  l.push_back(StepComment(1, kStepHead));
  l.emplace_back();
  l.emplace_back("<HEAD>");
  AppendScript(l, kScriptTag,
               {"<!--", "var g_iCount = new Number();",
                "// CHANGE THE COUNTDOWN NUMBER HERE - ADD ONE TO IT //",
                // Widened: the field has no bounds, so it may hold the largest int.
                "var g_iCount = " + std::to_string(static_cast<long long>(in.SpinEdit1) + 1) + ";",
                "function startCountdown() {", "  if ((g_iCount - 1) >= 0) {",
                "    g_iCount = g_iCount - 1;",
                "    document.getElementById(\"numberCountdown\").innerHTML = g_iCount;",
                "    setTimeout(\"startCountdown()\", 1000);", "  }", "}"});
  l.emplace_back("</HEAD>");
  l.emplace_back();
  l.push_back(StepComment(2, StepBodyTag("onLoad")));
  l.emplace_back();
  l.emplace_back("<BODY onLoad=\"startCountdown()\">");
  l.emplace_back();
  l.push_back(StepComment(3, kStepBody));
  l.emplace_back();
  l.push_back("<font face=\"" + HtmlAttribute(in.ComboBox1) + "\" color=\"" +
              HtmlAttribute(in.ComboBox2) + "\" size=\"" + std::to_string(in.SpinEdit2) + "\">");
  l.emplace_back("<div align=\"center\" id=\"numberCountdown\"></div>");
  l.emplace_back("</font>");
  return l;
}

Lines BuildJumpingText(const JumpingTextInput& in) {
  Lines l;
  AppendBanner(l, "JUMPING LETTERS", {std::string(kInstallBody)});
  l.push_back(StepComment(1, kStepBody));
  l.emplace_back();
  l.emplace_back("<BODY>");
  l.emplace_back();
  l.push_back("<center><font face=\"" + HtmlAttribute(in.ComboBox5) + "\" size=\"" +
              std::to_string(in.SpinEdit8) + "\"><div id=\"jump\"></div></font></center>");
  l.emplace_back("<script>");
  l.push_back("message= \"" + ScriptString(in.Edit25, '"') + "\"");
  l.emplace_back();
  l.emplace_back("//no need to edit below this line");
  // Letters go in as text nodes, so a "<" or "&" in the message shows as itself.
  l.emplace_back(
      "var wave = new Array(-1, -4, -7, -10, -7, -4, -1); var shift = 0; var num = 0; "
      "function letter(i) { return document.getElementById(\"n\" + i); } "
      "function jump0() { if (message.length > 6) { var box = document.getElementById(\"jump\"); "
      "box.innerHTML = \"\"; for (var i = 0; i < message.length; i++) { "
      "var span = document.createElement(\"span\"); span.id = \"n\" + i; "
      "span.style.position = \"relative\"; span.appendChild(document.createTextNode("
      "message.charAt(i))); box.appendChild(span); } shift = 0; jump1a(); } "
      "else alert(\"Your message is to short\"); } "
      "function jump1a() { letter(0).style.left = -shift + \"px\"; "
      "if (shift < 9) { shift += 3; setTimeout(jump1a, 50); } else jump1b(); } "
      "function jump1b() { letter(0).style.left = -shift + \"px\"; "
      "if (shift > 0) { shift -= 3; setTimeout(jump1b, 50); } else { num = 0; jump2(); } }");
  l.emplace_back(
      "function jump2() { for (var i = 0; i < message.length; i++) { var k = i + num; "
      "letter(i).style.top = (k >= 0 && k <= 6 ? wave[k] : 0) + \"px\"; } num--; "
      "if (num == -message.length) { num = 0; setTimeout(jump0, 50); } "
      "else setTimeout(jump2, 50); } jump0();");
  l.emplace_back("</script>");
  return l;
}

Lines BuildStatusBarTyping(const StatusBarTypingInput& in) {
  Lines l;
  AppendBanner(l, "STATUS BAR TYPING", {std::string(kInstallHead)});
  l.push_back(StepComment(1, kStepHead));
  l.emplace_back();
  AppendLines(l, {"<head>", "\t<script lanuguage=\"javascript\">"});
  l.push_back("\t\tvar Text=\"" + ScriptString(in.Edit29, '"') + "\"");
  AppendLines(
      l, {"\t\tvar Pos=1", "", "\t\tfunction UpdateStatusBar() {",
          "\t\t\twindow.status = Text.substring(0, Pos);", "\t\t\tif (Pos >= Text.length) Pos = 0;",
          "\t\t\telse Pos++;", "\t\t\tsetTimeout(\"UpdateStatusBar()\", Math.random() * 500);",
          "\t\t}", "", "\t\tUpdateStatusBar()", "\t</script>", "</head>"});
  return l;
}

Lines BuildStatusBarWiper(const StatusBarWiperInput& in) {
  Lines l;
  AppendBanner(l, "STATUS BAR WIPER", {std::string(kInstallBody)});
  l.push_back(StepComment(1, kStepBody));
  l.emplace_back();
  l.emplace_back("<BODY>");
  l.emplace_back();
  AppendScript(l, kScriptTag,
               {"/*",
                "status bar",
                "*/",
                "//set message:",
                "msg = \"" + ScriptString(in.Edit30, '"') + "\";",
                "var timer = 10;",
                "var stcnt = 16;",
                "var spaces = \"" + std::string(63, ' ') + "\";",
                "var wmsg = new Array(33);",
                "wmsg[0] = msg;",
                "for (var k = 1; k < 32; k++) {",
                "  wmsg[k] = \"\";",
                "  for (var j = 0; j < msg.length; j++)",
                "    wmsg[k] += msg.charAt(j) + spaces.substring(0, k);",
                "}",
                "function wiper() {",
                "  window.status = stcnt >= 0 ? wmsg[stcnt] : wmsg[0];",
                "  if (stcnt < -40) stcnt = 31;",
                "  else stcnt--;",
                "  clearTimeout(timer);",
                "  timer = setTimeout(\"wiper()\", 100);",
                "}",
                "wiper()",
                "// -->"});
  l.emplace_back("</Body>");
  return l;
}

}  // namespace snippets
