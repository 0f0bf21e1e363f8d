// The catalogue, the reading of a panel's values and the dispatch to the generators.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <string>

#include "Snippets.h"

namespace {

using snippets::Values;

// The catalogue must hold fifteen entries numbered 1 to 15 in order. FindEntry must give the
// catalogue's own entry for each number and nullptr outside that range.
TEST(Catalogue, FifteenEntriesInOrderWithTheirNames) {
  struct Row {
    const char *listName, *panelTitle, *browserNote;
  };
  // Each row gives the list name, panel title and browser note for one position. Some list and
  // panel names differ in case or wording, so both are checked.
  const Row rows[] = {
      {"Blur Text", "Blurry Text Script", "Internet Explorer Only"},
      {"Multi-engine Search", "Multi Search Engine", "Works In All Browsers"},
      {"Page Fade-in", "Page Fade-In", "Works In All Browsers"},
      {"Flying Text", "Flying Text", "Internet Explorer Only"},
      {"Alerts - Load, Unload", "Alerts - Load, Unload", "All Browsers"},
      {"No-Spam E-mail", "No-Spam E-Mail", "All Browsers"},
      {"Number Countdown", "Number Countdown", "All Browsers"},
      {"Refresh / Redirect", "Refresh / Redirect", "All Browsers"},
      {"Dictionary and Thesaurus", "Dictionary and Thesaurus", "All Browsers"},
      {"Exit Window", "Exit Window", "All Browsers"},
      {"Auto pop and close window", "Auto pop and close window", "All Browsers"},
      {"Jumping text", "Jumping Text", "Internet Explorer 4+"},
      {"Link Message", "Link Message", "All Browsers"},
      {"Typing in status bar", "Typing in status bar", "All Browsers"},
      {"Status Bar Wiper", "Status Bar Wiper", "All Browsers"},
  };
  const auto& catalogue = snippets::Catalogue();
  // ASSERT ends the test on a size mismatch, so the indexed loop below never reads past the end of
  // rows.
  ASSERT_EQ(catalogue.size(), std::size(rows));
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    const snippets::Entry& e = catalogue[i];
    SCOPED_TRACE(rows[i].listName);
    EXPECT_EQ(e.number, static_cast<int>(i) + 1);
    EXPECT_EQ(e.listName, rows[i].listName);
    EXPECT_EQ(e.panelTitle, rows[i].panelTitle);
    EXPECT_EQ(e.browserNote, rows[i].browserNote);
    EXPECT_FALSE(e.description.empty());
    // Comparing addresses rather than contents shows that FindEntry hands back the stored entry
    // itself.
    EXPECT_EQ(snippets::FindEntry(e.number), &e);
  }
  // The numbers 0 and 16 lie just outside the numbered range 1..15.
  EXPECT_EQ(snippets::FindEntry(0), nullptr);
  EXPECT_EQ(snippets::FindEntry(16), nullptr);
}

TEST(Catalogue, DescriptionsKeepTheirTrailingBlanks) {
  // Entries 3, 4, 7 and 11 end their descriptions with a blank that must survive. The entry number
  // is streamed so a failure names its entry.
  for (int k : {3, 4, 7, 11}) EXPECT_EQ(snippets::FindEntry(k)->description.back(), ' ') << k;
  // Entry 1's description is pinned word for word, spelling included.
  EXPECT_EQ(snippets::FindEntry(1)->description,
            "This script creates an erie aura around your text, like a motion blur. A great "
            "visual effect.");
}

TEST(Catalogue, WholeNumberFieldsCarryTheirLimits) {
  struct Row {
    int entry;
    const char* name;
    int minimum, maximum;
  };
  // Each row lists one whole-number field with its entry and limits. A 0..0 pair, as on SpinEdit1
  // and SpinEdit2's neighbours, is the case ReadWholeNumber reads without clamping to a range.
  const Row rows[] = {{7, "SpinEdit1", 0, 0},     {7, "SpinEdit2", -3, 7},
                      {8, "SpinEdit3", 1, 99999}, {9, "SpinEdit4", -7, 7},
                      {9, "SpinEdit5", -7, 7},    {11, "SpinEdit6", 0, 9999},
                      {11, "SpinEdit7", 0, 9999}, {12, "SpinEdit8", -7, 7}};
  // The count is compared with the table size at the end, which catches a table row with no field.
  // The ASSERT inside the loop catches a field the table lacks.
  int fields = 0;
  for (const snippets::Entry& e : snippets::Catalogue())
    for (const snippets::PanelInput& input : e.inputs)
      if (input.kind == snippets::InputKind::WholeNumber) {
        ++fields;
        const Row* row = nullptr;
        for (const Row& r : rows)
          if (r.entry == e.number && input.name == r.name) row = &r;
        // This ASSERT ends the test at the first unlisted field, before row is dereferenced.
        ASSERT_NE(row, nullptr) << input.name;
        EXPECT_EQ(input.minimum, row->minimum) << input.name;
        EXPECT_EQ(input.maximum, row->maximum) << input.name;
      }
  EXPECT_EQ(fields, static_cast<int>(std::size(rows)));
}

