// The body tag composer: five colours picked on the first page and the margins of the margin
// dialog make a body tag; the second page shows it for copying and previews it in the
// desktop's browser; the third writes it into one HTML file, or into every HTML file of that
// file's folder, in place of the placeholder.
#pragma once

#include <QColor>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "Contrast.h"
#include "Unit2.h"

namespace Ui {
class TForm1;
}

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The questions and boxes of the window, and the browser it opens. They default to the real
  // ones; tests answer them without a modal box and without starting a browser.
  struct Dialogs {
    std::function<std::optional<QColor>(const QColor& initial)> colour;  // nothing: cancelled
    std::function<QString()> openFile;                                    // empty: cancelled
    std::function<void(const QString& text)> information;
    // Empty when a browser was started; otherwise what to tell the user.
    std::function<QString(const QUrl& page)> openPreview;
  };

  // Files that belong beside the program (the preview page) go to programFolder; empty
  // means the program's own folder.
  explicit TForm1(QWidget* parent = nullptr, const QString& programFolder = QString());
  ~TForm1() override;

  Dialogs dialogs;
  QString LinkAddress;
  // The margin dialog, created by the main routine after this window.
  QPointer<TForm2> Form2;

  QString PreviewPath() const;
  // The colour texts Create Tag uses: the last ones the "..." buttons produced.
  const std::array<std::string, 5>& StoredColours() const { return storedColours_; }
  // The tag box's whole text as Insert and Preview take it: UTF-8, line breaks as LF.
  std::string TagText() const;

 public slots:
  void FormCreate();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void SpeedButton5Click();
  void Button8Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Button4Click();
  void Button7Click();
  void Button6Click();
  void Button5Click();
  void lblTextLinkClick();
  // Each puts the proposed colour of its row in place, as a pick of it would.
  void btnFixTextClick();
  void btnFixLinkClick();
  void btnFixVLinkClick();
  void btnFixALinkClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void PickColour(int row);
  // The row's swatch, stored colour text and colour box take the colour.
  void PutColour(int row, const QColor& colour);
  // The colour the tag gives the row: the stored one, or what a browser shows for an empty value.
  bodytag::Rgb TagColour(int row) const;
  // The ratio, the marks, the sample and the fix of the four rows read on the background.
  void ShowContrast();
  void FixColour(int contrastRow);
  void FormClose();
  // Lists the HTML files of the file box's folder and shows the two counts.
  void ListFolder();
  // The answer and the two counts read afresh from the file box's file and its folder; what
  // cannot be read is reported when report is set.
  void ShowFileState(bool report = true);
  std::string FolderOfFileBox() const;

  std::unique_ptr<Ui::TForm1> ui;
  QString programFolder_;
  std::array<QFrame*, 5> shapes_{};
  std::array<QLineEdit*, 5> edits_{};
  std::array<QColor, 5> swatches_;
  std::array<std::string, 5> storedColours_;
  // Rows text, link, visited link, active link (colour rows 2 to 5).
  struct ContrastRow {
    QLabel* sample;
    QLabel* ratio;
    QLabel* aa;
    QLabel* aaa;
    QPushButton* fix;
    std::optional<bodytag::Rgb> proposal;
  };
  std::array<ContrastRow, 4> contrast_{};
};
