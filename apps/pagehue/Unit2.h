// The margin dialog: six free-text margins that the main window reads each time it composes
// the tag. It lives as long as the program and only hides when closed.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

namespace Ui {
class TForm2;
}

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  // Shows the dialog beside its owner without blocking it, or brings it up when it is already
  // shown.
  void ShowMargins();

  // The six texts as typed, UTF-8, in the order leftmargin, rightmargin, topmargin,
  // bottommargin, marginwidth, marginheight.
  std::string LeftMargin() const;
  std::string RightMargin() const;
  std::string TopMargin() const;
  std::string BottomMargin() const;
  std::string MarginWidth() const;
  std::string MarginHeight() const;

 private:
  std::unique_ptr<Ui::TForm2> ui;
};
