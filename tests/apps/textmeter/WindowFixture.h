// A fresh window per test, with its controls found by object name.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <functional>
#include <ostream>
#include <random>
#include <string>

#include "IncrementalCount.h"
#include "TextImport.h"
#include "Unit1.h"

QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

class TextmeterWindow : public ::testing::Test {
 protected:
  TForm1 form;
  QPlainTextEdit* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));

  QLabel* Label(int n) const { return form.findChild<QLabel*>(QStringLiteral("Label%1").arg(n)); }
  QAction* Action(const char* name) const { return form.findChild<QAction*>(QLatin1String(name)); }

  // The text as files and the reference count see it: line breaks as CR LF.
  std::u16string CrLfText() const {
    const QString raw = memo->document()->toRawText();
    return textstats::LineBreaksToCrLf(
        std::u16string_view(reinterpret_cast<const char16_t*>(raw.utf16()), raw.size()));
  }
  // The labels, in the order Label1..Label4.
  std::vector<QString> LabelTexts() const {
    return {Label(1)->text(), Label(2)->text(), Label(3)->text(), Label(4)->text()};
  }
  static std::vector<QString> Shown(std::int64_t chars, std::int64_t spaces,
                                    std::int64_t total, std::int64_t words) {
    return {QStringLiteral("Number of chars  %1").arg(chars),
            QStringLiteral("Number of space: %1").arg(spaces),
            QStringLiteral("Total Textmeter: %1").arg(total),
            QStringLiteral("Number of words: %1").arg(words)};
  }
  static std::vector<QString> Shown(const textstats::TextCounts& c) {
    return Shown(c.chars, c.spaces, c.total, c.words);
  }
};

// Random changes of every kind the text box makes: typing pieces, deleting a stretch, undo and
// redo, replacing or clearing the whole text now and then, pasting at either end or anywhere.
// check runs after each change, with its number; a fatal failure in it ends the run.
inline void EditAtRandom(QPlainTextEdit* memo, const std::vector<QString>& pieces, unsigned seed,
                         int steps, const std::function<void(int step)>& check) {
  std::mt19937 rng(seed);
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n)(rng); };
  const int last = int(pieces.size()) - 1;
  QTextDocument* doc = memo->document();
  for (int step = 0; step < steps && !::testing::Test::HasFatalFailure(); ++step) {
    const int size = doc->characterCount() - 1;
    QTextCursor cursor(doc);
    switch (pick(9)) {
      case 0:
        memo->undo();
        break;
      case 1:
        memo->redo();
        break;
      case 2:
        if (pick(20) == 0) memo->setPlainText(pick(1) ? "fresh text\nline" : "");
        else if (pick(30) == 0) memo->clear();
        break;
      case 3:
        cursor.setPosition(pick(size));
        cursor.setPosition(pick(size), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        break;
      case 4:
        QGuiApplication::clipboard()->setText(pieces[pick(last)] + pieces[pick(last)] +
                                              (pick(1) ? pieces[pick(last)] : QString()));
        switch (pick(2)) {
          case 0:
            cursor.movePosition(QTextCursor::Start);
            break;
          case 1:
            cursor.movePosition(QTextCursor::End);
            break;
          default:
            cursor.setPosition(pick(size));
        }
        memo->setTextCursor(cursor);
        memo->paste();
        break;
      default:
        cursor.setPosition(pick(size));
        cursor.insertText(pieces[pick(last)]);
        break;
    }
    check(step);
  }
}
