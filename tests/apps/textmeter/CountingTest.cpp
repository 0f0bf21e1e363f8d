// Counting as the user sees it: typing into Memo1 and reading the four labels.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <random>

#include "WindowFixture.h"

namespace {

// Types a text key by key; '\n' is the Enter key, other characters are typed as themselves.
void Type(QWidget* widget, const QString& text) {
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar ch = text[i];
    if (ch == u'\n') {
      QTest::keyClick(widget, Qt::Key_Return);
    } else if (ch == u'\t') {
      QTest::keyClick(widget, Qt::Key_Tab);
    } else {
      // A character outside the Basic Multilingual Plane arrives as one key event.
      const qsizetype units = ch.isHighSurrogate() ? 2 : 1;
      QTest::sendKeyEvent(QTest::KeyAction::Click, widget, Qt::Key_unknown, text.mid(i, units),
                          Qt::NoModifier);
      i += units - 1;
    }
  }
}

TEST_F(TextmeterWindow, LabelsShowTheirDesignTextsUntilTheFirstChange) {
  EXPECT_EQ(LabelTexts(), (std::vector<QString>{"Number of chars:", "Number of spaces:",
                                                "Total Textmeter:", "Number of words:"}));
  Type(memo, "x");
  EXPECT_EQ(LabelTexts(), Shown(1, 0, 1, 1));
}

struct CountCase {
  const char16_t* typed;  // '\n' is the Enter key
  std::int64_t chars, spaces, total, words;
};
// The typed text names the case in the test listing.
inline void PrintTo(const CountCase& c, std::ostream* os) {
  QString typed = QString::fromUtf16(c.typed);
  typed.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t"));
  *os << '"' << typed.toStdString() << '"';
}

class TypedCounts : public TextmeterWindow, public ::testing::WithParamInterface<CountCase> {};

TEST_P(TypedCounts, ShowTheCountsOfTheTypedText) {
  const CountCase& c = GetParam();
  Type(memo, QString::fromUtf16(c.typed));
  EXPECT_EQ(LabelTexts(), Shown(c.chars, c.spaces, c.total, c.words));
  EXPECT_EQ(form.Counts(), textstats::CountText(CrLfText()));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TypedCounts,
    ::testing::Values(CountCase{u"a b", 2, 1, 3, 2}, CountCase{u"a  b", 2, 2, 4, 2},
                      CountCase{u"   ", 0, 3, 3, 0}, CountCase{u" word", 4, 1, 5, 1},
                      CountCase{u"a\nb", 4, 0, 4, 2}, CountCase{u"a\tb", 3, 0, 3, 1},
                      CountCase{u"\n\n", 4, 0, 4, 0}, CountCase{u"a\u00A0b c", 4, 1, 5, 2},
                      CountCase{u"\U0001F600 \u00E9t\u00E9", 4, 1, 5, 2},
                      CountCase{u"one two\nthree", 13, 1, 14, 3}));

TEST_F(TextmeterWindow, ShiftEnterMakesAnOrdinaryLineBreak) {
  Type(memo, "a");
  QTest::keyClick(memo, Qt::Key_Return, Qt::ShiftModifier);
  Type(memo, "b");
  EXPECT_EQ(CrLfText(), u"a\r\nb");
  EXPECT_EQ(LabelTexts(), Shown(4, 0, 4, 2));
}

TEST_F(TextmeterWindow, BackspaceAcrossALineBreakJoinsTheWords) {
  Type(memo, "ab\ncd");
  QTest::keyClick(memo, Qt::Key_Left);
  QTest::keyClick(memo, Qt::Key_Left);
  QTest::keyClick(memo, Qt::Key_Backspace);
  EXPECT_EQ(LabelTexts(), Shown(4, 0, 4, 1));
}

// Every kind of change the text box makes (typing, deleting, undo and redo, replacing and
// clearing the whole text, pasting) keeps the counts equal to a full recount.
TEST_F(TextmeterWindow, CountsFollowEveryKindOfChange) {
  EditAtRandom(memo, {"a", " ", "\n", "\t", "\u00A0", "\U0001F600", "word ", "\r\n", "Z"}, 7,
               1500, [&](int step) {
                 ASSERT_EQ(form.Counts(), textstats::CountText(CrLfText())) << "after step " << step;
               });
  EXPECT_EQ(LabelTexts(), Shown(form.Counts()));
}

TEST_F(TextmeterWindow, CopyPutsTheTextWithCrLfOnTheClipboardAndTheCaretAtTheStart) {
  Type(memo, "one\ntwo");
  memo->insertPlainText(QString(QChar(0x00A0)));  // a no-break space stays one on the clipboard
  Action("CopytoClipboard1")->trigger();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf16(u"one\r\ntwo\u00A0"));
  EXPECT_FALSE(memo->textCursor().hasSelection());
  EXPECT_EQ(memo->textCursor().position(), 0);
  EXPECT_EQ(CrLfText(), u"one\r\ntwo\u00A0");
}

TEST_F(TextmeterWindow, ClearEmptiesTheTextAndShowsZeros) {
  Action("Clear1")->trigger();  // an empty text too shows its counts
  EXPECT_EQ(LabelTexts(), Shown(0, 0, 0, 0));
  Type(memo, "some words\nhere");
  Action("Clear1")->trigger();
  EXPECT_TRUE(memo->document()->isEmpty());
  EXPECT_EQ(LabelTexts(), Shown(0, 0, 0, 0));
  memo->undo();  // the cleared text is not lost
  EXPECT_EQ(CrLfText(), u"some words\r\nhere");
  EXPECT_EQ(LabelTexts(), Shown(15, 1, 16, 3));
}

TEST_F(TextmeterWindow, QuitClosesTheWindow) {
  form.show();
  ASSERT_TRUE(form.isVisible());
  Action("Quit1")->trigger();
  EXPECT_FALSE(form.isVisible());
}

TEST_F(TextmeterWindow, WindowHasAFixedClientAreaAndTheDesignCaption) {
  EXPECT_EQ(form.windowTitle(), "Lettertally");
  // The designed 481 x 264, 64 higher for the reading figures and the frequent words.
  EXPECT_EQ(form.centralWidget()->size(), QSize(481, 328));
  EXPECT_EQ(form.minimumSize(), form.maximumSize());
  EXPECT_EQ(memo->lineWrapMode(), QPlainTextEdit::WidgetWidth);
}

}  // namespace