TEST(Catalogue, ColourDropDownListsNineColours) {
  // Entry 7's colour list is ComboBox2, and its nine items must appear in exactly this order.
  const auto& inputs = snippets::FindEntry(7)->inputs;
  const auto colour = std::find_if(inputs.begin(), inputs.end(),
                                   [](const auto& i) { return i.name == "ComboBox2"; });
  ASSERT_NE(colour, inputs.end());
  EXPECT_EQ(colour->items, (std::vector<std::string_view>{"blue", "red", "orange", "white", "black",
                                                          "green", "purple", "pink", "grey"}));
}

TEST(Defaults, EveryPanelStartsWithItsValues) {
  // Entry 1's Memo1 default is HTML with a CR LF line break inside it.
  const std::string sample =
      "<b><a href=\"http://www.google.com/\">Google Search Engine</a>\r\n"
      "- One of the biggest and best out there</b>";
  // Index k-1 holds entry k's defaults. Every input of the panel has a key: radio buttons and
  // check boxes hold "1" or "0", and text may be empty, as Edit16 and Edit25 show.
  const Values expected[] = {
      {{"Memo1", sample}, {"Edit1", "400"}, {"Edit2", "200"}},
      {{"Edit3", "http://www.example.com/"}},
      {{"Edit4", "http://www.example.com/main.html"}},
      {{"Edit5", "Greetings"},
       {"Edit6", "My Website"},
       {"Edit7", "Current Special"},
       {"Edit8", "you@example.com"},
       {"Edit9", "Welcome"},
       {"Edit10", "Fantastic"},
       {"Edit11", "Special"},
       {"Edit12", "Beans"}},
      {{"RadioButton1", "1"}, {"RadioButton2", "0"}, {"Edit16", ""}},
      {{"Edit13", "webmaster"}, {"Edit14", "example"}, {"Edit15", "com"}},
      {{"SpinEdit1", "10"}, {"ComboBox1", "Arial"}, {"ComboBox2", "blue"}, {"SpinEdit2", "1"}},
      {{"RadioButton3", "1"},
       {"RadioButton4", "0"},
       {"SpinEdit3", "10"},
       {"Edit17", "http://www.example.com/redirect.html"}},
      {{"Edit18", "Look up:"},
       {"ComboBox3", "Arial"},
       {"SpinEdit4", "3"},
       {"Edit19", "Search:"},
       {"ComboBox4", "Arial"},
       {"SpinEdit5", "3"}},
      {{"Edit20", "http://www.example.com/pop-up.html"},
       {"CheckBox1", "0"},
       {"CheckBox2", "0"},
       {"CheckBox3", "0"},
       {"Edit21", "600"},
       {"Edit22", "500"}},
      {{"Edit23", "http://www.example.com/index.html"},
       {"Edit24", "My great site"},
       {"SpinEdit6", "0"},
       {"SpinEdit7", "0"}},
      {{"Edit25", ""}, {"ComboBox5", "Arial"}, {"SpinEdit8", "0"}},
      {{"Edit26", "http://www.example.com/linkgoesto.html"},
       {"Edit27", "Click here to view my photos"},
       {"Edit28", "Photos of this and that"}},
      {{"Edit29", "Latest News:- Fish swim"}},
      {{"Edit30", "Isn't this some fancy stuff?"}},
  };
  // The maps are compared whole, so an extra or missing key fails just as a wrong value does.
  // Entries 0 and 16 give an empty map.
  for (int k = 1; k <= 15; ++k) EXPECT_EQ(snippets::Defaults(k), expected[k - 1]) << k;
  EXPECT_TRUE(snippets::Defaults(0).empty());
  EXPECT_TRUE(snippets::Defaults(16).empty());
}

