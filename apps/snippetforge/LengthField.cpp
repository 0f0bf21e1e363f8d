/*
 * Checks every edit of a line field against the snippets CSS length rule: prefixes stay, fixup
 * trims the rest, and refusals beep.
 */
#include "LengthField.h"

#include <QApplication>
#include <QLineEdit>

#include "Snippets.h"

QValidator::State LengthValidator::validate(QString& input, int&) const {
  const std::string text = input.toStdString();
  // Empty is Acceptable, so the field may be left blank.
  if (text.empty() || snippets::IsCssLength(text)) return Acceptable;
  return snippets::BeginsCssLength(text) ? Intermediate : Invalid;
}

void LengthValidator::fixup(QString& input) const {
  while (!input.isEmpty() && !snippets::IsCssLength(input.toStdString())) input.chop(1);
}

void MakeLengthField(QLineEdit* field) {
  field->setValidator(new LengthValidator(field));
  QObject::connect(field, &QLineEdit::inputRejected, field, [] { QApplication::beep(); });
}
