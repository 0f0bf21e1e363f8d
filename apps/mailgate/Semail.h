// The message editor: the text of the e-mail a visitor receives, with its placeholders, loaded
// from and saved to message files. It lives as long as the program and only hides when closed.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

namespace Ui {
class TForm2;
}

class TForm2 : public QWidget {
  Q_OBJECT

 public:
  // The file questions; empty answers mean cancelled. Tests answer them without a dialog.
  struct Dialogs {
    std::function<QString()> openMessage;
    std::function<QString()> saveMessage;
  };

  explicit TForm2(QWidget* parent = nullptr);
  ~TForm2() override;

  Dialogs dialogs;

  // Shows the editor without blocking its owner, or brings it up when it is already shown.
  void ShowEditor();
  // The message's plain text, UTF-8, lines joined by CR LF.
  std::string MessageText() const;
  void SetMessageText(const std::string& utf8);

 public slots:
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();

 private:
  std::unique_ptr<Ui::TForm2> ui;
  bool placed_ = false;
};
