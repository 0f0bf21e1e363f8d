// The source window: the generated snippet, the only store of it, for selecting, copying and
// saving. It lives as long as the program; closing it only hides it.
#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "FileIo.h"
#include "Snippets.h"

// The error box's text for a file that could not be written: its path and the system's reason.
QString CannotCreateFile(const QString& path, const fileio::FileError& error);

// Where a window of the given frame size goes beside the owner's frame: on its right when the
// screen has room there, else on its left, else on the side with more room; always on the
// screen as far as it fits, its top level with the owner's.
QPoint BesidePosition(const QRect& owner, const QSize& size, const QRect& screen);

namespace Ui {
class TForm4;
}

class TForm4 : public QWidget {
  Q_OBJECT

 public:
  // The save dialog; tests answer it without a modal box. Empty: cancelled.
  struct Dialogs {
    std::function<QString()> saveFile;
  };

  explicit TForm4(QWidget* parent = nullptr);
  ~TForm4() override;

  Dialogs dialogs;

  // Replaces the whole text by the snippet's lines.
  void SetLines(const snippets::Lines& lines);
  void Clear();
  // The text as the preview file and a saved file hold it: each line ended by CR LF, UTF-8.
  std::string FileText() const;
  // Shows the window without blocking its owner, in front, beside the owner the first time.
  void ShowInFront();

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();

 private:
  std::unique_ptr<Ui::TForm4> ui;
  bool placed_ = false;
};