TEST(ReadWholeNumber, FollowsTheFieldRules) {
  struct Case {
    const char* text;
    int minimum, maximum, expected;
  };
  // Text must be an optional sign followed by digits only, with no blanks, decimal point or
  // separator. Anything else gives the minimum, and a readable value is clamped into
  // minimum..maximum. For example, "0" in 1..99999 gives 1, and "100000" gives 99999. With limits
  // 0..0 only int's own range applies: "abc" gives 0, and overflowing text saturates to INT_MAX or
  // INT_MIN.
  const Case cases[] = {
      {"", 1, 99999, 1},
      {"abc", 1, 99999, 1},
      {"0", 1, 99999, 1},
      {"100000", 1, 99999, 99999},
      {"+5", 1, 99999, 5},
      {"42", 1, 99999, 42},
      {"1.5", 1, 99999, 1},
      {"1,5", 1, 99999, 1},
      {" 5", 1, 99999, 1},
      {"5 ", 1, 99999, 1},
      {"+", 1, 99999, 1},
      {"-", 1, 99999, 1},
      {"--5", 1, 99999, 1},
      {"99999999999999999999999", 1, 99999, 99999},
      {"-99999999999999999999999", 1, 99999, 1},
      {"-10", -3, 7, -3},
      {"8", -3, 7, 7},
      {"-3", 0, 0, -3},
      {"abc", 0, 0, 0},
      {"123456", 0, 0, 123456},
      {"2147483647", 0, 0, INT_MAX},
      {"-2147483648", 0, 0, INT_MIN},
      {"2147483648", 0, 0, INT_MAX},
      {"99999999999999999999999", 0, 0, INT_MAX},
      {"-99999999999999999999999", 0, 0, INT_MIN},
  };
  for (const Case& c : cases) {
    // The text is shown in quotes so that empty or blank-bearing cases stay visible in a failure,
    // together with their range.
    SCOPED_TRACE(std::string("\"") + c.text + "\" in " + std::to_string(c.minimum) + ".." +
                 std::to_string(c.maximum));
    EXPECT_EQ(snippets::ReadWholeNumber(c.text, c.minimum, c.maximum), c.expected);
  }
}

// The width and height fields land in a style sheet: a number with an optional CSS unit, or
// nothing; what may still become one stands in the window while it is typed.
TEST(LengthFields, TakeANumberWithAnOptionalCssUnit) {
  struct Case {
    const char* text;
    bool length, begins;
  };
  // length says whether the whole text is a finished CSS length. begins says whether it could
  // still grow into one while typed. For example, "12.", "5v" and "" are not lengths yet but begin
  // one, while "-5", "1e3", " 5" and "400;" never can. Units match in any case, and % and Q count.
  const Case cases[] = {
      {"400", true, true},
      {"0", true, true},
      {"12.5", true, true},
      {".5", true, true},
      {"400px", true, true},
      {"400PX", true, true},
      {"12.5em", true, true},
      {"50%", true, true},
      {"3rem", true, true},
      {"10vmin", true, true},
      {"2Q", true, true},
      {"", false, true},
      {"12.", false, true},
      {".", false, true},
      {"5v", false, true},
      {"5vm", false, true},
      {"5p", false, true},
      {"px", false, false},
      {"-5", false, false},
      {"+5", false, false},
      {"1e3", false, false},
      {"5 px", false, false},
      {" 5", false, false},
      {"5pxx", false, false},
      {"5%%", false, false},
      {"1.2.3", false, false},
      {"400;", false, false},
      {"400}", false, false},
      {"</style><img src=x onerror=alert(1)>", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("\"") + c.text + "\"");
    // Both predicates are checked on each case, and in this table every finished length also
    // begins one.
    EXPECT_EQ(snippets::IsCssLength(c.text), c.length);
    EXPECT_EQ(snippets::BeginsCssLength(c.text), c.begins);
  }
}

