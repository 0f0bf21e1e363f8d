// A whole-number field with up/down arrows that reads its text by the snippet core's rules, so
// that the window and the command agree on what a typed text means.
#pragma once

#include <QSpinBox>

class WholeNumberEdit : public QSpinBox {
  Q_OBJECT

 public:
  explicit WholeNumberEdit(QWidget* parent = nullptr);

  // Equal limits mean a field without bounds.
  void SetLimits(int minimum, int maximum);
  int Minimum() const { return minimum_; }
  int Maximum() const { return maximum_; }

 protected:
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;
  int valueFromText(const QString& text) const override;
  QString textFromValue(int value) const override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  bool Allowed(QChar c) const;

  int minimum_ = 0, maximum_ = 0;
};
