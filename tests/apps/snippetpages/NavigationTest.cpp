// What a visitor sees of the navigation, window and form snippets, in a real browser engine;
// the search engines and the dictionary stand on the test's own server.
#include "PageHarness.h"

namespace snippetpages {
namespace {

using Navigation = SnippetPage;

// Each engine under a folder of its own, so that the request shows which engine was asked.
snippets::ServiceHosts LocalServices() {
  // Starts from a default ServiceHosts and points every engine slot, the dictionary and the
  // thesaurus at the test's own server, so a search that would leave the machine lands on a path
  // the test can read back.
  snippets::ServiceHosts hosts;
  // Folders are numbered from 2, so slot 0 becomes /engine2 and slot 1 /engine3; the expected
  // paths below, such as /engine4 and /engine18, rely on that offset.
  for (size_t i = 0; i < hosts.engines.size(); ++i)
    hosts.engines[i] = Local(QStringLiteral("/engine%1").arg(i + 2)).toStdString();
  // Separate folders let DictionaryLookup tell from the requested path which of the two databases
  // the form used.
  hosts.dictionary = Local("/dictionary").toStdString();
  hosts.thesaurus = Local("/thesaurus").toStdString();
  return hosts;
}

// ---- Multi-engine Search

struct Search {
  // Choose matches this against each option's visible text, not its value.
  const char* option;  // as the visitor reads it in the list
  const char* text;
  const char* expected;  // path and query the engine is asked for, decoded
};

// Gives gtest a readable case description instead of a byte dump of the struct.
void PrintTo(const Search& search, std::ostream* out) { *out << search.option << " / " << search.text; }

class MultiEngineSearch : public SnippetPage, public testing::WithParamInterface<Search> {
 protected:
  // Both texts pass through Js, so quotes in them cannot break the script. Selecting an option
  // from script fires no change event, so the script dispatches one itself for the page's handler
  // to run. The script's last value is found, so an option missing from the list fails the
  // assertion with its name rather than leaving the page quietly unchanged.
  void Choose(const QString& text, const QString& option) {
    ASSERT_TRUE(Eval(QStringLiteral("var f = document.searchForm; f.searchText.value = %1; "
                                    "var list = f.whichEngine, found = false; "
                                    "for (var o of list.options) if (o.text == %2) { o.selected = true; found = true; } "
                                    "if (found) list.dispatchEvent(new Event('change')); found")
                         .arg(Js(text), Js(option)))
                    .toBool())
        << "no option " << option.toStdString();
  }
};

TEST_P(MultiEngineSearch, SendsTheTextToTheChosenEngine) {
  snippets::MultiEngineSearchInput input{Local("/home.html").toStdString()};
  Show(snippets::BuildMultiEngineSearch(input, LocalServices()));
  // The text goes in first, so the engine is picked with the field already filled.
  Choose(GetParam().text, GetParam().option);
  const QString expected = QString::fromUtf8(GetParam().expected);
  // WaitFor keeps serving events until the server has logged the expected decoded path; the
  // failure message lists every path requested so far.
  EXPECT_TRUE(WaitFor([&] { return Requested(expected); }, kLoadMs))
      << RequestedPaths().join(", ").toStdString();
  // ScriptErrors holds only console messages at error level, so warnings do not fail the test.
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// The name generator keeps only letters and digits, so "Awards & Topsites" becomes AwardsTopsites.
INSTANTIATE_TEST_SUITE_P(
    Engines, MultiEngineSearch,
    testing::Values(
        Search{"Aesop", "cheap flights", "/engine2/cgi-bin/search/search.cgi?q=cheap flights"},
        Search{"Awards & Topsites", "it's", "/engine4/cgi-bin/search/search.pl?Terms=it's"},
        Search{"Google", "cheap flights", "/engine6/search?q=cheap flights&btnG=Google+Search"},
        Search{"Lycos", "cheap flights", "/engine8/cgi-bin/pursuit?query=cheap flights&backlink=639"},
        Search{"Mamma", "cheap flights", "/engine9/Mamma?query=cheap flights method=GET"},
        Search{"Software - CNet Downloads", "editor",
               "/engine13/downloads/1,10150,0-10000-103-0-1-7,00.html?tag=srch&qt=editor&cn=&ca=10000"},
        Search{"Denmark - AltaVista (DK)", "hygge",
               "/engine15/q?pg=q&q=hygge&kl=XX&what=dk&search.x=26&search.y=11"},
        Search{"Deutschland - Yahoo (DE)", "Brot", "/engine18/search/de?p=Brot"}),
    [](const auto& info) { return Identifier(info.param.option); });

TEST_F(Navigation, SearchSelectResetGoesBackToTheFormsPage) {
  // The quotes in the home path check that the snippet writes the address into its script escaped.
  const QString home = QStringLiteral("/home/it's \"ours\".html");
  Show(snippets::BuildMultiEngineSearch({Local(home).toStdString()}, LocalServices()));
  // Picking index 0 with text in the field must request the home path rather than an engine.
  Eval(QStringLiteral("document.searchForm.searchText.value = 'anything'; "
                      "document.searchForm.whichEngine.selectedIndex = 0; "
                      "document.searchForm.whichEngine.dispatchEvent(new Event('change'))"));
  EXPECT_TRUE(WaitFor([&] { return Requested(home); }, kLoadMs)) << RequestedPaths().join(", ").toStdString();
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(Navigation, SearchIgnoresAnEngineWhileTheFieldIsEmpty) {
  const QUrl page = Show(snippets::BuildMultiEngineSearch({Local("/home.html").toStdString()}, LocalServices()));
  // Index 5 is an engine, yet with the field empty the page must stay put.
  Eval(QStringLiteral("document.searchForm.whichEngine.selectedIndex = 5; "
                      "document.searchForm.whichEngine.dispatchEvent(new Event('change'))"));
  // Gives any navigation time to start before the current address is compared with the one Show
  // returned.
  Run(500);
  EXPECT_EQ(Page().CurrentUrl(), page);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// ---- Alerts on load and unload

const std::string kMessage = "Don't leave \"now\" \\ &amp; </script>";

TEST_F(Navigation, AlertShowsTheTextOnLoad) {
  // kMessage holds an apostrophe, quotes, a backslash, an entity and a script end tag.
  Show(snippets::Generate(5, With(5, {{"RadioButton1", "1"}, {"Edit16", kMessage}})));
  // Exactly one alert whose text matches character for character, so the entity stayed literal and
  // the end tag did not cut the script.
  EXPECT_EQ(Page().Alerts(), QStringList{QString::fromStdString(kMessage)});
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(Navigation, AlertShowsTheTextOnUnload) {
  Show(snippets::Generate(5, With(5, {{"RadioButton2", "1"}, {"Edit16", kMessage}})));
  // The unload variant must not alert while the page loads.
  EXPECT_EQ(Page().Alerts(), QStringList());
  EXPECT_EQ(ScriptErrors(), QStringList());
  // Today's engines refuse dialogs while a page unloads; they run the handler and report the
  // refused alert with its text.
  Page().LoadAndWait(QUrl(Local("/left.html")), kLoadMs);
  // Loading another page unloads this one; the refused alert is logged with its text, so finding
  // kMessage in any console message shows the handler ran with the text intact.
  bool refusedWithText = false;
  for (const auto& message : Page().ConsoleMessages())
    refusedWithText = refusedWithText || message.text.contains(QString::fromStdString(kMessage));
  EXPECT_TRUE(refusedWithText);
}

TEST_F(Navigation, UnloadHandlerAlertsTheText) {
  Show(snippets::Generate(5, With(5, {{"RadioButton2", "1"}, {"Edit16", kMessage}})));
  // Calling the handler directly lets the alert be seen, which a real unload would refuse.
  Eval("window.onunload(new Event('unload'))");
  EXPECT_EQ(Page().Alerts(), QStringList{QString::fromStdString(kMessage)});
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// ---- No-Spam E-mail

struct Mail {
  const char *label, *user, *domain, *suffix;
};

void PrintTo(const Mail& mail, std::ostream* out) { *out << mail.label; }

class NoSpamEmail : public SnippetPage, public testing::WithParamInterface<Mail> {};

TEST_P(NoSpamEmail, LinkBecomesTheMailAddress) {
  const Mail& mail = GetParam();
  // In the Empty case, all three parts are empty, so the expected address is "@.".
  Show(snippets::Generate(6, With(6, {{"Edit13", mail.user}, {"Edit14", mail.domain}, {"Edit15", mail.suffix}})));
  const QString address = QStringLiteral("%1@%2.%3").arg(mail.user, mail.domain, mail.suffix);
  EXPECT_EQ(Eval("document.links.length").toInt(), 1);
  // getAttribute returns the href as written, not resolved against the page address.
  EXPECT_EQ(Eval("document.links[0].getAttribute('href')").toString(), "mailto:" + address);
  // textContent is decoded text, so the markup in the third case must show as literal characters,
  // not as elements.
  EXPECT_EQ(Eval("document.links[0].textContent").toString(), address);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(Addresses, NoSpamEmail,
                         testing::Values(Mail{"Plain", "webmaster", "example", "com"},
                                         Mail{"Apostrophes", "o'brien", "it's-mine", "co.uk"},
                                         Mail{"QuotesAndMarkup", "\"odd \\ one\"", "<b>x</b> & co", "com"},
                                         Mail{"Empty", "", "", ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// ---- Refresh / Redirect

TEST_F(Navigation, RefreshReloadsThePage) {
  // Edit17 names a different path, so a wrong jump would show up as a request for it.
  const QUrl page = Show(snippets::Generate(
      8, With(8, {{"RadioButton3", "1"}, {"SpinEdit3", "1"}, {"Edit17", Local("/elsewhere.html").toStdString()}})));
  // At least two finished loads are needed: the first load from Show and at least one refresh.
  EXPECT_TRUE(WaitFor([&] { return Page().LoadsFinished() >= 2; }, kLoadMs));
  EXPECT_EQ(Page().CurrentUrl(), page);
  // One server request for the page path per finished load means every load reached the server and
  // none went elsewhere.
  EXPECT_EQ(RequestedPaths().count(page.path()), Page().LoadsFinished());
  EXPECT_FALSE(Requested("/elsewhere.html"));
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// A user pastes one of the two ways the redirect snippet offers.
struct Redirect {
  const char* way;
  const char* dropLinesFrom;  // the other way's line
};

void PrintTo(const Redirect& redirect, std::ostream* out) { *out << redirect.way; }

class RefreshRedirect : public SnippetPage, public testing::WithParamInterface<Redirect> {};

TEST_P(RefreshRedirect, RedirectGoesToTheAddressAfterTheSeconds) {
  const QString target = QStringLiteral("/redirected/it's \"there\" > & back.html?a=1&b=2");
  snippets::Lines lines = snippets::Generate(
      8, With(8, {{"RadioButton4", "1"}, {"SpinEdit3", "1"}, {"Edit17", Local(target).toStdString()}}));
  // The lines are counted first so that the assertion below can check that exactly one line was
  // dropped.
  const size_t before = lines.size();
  // GetParam is static in gtest's WithParamInterface, so the captureless lambda can call it.
  std::erase_if(lines, [](const std::string& line) { return line.starts_with(GetParam().dropLinesFrom); });
  // Exactly one line must go. A changed snippet text would otherwise make the case test both ways
  // or neither.
  ASSERT_EQ(lines.size(), before - 1);
  Show(lines);
  EXPECT_TRUE(WaitFor([&] { return Requested(target); }, kLoadMs)) << RequestedPaths().join(", ").toStdString();
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// The META case drops the body onLoad line, leaving only the meta refresh, and the BODY case drops
// the meta line.
INSTANTIATE_TEST_SUITE_P(Ways, RefreshRedirect,
                         testing::Values(Redirect{"META", "<BODY onLoad="}, Redirect{"BODY", "<META "}),
                         [](const auto& info) { return std::string(info.param.way); });

// ---- Dictionary and Thesaurus

struct LookUp {
  const char* label;
  const char* word;
  bool thesaurus;
  const char* expected;  // decoded path and query; "" when the word is refused
};

void PrintTo(const LookUp& lookUp, std::ostream* out) { *out << lookUp.label; }

class DictionaryLookup : public SnippetPage, public testing::WithParamInterface<LookUp> {};

TEST_P(DictionaryLookup, OkLooksTheWordUpOrRefusesABlankOne) {
  const LookUp& lookUp = GetParam();
  // With starts from entry 9's defaults; the label and font are then taken from these quoted
  // values into the input.
  snippets::Values values = With(9, {{"Edit18", "Look it's \"up\":"}, {"ComboBox3", "Times \"New\""}});
  snippets::DictionaryLookupInput input{values["Edit18"], values["ComboBox3"], 3, "Search:", "Arial", 3};
  const QUrl page = Show(snippets::BuildDictionaryLookup(input, LocalServices()));
  // db[1] is the thesaurus choice and db[0] the dictionary. Clicking the submit button runs the
  // form's own check before sending.
  Eval(QStringLiteral("var f = document.dict_form; f.term.value = %1; f.db[%2].checked = true; "
                      "f.querySelector('input[type=submit]').click()")
           .arg(Js(QString::fromUtf8(lookUp.word)))
           .arg(lookUp.thesaurus ? 1 : 0));
  const QString expected = QString::fromUtf8(lookUp.expected);
  // An empty expected path marks a refused word. The page must alert, move focus to the term field
  // and, 300 ms later, still be on the same address.
  if (expected.isEmpty()) {
    EXPECT_EQ(Page().Alerts(), QStringList{"Please enter a word to look up."});
    EXPECT_EQ(Eval("document.activeElement.name").toString(), "term");
    Run(300);
    EXPECT_EQ(Page().CurrentUrl(), page);
  } else {
    EXPECT_TRUE(WaitFor([&] { return Requested(expected); }, kLoadMs)) << RequestedPaths().join(", ").toStdString();
    EXPECT_EQ(Page().Alerts(), QStringList());
  }
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// The Blank case uses a space, a tab and a newline, so whitespace alone counts as no word.
INSTANTIATE_TEST_SUITE_P(
    Words, DictionaryLookup,
    testing::Values(LookUp{"Empty", "", false, ""}, LookUp{"Blank", " \t\n ", true, ""},
                    LookUp{"InTheDictionary", "it's", false, "/dictionary/cgi-bin/dict.pl?term=it's"},
                    LookUp{"InTheThesaurus", "big cat", true,
                           "/thesaurus/cgi-bin/search?config=roget&words=big cat"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- Exit Window, Auto pop and close window

TEST_F(Navigation, ExitWindowOpensTheAddressWhenLeaving) {
  const QString address = QStringLiteral("/exit/it's \"bye\".html");
  // The geometry check below reads 200 wide by 300 high, so Edit21 sets the height and Edit22 the
  // width.
  Show(snippets::Generate(10, With(10, {{"CheckBox2", "1"},
                                        {"Edit20", Local(address).toStdString()},
                                        {"Edit21", "300"},
                                        {"Edit22", "200"}})));
  // Nothing may open before the page is left.
  EXPECT_TRUE(Page().OpenedWindows().isEmpty());
  // Today's engines open no window while a page unloads; the handler is run as it would be.
  Eval("window.onunload(new Event('unload'))");
  ASSERT_TRUE(WaitFor([&] { return !Page().OpenedWindows().isEmpty(); }, kLoadMs));
  // The first opened window is the one the handler asked for.
  const auto& window = *Page().OpenedWindows().front();
  EXPECT_EQ(window.requestedGeometry.size(), QSize(200, 300));
  EXPECT_TRUE(WaitFor([&] { return Requested(address); }, kLoadMs)) << RequestedPaths().join(", ").toStdString();
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(Navigation, AutoPopupOpensShowsTheLinkAndCloses) {
  const QString address = Local("/index/it's \"top\".html");
  const QString caption = QStringLiteral("Tom's \"great\" <i>site</i>");
  // The popup size of 300 by 100 checked below comes from the entry's defaults, not from these
  // values.
  Show(snippets::Generate(11, With(11, {{"Edit23", address.toStdString()},
                                        {"Edit24", caption.toStdString()},
                                        {"SpinEdit6", "0"},
                                        {"SpinEdit7", "1"}})));
  ASSERT_TRUE(WaitFor([&] { return !Page().OpenedWindows().isEmpty(); }, kLoadMs));
  const auto window = Page().OpenedWindows().front();
  EXPECT_EQ(window->requestedGeometry.size(), QSize(300, 100));
  // On a timeout this yields "(no answer)", so a failing expectation shows that instead of an
  // empty string.
  const auto read = [&](const char* script) {
    const std::optional<QVariant> value = window->page->RunScript(QString::fromUtf8(script), kLoadMs);
    return value ? value->toString() : QStringLiteral("(no answer)");
  };
  EXPECT_EQ(read("document.title"), "Pop Window");
  EXPECT_EQ(read("document.querySelector('a').getAttribute('href')"), address);
  EXPECT_EQ(read("document.querySelector('a').target"), "_blank");
  // The caption is HTML by purpose.
  EXPECT_EQ(read("document.querySelector('a h2').innerHTML"), caption);
  // The popup must ask to close itself within the wait.
  EXPECT_TRUE(WaitFor([&] { return window->closeRequested; }, kLoadMs));
  // Exactly one window means the popup was not opened again.
  EXPECT_EQ(Page().OpenedWindows().size(), 1);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// ---- Link Message

TEST_F(Navigation, LinkMessageShowsTheDescriptionWhileThePointerRests) {
  const QString address = QStringLiteral("/photos/it's \"all\" & more.html");
  Show(snippets::Generate(13, With(13, {{"Edit26", Local(address).toStdString()},
                                        {"Edit27", "Tom's <b>photos</b>"},
                                        {"Edit28", kMessage}})));
  EXPECT_EQ(Eval("document.links[0].getAttribute('href')").toString(), Local(address));
  // innerHTML keeps the bold element, so the link text is written as HTML.
  EXPECT_EQ(Eval("document.links[0].innerHTML").toString(), "Tom's <b>photos</b>");
  // bubbles is set so that handlers on ancestors of the link see the event too.
  Eval("document.links[0].dispatchEvent(new MouseEvent('mouseover', {bubbles: true, cancelable: true}))");
  EXPECT_EQ(Eval("String(window.status)").toString(), QString::fromStdString(kMessage));
  Eval("document.links[0].dispatchEvent(new MouseEvent('mouseout', {bubbles: true, cancelable: true}))");
  // Leaving the link sets the status to a single space, not to an empty string.
  EXPECT_EQ(Eval("String(window.status)").toString(), " ");
  Eval("document.links[0].click()");
  EXPECT_TRUE(WaitFor([&] { return Requested(address); }, kLoadMs)) << RequestedPaths().join(", ").toStdString();
  EXPECT_EQ(ScriptErrors(), QStringList());
}

}  // namespace
}  // namespace snippetpages
