/*
 * Holds the fixed list of fifteen script snippets with the inputs each shows, and turns a map of
 * input values into a snippet's lines. Catalogue builds the list once. FindEntry finds an entry by
 * its number. Defaults, SetValue and Refusal let a caller fill, change and check values. Generate
 * reads each value, falling back to its input's default, and hands a typed struct to the snippet's
 * builder. ReadWholeNumber and the CSS length checks parse the text that users type.
 */
#include <climits>

#include "Snippets.h"

namespace snippets {

namespace {

using K = InputKind;

// These helpers fill PanelInput by position: name, kind, caption, default, then minimum and
// maximum, then group. Fields left out take their defaults.
PanelInput Text(std::string_view name, std::string_view caption, std::string_view value) {
  return {name, K::Text, caption, value};
}
// Equal minimum and maximum means no bounds for ReadWholeNumber.
PanelInput Number(std::string_view name, std::string_view caption, std::string_view value,
                 int minimum, int maximum) {
  return {name, K::WholeNumber, caption, value, minimum, maximum};
}
PanelInput Font(std::string_view name, std::string_view caption) {
  return {name, K::Combo, caption, "Arial"};
}
// Radios sharing a group act as one choice in SetValue; the default is "1" when chosen, else "0".
PanelInput Radio(std::string_view name, std::string_view caption, bool chosen,
                std::string_view group) {
  return {name, K::Radio, caption, chosen ? "1" : "0", 0, 0, group};
}
PanelInput Check(std::string_view name, std::string_view caption) {
  return {name, K::Check, caption, "0"};
}

constexpr std::string_view kSampleHtml =
    "<b><a href=\"http://www.google.com/\">Google Search Engine</a>\r\n"
    "- One of the biggest and best out there</b>";

// Entry numbers must run 1, 2, 3, … in this order, because FindEntry indexes by number minus one
// and Dispatch switches on the same number.
std::vector<Entry> MakeCatalogue() {
  std::vector<Entry> c;
  c.push_back({1,
               "Blur Text",
               "Blurry Text Script",
               "Internet Explorer Only",
               "This script creates an erie aura around your text, like a motion blur. A great "
               "visual effect.",
               {{"Memo1", K::MultiLineText, "Text / Html To Blur", kSampleHtml},
                {"Edit1", K::Length, "Width", "400"},
                {"Edit2", K::Length, "Height", "200"}}});
  c.push_back({2,
               "Multi-engine Search",
               "Multi Search Engine",
               "Works In All Browsers",
               "This script allows you to put search engines right in your web page. The surfer "
               "can enter in what they are looking for then select one of them search engines "
               "from a pull down list",
               {Text("Edit3", "URL this form will appear on:", "http://www.example.com/")}});
  c.push_back({3,
               "Page Fade-in",
               "Page Fade-In",
               "Works In All Browsers",
               "Could you use an eye-catching introduction to your website? This piece of script "
               "loads a blank screen, then fades the background to the site you want to send "
               "them to. It's some great JavaScripting! ",
               {Text("Edit4", "URL to goto after fade-in", "http://www.example.com/main.html")}});
  // The text after the inputs is an extra field that only this entry and the e-mail entry give.
  c.push_back({4,
               "Flying Text",
               "Flying Text",
               "Internet Explorer Only",
               "This script creates a pattern for eight sets of words to follow as the mouse "
               "moves around the screen. ",
               {Text("Edit5", "", "Greetings"), Text("Edit6", "", "My Website"),
                Text("Edit7", "", "Current Special"), Text("Edit8", "", "you@example.com"),
                Text("Edit9", "", "Welcome"), Text("Edit10", "", "Fantastic"),
                Text("Edit11", "", "Special"), Text("Edit12", "", "Beans")},
               "Type in 8 difference words / sentences you want to show up"});
  c.push_back(
      {5,
       "Alerts - Load, Unload",
       "Alerts - Load, Unload",
       "All Browsers",
       "It's really neat to welcome your visitors and especially cool to say goodbye! "
       "Using this script will greet and 'see out' your visitors. A great way to get "
       "there attention.",
       {Radio("RadioButton1", "Show OnLoad", true, "AlertEvent"),
        Radio("RadioButton2", "Show OnUnload", false, "AlertEvent"), Text("Edit16", "", "")}});
  c.push_back({6,
               "No-Spam E-mail",
               "No-Spam E-Mail",
               "All Browsers",
               "This is a simple (to most) script that will allow you to post your email address "
               "publicly, without worrying about SPAM spider-bots automatically scanning your "
               "HTML code and indexing your address for SPAM purposes.",
               {Text("Edit13", "user", "webmaster"), Text("Edit14", "domain", "example"),
                Text("Edit15", "suffix", "com")},
               "Enter your e-mail address below: webmaster@example.com goes in as webmaster, "
               "example and com."});
  // SpinEdit1 has 0 and 0, so any count is taken. SpinEdit2 keeps font sizes between -3 and 7, so
  // "9" is read as 7.
  c.push_back({7,
               "Number Countdown",
               "Number Countdown",
               "All Browsers",
               "This script initiates a countdown based on the number you enter and ends at "
               "zero. ",
               {Number("SpinEdit1", "Time in seconds:", "10", 0, 0),
                Font("ComboBox1", "Font:"),
                {"ComboBox2",
                 K::Combo,
                 "Font Color:",
                 "blue",
                 0,
                 0,
                 {},
                 {"blue", "red", "orange", "white", "black", "green", "purple", "pink", "grey"}},
                Number("SpinEdit2", "Font Size:", "1", -3, 7)}});
  c.push_back({8,
               "Refresh / Redirect",
               "Refresh / Redirect",
               "All Browsers",
               "Sometimes, it may be necessary to forward visitors autmatically (or in a certain "
               "number of seconds) to another page. Or even if your page changes content very "
               "often - for example news sites",
               {Radio("RadioButton3", "Refresh", true, "PageAction"),
                Radio("RadioButton4", "Redirect", false, "PageAction"),
                Number("SpinEdit3", "After this many seconds:", "10", 1, 99999),
                Text("Edit17", "Redirect to:", "http://www.example.com/redirect.html")}});
  c.push_back(
      {9,
       "Dictionary and Thesaurus",
       "Dictionary and Thesaurus",
       "All Browsers",
       "This script lets your visitors look a word up in an online dictionary or an "
       "online thesaurus right from your page. The results open in the same window.",
       {Text("Edit18", "Text", "Look up:"), Font("ComboBox3", "Font for text"),
        Number("SpinEdit4", "Size of font", "3", -7, 7), Text("Edit19", "Text", "Search:"),
        Font("ComboBox4", "Font for text"), Number("SpinEdit5", "Size of font", "3", -7, 7)}});
  c.push_back({10,
               "Exit Window",
               "Exit Window",
               "All Browsers",
               "Some people hate them, but if you want to catch the visitors eye, especially for "
               "a last ditch sales pitch attempt",
               {Text("Edit20", "Url to open", "http://www.example.com/pop-up.html"),
                Check("CheckBox1", "Show toolbar"), Check("CheckBox2", "Show menubar"),
                Check("CheckBox3", "Show location"), Text("Edit21", "Height:", "600"),
                Text("Edit22", "Width:", "500")}});
  c.push_back({11,
               "Auto pop and close window",
               "Auto pop and close window",
               "All Browsers",
               "Automatically opens a small popup window and closes it after a specified time. "
               "Great for displaying important messages without forcing users to close multiple "
               "windows! ",
               {Text("Edit23", "Link text to", "http://www.example.com/index.html"),
                Text("Edit24", "Text Link", "My great site"),
                Number("SpinEdit6", "Open window after this many seconds", "0", 0, 9999),
                Number("SpinEdit7", "Close window after this many seconds", "0", 0, 9999)}});
  c.push_back({12,
               "Jumping text",
               "Jumping Text",
               "Internet Explorer 4+",
               "This attention craving text contains letters that constantly nudge one another. "
               "A great affect to get people to look at somthing important",
               {Text("Edit25", "Text to make jump", ""), Font("ComboBox5", "Font for text"),
                Number("SpinEdit8", "Size of text", "0", -7, 7)}});
  c.push_back({13,
               "Link Message",
               "Link Message",
               "All Browsers",
               "It's nice of you to show your visitors a little bit about a link before they "
               "click it! When they put their cursor on a link, a description shows the status "
               "bar, rather than the URL!",
               {Text("Edit26", "URL for the link", "http://www.example.com/linkgoesto.html"),
                Text("Edit27", "Link Text", "Click here to view my photos"),
                Text("Edit28", "Description / Status bar text", "Photos of this and that")}});
  c.push_back({14,
               "Typing in status bar",
               "Typing in status bar",
               "All Browsers",
               "A short piece of code that types in what ever you want. This will keep repeating "
               "until they close the window, good for telling them somthing - like whats new "
               "ect.",
               {Text("Edit29", "Text to type", "Latest News:- Fish swim")}});
  c.push_back({15,
               "Status Bar Wiper",
               "Status Bar Wiper",
               "All Browsers",
               "In the status bar it wipes from right to left - they Begin spaced out and then "
               "come together on the left side",
               {Text("Edit30", "Text / Message you want to show",
                     "Isn't this some fancy "
                     "stuff?")}});
  return c;
}

}  // namespace

// Returns nullptr when no input has the name.
const PanelInput* FindInput(const Entry& entry, std::string_view name) {
  for (const PanelInput& input : entry.inputs)
    if (input.name == name) return &input;
  return nullptr;
}

namespace {

// Reads the entry's inputs from values, an input missing there taking its default.
class Reader {
 public:
  Reader(const Entry& entry, const Values& values) : entry_(entry), values_(values) {}

