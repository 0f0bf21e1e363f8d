// The snippet generator without its window: the catalogue of the fifteen snippets with their
// panels' inputs, the rules by which an input's text is read, and the generators that turn a
// panel's values into the lines of a snippet.
#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace snippets {

using Lines = std::vector<std::string>;

// ---- The generators: one plain struct of a panel's values each, already read by the rules
// below (texts as typed, whole numbers read, ticks and choices as flags).

struct BlurTextInput { std::string Memo1, Edit1, Edit2; };  // Memo1's lines joined by CR LF
struct MultiEngineSearchInput { std::string Edit3; };
struct PageFadeInInput { std::string Edit4; };
struct FlyingTextInput { std::array<std::string, 8> Edit5to12; };
struct LoadUnloadAlertInput { bool RadioButton1 = true; std::string Edit16; };
struct NoSpamEmailInput { std::string Edit13, Edit14, Edit15; };
struct NumberCountdownInput { int SpinEdit1 = 0; std::string ComboBox1, ComboBox2; int SpinEdit2 = 0; };
struct RefreshRedirectInput { bool RadioButton3 = true; int SpinEdit3 = 0; std::string Edit17; };
struct DictionaryLookupInput {
  std::string Edit18, ComboBox3;
  int SpinEdit4 = 0;
  std::string Edit19, ComboBox4;
  int SpinEdit5 = 0;
};
struct ExitWindowInput {
  bool CheckBox1 = false, CheckBox2 = false, CheckBox3 = false;
  std::string Edit20, Edit21, Edit22;
};
struct AutoPopupInput { std::string Edit23, Edit24; int SpinEdit6 = 0, SpinEdit7 = 0; };
struct JumpingTextInput { std::string ComboBox5; int SpinEdit8 = 0; std::string Edit25; };
struct LinkMessageInput { std::string Edit26, Edit27, Edit28; };
struct StatusBarTypingInput { std::string Edit29; };
struct StatusBarWiperInput { std::string Edit30; };

// Page effects.
Lines BuildBlurText(const BlurTextInput& in);
Lines BuildPageFadeIn(const PageFadeInInput& in);
Lines BuildFlyingText(const FlyingTextInput& in);
Lines BuildNumberCountdown(const NumberCountdownInput& in);
Lines BuildJumpingText(const JumpingTextInput& in);
Lines BuildStatusBarTyping(const StatusBarTypingInput& in);
Lines BuildStatusBarWiper(const StatusBarWiperInput& in);
// Navigation, windows and forms.
Lines BuildMultiEngineSearch(const MultiEngineSearchInput& in);
Lines BuildLoadUnloadAlert(const LoadUnloadAlertInput& in);
Lines BuildNoSpamEmail(const NoSpamEmailInput& in);
Lines BuildRefreshRedirect(const RefreshRedirectInput& in);
Lines BuildDictionaryLookup(const DictionaryLookupInput& in);
Lines BuildExitWindow(const ExitWindowInput& in);
Lines BuildAutoPopup(const AutoPopupInput& in);
Lines BuildLinkMessage(const LinkMessageInput& in);

// Where the search and look-up forms send the visitor: each service as scheme and host (and
// port, where not the scheme's own), without a trailing slash, e.g. "http://www.google.com".
// The one-argument generators use DefaultServiceHosts(); a test points them at its own server.
struct ServiceHosts {
  std::array<std::string, 17> engines;  // engines 2 to 18 of the search list: engines[n - 2]
  std::string dictionary, thesaurus;
};
const ServiceHosts& DefaultServiceHosts();
Lines BuildMultiEngineSearch(const MultiEngineSearchInput& in, const ServiceHosts& hosts);
Lines BuildDictionaryLookup(const DictionaryLookupInput& in, const ServiceHosts& hosts);

