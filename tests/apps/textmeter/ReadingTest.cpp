// The reading figures and the frequent words under the four counts, as the user sees them.
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <random>

#include "Density.h"
#include "Readability.h"
#include "WindowFixture.h"

namespace {

const char* const kFigureLabels[] = {"lblSentences",   "lblParagraphs",  "lblReadingTime",
                                     "lblSpeakingTime", "lblReadingEase", "lblGrade",
                                     "lblTopWords"};

class TextmeterReading : public TextmeterWindow {
 protected:
  std::vector<QString> FigureTexts() const {
    std::vector<QString> texts;
    for (const char* name : kFigureLabels) {
      auto* label = form.findChild<QLabel*>(QLatin1String(name));
      texts.push_back(label ? label->text() : QStringLiteral("(no %1)").arg(QLatin1String(name)));
    }
    return texts;
  }
  void SetText(const QString& text) {
    memo->setPlainText(text);
    QTest::keyClick(memo, Qt::Key_End, Qt::ControlModifier);
  }
  std::u16string DocumentText() const {
    const QString raw = memo->document()->toRawText();
    return {reinterpret_cast<const char16_t*>(raw.utf16()), std::size_t(raw.size())};
  }
};

TEST_F(TextmeterReading, LabelsShowTheirCaptionsUntilTheFirstChange) {
  EXPECT_EQ(FigureTexts(),
            (std::vector<QString>{"Sentences:", "Paragraphs:", "Reading time:", "Speaking time:",
                                  "Reading ease:", "Grade level:", "Top words:"}));
}

TEST_F(TextmeterReading, ShowTheFiguresOfTheText) {
  const struct {
    QString text;
    std::vector<QString> shown;
  } cases[] = {
      // 6 words, 2 sentences, 10 syllables: ease 62.79, grade 5.25 (worked in the library's
      // tests); "is" is a common word.
      {"Reading is beautiful.\n\nWe wanted more!",
       {"Sentences: 2", "Paragraphs: 2", "Reading time: 2 s", "Speaking time: 2 s",
        "Reading ease: 62.8", "Grade level: 5.2",
        "Top words: beautiful 1, more 1, reading 1, wanted 1, we 1"}},
      // 286 words: 72.1 s to read, 114.4 s to say; one sentence of 286 one-syllable words.
      {QString("oak ").repeated(285) + "oak",
       {"Sentences: 1", "Paragraphs: 1", "Reading time: 1 min 12 s",
        "Speaking time: 1 min 54 s", "Reading ease: -168.1", "Grade level: 107.8",
        "Top words: oak 286"}},
      // Not English letters: no scores; words are still counted and listed (equal counts in
      // the order of their code units, upper case first).
      {QString::fromUtf16(u"\u041F\u0440\u0438\u0432\u0435\u0442 \u043C\u0438\u0440."),
       {"Sentences: 1", "Paragraphs: 1", "Reading time: 1 s", "Speaking time: 1 s",
        "Reading ease: \u2014", "Grade level: \u2014",
        QString::fromUtf16(u"Top words: \u041F\u0440\u0438\u0432\u0435\u0442 1, \u043C\u0438\u0440 1")}},
      {"the and a", {"Sentences: 1", "Paragraphs: 1", "Reading time: 1 s", "Speaking time: 1 s",
                     "Reading ease: 119.2", "Grade level: -2.6", "Top words: \u2014"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.left(40).toStdString());
    SetText(c.text);
    EXPECT_EQ(FigureTexts(), c.shown);
  }
  Action("Clear1")->trigger();
  EXPECT_EQ(FigureTexts(),
            (std::vector<QString>{"Sentences: 0", "Paragraphs: 0", "Reading time: 0 s",
                                  "Speaking time: 0 s", "Reading ease: \u2014",
                                  "Grade level: \u2014", "Top words: \u2014"}));
}

TEST_F(TextmeterReading, TopWordsAreTheTenMostFrequentWithoutPagedensitysCommonWords) {
  // Every word of the keyword-density tool's own list is left out.
  SetText("The cat and the dog. When you go, then your dog is in a box for you to see. "
          "Dog cat kiwi lime mango nut olive pear quince rye sage");
  EXPECT_EQ(form.findChild<QLabel*>("lblTopWords")->text(),
            "Top words: dog 3, cat 2, box 1, go 1, kiwi 1, lime 1, mango 1, nut 1, olive 1, pear 1");
}

// Typing, deleting, undo, redo and pasting over lines keep the figures equal to a full
// recount of the document.
TEST_F(TextmeterReading, FiguresFollowEveryKindOfChange) {
  const textstats::CommonWords common(density::DesignCommonWords());
  EditAtRandom(memo, {"Oak ", "table", ". ", "!", "\n", "\n\n", " ", "walnut", "e", "?\" "}, 11,
               800, [&](int step) {
                 ASSERT_EQ(form.Figures(), textstats::FigureText(DocumentText(), common))
                     << "after step " << step;
               });
  const textstats::ReadingFigures f = form.Figures();
  EXPECT_EQ(form.findChild<QLabel*>("lblSentences")->text(),
            QStringLiteral("Sentences: %1").arg(f.sentences));
}

}  // namespace
