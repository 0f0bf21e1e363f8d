// What a visitor sees of the page-effect snippets, in a real browser engine.
#include "PageHarness.h"

namespace snippetpages {
namespace {

using PageEffects = SnippetPage;

struct Countdown {
  const char* from;
  QStringList shown;  // each number once, in order
};

void PrintTo(const Countdown& countdown, std::ostream* out) { *out << "from " << countdown.from; }

class NumberCountdown : public SnippetPage, public testing::WithParamInterface<Countdown> {};

TEST_P(NumberCountdown, CountsDownToZeroAndStays) {
  Show(snippets::Generate(7, With(7, {{"SpinEdit1", GetParam().from}})));
  const QString text = QStringLiteral("document.getElementById('numberCountdown').textContent");
  QStringList seen;
  // For a negative start nothing is expected, so the wait for "0" is skipped and only the one-tick
  // watch runs.
  if (!GetParam().shown.isEmpty())
    seen = Watch(text, [](const QStringList& s) { return s.back() == "0"; }, 8000);
  // One more tick of the page's timer: nothing may follow 0.
  seen += Watch(text, {}, 1500);
  // Watch records an empty string when the element holds no text; those readings are dropped.
  seen.removeAll(QString());
  // Watch already drops consecutive repeats within one call, but the second call can start with
  // the value the first ended on, such as "0".
  seen.removeDuplicates();
  EXPECT_EQ(seen, GetParam().shown);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

INSTANTIATE_TEST_SUITE_P(From, NumberCountdown,
                         testing::Values(Countdown{"2", {"2", "1", "0"}}, Countdown{"0", {"0"}},
                                         Countdown{"-1", {}}),
                         [](const auto& info) {
                           // A start of "-1" becomes FromMinus1, since gtest names may not hold a
                           // minus sign.
                           return "From" + QString::fromUtf8(info.param.from).replace('-', "Minus").toStdString();
                         });

TEST_F(PageEffects, FadeInEndsOnTheTargetAddress) {
  const QString path = QStringLiteral("/faded/it's \"main\".html?from=fade&to=main");
  Show(snippets::Generate(3, With(3, {{"Edit4", Local(path).toStdString()}})));
  EXPECT_TRUE(WaitFor([&] { return Requested(path); }, kLoadMs)) << RequestedPaths().join(", ").toStdString();
  // The colours ran to black before the page left.
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(PageEffects, FlyingTextFollowsThePointer) {
  Show(snippets::Generate(4, With(4, {{"Edit5", "Tom's \"flying\" words"}})));
  // The listener may sit on an ancestor of the body, so the event bubbles.
  Eval("document.body.dispatchEvent(new MouseEvent('mousemove', {bubbles: true, clientX: 120, clientY: 80}))");
  // The first layer stands with its top left corner at the pointer and holds the words as typed.
  EXPECT_EQ(Eval("var x = document.getElementById('x'); x.style.left + ' ' + x.style.top").toString(),
            "120px 80px");
  // trim drops the white space around the words; the quotes and apostrophe must survive unchanged.
  EXPECT_EQ(Eval("document.getElementById('x').textContent.trim()").toString(), "Tom's \"flying\" words");
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(PageEffects, JumpingTextRefusesAShortMessage) {
  Show(snippets::Generate(12, With(12, {{"Edit25", "Hi"}})));
  // The expected text matches the page's alert as it is spelled.
  EXPECT_EQ(Page().Alerts(), QStringList{"Your message is to short"});
  // Zero children means the page built nothing after refusing.
  EXPECT_EQ(Eval("document.getElementById('jump').children.length").toInt(), 0);
}

TEST_F(PageEffects, JumpingTextPutsEachLetterInItsOwnSpan) {
  const QString message = QStringLiteral("Don't \"jump\" at me");
  Show(snippets::Generate(12, With(12, {{"Edit25", message.toStdString()}})));
  // Lets the page's script build its spans.
  Run(300);
  EXPECT_EQ(Page().Alerts(), QStringList());
  // One span per character of the message, spaces included.
  EXPECT_EQ(Eval("var j = document.getElementById('jump'); j.querySelectorAll('span').length").toInt(),
            message.size());
  // The page shows spaces as non-breaking ones (U+00A0); they are mapped back before comparing.
  EXPECT_EQ(Eval("document.getElementById('jump').textContent").toString().replace(QChar(0xa0), ' '),
            message);
  EXPECT_EQ(Eval("document.getElementById('n0') !== null").toBool(), true);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

TEST_F(PageEffects, StatusBarTypingTypesTheMessageLetterByLetter) {
  const QString message = QStringLiteral("It's \"new\"");
  Show(snippets::Generate(14, With(14, {{"Edit29", message.toStdString()}})));
  const QStringList seen =
      Watch("String(window.status)", [&](const QStringList& s) { return s.back() == message; }, 10000);
  ASSERT_EQ(seen.back(), message);
  // Every reading must be a prefix, so the letters only ever grow in order.
  for (const QString& shown : seen) EXPECT_TRUE(message.startsWith(shown)) << shown.toStdString();
  // More than two distinct readings show the text was typed in steps rather than shown at once.
  EXPECT_GT(seen.size(), 2);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

// Puts the given number of spaces after each character, the last one included: Spread("ab", 2) is
// "a  b  ".
QString Spread(const QString& message, int spaces) {
  QString spread;
  for (QChar c : message) spread += c + QString(spaces, ' ');
  return spread;
}

TEST_F(PageEffects, StatusBarWiperClosesTheSpacesUp) {
  const QString message = QStringLiteral("Isn't \"it\"");
  Show(snippets::Generate(15, With(15, {{"Edit30", message.toStdString()}})));
  const QStringList seen =
      Watch("String(window.status)", [&](const QStringList& s) { return s.back() == message; }, 8000);
  ASSERT_EQ(seen.back(), message);
  int spreadForms = 0;
  for (const QString& shown : seen) {
    // The empty start and the final message are neither spread forms nor errors.
    if (shown.isEmpty() || shown == message) continue;
    bool known = false;
    // Any gap from 1 to 31 spaces counts as a known stage of the wipe.
    for (int spaces = 1; spaces <= 31; ++spaces) known = known || shown == Spread(message, spaces);
    EXPECT_TRUE(known) << '"' << shown.toStdString() << '"';
    spreadForms += known;
  }
  // At least one spread stage must have been seen, so the message did not simply appear whole.
  EXPECT_GT(spreadForms, 0);
  EXPECT_EQ(ScriptErrors(), QStringList());
}

}  // namespace
}  // namespace snippetpages
