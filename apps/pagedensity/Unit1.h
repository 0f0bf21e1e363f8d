// The keyword-density window: a page loaded from a file or grabbed from the web, its words
// counted by frequency with common words left out, the options kept beside the program, and
// the list saved as an HTML report.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Density.h"

namespace Ui {
class TForm1;
}

class QNetworkAccessManager;
class QNetworkReply;
class RowsModel;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kTransferTimeoutMs = 30000;
  // Client heights: the whole window at start; during a scan down to the progress bar; after
  // a scan down to the list, which hides the progress bar, the banner and the link.
  static constexpr int kFullHeight = 445;
  static constexpr int kScanHeight = 350;
  static constexpr int kScannedHeight = 332;

  // The questions the window asks the user. They default to the real dialogs; tests answer
  // them without a modal box.
  struct Dialogs {
    std::function<QString()> openPage;                                 // empty: cancelled
    std::function<QString()> saveReport;                               // empty: cancelled
    std::function<std::optional<QColor>(const QColor& initial)> colour;  // nothing: cancelled
    std::function<void(const QString& text)> error;                    // the expected errors
  };

  // The settings files live in settingsFolder; empty means the program's own folder.
  explicit TForm1(QWidget* parent = nullptr, const QString& settingsFolder = QString());
  ~TForm1() override;

  Dialogs dialogs;
  QString LinkAddress;

  void SetTransferTimeout(int ms) { transferTimeoutMs_ = ms; }
  const density::Page& LoadedPage() const { return page_; }
  // The words the scans of the loaded page counted, common ones included: the density's base.
  std::int64_t WordsCounted() const { return wordsCounted_; }
  // Words in a phrase as the options panel has it (1 to 3).
  int PhraseWords() const;
  // The common words as the scan takes them.
  std::vector<std::string> CommonWords() const;
  QColor ItemColour() const { return itemColour_; }
  QColor BackgroundColour() const { return backgroundColour_; }
  // A grab or a scan is running.
  bool Busy() const { return busy_; }

  // The file half of loading: the file's bytes become the page. A file that cannot be read
  // throws fileio::FileError naming it; the window is then left emptied.
  void LoadFile(const QString& path);
  // The web half: false, with the page left empty, when the page could not be fetched.
  bool GrabPage(const QString& address);

 public slots:
  void FormCreate();
  void RadioButton1Click();
  void Button3Click();
  // Enter in the address box grabs when the page comes from the web.
  void Edit2Enter();
  // Escape: a grab in progress ends without a page and without a message.
  void CancelGrab();
  void Button4Click();
  void Button5Click();
  void Button6Click();
  void SpeedButton1Click();
  void ListBox1Click();
  void SpeedButton2Click();
  void CheckBox2Click();
  void SpeedButton3Click();
  void SpeedButton4Click();
  void lblTextLinkClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void FormClose();
  void ClearPage();
  void ShowPage(density::Page page);
  void SetBusy(bool busy);
  void ApplyColours();
  void ShowColour(QWidget* shape, const QColor& colour);
  std::string SettingsPath(const char* name) const;

  std::unique_ptr<Ui::TForm1> ui;
  RowsModel* model_ = nullptr;
  QNetworkAccessManager* http_ = nullptr;
  QNetworkReply* reply_ = nullptr;
  QString settingsFolder_;
  density::Page page_;
  std::int64_t wordsCounted_ = 0;
  int rowsPhrase_ = 1;  // the words in a phrase of the rows shown
  QColor itemColour_;
  QColor backgroundColour_;
  int transferTimeoutMs_ = kTransferTimeoutMs;
  bool busy_ = false;
  bool closePending_ = false;
  bool grabCancelled_ = false;
};