TEST(LengthFields, AreBlurTextsWidthAndHeightAndNameThemselvesInARefusal) {
  // Each Length-kind input is recorded as "entry name" in catalogue order. Only entry 1's Edit1
  // and Edit2 may appear.
  std::vector<std::string> lengths;
  for (const snippets::Entry& e : snippets::Catalogue())
    for (const snippets::PanelInput& input : e.inputs)
      if (input.kind == snippets::InputKind::Length)
        lengths.push_back(std::to_string(e.number) + " " + std::string(input.name));
  EXPECT_EQ(lengths, (std::vector<std::string>{"1 Edit1", "1 Edit2"}));

  const snippets::Entry& blur = *snippets::FindEntry(1);
  const snippets::PanelInput& width = *snippets::FindInput(blur, "Edit1");
  // The refusal names the field's label and name and the accepted forms. An empty string is
  // refused by IsCssLength but still gets "" here, so a cleared field is not refused.
  EXPECT_EQ(snippets::Refusal(width, "</style>"),
            "Width (Edit1) takes a number with an optional CSS unit, such as 400, 400px, 12.5em "
            "or 50%");
  EXPECT_EQ(snippets::Refusal(width, "12.5em"), "");
  EXPECT_EQ(snippets::Refusal(width, ""), "");
  // Every other input takes any text.
  EXPECT_EQ(snippets::Refusal(*snippets::FindInput(blur, "Memo1"), "</style>"), "");
  // A whole-number field takes any text, including "abc". ReadWholeNumber makes a number of it
  // only when the snippet is generated.
  EXPECT_EQ(snippets::Refusal(*snippets::FindInput(*snippets::FindEntry(8), "SpinEdit3"), "abc"),
            "");

  // Refusal by entry number checks the whole Values map, and entry 1's defaults pass.
  Values values = snippets::Defaults(1);
  EXPECT_EQ(snippets::Refusal(1, values), "");
  values["Edit2"] = "1;} body {display:none";
  // rfind(prefix, 0) == 0 is a starts-with test. Once both Edit1 and Edit2 are bad, the message
  // starts with Width, so Edit1 is reported before Edit2.
  EXPECT_EQ(snippets::Refusal(1, values).rfind("Height (Edit2) takes", 0), 0u);
  values["Edit1"] = "x";
  EXPECT_EQ(snippets::Refusal(1, values).rfind("Width (Edit1) takes", 0), 0u);
  // Entry 2 has no Length input, so even text that would end a style block passes.
  EXPECT_EQ(snippets::Refusal(2, {{"Edit3", "</style>"}}), "");
}

bool HasLine(const snippets::Lines& lines, std::string_view line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(Generate, MissingValuesTakeTheirDefaults) {
  for (int k = 1; k <= 15; ++k) {
    SCOPED_TRACE(k);
    // An empty map makes every input take its default, so the output must equal the output from
    // the full defaults. Every output opens with an HTML comment.
    const snippets::Lines lines = snippets::Generate(k, {});
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].rfind("<!-- ", 0), 0u);
    EXPECT_EQ(lines, snippets::Generate(k, snippets::Defaults(k)));
  }
  // A partial map fills in only what is missing. SpinEdit1 = 3 gives g_iCount = 4, while font,
  // colour and size keep Arial, blue and 1.
  const snippets::Lines countdown = snippets::Generate(7, {{"SpinEdit1", "3"}});
  EXPECT_TRUE(HasLine(countdown, "var g_iCount = 4;"));
  EXPECT_TRUE(HasLine(countdown, "<font face=\"Arial\" color=\"blue\" size=\"1\">"));
}

TEST(Generate, ReadsWholeNumbersByTheFieldRules) {
  // SpinEdit1 has limits 0..0, so "ten" reads as 0 and the count comes out 1. SpinEdit2's 99 is
  // clamped to its maximum of 7.
  const snippets::Lines lines =
      snippets::Generate(7, {{"SpinEdit1", "ten"}, {"SpinEdit2", "99"}, {"ComboBox2", "red"}});
  EXPECT_TRUE(HasLine(lines, "var g_iCount = 1;"));
  EXPECT_TRUE(HasLine(lines, "<font face=\"Arial\" color=\"red\" size=\"7\">"));
  // SpinEdit8 lies in -7..7, so "-9" is clamped to size="-7".
  EXPECT_TRUE(HasLine(snippets::Generate(12, {{"SpinEdit8", "-9"}}),
                      "<center><font face=\"Arial\" size=\"-7\"><div id=\"jump\"></div></font>"
                      "</center>"));
}