  // A value given in the map wins, even when empty. Otherwise the input's default is used.
  std::string Text(std::string_view name) const {
    const auto found = values_.find(name);
    if (found != values_.end()) return found->second;
    return std::string(Input(name).defaultValue);
  }
  // Parses with the input's own bounds. Example: Reader on SpinEdit8 with "12" gives 7.
  int Number(std::string_view name) const {
    const PanelInput& input = Input(name);
    return ReadWholeNumber(Text(name), input.minimum, input.maximum);
  }
  // Only the exact text "1" counts as set.
  bool Flag(std::string_view name) const { return Text(name) == "1"; }

 private:
  const PanelInput& Input(std::string_view name) const { return *FindInput(entry_, name); }

  const Entry& entry_;
  const Values& values_;
};

// Each case hands the builder the values in the order of its input struct's fields. Unknown
// numbers yield no lines.
Lines Dispatch(int number, const Reader& r) {
  switch (number) {
    case 1:
      return BuildBlurText({r.Text("Memo1"), r.Text("Edit1"), r.Text("Edit2")});
    case 2:
      return BuildMultiEngineSearch({r.Text("Edit3")});
    case 3:
      return BuildPageFadeIn({r.Text("Edit4")});
    case 4: {
      FlyingTextInput in;
      // Names Edit5 to Edit12 are built from the array index, one per slot.
      for (std::size_t i = 0; i < in.Edit5to12.size(); ++i)
        in.Edit5to12[i] = r.Text("Edit" + std::to_string(5 + i));
      return BuildFlyingText(in);
    }
    case 5:
      return BuildLoadUnloadAlert({r.Flag("RadioButton1"), r.Text("Edit16")});
    case 6:
      return BuildNoSpamEmail({r.Text("Edit13"), r.Text("Edit14"), r.Text("Edit15")});
    case 7:
      return BuildNumberCountdown(
          {r.Number("SpinEdit1"), r.Text("ComboBox1"), r.Text("ComboBox2"), r.Number("SpinEdit2")});
    case 8:
      return BuildRefreshRedirect(
          {r.Flag("RadioButton3"), r.Number("SpinEdit3"), r.Text("Edit17")});
    case 9:
      return BuildDictionaryLookup({r.Text("Edit18"), r.Text("ComboBox3"), r.Number("SpinEdit4"),
                                    r.Text("Edit19"), r.Text("ComboBox4"), r.Number("SpinEdit5")});
    case 10:
      return BuildExitWindow({r.Flag("CheckBox1"), r.Flag("CheckBox2"), r.Flag("CheckBox3"),
                              r.Text("Edit20"), r.Text("Edit21"), r.Text("Edit22")});
    case 11:
      return BuildAutoPopup(
          {r.Text("Edit23"), r.Text("Edit24"), r.Number("SpinEdit6"), r.Number("SpinEdit7")});
    case 12:
      return BuildJumpingText({r.Text("ComboBox5"), r.Number("SpinEdit8"), r.Text("Edit25")});
    case 13:
      return BuildLinkMessage({r.Text("Edit26"), r.Text("Edit27"), r.Text("Edit28")});
    case 14:
      return BuildStatusBarTyping({r.Text("Edit29")});
    case 15:
      return BuildStatusBarWiper({r.Text("Edit30")});
    default:
      return {};
  }
}

}  // namespace

const std::vector<Entry>& Catalogue() {
  // A function-local static is built on first call with thread-safe initialization. Pointers and
  // views into it stay valid for the rest of the program.
  static const std::vector<Entry> catalogue = MakeCatalogue();
  return catalogue;
}

const Entry* FindEntry(int number) {
  const auto& c = Catalogue();
  // Numbers outside 1 to the entry count give nullptr.
  if (number < 1 || number > static_cast<int>(c.size())) return nullptr;
  return &c[number - 1];
}

// An empty text, a lone sign or any non-digit gives minimum, also when unbounded. Example: "abc"
// with -3..7 gives -3, "12" gives 7, and "-40" with 0..0 gives -40.
int ReadWholeNumber(std::string_view text, int minimum, int maximum) {
  const bool bounded = minimum != maximum;
  std::size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return minimum;
  // Accumulated past INT's range the value only needs to stay out of range.
  long long magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return minimum;
    // Accumulation stops just past INT_MAX+1, which keeps the long long from overflowing. That
    // bound still lets "-2147483648" come out as INT_MIN exactly.
    if (magnitude <= static_cast<long long>(INT_MAX) + 1) magnitude = magnitude * 10 + (c - '0');
  }
  long long value = negative ? -magnitude : magnitude;
  // Unbounded inputs still clamp to int's range. Example: "99999999999" gives INT_MAX.
  if (value > INT_MAX) value = INT_MAX;
  if (value < INT_MIN) value = INT_MIN;
  if (bounded) {
    if (value < minimum) value = minimum;
    if (value > maximum) value = maximum;
  }
  return static_cast<int>(value);
}