// A value for the inside of a script string literal delimited by quote (' or "): backslash,
// that quote, CR, LF, U+2028/U+2029 escaped, and "</script", "<!--" and "<script" (any letter
// case) written with a backslash after the "<" ("<\/script", "<\!--", "<\script"), so that the
// value can neither end the string nor end the script element or keep it from ending; the
// string's value stays the same.
std::string ScriptString(std::string_view value, char quote);
// A value for the inside of a double-quoted HTML attribute: "&" as "&amp;", '"' as "&quot;".
std::string HtmlAttribute(std::string_view value);
// A script string literal's content that stands inside a double-quoted attribute.
inline std::string AttributeScriptString(std::string_view value, char quote) {
  return HtmlAttribute(ScriptString(value, quote));
}

// ---- The catalogue.

// Length: a single-line text that lands in a style sheet (Blur Text's Width and Height) and
// takes only a CSS length or nothing (IsCssLength).
enum class InputKind { Text, MultiLineText, Combo, WholeNumber, Check, Radio, Length };

struct PanelInput {
  std::string_view name;         // the control's name, e.g. "Edit4", "SpinEdit3"
  InputKind kind;
  std::string_view caption;      // the label shown with it ("" when none)
  std::string_view defaultValue; // as the control holds it; "1"/"0" for a check box or radio
  int minimum = 0, maximum = 0;  // whole numbers only; equal means no bounds
  std::string_view group = {};   // radio buttons: the name shared by a pair
  std::vector<std::string_view> items = {};  // a drop-down's fixed rows (none for font lists)
};

struct Entry {
  int number;                    // 1..15
  std::string_view listName, panelTitle, browserNote, description;
  std::vector<PanelInput> inputs; // in panel order
  std::string_view hint = {};    // a line shown above the inputs ("" when none)
};

const std::vector<Entry>& Catalogue();
// Nothing when number is not 1..15.
const Entry* FindEntry(int number);
// The entry's input of that control name (case-sensitive); nothing when it has none.
const PanelInput* FindInput(const Entry& entry, std::string_view name);

// The rules of a whole-number field: a text that is not a whole number (optional sign, digits)
// reads as the minimum; a value out of range is pulled to the nearer bound, unless minimum
// equals maximum, which means no bounds.
int ReadWholeNumber(std::string_view text, int minimum, int maximum);

// The rule of a length field: a number (digits, optionally a decimal point and more digits, or
// a point and digits) with an optional CSS unit (px, em, rem, ex, ch, vw, vh, vmin, vmax, cm,
// mm, q, in, pt, pc, %, ... in any letter case), nothing before or after it. Nothing else can
// end the style sheet's rule or the style sheet. Blur Text leaves a width or height that is
// not one out of its style sheet.
bool IsCssLength(std::string_view text);
// Whether typing more behind text could still make it a CSS length ("", "12.", "5v"): the
// window's field lets such a text stand while it is typed.
bool BeginsCssLength(std::string_view text);

// Why input cannot take value, naming the field ("Width (Edit1) takes ..."); "" when it can.
// Only length fields refuse a text, and they take an empty one: every other input takes any
// text and reads it by its rules.
std::string Refusal(const PanelInput& input, std::string_view value);

// A panel's values by control name, as the controls hold them: texts as typed (a multi-line
// text's lines joined by CR LF), whole-number fields as their text, "1"/"0" for ticked or
// chosen.
using Values = std::map<std::string, std::string, std::less<>>;

// The first refusal among the entry's values in panel order (see Refusal above); "" when
// there is none.
std::string Refusal(int entry, const Values& values);

// The values a panel starts with.
Values Defaults(int entry);
// Sets one input; choosing a radio button clears the other of its pair. False when the entry
// has no input of that name.
bool SetValue(int entry, Values& values, std::string_view name, std::string value);
// The lines of snippet `entry` for the values; an input missing from values takes its
// default.
Lines Generate(int entry, const Values& values);
// The lines as the source window and the preview file hold them: each ended by CR LF.
std::string JoinLines(const Lines& lines);

}  // namespace snippets
