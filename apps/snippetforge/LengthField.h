// The width and height fields of Blur Text, whose values land in a style sheet: they take only
// a CSS length (snippets::IsCssLength), read by the snippet core's rule as the command reads it.
#pragma once

#include <QValidator>

class QLineEdit;

// What can no longer become a length is refused as it is typed or pasted; a text that may still
// become one ("12.", "5v") stands while it is typed, and leaving the field cuts it back to the
// longest length it begins with.
class LengthValidator : public QValidator {
  Q_OBJECT

 public:
  using QValidator::QValidator;
  State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
};

// Gives field a LengthValidator and a beep for every refused keystroke or paste, as the
// whole-number fields refuse letters.
void MakeLengthField(QLineEdit* field);