namespace {

// The length units of CSS (Values and Units, level 4) and the percentage; in lower case.
constexpr std::string_view kCssUnits[] = {
    "%",   "cap",   "ch",    "cm",    "cqb",   "cqh",   "cqi", "cqmax", "cqmin", "cqw",
    "dvb", "dvh",   "dvi",   "dvmax", "dvmin", "dvw",   "em",  "ex",    "ic",    "in",
    "lh",  "lvb",   "lvh",   "lvi",   "lvmax", "lvmin", "lvw", "mm",    "pc",    "pt",
    "px",  "q",     "rcap",  "rch",   "rem",   "rex",   "ric", "rlh",   "svb",   "svh",
    "svi", "svmax", "svmin", "svw",   "vb",    "vh",    "vi",  "vmax",  "vmin",  "vw"};

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The number at the start of a text: where it ends, and whether it is complete (digits, and
// digits after a decimal point when it has one).
struct NumberPart {
  std::size_t end;
  bool complete;
};

// Example: "12.5em" ends at 4 and is complete. "12." ends at 3 and is not complete. ".5" is
// complete, since digits before the point are optional. An empty text is not complete.
NumberPart ReadNumber(std::string_view text) {
  const auto digit = [&](std::size_t i) {
    return i < text.size() && text[i] >= '0' && text[i] <= '9';
  };
  std::size_t i = 0;
  bool complete = false;
  for (; digit(i); ++i) complete = true;
  if (i < text.size() && text[i] == '.') {
    complete = false;  // a point needs digits behind it
    for (++i; digit(i); ++i) complete = true;
  }
  return {i, complete};
}

// Whether unit is a CSS unit (exact) or the beginning of one (prefix), in any letter case.
bool MatchesUnit(std::string_view unit, bool prefix) {
  for (std::string_view known : kCssUnits) {
    // An exact match needs equal length. A prefix match needs the text to be no longer than the
    // unit, and then compares only its own length. Units are stored in lower case, so only the
    // input is lowered.
    if (prefix ? unit.size() > known.size() : unit.size() != known.size()) continue;
    bool same = true;
    for (std::size_t i = 0; i < unit.size() && same; ++i) same = Lower(unit[i]) == known[i];
    if (same) return true;
  }
  return false;
}

}  // namespace

// Example: "400" and "400PX" pass. "12." fails because the number is incomplete; "px" fails
// because it has no number.
bool IsCssLength(std::string_view text) {
  const NumberPart number = ReadNumber(text);
  const std::string_view unit = text.substr(number.end);
  return number.complete && (unit.empty() || MatchesUnit(unit, false));
}

// Accepts what could still grow into a length while typing. Example: "", "12." and "12p" (a start
// of pc, pt or px) pass. "12.p" fails because the number is incomplete. "12 px" fails because the
// space matches no unit.
bool BeginsCssLength(std::string_view text) {
  const NumberPart number = ReadNumber(text);
  const std::string_view unit = text.substr(number.end);
  if (unit.empty()) return true;  // nothing, digits, or digits and a point so far
  return number.complete && MatchesUnit(unit, true);
}

std::string Refusal(const PanelInput& input, std::string_view value) {
  // An empty string means accepted. Only Length inputs are checked, and an empty value is allowed.
  if (input.kind != InputKind::Length || value.empty() || IsCssLength(value)) return {};
  return std::string(input.caption) + " (" + std::string(input.name) +
         ") takes a number with an optional CSS unit, such as 400, 400px, 12.5em or 50%";
}

// Returns the first refusal in the order of the entry's inputs. Values for names the entry lacks
// are ignored, and an unknown entry refuses nothing.
std::string Refusal(int entry, const Values& values) {
  const Entry* e = FindEntry(entry);
  if (!e) return {};
  for (const PanelInput& input : e->inputs) {
    const auto found = values.find(input.name);
    if (found == values.end()) continue;
    std::string refusal = Refusal(input, found->second);
    if (!refusal.empty()) return refusal;
  }
  return {};
}

// An unknown entry gives an empty map.
Values Defaults(int entry) {
  Values values;
  if (const Entry* e = FindEntry(entry))
    for (const PanelInput& input : e->inputs)
      values.emplace(std::string(input.name), std::string(input.defaultValue));
  return values;
}

// Returns false and leaves values unchanged for an unknown entry or input name. Other kinds store
// the text as given.
bool SetValue(int entry, Values& values, std::string_view name, std::string value) {
  const Entry* e = FindEntry(entry);
  const PanelInput* input = e ? FindInput(*e, name) : nullptr;
  if (!input) return false;
  if (input->kind == InputKind::Radio) {
    // A pair always has exactly one chosen: clearing one chooses the other.
    const bool chosen = value == "1";
    for (const PanelInput& other : e->inputs)
      if (other.kind == InputKind::Radio && other.group == input->group && other.name != name)
        values.insert_or_assign(std::string(other.name), chosen ? "0" : "1");
    value = chosen ? "1" : "0";
  }
  values.insert_or_assign(std::string(name), std::move(value));
  return true;
}

Lines Generate(int entry, const Values& values) {
  const Entry* e = FindEntry(entry);
  if (!e) return {};
  // Inputs missing from values take their defaults inside Reader.
  return Dispatch(entry, Reader(*e, values));
}

// Every line, the last included, ends with CRLF. Example: {"a", "b"} gives "a\r\nb\r\n", and no
// lines give an empty string. The reserve counts two extra bytes per line for the ending.
std::string JoinLines(const Lines& lines) {
  std::size_t size = 0;
  for (const std::string& line : lines) size += line.size() + 2;
  std::string text;
  text.reserve(size);
  for (const std::string& line : lines) {
    text += line;
    text += "\r\n";
  }
  return text;
}

}  // namespace snippets
