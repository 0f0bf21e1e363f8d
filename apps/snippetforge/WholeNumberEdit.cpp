/*
 * Makes a spin box that reads typed text with the snippet core's ReadWholeNumber under the limits
 * given to SetLimits. Keys for characters outside digits, signs and the decimal point are refused
 * as they are typed. validate accepts only a whole number within the range and marks any other
 * text made of allowed characters as still being typed, and fixup, valueFromText and textFromValue
 * settle it by the core's reading.
 */
#include "WholeNumberEdit.h"

#include <QApplication>
#include <QKeyEvent>
#include <QRegularExpression>
#include <climits>

#include "Snippets.h"

namespace {

int Read(const QString& text, int minimum, int maximum) {
  return snippets::ReadWholeNumber(text.toStdString(), minimum, maximum);
}

}  // namespace

WholeNumberEdit::WholeNumberEdit(QWidget* parent) : QSpinBox(parent) {
  // Text left unfinished is corrected rather than put back to the old value.
  setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
  // Equal limits, so the field is unbounded until a panel sets its own.
  SetLimits(0, 0);
}

void WholeNumberEdit::SetLimits(int minimum, int maximum) {
  minimum_ = minimum;
  maximum_ = maximum;
  // The spin box gets the full int range, while minimum_ and maximum_ keep the pair as given, for
  // Read.
  if (minimum == maximum)
    setRange(INT_MIN, INT_MAX);
  else
    setRange(minimum, maximum);
}

bool WholeNumberEdit::Allowed(QChar c) const {
  return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') ||
         QString(c) == locale().decimalPoint();
}

QValidator::State WholeNumberEdit::validate(QString& input, int&) const {
  for (const QChar c : input)
    if (!Allowed(c)) return QValidator::Invalid;
  // Anything else may still become a number while it is typed; leaving the field settles it.
  static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
  // For example "-" or "3.5" is Intermediate, while "12a" was already refused as Invalid above.
  if (!wholeNumber.match(input).hasMatch()) return QValidator::Intermediate;
  bool ok = false;
  const qlonglong value = input.toLongLong(&ok);
  // Checked against the spin box's range, which is the full int range for an unbounded field.
  // "99999999999" fits a qlonglong but lies outside that range, so it stays Intermediate.
  if (!ok || value < minimum() || value > maximum()) return QValidator::Intermediate;
  return QValidator::Acceptable;
}

void WholeNumberEdit::fixup(QString& input) const {
  input = QString::number(Read(input, minimum_, maximum_));
}

int WholeNumberEdit::valueFromText(const QString& text) const {
  return Read(text, minimum_, maximum_);
}

QString WholeNumberEdit::textFromValue(int value) const { return QString::number(value); }

void WholeNumberEdit::keyPressEvent(QKeyEvent* event) {
  // Shortcuts (select all, paste) carry a letter too; only plain typing is refused here.
  const bool shortcut =
      event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
  const QString typed = event->text();
  // Keys that give no text, such as the arrows and Backspace, pass through. A refused character
  // beeps and is swallowed.
  if (!shortcut && !typed.isEmpty() && typed.at(0).isPrint() && !Allowed(typed.at(0))) {
    QApplication::beep();
    event->accept();
    return;
  }
  QSpinBox::keyPressEvent(event);
}
