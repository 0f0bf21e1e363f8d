// The download-form wizard: the item and the owner on the first page, the two subjects and
// the message editor on the second, what the script does beyond mailing the link on the third,
// and on Finish the script, the two pages and the form code that the last page shows for
// copying.
#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "MailForm.h"
#include "Semail.h"

namespace Ui {
class TForm1;
}

class QTimer;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The boxes and questions of the window and the banner installation. They default to the
  // real ones; tests answer them without a modal box and without rewriting a program.
  struct Dialogs {
    std::function<void(const QString& text)> missedSettings;
    std::function<QString()> saveScript;  // empty: cancelled
    std::function<void(const QString& pictureFile)> installBanner;
  };

  // arguments are the command-line parameters; nothing means the running program's own.
  explicit TForm1(QWidget* parent = nullptr,
                  const std::optional<QStringList>& arguments = std::nullopt);
  ~TForm1() override;

  Dialogs dialogs;
  QString LinkAddress;
  // The message editor, created by the main routine after this window.
  QPointer<TForm2> Form2;

  // What the generation takes: the six boxes, the editor's message and the options, UTF-8.
  mailform::Values CurrentValues() const;

 public slots:
  void FormCreate();
  void UpdatePageState();
  void SpeedButton1Click();
  void SpeedButton2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void tmSBIMGTimer();
  void lblTextLinkClick();

 private:
  int ActivePage() const;
  void SetActivePage(int page);
  // Whether the boxes of the page shown that need a value have one.
  bool PageFilled() const;
  void Generate(const QString& scriptPath);
  // Names the files beside the script that the options make needed, below the code box.
  void ShowExtraFiles(const mailform::Options& options, const std::string& scriptName);

  std::unique_ptr<Ui::TForm1> ui;
  QTimer* tmSBIMG = nullptr;
  QStringList arguments_;
  // As designed: the code box's height without the note on the files beside the script, and
  // the note's bottom edge.
  int codeBoxHeight_ = 0;
  int noteBottom_ = 0;
};