TEST(Generate, RadioChoiceReachesTheGenerator) {
  Values values = snippets::Defaults(5);
  // Choosing RadioButton2 clears RadioButton1, which switches the alert to onUnLoad. Edit16
  // carries its text into the alert.
  ASSERT_TRUE(snippets::SetValue(5, values, "RadioButton2", "1"));
  ASSERT_TRUE(snippets::SetValue(5, values, "Edit16", "Bye"));
  // JoinLines gives one string, so each piece can be found wherever it lands.
  const std::string text = snippets::JoinLines(snippets::Generate(5, values));
  EXPECT_NE(text.find("onUnLoad"), std::string::npos);
  EXPECT_NE(text.find("Bye"), std::string::npos);
}

TEST(Generate, UnknownEntryGivesNothing) {
  // Generate gives an empty list of lines for entry numbers outside 1..15.
  EXPECT_TRUE(snippets::Generate(0, {}).empty());
  EXPECT_TRUE(snippets::Generate(16, {}).empty());
}

TEST(SetValue, ChoosingOneRadioClearsItsPair) {
  struct Case {
    int entry;
    const char* name;
    const char* value;
    const char *first, *firstValue, *second, *secondValue;  // the pair afterwards
  };
  // Setting one radio of a pair to "1" sets its partner to "0", and setting it to "0" sets the
  // partner to "1", so exactly one stays chosen. For example, entry 8 with RadioButton4 = 0 leaves
  // RadioButton3 = 1.
  const Case cases[] = {
      {5, "RadioButton2", "1", "RadioButton1", "0", "RadioButton2", "1"},
      {5, "RadioButton1", "1", "RadioButton1", "1", "RadioButton2", "0"},
      {5, "RadioButton1", "0", "RadioButton1", "0", "RadioButton2", "1"},
      {8, "RadioButton4", "1", "RadioButton3", "0", "RadioButton4", "1"},
      {8, "RadioButton3", "0", "RadioButton3", "0", "RadioButton4", "1"},
      {8, "RadioButton4", "0", "RadioButton3", "1", "RadioButton4", "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "=" + c.value);
    Values values = snippets::Defaults(c.entry);
    ASSERT_TRUE(snippets::SetValue(c.entry, values, c.name, c.value));
    EXPECT_EQ(values[c.first], c.firstValue);
    EXPECT_EQ(values[c.second], c.secondValue);
  }
}

TEST(SetValue, SetsAnyTextOfTheEntrysOwnInputs) {
  Values values = snippets::Defaults(8);
  // SetValue stores the text as given, without reading it as a number, so "abc" stays in a
  // whole-number field.
  EXPECT_TRUE(snippets::SetValue(8, values, "SpinEdit3", "abc"));
  EXPECT_EQ(values["SpinEdit3"], "abc");
  EXPECT_TRUE(snippets::SetValue(8, values, "Edit17", ""));
  EXPECT_EQ(values["Edit17"], "");
  Values exit = snippets::Defaults(10);
  // A check box takes "1" like any other input.
  EXPECT_TRUE(snippets::SetValue(10, exit, "CheckBox2", "1"));
  EXPECT_EQ(exit["CheckBox2"], "1");
}

TEST(SetValue, RefusesNamesTheEntryDoesNotHave) {
  const Values before = snippets::Defaults(5);
  Values values = before;
  // Each name must belong to the entry itself: Edit4 is another entry's, lookup is case-sensitive,
  // an empty name is refused and entry 16 does not exist. No refused call may change values.
  EXPECT_FALSE(snippets::SetValue(5, values, "Edit4", "x"));
  EXPECT_FALSE(snippets::SetValue(5, values, "edit16", "x"));
  EXPECT_FALSE(snippets::SetValue(5, values, "", "x"));
  EXPECT_FALSE(snippets::SetValue(16, values, "Edit16", "x"));
  EXPECT_EQ(values, before);
}

TEST(JoinLines, EndsEveryLineWithCrLf) {
  // CR LF is added after every line, empty ones included, and CR LF already inside a line is kept.
  // No lines give an empty string.
  EXPECT_EQ(snippets::JoinLines({"a", "", "b\r\nc"}), "a\r\n\r\nb\r\nc\r\n");
  EXPECT_EQ(snippets::JoinLines({}), "");
}

}  // namespace
