// A fresh window per test, with its controls found by object name.
#pragma once

#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <ostream>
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
